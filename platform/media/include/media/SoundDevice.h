#pragma once
// The far end of played sound: a sound server's stream, the silent clock, or
// a test's stand-in. The player reads its clock from what the device says is
// still queued, so a device only has to tell the truth about that. A player
// keeps its device from its first Play to Close: pause and seek flush it
// rather than open a new one, and a loop goes round without either.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace media {

class SoundDevice {
 public:
  virtual ~SoundDevice() = default;
  // Takes as many of the sample frames as it has room for now, without
  // waiting: how many it took (0 when full), -1 on a device error.
  virtual int64_t Take(const int16_t* samples, size_t frames) = 0;
  // Waits until Take has room: true, or false after Interrupt or an error.
  virtual bool WaitForRoom() = 0;
  // Sample frames taken and not yet heard, as the device tells it now.
  virtual int64_t QueuedFrames() = 0;
  // Waits until all that was taken has been heard (or Interrupt).
  virtual void Drain() = 0;
  // From any thread: a waiting WaitForRoom or Drain returns, later ones at once.
  virtual void Interrupt() = 0;
  // Stops playing at once and drops what was taken and not yet heard, so
  // that nothing of it is heard later; ends an Interrupt. The device stays
  // open (a sound server keeps its timing for it, so the next sound is
  // heard as soon as it comes) and plays again from the next Take, which
  // QueuedFrames then counts from, as if nothing had been taken before.
  virtual void Flush() = 0;
  // Whether the sound reaches a real output.
  virtual bool Real() const = 0;
};

// Opens a device for sound of this rate and channel count (null: none).
using SoundDeviceOpener = std::function<std::unique_ptr<SoundDevice>(uint32_t rate, uint16_t channels)>;

}  // namespace media

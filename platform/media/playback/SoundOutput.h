#pragma once
// Played sound and the clock it gives: samples go to a sound device in as
// many pieces as it takes, and what has been heard is what was taken less
// what the device still holds, both read at one moment. One lives for one
// run of playing, from a flushed device; the device outlives it.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

#include "media/SoundDevice.h"

namespace media {

class SoundOutput {
 public:
  SoundOutput(SoundDevice& device, uint16_t channels);
  // Hands the samples over, waiting for room as the device plays; false on a
  // device error or after Interrupt.
  bool Write(const int16_t* samples, size_t frames);
  // Sample frames heard so far; never less than an earlier answer.
  // Negative before the first is heard: as many frames are still to come
  // before it (a great many while the device has not said).
  int64_t PlayedFrames();
  // Sample frames the device has taken.
  int64_t TakenFrames();
  // Waits until what was written has been heard.
  void Drain();
  // Makes a waiting Write or Drain return (from another thread).
  void Interrupt();
  bool Real() const;

 private:
  SoundDevice& device_;
  std::mutex mutex_;  // taken_ and the device's queue are read as one
  int64_t taken_ = 0;
  int64_t heard_ = INT64_MIN;  // no answer yet
  size_t channels_ = 0;
};

// PulseAudio when a server answers (unless DUNSELLOW_SOUND_OUTPUT=null),
// else the silent clock.
std::unique_ptr<SoundDevice> OpenSoundDevice(uint32_t rate, uint16_t channels);
// A stream on the PulseAudio server, null when none answers.
std::unique_ptr<SoundDevice> OpenPulseDevice(uint32_t rate, uint16_t channels);
// Takes the samples at the pace of the steady clock and keeps its time.
std::unique_ptr<SoundDevice> OpenSilentDevice(uint32_t rate);

}  // namespace media

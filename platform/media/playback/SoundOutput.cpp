#include "playback/SoundOutput.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>

namespace media {

SoundOutput::SoundOutput(SoundDevice& device, uint16_t channels)
    : device_(device), channels_(std::max<size_t>(channels, 1)) {}

bool SoundOutput::Write(const int16_t* samples, size_t frames) {
  while (frames > 0) {
    int64_t took;
    {
      // Counted in the same breath as the device takes them: a clock read
      // meanwhile sees them either in both figures or in neither.
      std::lock_guard lock(mutex_);
      took = device_.Take(samples, frames);
      if (took > 0) taken_ += took;
    }
    if (took < 0) return false;
    if (took == 0) {
      if (!device_.WaitForRoom()) return false;
      continue;
    }
    samples += size_t(took) * channels_;
    frames -= size_t(took);
  }
  return true;
}

int64_t SoundOutput::PlayedFrames() {
  // Far enough before the start for any device, near enough to count in.
  constexpr int64_t kLongBefore = int64_t(1) << 24;
  std::lock_guard lock(mutex_);
  const int64_t queued = std::clamp<int64_t>(device_.QueuedFrames(), 0, taken_ + kLongBefore);
  heard_ = std::max(heard_, taken_ - queued);
  return heard_;
}

int64_t SoundOutput::TakenFrames() {
  std::lock_guard lock(mutex_);
  return taken_;
}

void SoundOutput::Drain() { device_.Drain(); }
void SoundOutput::Interrupt() { device_.Interrupt(); }
bool SoundOutput::Real() const { return device_.Real(); }

namespace {

using Clock = std::chrono::steady_clock;

// Plays into nothing at the rate of the steady clock, a tenth of a second
// of room ahead of it. At a rate of a few frames a second that is a frame,
// and room comes a frame at a time: a wait is never due before it.
class SilentDevice : public SoundDevice {
 public:
  explicit SilentDevice(uint32_t rate)
      : rate_(rate), ahead_(std::max<int64_t>(rate / 10, 1)), step_(std::max<int64_t>(rate / 100, 1)) {}
  int64_t Take(const int16_t*, size_t frames) override {
    std::lock_guard lock(mutex_);
    if (taken_ == 0) start_ = Clock::now();
    const int64_t room = std::max<int64_t>(ElapsedFrames() + ahead_ - taken_, 0);
    const int64_t took = std::min<int64_t>(int64_t(frames), room);
    taken_ += took;
    return took;
  }
  bool WaitForRoom() override {
    std::unique_lock lock(mutex_);
    // Room for a hundredth of a second more.
    const auto due = start_ + FramesToTime(taken_ + step_ - ahead_);
    wake_.wait_until(lock, due, [&] { return interrupted_; });
    return !interrupted_;
  }
  int64_t QueuedFrames() override {
    std::lock_guard lock(mutex_);
    return taken_ == 0 ? 0 : taken_ - std::min(taken_, ElapsedFrames());
  }
  void Drain() override {
    std::unique_lock lock(mutex_);
    if (taken_ == 0) return;
    wake_.wait_until(lock, start_ + FramesToTime(taken_), [&] { return interrupted_; });
  }
  void Interrupt() override {
    std::lock_guard lock(mutex_);
    interrupted_ = true;
    wake_.notify_all();
  }
  // The clock starts again with the next Take.
  void Flush() override {
    std::lock_guard lock(mutex_);
    taken_ = 0;
    interrupted_ = false;
  }
  bool Real() const override { return false; }

 private:
  int64_t ElapsedFrames() const {
    const int64_t us = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start_).count();
    return us * int64_t(rate_) / 1000000;
  }
  Clock::duration FramesToTime(int64_t frames) const {
    return std::chrono::microseconds(std::max<int64_t>(frames, 0) * 1000000 / int64_t(rate_));
  }
  int64_t rate_;
  int64_t ahead_;  // frames of room ahead of the clock
  int64_t step_;   // frames of room a wait waits for
  std::mutex mutex_;
  std::condition_variable wake_;
  Clock::time_point start_;
  int64_t taken_ = 0;
  bool interrupted_ = false;
};

}  // namespace

std::unique_ptr<SoundDevice> OpenSilentDevice(uint32_t rate) {
  return std::make_unique<SilentDevice>(rate > 0 ? rate : 44100);
}

std::unique_ptr<SoundDevice> OpenSoundDevice(uint32_t rate, uint16_t channels) {
  const char* choice = std::getenv("DUNSELLOW_SOUND_OUTPUT");
  if (!(choice && std::strcmp(choice, "null") == 0))
    if (auto pulse = OpenPulseDevice(rate, channels)) return pulse;
  return OpenSilentDevice(rate);
}

}  // namespace media

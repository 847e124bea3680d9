// The player's clock is the sound heard, whatever pieces the sound device
// takes and however long it makes the player wait: a device that plays on a
// clock the test moves, takes a few milliseconds at a time and reports a
// latency of its own. The first picture waits for the first sound heard,
// and no picture is left out while the pictures are taken as they come. A
// new device may take long to play its first sound, as a sound server's new
// stream does: pause, seek and a loop's wrap keep the one device. The
// device keeps the samples it took, so what reaches it is checked too: the
// volume, and a loop's silence where the sound is shorter than the pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "Waiter.h"
#include "media/Movie.h"
#include "media/Player.h"
#include "media/SoundDevice.h"

namespace {

using namespace media;

std::string Clip(const char* name) { return std::string(CLIPS_DIR) + "/" + name; }

class SlowDevice : public SoundDevice {
 public:
  // `settleMs`: how long the device plays before its first sound is heard.
  SlowDevice(uint32_t rate, uint16_t channels, int64_t settleMs)
      : rate_(rate), channels_(channels), played_(-settleMs * int64_t(rate) / 1000) {}
  int64_t Take(const int16_t* samples, size_t frames) override {
    std::lock_guard lock(mutex_);
    const int64_t room = kQueueMs * rate_ / 1000 - (taken_ - std::max<int64_t>(played_, 0));
    const int64_t took = std::clamp<int64_t>(std::min<int64_t>(int64_t(frames), rate_ / 200), 0, room);
    taken_ += took;
    kept_.insert(kept_.end(), samples, samples + took * channels_);
    return took;
  }
  bool WaitForRoom() override {
    std::unique_lock lock(mutex_);
    while (!interrupted_ && taken_ - std::max<int64_t>(played_, 0) >= kQueueMs * rate_ / 1000) {
      waiting_ = true;  // again after each step that made no room (while settling)
      changed_.notify_all();
      changed_.wait(lock);
    }
    waiting_ = false;
    return !interrupted_;
  }
  int64_t QueuedFrames() override {
    std::lock_guard lock(mutex_);
    return taken_ - played_ + kLatencyMs * rate_ / 1000;
  }
  void Drain() override {
    std::unique_lock lock(mutex_);
    while (!interrupted_ && (!acknowledgesDrain_ || played_ < taken_)) {
      waiting_ = true;  // on the test's steps, as for room
      changed_.notify_all();
      changed_.wait(lock);
    }
    waiting_ = false;
    drained_ = !interrupted_;
    changed_.notify_all();
  }
  void Interrupt() override {
    std::lock_guard lock(mutex_);
    interrupted_ = true;
    changed_.notify_all();
  }
  // What was queued is dropped; a device still settling goes on settling.
  void Flush() override {
    std::lock_guard lock(mutex_);
    ++flushes_;
    taken_ = 0;
    kept_.clear();
    played_ = std::min<int64_t>(played_, 0);
    interrupted_ = drained_ = false;
  }
  bool Real() const override { return false; }

  // Like a sound server slow to confirm a drain after the last sound was
  // heard: Drain then waits until it is interrupted.
  void LateToConfirmADrain() {
    std::lock_guard lock(mutex_);
    acknowledgesDrain_ = false;
  }
  // The test's side: the device plays on by `frames`.
  void Play(int64_t frames) {
    std::lock_guard lock(mutex_);
    played_ += frames;
    waiting_ = false;  // until the player has taken the room this makes
    changed_.notify_all();
  }
  // Waits until the player has filled the queue and waits for room (or
  // for the queue to be heard to its end).
  bool WaitFull() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(30), [&] { return waiting_ || drained_; });
  }
  // Whether all the sound written was heard to its end.
  bool Drained() {
    std::lock_guard lock(mutex_);
    return drained_;
  }
  int Flushes() {
    std::lock_guard lock(mutex_);
    return flushes_;
  }
  // Whether everything the player wrote has been heard.
  bool AllHeard() {
    std::lock_guard lock(mutex_);
    return taken_ > 0 && played_ >= taken_ + kLatencyMs * rate_ / 1000;
  }
  // What a listener has heard, in milliseconds.
  int64_t HeardMs() { return HeardFrames() * 1000 / rate_; }
  int64_t HeardFrames() {
    std::lock_guard lock(mutex_);
    return std::max<int64_t>(played_ - kLatencyMs * rate_ / 1000, 0);
  }
  // The samples taken since the device was opened or flushed, interleaved.
  std::vector<int16_t> Kept() {
    std::lock_guard lock(mutex_);
    return kept_;
  }

 private:
  static constexpr int64_t kQueueMs = 40, kLatencyMs = 30;
  const int64_t rate_, channels_;
  std::mutex mutex_;
  std::condition_variable changed_;
  int64_t taken_ = 0, played_;
  std::vector<int16_t> kept_;
  int flushes_ = 0;
  bool waiting_ = false, interrupted_ = false, drained_ = false, acknowledgesDrain_ = true;
};

class PlayerClockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    player_.SetNotifier(waiter_.Notifier());
    player_.UseSoundDevice([this](uint32_t rate, uint16_t channels) {
      auto device = std::make_unique<SlowDevice>(rate, channels, settleMs_);
      device_ = device.get();
      rate_ = rate;
      ++opened_;
      return device;
    });
    ASSERT_EQ(player_.Open(Clip("index.mov")), 0);  // 10 pictures a second, 44.1 kHz sound
  }
  // Waits for the picture that starts at `us`; every picture before it must
  // start earlier.
  void ExpectPicture(int64_t us, const char* why) {
    const bool came = waiter_.Until([&] {
      Frame f;
      while (player_.TakeFrame(f)) {
        EXPECT_LE(f.timeUs, us) << why << ": a picture handed over before its time";
        shown_ = f.timeUs;
        taken_.push_back(f.timeUs);
      }
      return shown_ == us;
    });
    EXPECT_TRUE(came) << why << ": waited for the picture at " << us << " us, the last was at " << shown_;
  }
  // Plays the device on in 7 ms steps, each once the player has filled its
  // queue, until the clock is past the picture that starts at `us`, then
  // waits for that picture; false when `mostMs` of sound played first.
  bool StepUntilPicture(int64_t us, int64_t mostMs, const char* why) {
    const int64_t step = int64_t(rate_) * 7 / 1000;
    for (int64_t played = 0; player_.PositionMs() < us / 1000 + 10; played += step) {
      if (played > mostMs * rate_ / 1000) {
        ADD_FAILURE() << why << ": the clock stood at " << player_.PositionMs() << " ms after " << mostMs
                      << " ms of sound played";
        return false;
      }
      if (!device_->WaitFull()) return false;
      device_->Play(step);
    }
    ExpectPicture(us, why);
    return shown_ == us;
  }
  // Plays on while drawing takes `drawMs` each time: each picture is handed
  // over `aheadMs` before its time.
  void ExpectAheadWhenDrawingTakes(int64_t drawMs, int64_t aheadMs, const char* why) {
    player_.Play();
    ASSERT_NE(device_, nullptr);
    Frame drawn;
    for (int i = 0; i < 5; ++i) {
      drawn.clockUs = ClockUs() - drawMs * 1000;
      player_.FrameDrawn(drawn);
    }
    const int64_t step = int64_t(rate_) * 7 / 1000;
    for (int i = 0; i < 80; ++i) {
      ASSERT_TRUE(device_->WaitFull()) << "the player never filled the device's queue";
      const int64_t due = device_->HeardMs() + aheadMs;
      // Away from a picture's edge: drawing was a hair over its time.
      if (due % 100 > 10 && due % 100 < 90) ExpectPicture(due / 100 * 100000, why);
      device_->Play(step);
    }
  }
  // Plays the device on by `ms` in 7 ms steps, each once the player has
  // filled its queue.
  void PlayFor(int64_t ms) {
    const int64_t step = int64_t(rate_) * 7 / 1000;
    for (int64_t played = 0; played < ms * rate_ / 1000; played += step) {
      ASSERT_TRUE(device_->WaitFull()) << "the player stopped writing";
      device_->Play(step);
    }
  }
  Waiter waiter_;
  Player player_;
  SlowDevice* device_ = nullptr;
  int64_t settleMs_ = 0;  // of each device opened
  int opened_ = 0;
  uint32_t rate_ = 0;
  int64_t shown_ = -1;
  std::vector<int64_t> taken_;  // the times of the pictures handed over, in turn
};

TEST_F(PlayerClockTest, TheClockIsTheSoundHeardWhileWritesWait) {
  player_.Play();
  ASSERT_NE(device_, nullptr);
  // 7 ms steps fall anywhere inside the player's pieces of sound.
  const int64_t step = int64_t(rate_) * 7 / 1000;
  for (int i = 0; i < 120; ++i) {
    ASSERT_TRUE(device_->WaitFull()) << "the player never filled the device's queue";
    const int64_t heard = device_->HeardMs();
    // The device's figures are whole sample frames, the clock whole milliseconds.
    EXPECT_NEAR(player_.PositionMs(), heard, 1) << "after " << i << " steps";
    if (heard % 100 > 5 && heard % 100 < 95) ExpectPicture(heard / 100 * 100000, "on the sound clock");
    device_->Play(step);
  }
  // 120 steps of 7 ms less 30 ms of latency: 810 ms heard, the pictures of
  // 0 .. 0.8 s, each of them, in turn.
  ASSERT_TRUE(device_->WaitFull());
  ExpectPicture(800000, "at the end");
  std::vector<int64_t> every;
  for (int64_t us = 0; us <= 800000; us += 100000) every.push_back(us);
  EXPECT_EQ(taken_, every);
}

TEST_F(PlayerClockTest, TheFirstPictureWaitsForTheFirstSoundHeard) {
  player_.Play();
  ASSERT_NE(device_, nullptr);
  // Four 7 ms steps stay within the device's 30 ms of latency: nothing is
  // heard yet, and the first picture is not shown yet either.
  const int64_t step = int64_t(rate_) * 7 / 1000;
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(device_->WaitFull()) << "the player never filled the device's queue";
    ASSERT_LT(device_->HeardMs(), 1);
    Frame f;
    EXPECT_FALSE(player_.TakeFrame(f)) << "the picture at " << f.timeUs << " us before any sound was heard";
    EXPECT_EQ(player_.PositionMs(), 0);
    device_->Play(step);
  }
  device_->Play(step);
  ASSERT_TRUE(device_->WaitFull());
  ASSERT_GT(device_->HeardMs(), 0);
  ExpectPicture(0, "with the first sound heard");
}

TEST_F(PlayerClockTest, PicturesGoAheadByTheirDrawingTime) {
  // Drawing took 40 ms each time: pictures are handed over 40 ms early.
  ExpectAheadWhenDrawingTakes(40, 40, "ahead by the drawing time");
}

// Drawing slower than a picture lasts (a loaded machine): a picture goes
// ahead by half its time at most, never so far that it shows before its time.
TEST_F(PlayerClockTest, PicturesGoAheadByLessThanHalfTheirTimeWhereDrawingIsSlow) {
  ExpectAheadWhenDrawingTakes(90, 50, "ahead by half a picture");
}

// A sound server may play a new stream's first sound only after a long
// while (a null sink ends a two-second block first). Pause, seek and the
// wrap of a loop (the end, then back to the start and Play) keep the device,
// so the picture goes on with the next sound heard, not after the device
// settled again.
TEST_F(PlayerClockTest, PauseSeekAndALoopsWrapGoOnWithTheNextSoundHeard) {
  settleMs_ = 2000;
  player_.Play();
  ASSERT_NE(device_, nullptr);
  // The new device settles once: two seconds of its time, then the sound.
  StepUntilPicture(200000, 2400, "the first sound of the new device");
  ASSERT_EQ(opened_, 1);

  // Play after Pause: the sound already queued is dropped, and the next
  // picture comes with the next sound heard, within its own 100 ms and the
  // device's latency.
  player_.Pause();
  player_.Play();
  StepUntilPicture(300000, 300, "Play after Pause");
  player_.Pause();
  player_.Play();
  StepUntilPicture(400000, 300, "the second Play after Pause");

  // Seek while playing, then to the end and round again as a loop does.
  player_.Seek(2750);
  StepUntilPicture(2800000, 300, "a seek while playing");
  for (int i = 0; i < 200 && !device_->Drained(); ++i) {
    ASSERT_TRUE(device_->WaitFull()) << "the player stopped writing before the end";
    device_->Play(int64_t(rate_) * 7 / 1000);
  }
  ASSERT_TRUE(device_->Drained()) << "the sound never reached its end";
  ASSERT_TRUE(waiter_.Until([&] { return player_.State() == PlayState::Stopped; })) << "the end never came";
  player_.Seek(0);
  player_.Play();
  shown_ = -1;
  StepUntilPicture(0, 300, "the wrap");
  StepUntilPicture(100000, 300, "after the wrap");
  EXPECT_EQ(opened_, 1) << "a new device for a pause, a seek or a wrap";
}

// The end of the sound is its last sample heard, as the device tells what
// it still holds, not the device's word that it has drained: a busy sound
// server may give that later, and the last picture and a restart from the
// start would stand that long.
TEST_F(PlayerClockTest, TheEndAndALoopsWrapComeWithTheLastSoundHeardNotTheDrain) {
  player_.Play();
  ASSERT_NE(device_, nullptr);
  device_->LateToConfirmADrain();
  StepUntilPicture(100000, 300, "the start");
  player_.Seek(2750);
  StepUntilPicture(2900000, 300, "the last picture");
  // 7 ms steps until the last sound is heard: some 100 ms of sound and
  // the device's 30 ms of latency.
  const int64_t step = int64_t(rate_) * 7 / 1000;
  for (int i = 0; i < 40 && !device_->AllHeard(); ++i) {
    ASSERT_TRUE(device_->WaitFull()) << "the player stopped writing before the end";
    device_->Play(step);
  }
  ASSERT_TRUE(device_->AllHeard()) << "the sound never reached its end";
  ASSERT_TRUE(waiter_.Until([&] {
    Frame f;
    while (player_.TakeFrame(f)) {
    }
    return player_.State() == PlayState::Stopped;
  })) << "the end waited for the device to confirm the drain";
  EXPECT_EQ(player_.PositionMs(), 3000);
  player_.Seek(0);
  player_.Play();
  shown_ = -1;
  StepUntilPicture(0, 300, "the wrap");
  StepUntilPicture(100000, 300, "after the wrap");
}

// Looping, the sound of the start follows the sound of the end on the same
// stream, not flushed and started again: the next lap's first picture comes
// as the end is heard, with no new start to wait for, and the player plays on.
TEST_F(PlayerClockTest, ALoopGoesRoundOnTheSameSoundWithNoGap) {
  player_.SetLoop(true);
  player_.Play();
  ASSERT_NE(device_, nullptr);
  player_.Seek(2750);
  StepUntilPicture(2900000, 300, "the last picture");
  const int flushes = device_->Flushes();
  // Heard from the seek on: the end is 250 ms on.
  const int64_t step = int64_t(rate_) * 7 / 1000;
  bool round = false;
  for (int i = 0; i < 60 && device_->HeardMs() < 260; ++i) {
    ASSERT_TRUE(device_->WaitFull()) << "the player stopped writing at the end";
    Frame f;
    while (player_.TakeFrame(f)) {
      if (f.timeUs == 0) {
        EXPECT_GE(device_->HeardMs(), 240) << "the start's picture came before the end was heard";
        round = true;
      }
    }
    device_->Play(step);
  }
  ASSERT_GE(device_->HeardMs(), 260) << "the player stopped writing at the end";
  ASSERT_TRUE(round || waiter_.Until([&] {
    Frame f;
    while (player_.TakeFrame(f)) round = round || f.timeUs == 0;
    return round;
  })) << "the first picture of the next lap never came";
  EXPECT_EQ(player_.State(), PlayState::Playing);
  EXPECT_EQ(device_->Flushes(), flushes) << "the sound was flushed and started again at the wrap";
  shown_ = 0;
  StepUntilPicture(100000, 300, "after the wrap");
  EXPECT_EQ(opened_, 1);
}

// The volume is applied to the samples themselves: at 100 the device takes
// the file's own sound, after a change while playing the sound from the
// next piece on is scaled by it, and at 0 it takes silence.
TEST_F(PlayerClockTest, TheVolumeScalesTheSamplesTheDeviceTakes) {
  Movie file;
  ASSERT_EQ(file.Open(Clip("index.mov")), 0);
  std::vector<uint8_t> bytes;
  ASSERT_GT(file.ReadSound(file.SoundRate(), bytes), 0);
  std::vector<int16_t> sound(bytes.size() / 2);
  std::memcpy(sound.data(), bytes.data(), sound.size() * 2);
  const size_t channels = file.SoundChannels();

  player_.Play();
  ASSERT_NE(device_, nullptr);
  PlayFor(300);
  player_.SetVolume(40);
  PlayFor(300);
  player_.SetVolume(0);
  PlayFor(300);
  if (HasFatalFailure()) return;
  const std::vector<int16_t> kept = device_->Kept();
  // Up to 40 ms queued and a piece of 50 ms in hand when the volume
  // changes: 100 ms on, the sound is at the new volume.
  const struct {
    int volume;
    int64_t fromMs, toMs;
  } parts[] = {{100, 0, 300}, {40, 400, 600}, {0, 700, 900}};
  for (const auto& part : parts) {
    SCOPED_TRACE("volume " + std::to_string(part.volume));
    const size_t from = size_t(part.fromMs * rate_ / 1000) * channels, to = size_t(part.toMs * rate_ / 1000) * channels;
    ASSERT_GE(kept.size(), to) << "the player wrote too little";
    int wrong = 0, loud = 0;
    for (size_t i = from; i < to; ++i) {
      loud += std::abs(sound[i]) > 1000;
      wrong += std::abs(kept[i] - sound[i] * part.volume / 100) > 1;
    }
    EXPECT_GT(loud, 0) << "the tone is missing from the file";
    EXPECT_EQ(wrong, 0) << "of " << to - from << " samples not at the volume";
  }
}

// A loop goes round on the pictures' time: where the sound ends before the
// pictures, the rest of the lap is silence, so that each lap's sound starts
// with its first picture. The clip has a second of pictures and 0.6 s of a
// rising level.
TEST_F(PlayerClockTest, ALoopFillsASoundShorterThanThePicturesWithSilence) {
  ASSERT_EQ(player_.Open(Clip("shortsound.mov")), 0);
  ASSERT_EQ(player_.DurationMs(), 1000);
  player_.SetLoop(true);
  player_.Play();
  ASSERT_NE(device_, nullptr);
  const int64_t lap = rate_;  // sample frames in a second
  // Where each lap's sound starts among the samples taken: a level after
  // silence or after a higher one.
  auto lapStarts = [&] {
    std::vector<int64_t> starts;
    const std::vector<int16_t> kept = device_->Kept();
    for (size_t i = 0; i < kept.size(); ++i)
      if (kept[i] != 0 && (i == 0 || kept[i - 1] == 0 || kept[i] < kept[i - 1])) starts.push_back(int64_t(i));
    return starts;
  };
  // The pictures taken as they come (a late one may be passed over); true
  // once a picture of the start came after another.
  bool round = false;
  auto take = [&] {
    Frame f;
    while (player_.TakeFrame(f)) {
      round = round || (f.timeUs == 0 && shown_ >= 0);
      shown_ = f.timeUs;
    }
    return round;
  };
  // Played on until the second lap's sound is heard, from a picture of the
  // first lap on screen.
  ASSERT_TRUE(StepUntilPicture(100000, 300, "the first lap"));
  const int64_t step = int64_t(rate_) * 7 / 1000;
  std::vector<int64_t> starts;
  for (int i = 0; i < 400; ++i) {
    ASSERT_TRUE(device_->WaitFull()) << "the player stopped writing";
    starts = lapStarts();
    if (starts.size() >= 2 && device_->HeardFrames() >= starts[1]) break;
    take();
    device_->Play(step);
  }
  ASSERT_GE(starts.size(), 2u) << "the sound did not go round";
  EXPECT_EQ(starts[1], lap) << "the second lap's sound started " << (starts[1] - lap) * 1000 / lap
                            << " ms from the end of the first lap's pictures";
  // As it is heard, the clock is at the turn of the lap, and the second
  // lap's first picture comes.
  const int64_t at = player_.PositionMs();
  ASSERT_LT(std::min(at, 1000 - at), 50) << "the clock stood at " << at << " ms as the second lap's sound was heard";
  EXPECT_TRUE(waiter_.Until(take)) << "the second lap's first picture never came";
  // And so on the next lap.
  for (int i = 0; i < 400 && starts.size() < 3; ++i) {
    ASSERT_TRUE(device_->WaitFull()) << "the player stopped writing";
    starts = lapStarts();
    device_->Play(step);
  }
  ASSERT_GE(starts.size(), 3u) << "the sound did not go round twice";
  EXPECT_EQ(starts[2], 2 * lap) << "the third lap's sound";
  EXPECT_EQ(player_.State(), PlayState::Playing);
}

}  // namespace

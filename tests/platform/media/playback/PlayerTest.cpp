#include "media/Player.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/error.h>
}

#include <sys/inotify.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "playback/SoundOutput.h"
#include "TestEnvironment.h"
#include "Waiter.h"

namespace {

using namespace media;

std::string Clip(const char* name) { return std::string(CLIPS_DIR) + "/" + name; }
int Level(const Frame& f) { return f.Row(f.height / 2)[(f.width / 2) * 4 + 1]; }

// A WAV of these mono 16-bit samples at `rate` a second.
void WriteWav(const std::filesystem::path& path, uint32_t rate, const std::vector<int16_t>& samples) {
  const uint32_t bytes = uint32_t(samples.size() * 2);
  std::string b;
  const auto u16 = [&](uint32_t v) { b += {char(v & 0xFF), char(v >> 8 & 0xFF)}; };
  const auto u32 = [&](uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
  b += "RIFF", u32(36 + bytes), b += "WAVE";
  b += "fmt ", u32(16), u16(1), u16(1), u32(rate), u32(rate * 2), u16(2), u16(16);
  b += "data", u32(bytes);
  for (int16_t v : samples) u16(uint16_t(v));
  testenv::WriteFile(path, b);
}

// Processor time this process has used so far, in seconds.
double ProcessorSeconds() {
  timespec t{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The silent output, keeping the (mono) samples it took.
class KeptSilence : public SoundDevice {
 public:
  explicit KeptSilence(uint32_t rate) : silent_(OpenSilentDevice(rate)) {}
  int64_t Take(const int16_t* samples, size_t frames) override {
    const int64_t took = silent_->Take(samples, frames);
    std::lock_guard lock(mutex_);
    if (took > 0) kept_.insert(kept_.end(), samples, samples + took);
    came_.notify_all();
    return took;
  }
  bool WaitForRoom() override { return silent_->WaitForRoom(); }
  int64_t QueuedFrames() override { return silent_->QueuedFrames(); }
  void Drain() override { silent_->Drain(); }
  void Interrupt() override { silent_->Interrupt(); }
  void Flush() override { silent_->Flush(); }
  bool Real() const override { return false; }
  // The first `n` samples taken, once they are; fewer once `enough` (asked
  // as they come, and every 10 ms) says so.
  std::vector<int16_t> First(size_t n, const std::function<bool()>& enough) {
    std::unique_lock lock(mutex_);
    while (kept_.size() < n && !enough()) came_.wait_for(lock, std::chrono::milliseconds(10));
    return {kept_.begin(), kept_.begin() + ptrdiff_t(std::min(n, kept_.size()))};
  }

 private:
  std::unique_ptr<SoundDevice> silent_;
  std::mutex mutex_;
  std::condition_variable came_;
  std::vector<int16_t> kept_;
};

class PlayerTest : public ::testing::Test {
 protected:
  void SetUp() override { player_.SetNotifier(waiter_.Notifier()); }
  // Takes every frame that comes until the player stops by itself.
  std::vector<int> PlayToTheEnd() {
    std::vector<int> levels;
    EXPECT_TRUE(waiter_.Until([&] {
      Frame f;
      while (player_.TakeFrame(f)) levels.push_back(Level(f));
      return player_.State() == PlayState::Stopped;
    }));
    Frame f;  // the last picture may have come with the end
    while (player_.TakeFrame(f)) levels.push_back(Level(f));
    return levels;
  }
  Waiter waiter_;
  Player player_;
};

TEST_F(PlayerTest, OpensStoppedWithTheFirstFrame) {
  ASSERT_EQ(player_.Open(Clip("index.mov")), 0);
  EXPECT_TRUE(player_.HasVideo());
  EXPECT_TRUE(player_.HasSound());
  EXPECT_EQ(player_.DurationMs(), 3000);
  EXPECT_EQ(player_.NaturalSize(), (Size{64, 48}));
  EXPECT_EQ(player_.State(), PlayState::Stopped);
  EXPECT_EQ(player_.PositionMs(), 0);
  Frame f;
  ASSERT_TRUE(player_.TakeFrame(f));
  EXPECT_EQ(Level(f), 0);
  EXPECT_FALSE(player_.TakeFrame(f)) << "nothing new";
  EXPECT_FALSE(player_.SoundDeviceUsed());
}

// A playback opens its file once: the pictures and the sound are read
// through one open, checked once (it was opened three times: to look at it,
// for the pictures and for the sound). The kernel tells each open and
// close in turn (it merges a repeat only while unread), and the
// descriptors on the file once both were read.
TEST_F(PlayerTest, APlaybackOpensItsFileOnce) {
  const std::filesystem::path copy = std::filesystem::canonical(testenv::MakeTempDir("once")) / "index.mov";
  std::filesystem::copy_file(Clip("index.mov"), copy);
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, copy.c_str(), IN_OPEN | IN_CLOSE), 0);
  ASSERT_EQ(player_.Open(copy.string()), 0);
  Frame f;
  ASSERT_TRUE(player_.TakeFrame(f));
  player_.Seek(1500);
  ASSERT_TRUE(player_.TakeFrame(f));
  EXPECT_EQ(Level(f), 15 * 8);
  player_.Play();
  ASSERT_FALSE(PlayToTheEnd().empty());
  player_.Play();  // again from the start
  player_.Seek(2500);
  ASSERT_FALSE(PlayToTheEnd().empty());
  EXPECT_TRUE(player_.HasSound());
  EXPECT_EQ(testenv::DescriptorsOn(copy), 1) << "the pictures and the sound read through one open";
  player_.Close();
  std::string seen;
  alignas(inotify_event) char buffer[4096];
  for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;)
    for (char* at = buffer; at < buffer + n; at += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(at)->len)
      seen += reinterpret_cast<inotify_event*>(at)->mask & IN_OPEN ? "open " : "close ";
  ::close(watch);
  EXPECT_EQ(seen, "open close ");
}

TEST_F(PlayerTest, PausedSeekShowsTheFrameThere) {
  ASSERT_EQ(player_.Open(Clip("index.mov")), 0);
  player_.Play();
  EXPECT_EQ(player_.State(), PlayState::Playing) << "at once";
  player_.Pause();
  EXPECT_EQ(player_.State(), PlayState::Paused);
  int64_t paused = player_.PositionMs();
  EXPECT_EQ(player_.PositionMs(), paused) << "time stands still";
  for (int64_t ms : {1500, 100, 2999, 60}) {
    player_.Seek(ms);
    EXPECT_EQ(player_.PositionMs(), ms);
    Frame f;
    ASSERT_TRUE(player_.TakeFrame(f));
    EXPECT_EQ(Level(f), int(ms / 100) * 8) << ms;
  }
  player_.Seek(99999);
  EXPECT_EQ(player_.PositionMs(), 3000);
  player_.Stop();
  EXPECT_EQ(player_.State(), PlayState::Stopped);
  EXPECT_EQ(player_.PositionMs(), 0);
}

TEST_F(PlayerTest, PlaysInOrderToTheEnd) {
  ASSERT_EQ(player_.Open(Clip("index.mov")), 0);
  player_.Seek(2000);
  player_.Play();
  std::vector<int> levels = PlayToTheEnd();
  ASSERT_FALSE(levels.empty());
  for (size_t i = 1; i < levels.size(); ++i) EXPECT_LT(levels[i - 1], levels[i]);
  EXPECT_GE(levels.front(), 20 * 8);
  EXPECT_EQ(levels.back(), 29 * 8) << "the last frame is shown";
  EXPECT_EQ(player_.PositionMs(), 3000) << "the end counts as the duration";
  // Play again after the end starts from the beginning.
  player_.Play();
  EXPECT_EQ(player_.State(), PlayState::Playing);
  player_.Stop();
}

// A player showing its pictures asks for them at their size on screen, in
// the screen's order: a still picture is made again when that changes, and
// every picture played comes so.
TEST_F(PlayerTest, PicturesComeInTheFormAskedFor) {
  ASSERT_EQ(player_.Open(Clip("index.mov")), 0);
  Frame f;
  ASSERT_TRUE(player_.TakeFrame(f));
  EXPECT_EQ(f.width, 64);
  EXPECT_EQ(f.order, PixelOrder::kArgb);
  player_.Seek(1000);
  ASSERT_TRUE(player_.TakeFrame(f));
  player_.SetPictureForm({32, 24}, PixelOrder::kNative);
  ASSERT_TRUE(waiter_.Until([&] { return player_.TakeFrame(f); })) << "the still made again";
  EXPECT_EQ(f.width, 32);
  EXPECT_EQ(f.height, 24);
  EXPECT_EQ(f.order, PixelOrder::kNative);
  EXPECT_EQ(f.index, 600) << "at the same place";
  player_.SetPictureForm({32, 24}, PixelOrder::kNative);
  EXPECT_FALSE(player_.TakeFrame(f)) << "the same form: nothing new";
  player_.Seek(2500);
  player_.Play();
  int played = 0;
  EXPECT_TRUE(waiter_.Until([&] {
    while (player_.TakeFrame(f)) {
      ++played;
      EXPECT_EQ(f.width, 32);
      EXPECT_EQ(f.order, PixelOrder::kNative);
    }
    return player_.State() == PlayState::Stopped;
  }));
  EXPECT_GT(played, 0);
}

TEST_F(PlayerTest, SoundOnlyFilesPlayOnTheSilentClock) {
  ASSERT_EQ(player_.Open(Clip("tone.m4a")), 0);
  EXPECT_FALSE(player_.HasVideo());
  EXPECT_EQ(player_.NaturalSize(), (Size{0, 0}));
  player_.Seek(player_.DurationMs() - 300);
  player_.Play();
  EXPECT_TRUE(PlayToTheEnd().empty());
  EXPECT_EQ(player_.PositionMs(), player_.DurationMs());
}

TEST_F(PlayerTest, VolumeSpeedAndBadFiles) {
  player_.SetVolume(150);
  EXPECT_EQ(player_.Volume(), 100);
  player_.SetVolume(-5);
  EXPECT_EQ(player_.Volume(), 0);
  EXPECT_TRUE(player_.SetSpeed(1.0));
  EXPECT_FALSE(player_.SetSpeed(2.0));
  EXPECT_EQ(player_.Open(Clip("notamovie.mov")), AVERROR_INVALIDDATA) << "FFmpeg's own code";
  EXPECT_EQ(player_.Open(Clip("missing.mov")), AVERROR(ENOENT));
  EXPECT_EQ(player_.Open(CLIPS_DIR), AVERROR(EINVAL)) << "not a regular file";
  EXPECT_FALSE(player_.IsOpen());
  player_.Play();
  EXPECT_EQ(player_.State(), PlayState::Stopped);
  Frame f;
  EXPECT_FALSE(player_.TakeFrame(f));
}

// Sound of a few samples a second plays and goes round with the loop on,
// the process idle meanwhile, and stops: the file's samples, the rest of a
// lap longer than the sound in silence, then the start again. Each read
// asked for a twentieth of a second, none at these rates, and the loop's
// silence came in pieces of none: a core spun for good, deaf to Stop. The
// silent output's waits for room were due at once below a hundred samples
// a second.
TEST_F(PlayerTest, SoundOfAFewSamplesASecondPlaysAndLoopsIdly) {
  const std::filesystem::path dir = testenv::MakeTempDir("slow");
  // A second of sound at 1 Hz under two seconds of pictures.
  WriteWav(dir / "one.wav", 1, {1000});
  ASSERT_EQ(std::system(("ffmpeg -nostdin -v error -y -f lavfi -i color=c=gray:s=16x16:r=10:d=2 -i '" +
                         (dir / "one.wav").string() + "' -c:v png -c:a copy '" + (dir / "pictures.mov").string() + "'")
                            .c_str()),
            0);
  struct Case {
    const char* name;
    uint32_t rate;
    std::vector<int16_t> samples;  // a WAV of these, or the movie's
    size_t lap;                    // samples to a lap
  };
  std::vector<int16_t> tenHz;
  for (int i = 1; i <= 20; ++i) tenHz.push_back(int16_t(i * 1000));
  const Case cases[] = {
      {"at1.wav", 1, {1000, 2000}, 2},
      {"at10.wav", 10, tenHz, 20},
      {"pictures.mov", 1, {1000}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path file = dir / c.name;
    if (file.extension() == ".wav") WriteWav(file, c.rate, c.samples);
    auto player = std::make_unique<Player>();
    KeptSilence* device = nullptr;
    player->UseSoundDevice([&device](uint32_t rate, uint16_t) {
      auto made = std::make_unique<KeptSilence>(rate);
      device = made.get();
      return made;
    });
    ASSERT_EQ(player->Open(file.string()), 0);
    EXPECT_EQ(player->DurationMs(), 2000);
    player->SetLoop(true);
    const double before = ProcessorSeconds();
    player->Play();
    ASSERT_NE(device, nullptr);
    // A spinning core spends the bound long before the lap is over.
    constexpr double kBound = 0.5;
    const auto begun = std::chrono::steady_clock::now();
    const std::vector<int16_t> heard = device->First(c.lap + 1, [&] {
      return ProcessorSeconds() - before >= kBound || std::chrono::steady_clock::now() - begun > std::chrono::seconds(30);
    });
    const double spent = ProcessorSeconds() - before;
    if (spent >= kBound) {
      // Stop would not come back either: the player is left to the end of the process.
      (void)player.release();
      FAIL() << "a core spun while it played: " << spent << " s of processor";
    }
    std::vector<int16_t> lap = c.samples;
    lap.resize(c.lap, 0);            // the rest of the lap in silence
    lap.push_back(c.samples.front());  // and round again
    EXPECT_EQ(heard, lap);
    EXPECT_EQ(player->State(), PlayState::Playing);
    player->Stop();
    EXPECT_EQ(player->State(), PlayState::Stopped);
  }
}

}  // namespace

// Looping, the movie plays round from its start and stays playing, the
// position back at the start; with the loop turned off it ends at the next
// end. Pictures with sound, pictures alone and sound alone.
TEST_F(PlayerTest, LoopingPlaysRoundUntilTheLoopIsTurnedOff) {
  for (const char* clip : {"index.mov", "ntsc.mov", "tone.m4a"}) {
    SCOPED_TRACE(clip);
    ASSERT_EQ(player_.Open(Clip(clip)), 0);
    const int64_t duration = player_.DurationMs();
    player_.SetLoop(true);
    player_.Seek(duration - 200);
    player_.Play();
    // Looked at every 10 ms: sound alone tells nothing as it plays.
    int64_t highest = 0, now = 0;
    for (int i = 0; i < 3000 && now >= highest; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      Frame f;
      while (player_.TakeFrame(f)) {
      }
      now = player_.PositionMs();
      highest = std::max(highest, now);
    }
    ASSERT_LT(now, highest) << "it never went round";
    EXPECT_EQ(player_.State(), PlayState::Playing);
    EXPECT_LE(highest, duration);
    player_.Pause();
    EXPECT_LT(player_.PositionMs(), duration - 200) << "paused past the start of the next lap";
    player_.SetLoop(false);
    player_.Seek(duration - 200);
    player_.Play();
    PlayToTheEnd();
    EXPECT_EQ(player_.PositionMs(), duration);
  }
}

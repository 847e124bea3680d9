// The player on a real sound server, a private PulseAudio with a null sink:
// pause, seek, playing again from the start after the end, and a loop going
// round keep its one stream on the server, which a new stream would have to
// wait for (the sink first ends the long block it plays while nobody
// listens), and the clock goes on from where it stood. Close takes the stream away.
// The stream's account of the sound still to be heard comes to its end with
// the sound, without a drain.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "MediaTools.h"
#include "PrivateSoundServer.h"
#include "playback/SoundOutput.h"
#include "Waiter.h"
#include "media/Player.h"

namespace {

using namespace media;

std::string Clip(const char* name) { return std::string(CLIPS_DIR) + "/" + name; }

// The playing streams on the server, by their index.
std::vector<std::string> Streams() {
  std::vector<std::string> out;
  std::istringstream lines(mediatools::Run("pactl list short sink-inputs 2>/dev/null"));
  for (std::string line; std::getline(lines, line);)
    if (!line.empty()) out.push_back(line.substr(0, line.find('\t')));
  return out;
}

// The real output for the length of a test (the suite plays into nothing).
class RealSoundOutput {
 public:
  RealSoundOutput() {
    if (const char* v = std::getenv("DUNSELLOW_SOUND_OUTPUT")) saved_ = v;
    ::unsetenv("DUNSELLOW_SOUND_OUTPUT");
  }
  ~RealSoundOutput() {
    if (saved_) ::setenv("DUNSELLOW_SOUND_OUTPUT", saved_->c_str(), 1);
  }

 private:
  std::optional<std::string> saved_;
};

TEST(PlayerOnASoundServer, PauseSeekAndPlayAgainAfterTheEndKeepOneStreamAndTheClockGoesOn) {
  if (!testenv::StartPrivateSoundServer()) GTEST_SKIP() << "no PulseAudio server could start";
  RealSoundOutput real;
  Waiter waiter;
  Player player;
  player.SetNotifier(waiter.Notifier());
  ASSERT_EQ(player.Open(Clip("index.mov")), 0);  // 3 s, 10 pictures a second
  // Takes the pictures as they come until the position reaches `ms`.
  auto reaches = [&](int64_t ms) {
    return waiter.Until([&] {
      Frame f;
      while (player.TakeFrame(f)) {
      }
      return player.PositionMs() >= ms;
    });
  };
  player.Play();
  ASSERT_TRUE(player.SoundDeviceUsed()) << "the sound did not go to the server";
  ASSERT_TRUE(reaches(300)) << "the clock never came to 0.3 s";
  const std::vector<std::string> stream = Streams();
  ASSERT_EQ(stream.size(), 1u) << "one stream while it plays";

  player.Pause();
  const int64_t paused = player.PositionMs();
  EXPECT_EQ(Streams(), stream) << "a pause let the stream go";
  player.Play();
  EXPECT_GE(player.PositionMs(), paused) << "the clock went back on Play";
  EXPECT_TRUE(reaches(paused + 200)) << "the clock stood after Play";
  EXPECT_EQ(Streams(), stream) << "a new stream for Play after Pause";

  player.Seek(2600);
  EXPECT_TRUE(reaches(2700)) << "the clock stood after a seek";
  ASSERT_TRUE(waiter.Until([&] {
    Frame f;
    while (player.TakeFrame(f)) {
    }
    return player.State() == PlayState::Stopped;
  })) << "the end never came";
  EXPECT_EQ(player.PositionMs(), 3000);
  player.Seek(0);
  player.Play();
  EXPECT_TRUE(reaches(200)) << "the clock stood on playing again from the start";
  EXPECT_EQ(Streams(), stream) << "a new stream for a seek or for playing again";

  player.Close();
  // The server drops the stream as the connection goes.
  for (int i = 0; i < 500 && !Streams().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(Streams().empty()) << "the stream outlived Close";
}

// Looping on the server: the movie goes round lap after lap on its one
// stream, the clock (the sound the server has played) back at the start and
// the pictures with it each time, and the player playing all along; with the
// loop turned off it ends at the next end. The movie's sound is shorter than
// its pictures, so the rest of each lap is silence on the stream.
TEST(PlayerOnASoundServer, ALoopGoesRoundLapAfterLapOnOneStream) {
  if (!testenv::StartPrivateSoundServer()) GTEST_SKIP() << "no PulseAudio server could start";
  RealSoundOutput real;
  Waiter waiter;
  Player player;
  player.SetNotifier(waiter.Notifier());
  ASSERT_EQ(player.Open(Clip("shortsound.mov")), 0);  // 1 s of pictures, 0.6 s of sound
  player.SetLoop(true);
  ASSERT_TRUE(player.Loop());
  player.Play();
  ASSERT_TRUE(player.SoundDeviceUsed()) << "the sound did not go to the server";
  // Laps begun since Play, by the clock and by the pictures: each time it
  // went back while playing.
  int clockLaps = 0, pictureLaps = 0;
  int64_t last = 0, highest = 0, shown = -1;
  bool stopped = false;
  std::vector<std::string> stream;
  const bool round = waiter.Until([&] {
    Frame f;
    while (player.TakeFrame(f)) {
      if (f.timeUs < shown) ++pictureLaps;
      shown = f.timeUs;
    }
    const int64_t now = player.PositionMs();
    stopped = stopped || player.State() != PlayState::Playing;
    if (now < last) ++clockLaps;
    last = now;
    highest = std::max(highest, now);
    if (stream.empty() && now > 0) stream = Streams();
    return (clockLaps >= 2 && pictureLaps >= 2) || stopped;
  });
  EXPECT_TRUE(round) << "laps by the clock " << clockLaps << ", by the pictures " << pictureLaps
                     << "; the clock came to " << highest << " ms";
  EXPECT_FALSE(stopped) << "the player stopped at the end of a lap";
  EXPECT_LE(highest, 1000);
  EXPECT_EQ(stream.size(), 1u) << "one stream while it plays";
  EXPECT_EQ(Streams(), stream) << "a new stream for a lap";

  player.SetLoop(false);
  ASSERT_TRUE(waiter.Until([&] {
    Frame f;
    while (player.TakeFrame(f)) {
    }
    return player.State() == PlayState::Stopped;
  })) << "with the loop off the end never came";
  EXPECT_EQ(player.PositionMs(), 1000);
}

// At the end of a sound the stream runs dry while its sink still plays what
// it holds: that is heard as it plays, and the last of it with the last
// sound, with no drain asked (the player's last picture stands until the
// sound is counted heard).
TEST(PlayerOnASoundServer, TheLastSoundIsCountedHeardWithoutADrain) {
  if (!testenv::StartPrivateSoundServer()) GTEST_SKIP() << "no PulseAudio server could start";
  std::unique_ptr<SoundDevice> device = OpenPulseDevice(48000, 1);
  ASSERT_NE(device, nullptr) << "no stream on the server";
  std::vector<int16_t> sound(48000 / 5, 1000);  // 0.2 s
  for (size_t at = 0; at < sound.size();) {
    const int64_t took = device->Take(sound.data() + at, sound.size() - at);
    ASSERT_GE(took, 0) << "the stream failed";
    if (took == 0) {
      ASSERT_TRUE(device->WaitForRoom());
    }
    at += size_t(took);
  }
  int64_t queued = device->QueuedFrames();
  for (int i = 0; i < 1000 && queued > 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    queued = device->QueuedFrames();
  }
  EXPECT_EQ(queued, 0) << "frames never counted heard after the stream ran dry";
}

}  // namespace

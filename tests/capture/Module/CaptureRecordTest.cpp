// Movies recorded from the stand-in camera and microphone through the
// running program's "Record" command, read back by ffprobe and decoded by
// ffmpeg.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "CaptureModuleFixture.h"
#include "FileSizeLimit.h"
#include "qel/QelHeadless.h"
#include "MediaTools.h"
#include "media/ClockStamp.h"
#include "qel/QelMenuBar.h"
#include "qel/QelWideText.h"

namespace fs = std::filesystem;

namespace {

class CaptureRecordTest : public CaptureModuleTest {
 protected:
  // The items of the main window's menus that can be chosen.
  size_t MenuItemsEnabled() {
    size_t n = 0;
    if (const qel::MenuBar* bar = Frame().GetMenuBar()) {
      for (const qel::MenuBarMenu& menu : *bar)
        for (const qel::MenuBarItem& item : menu.items) n += !item.separator && item.enabled;
    }
    return n;
  }
  // Records a movie of `seconds` (by its frames, however busy the machine)
  // with the program's own controls; the movie. `soundFirst`: the
  // microphone has delivered before the recording starts; else "Record"
  // comes with the first picture.
  fs::path Record(int seconds, bool soundFirst = true) {
    Start();
    LaunchCapture();
    if (soundFirst) {
      EXPECT_TRUE(WaitForPicture());
      EXPECT_TRUE(WaitFor([this] { return !Trace("capture first sound").empty(); }));
    }
    Command(u"-Capture/Record");
    WaitFor([this] { return !Trace("capture recording ").empty(); });
    Pump();
    EXPECT_EQ(Trace("capture recording ").size(), 1u);
    // While it records, what would disturb it is off.
    for (const char* name : {"butn_image", "comb_resolution", "butn_CaptureSettings", "butn_home"})
      EXPECT_FALSE(Enabled(name)) << name;
    EXPECT_TRUE(Enabled("chck_video"));
    EXPECT_EQ(MenuItemsEnabled(), 0u);
    EXPECT_FALSE(QelChooseMenuCommand(&Frame(), QelFourCC("abou")));  // nothing is shown
    const std::string length = "capture length " + std::to_string(seconds) + " s";
    EXPECT_TRUE(WaitFor([&] { return !Trace(length).empty(); }, seconds * 10 + 30))
        << "the movie never reached " << length;
    Command(u"-Capture/Record");
    Pump();
    for (const char* name : {"butn_image", "comb_resolution", "butn_CaptureSettings", "butn_home"})
      EXPECT_TRUE(Enabled(name)) << name;
    EXPECT_GT(MenuItemsEnabled(), 0u);
    const std::vector<std::string> movies = Trace("capture movie ");
    if (movies.size() != 1) return {};
    return movies[0].substr(std::string("capture movie ").size());
  }
};

TEST_F(CaptureRecordTest, AMovieWithSoundIsWholeAndItsTracksEndTogether) {
  SeedPreferences("{\"bWithAudio\": 1, \"VideoFileQuality\": 100}");
  const fs::path movie = Record(3);
  ASSERT_FALSE(movie.empty());
  EXPECT_EQ(movie.parent_path(), MediaFolder() / "Capture");
  EXPECT_EQ(movie.extension(), ".mov");

  mediatools::ProbeResult probe(movie);
  EXPECT_EQ(probe.Stream("video", "codec_tag_string"), "mp4v");
  EXPECT_EQ(probe.Stream("video", "time_base"), "1/600");
  EXPECT_EQ(probe.Stream("video", "width"), "640");  // the video size chosen, as the camera delivers it
  EXPECT_EQ(probe.Stream("audio", "codec_tag_string"), "sowt");
  const double frame = 1.0 / 15;  // quality 100 records 15 frames a second
  const double video = std::atof(probe.Stream("video", "duration").c_str());
  const double sound = std::atof(probe.Stream("audio", "duration").c_str());
  // As long as the frames the recording took, at least the 3 s waited for.
  const std::vector<std::string> recorded = Trace("capture recorded ");
  ASSERT_EQ(recorded.size(), 1u);
  EXPECT_NEAR(video, std::atof(recorded[0].substr(std::string("capture recorded ").size()).c_str()), frame / 2)
      << recorded[0];
  EXPECT_GE(video, 3.0 - frame / 2);
  EXPECT_LE(std::fabs(video - sound), frame) << "video " << video << " s, sound " << sound << " s";
  // Every frame lasts one frame time in the 600 units of a second.
  const std::vector<long long> steps = probe.PtsSteps("video");
  for (long long d : steps) EXPECT_EQ(d, 40);
  EXPECT_EQ(probe.Stream("video", "duration_ts"), std::to_string((steps.size() + 1) * 40));
  EXPECT_EQ(mediatools::DecodeErrors(movie), "");
}

// The camera clock of every frame of a movie, read from the stand-in
// camera's stamp along the top of the picture.
std::vector<uint32_t> FrameClocks(const fs::path& movie, int width) {
  const int band = media::ClockStampSquare(width) * 3;
  const std::string pixels =
      mediatools::Run("ffmpeg -nostdin -v error -i " + mediatools::Quote(movie) + " -map 0:v -vf crop=" +
                      std::to_string(width) + ":" + std::to_string(band) + ":0:0 -f rawvideo -pix_fmt gray -");
  std::vector<uint32_t> clocks;
  const size_t frameBytes = size_t(width) * size_t(band);
  for (size_t at = 0; at + frameBytes <= pixels.size(); at += frameBytes) {
    media::ClockStamp stamp;
    media::ReadClockStamp(width, band, [&](int32_t x, int32_t y) {
      return int(uint8_t(pixels[at + size_t(y) * size_t(width) + size_t(x)]));
    }, &stamp);
    clocks.push_back(stamp.clockMs);
  }
  return clocks;
}

// Where each beep of the stand-in microphone begins, in samples of the
// movie's sound (a beep after a stretch of quiet; one cut by the start
// is not counted).
std::vector<size_t> BeepStarts(const fs::path& movie, uint32_t rate) {
  const std::string bytes = mediatools::Run("ffmpeg -nostdin -v error -i " + mediatools::Quote(movie) +
                                            " -map 0:a -ac 1 -f s16le -acodec pcm_s16le -");
  std::vector<int16_t> samples(bytes.size() / 2);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  std::vector<size_t> starts;
  const size_t quiet = rate / 2;
  size_t quietRun = 0;
  for (size_t i = 0; i < samples.size(); ++i) {
    if (std::abs(int(samples[i])) > 1000) {
      if (quietRun >= quiet) starts.push_back(i);
      quietRun = 0;
    } else {
      ++quietRun;
    }
  }
  return starts;
}

void ExpectBeepsInStep(const std::vector<size_t>& beeps, const std::vector<uint32_t>& clocks, double stale);

// The frame where the movie's last picture first shows. That picture lasts
// to the end of the sound, which may have come further than the pictures
// (by up to a block of it, more on a loaded machine): the pictures keep the
// camera's pace up to that frame.
size_t LastPictureFirstShown(const std::vector<uint32_t>& clocks) {
  size_t last = clocks.empty() ? 0 : clocks.size() - 1;
  while (last > 0 && clocks[last - 1] == clocks[last]) --last;
  return last;
}

TEST_F(CaptureRecordTest, PictureAndSoundStartTogetherAndStayTogether) {
  // Read as the devices open; the next test's set-up puts them back.
  ::setenv("DUNSELLOW_SYNTHETIC_CAMERA", "bounds=1280x720,fps=30,stamp=1", 1);
  ::setenv("DUNSELLOW_SYNTHETIC_MICROPHONE", "beep=1", 1);
  SeedPreferences("{\"bWithAudio\": 1, \"VideoFileQuality\": 100}");
  const fs::path movie = Record(10);
  ASSERT_FALSE(movie.empty());

  const double fps = 15, frameMs = 1000.0 / fps;
  const std::vector<uint32_t> clocks = FrameClocks(movie, 640);
  ASSERT_GT(clocks.size(), size_t(9 * fps));
  // A slot shows the camera's latest picture, which is as old as the
  // camera's pace allows (1/30 s here; more on a loaded machine): the
  // largest step between the pictures in the movie bounds it.
  double stale = frameMs;
  for (size_t i = 1; i < clocks.size(); ++i) stale = std::max(stale, double(clocks[i] - clocks[i - 1]));
  // One second of movie holds one second of camera time.
  EXPECT_NEAR(double(clocks[size_t(fps)] - clocks[0]), 1000.0, stale) << "first second";
  const size_t last = LastPictureFirstShown(clocks);
  EXPECT_NEAR(double(clocks[last] - clocks[0]), double(last) * frameMs, stale)
      << "whole movie, its last picture shown from frame " << last << " of " << clocks.size();

  const std::vector<size_t> beeps = BeepStarts(movie, 44100);
  ASSERT_GE(beeps.size(), 8u) << movie;
  ExpectBeepsInStep(beeps, clocks, stale);
}

// Each beep starts at a whole second of the camera clock: the frame shown
// then, and the first frame's clock carried forward, both say so. `stale`:
// how old a picture in the movie may be.
void ExpectBeepsInStep(const std::vector<size_t>& beeps, const std::vector<uint32_t>& clocks, double stale) {
  const uint32_t rate = 44100;
  const double frameMs = 1000.0 / 15;
  const size_t last = LastPictureFirstShown(clocks);
  for (size_t beep : beeps) {
    const double movieMs = double(beep) * 1000.0 / rate;
    const auto offWholeSecond = [](double ms) {
      double r = std::fmod(ms, 1000.0);
      return r > 500 ? r - 1000 : r;
    };
    EXPECT_LE(std::fabs(offWholeSecond(double(clocks[0]) + movieMs)), frameMs)
        << "first frame's clock " << clocks[0] << " ms, beep at " << movieMs << " ms of movie";
    const size_t shown = std::min(last, size_t(movieMs / frameMs));
    EXPECT_LE(std::fabs(offWholeSecond(double(clocks[shown]) + (movieMs - double(shown) * frameMs))), frameMs + stale)
        << "frame " << shown << " at " << movieMs << " ms of movie";
  }
}

// A microphone slow to start and slow to hand its sound over (as a sound
// server may be): "Record" with the first picture records sound all the
// same, silent until the first sound came and then in step with the
// pictures, to the end of the movie: the stop waits for the sound of the
// last moments, handed over a second after their pictures.
TEST_F(CaptureRecordTest, AMicrophoneSlowToStartIsRecordedInStepFromItsFirstSound) {
  ::setenv("DUNSELLOW_SYNTHETIC_CAMERA", "bounds=1280x720,fps=30,stamp=1", 1);
  ::setenv("DUNSELLOW_SYNTHETIC_MICROPHONE", "beep=1,late=4000,delay=1000", 1);
  SeedPreferences("{\"VideoFileQuality\": 100}");
  const fs::path movie = Record(9, false);
  ASSERT_FALSE(movie.empty());
  // The silence before the first sound is as long as the wait for it, and
  // the last sound came: the sound recorded (before the last frame's pad)
  // ends with the pictures.
  const std::vector<std::string> recorded = Trace("capture recorded ");
  ASSERT_EQ(recorded.size(), 1u);
  double pictures = 0, sound = 0;
  ASSERT_EQ(std::sscanf(recorded[0].c_str(), "capture recorded %lf s of pictures, %lf s of sound", &pictures, &sound), 2);
  EXPECT_NEAR(sound, pictures, 0.5);
  mediatools::ProbeResult probe(movie);
  ASSERT_EQ(probe.Stream("audio", "codec_tag_string"), "sowt") << "the movie has no sound";
  EXPECT_NEAR(std::atof(probe.Stream("audio", "duration").c_str()),
              std::atof(probe.Stream("video", "duration").c_str()), 0.1);

  const std::vector<uint32_t> clocks = FrameClocks(movie, 640);
  ASSERT_GT(clocks.size(), size_t(8 * 15));
  double stale = 1000.0 / 15;
  for (size_t i = 1; i < clocks.size(); ++i) stale = std::max(stale, double(clocks[i] - clocks[i - 1]));
  std::vector<size_t> beeps = BeepStarts(movie, 44100);
  // Silence first; the first sound may cut into a beep.
  ASSERT_GE(beeps.size(), 4u) << movie;
  EXPECT_GT(beeps.front(), 44100u) << "sound from before the microphone gave any";
  beeps.erase(beeps.begin());
  ExpectBeepsInStep(beeps, clocks, stale);
}

TEST_F(CaptureRecordTest, WithoutSoundTheMovieHasNoSoundTrack) {
  SeedPreferences("{\"bWithAudio\": 0, \"VideoFileQuality\": 50}");
  const fs::path movie = Record(2, false);  // no microphone to wait for
  ASSERT_FALSE(movie.empty());
  mediatools::ProbeResult probe(movie);
  EXPECT_EQ(probe.StreamOf("audio"), -1);
  EXPECT_EQ(probe.Stream("video", "codec_tag_string"), "mp4v");
  for (long long d : probe.PtsSteps("video")) EXPECT_EQ(d, 60);  // 10 frames a second
  EXPECT_EQ(mediatools::DecodeErrors(movie), "");
}

// The disk fills up (or a quota is reached) part-way through a recording:
// every write past a size fails from then on, as the kernel's file size
// limit makes it. What was written whole before stays a movie.
TEST_F(CaptureRecordTest, AMovieWhoseWritesStartFailingStopsWithAMessageAndKeepsWhatWasWritten) {
  SeedPreferences("{\"bWithAudio\": 0, \"VideoFileQuality\": 100}");
  Start();
  LaunchCapture();
  ASSERT_TRUE(WaitForPicture());
  std::u16string message;
  qel::headless::AnswerNextModalBy([&message](CQelWindow* w) { message = qel::headless::Read(w, "text_Msg").text; },
                                   "butn_OK");
  Command(u"-Capture/Record");
  Pump();
  ASSERT_EQ(Trace("capture recording ").size(), 1u);
  // Some movie goes in before the disk is full: whole fragments well past
  // the limit below, so that the index has no room after them either (a
  // slow machine takes longer to get there; the size is what counts).
  const fs::path recording = MediaFolder() / "Capture" / ".Talvexa_Movie0.mov.part";
  ASSERT_TRUE(WaitFor(
      [&] {
        std::error_code ec;
        const auto size = fs::file_size(recording, ec);
        return !ec && size > 1024 * 1024;
      },
      120))
      << recording;
  bool told = false;
  {
    testenv::FileSizeLimit limit(256 * 1024);
    ASSERT_TRUE(limit.Set());
    // Nobody presses Stop: the page notices by itself.
    told = WaitFor([&] { return !message.empty(); }, 120);
  }
  ASSERT_TRUE(told) << "no message about the failed movie";
  // Past the limit not even the movie's index can be written: it is kept as
  // it was recorded, and the one window says so, naming it. The limit
  // refuses the writes; the disk has room.
  EXPECT_EQ(message, u"The disk refused to write the end of the movie, so it was kept as it was recorded: "
                     u"\u2068Talvexa_Movie0.mov\u2069. It plays, but some programs may not show its length until the program "
                     u"finishes it at a later start.");
  EXPECT_EQ(Find("chck_video")->Check(), 0);
  EXPECT_TRUE(Enabled("butn_image"));
  // The movie is in the album, whole up to where the disk filled up.
  const std::vector<std::string> movies = Trace("capture movie kept as written ");
  ASSERT_EQ(movies.size(), 1u);
  const fs::path movie = movies[0].substr(std::string("capture movie kept as written ").size());
  EXPECT_GT(std::atof(mediatools::ProbeResult(movie).Stream("video", "duration").c_str()), 1.0);
  EXPECT_EQ(mediatools::DecodeErrors(movie), "");
  for (const auto& entry : fs::directory_iterator(MediaFolder() / "Capture")) {
    EXPECT_NE(entry.path().extension(), ".part") << entry.path();
  }
}

// A user who switched nothing on records a lesson: the movie has its sound.
TEST_F(CaptureRecordTest, TheFactorySettingsRecordSound) {
  const fs::path movie = Record(2);
  ASSERT_FALSE(movie.empty());
  mediatools::ProbeResult probe(movie);
  EXPECT_EQ(probe.Stream("audio", "codec_tag_string"), "sowt");
  EXPECT_NEAR(std::atof(probe.Stream("audio", "duration").c_str()),
              std::atof(probe.Stream("video", "duration").c_str()), 0.1);
  EXPECT_EQ(Preference("AudioDevice"), "\"Tone 1\"");
}

}  // namespace

// Pictures by their size: every size up to the largest the suite plays
// (8192 x 4320, DCI 8K) opens to its first picture within its reading
// process's budget, H.264 and HEVC of 10 bits alike; one past it on either
// side, or in pixels, is refused before a picture is made. A picture later
// in a file larger than its stream said is refused before it is made too,
// and the rest of the file is said not to be playable; what came before
// played.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "HostileMovies.h"
#include "MediaTools.h"
#include "ReadingProcesses.h"
#include "TestEnvironment.h"
#include "media/Movie.h"
#include "media/Player.h"
#include "media/Reading.h"

extern "C" {
#include <libavutil/error.h>
}

namespace {

using namespace media;
namespace fs = std::filesystem;

using testenv::Until;

// Two pictures of FFmpeg's test pattern at `width` x `height` in `codec`
// (and `pixels`); the size the file holds, as ffprobe reads it, in *made
// (a generator may round a size it cannot make).
bool MakeMovie(const fs::path& out, int width, int height, const std::string& codec, const std::string& pixels,
               std::string* made) {
  int status = -1;
  const std::string params = codec == "libx265" ? " -x265-params log-level=error" : "";
  mediatools::Run("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=" + std::to_string(width) + "x" +
                      std::to_string(height) + ":rate=30 -frames:v 2 -c:v " + codec + " -preset ultrafast" + params +
                      " -pix_fmt " + pixels + " " + mediatools::Quote(out) + " 2>&1",
                  &status);
  const auto probed = mediatools::Probe(out, "v:0", "stream=width,height");
  *made = probed.count("width") && probed.count("height") ? probed.at("width") + "x" + probed.at("height") : "";
  return status == 0;
}

struct SizeRow {
  const char* name;
  int width, height;
  const char* codec;
  const char* pixels;
  bool plays;
};

class PictureSize : public ::testing::TestWithParam<SizeRow> {};

TEST_P(PictureSize, OpensToItsFirstPictureUpToTheLargestAndIsRefusedPastIt) {
  const SizeRow& row = GetParam();
  const fs::path path = testenv::MakeTempDir("size") / "movie.mp4";
  std::string made;
  ASSERT_TRUE(MakeMovie(path, row.width, row.height, row.codec, row.pixels, &made)) << row.name;
  ASSERT_EQ(made, std::to_string(row.width) + "x" + std::to_string(row.height)) << "the file holds another size";
  // As the player opens it, at its pace (frame threads), its first
  // picture decoded there.
  Player player;
  const int opened = player.Open(path.string());
  if (!row.plays) {
    EXPECT_EQ(opened, kPictureTooLarge) << row.name;
    return;
  }
  ASSERT_EQ(opened, 0) << row.name;
  Frame first;
  ASSERT_TRUE(player.TakeFrame(first)) << row.name;
  EXPECT_EQ(first.width, row.width);
  EXPECT_EQ(first.height, row.height);
  // And as a thumbnail, at a small size, as fast as it decodes.
  Movie thumbnail;
  ASSERT_EQ(thumbnail.Open(path.string()), 0);
  EXPECT_EQ(thumbnail.FrameAt(0, first, {160, 90}), 0) << row.name;
  EXPECT_EQ(thumbnail.ReadFailure(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    UpToTheLargest, PictureSize,
    ::testing::Values(SizeRow{"Small", 64, 48, "libx264", "yuv420p", true},
                      SizeRow{"FullHd", 1920, 1080, "libx264", "yuv420p", true},
                      SizeRow{"UltraHdHevcTenBits", 3840, 2160, "libx265", "yuv420p10le", true},
                      SizeRow{"EightK", 7680, 4320, "libx264", "yuv420p", true},
                      SizeRow{"EightKHevc", 7680, 4320, "libx265", "yuv420p", true},
                      SizeRow{"Largest", 8192, 4320, "libx264", "yuv420p", true},
                      SizeRow{"LargestUpright", 4320, 8192, "libx264", "yuv420p", true},
                      SizeRow{"PastInPixels", 8192, 4322, "libx264", "yuv420p", false},
                      SizeRow{"PastOnASide", 8194, 2048, "libx264", "yuv420p", false}),
    [](const ::testing::TestParamInfo<SizeRow>& info) { return std::string(info.param.name); });

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// A reading process's memory now and at its peak, in kB.
long StatusKb(pid_t pid, const char* key) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind(key, 0) == 0) return std::stol(line.substr(std::string(key).size()));
  return -1;
}
#endif

// Pictures of 64 x 48 for six seconds, then one of 11000 x 11000 (a 356 KB
// movie of that shape once took a player 1 GB and 17 s of processor): the
// six seconds play, then playing stops, said, and the picture is never
// made; closing ends the process.
TEST(PictureSize, ALargerPictureLaterInTheFileIsRefusedBeforeItIsMadeAndSaid) {
  const fs::path path = testenv::MakeTempDir("growing") / "growing.mov";
  testenv::WriteGrowingPictureMovie(path, 60, 11000, 11000);
  Player player;
  ASSERT_EQ(player.Open(path.string()), 0);
  std::atomic<int> told{0};
  player.SetNotifier([&] { ++told; });
  player.Play();
  int last = -1;
  ASSERT_TRUE(Until([&] {
    Frame f;
    if (player.TakeFrame(f)) last = f.pixels[1];
    return player.State() != PlayState::Playing;
  })) << "it plays on";
  EXPECT_EQ(player.ReadFailure(), kPictureTooLarge);
  EXPECT_GT(told.load(), 0) << "nobody was told";
  EXPECT_EQ(last, 59 * 8 % 256) << "the six seconds before";
  // Its last picture (at 5.9 s) shown, handed over ahead of its time by at
  // most half a picture's.
  EXPECT_GE(player.PositionMs(), 5850);
  const std::vector<pid_t> reading = testenv::ReadingProcesses(::getpid());
  ASSERT_EQ(reading.size(), 1u);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  // Its resident peak: what 64 x 48 pictures and the libraries hold, not
  // the 484 MB of the one refused. (The sanitizers keep memory of their own.)
  EXPECT_LT(StatusKb(reading[0], "VmHWM:"), 200 * 1024) << "peak kB";
#endif
  player.Close();
  EXPECT_TRUE(Until([&] { return testenv::Ended(reading[0]); })) << "the process stays";
  // Read as a movie: the pictures before it, then no more.
  Movie movie;
  ASSERT_EQ(movie.Open(path.string()), 0);
  Frame f;
  EXPECT_EQ(movie.FrameAt(59 * 60, f), 0);
  EXPECT_EQ(f.pixels[1], 59 * 8 % 256);
  EXPECT_EQ(movie.FrameAt(60 * 60, f), -1);
  EXPECT_EQ(movie.ReadFailure(), kPictureTooLarge);
}

}  // namespace

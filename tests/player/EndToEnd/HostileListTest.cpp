// The real player process handed asset lists it cannot read, or must not
// read whole. Without a display, what it cannot read is said on standard
// error and the player goes on: later lists handed to it are played (its
// error dialog used to wait for an answer nobody could give, while every
// later hand-over was answered with success and dropped). A list far past
// the entries it takes (one movie named 700000 times, 60 MB) is read entry
// by entry: the first 10000 play, the rest are counted and said; one past
// the bound of what is read (70 MB) plays what comes before it and says
// so; and the player's memory does not grow with the list (it used to
// reach 544 MB when such a list was read whole).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "MediaTools.h"
#include "StagedPlayer.h"
#include "TestEnvironment.h"

namespace fs = std::filesystem;
using namespace playertest;

namespace {

fs::path List(const fs::path& dir, const std::string& name, const std::vector<fs::path>& movies) {
  std::string xml = "<?xml version=\"1.0\"?>\n<SelectedAssetList>\n";
  if (!movies.empty()) xml += "  <FirstFile>" + movies.front().string() + "</FirstFile>\n";
  for (const fs::path& m : movies) xml += "  <FilePath>" + m.string() + "</FilePath>\n";
  testenv::WriteFile(dir / name, xml + "</SelectedAssetList>\n");
  return dir / name;
}

// One movie named over and over, to `bytes`, in a list of its own: the
// player may still read a list handed to it before, which stays as it was.
fs::path HugeList(const fs::path& dir, const fs::path& movie, size_t bytes, const std::string& name) {
  const fs::path list = dir / name;
  std::ofstream out(list, std::ios::binary);
  out << "<?xml version=\"1.0\"?>\n<SelectedAssetList>\n<FirstFile>" << movie.string() << "</FirstFile>\n";
  const std::string entry = "<FilePath>" + movie.string() + "</FilePath>\n";
  for (size_t written = 0; written < bytes; written += entry.size()) out << entry;
  out << "</SelectedAssetList>\n";
  return list;
}

// A figure of /proc/<pid>/status in kB ("VmHWM": the most it was ever resident).
long StatusKb(pid_t pid, const std::string& key) {
  std::istringstream lines(testenv::ReadFile("/proc/" + std::to_string(pid) + "/status"));
  for (std::string line; std::getline(lines, line);)
    if (line.rfind(key + ":", 0) == 0) return std::stol(line.substr(key.size() + 1));
  return -1;
}

// The player has said `text`. Reading a list of 70 MB entry by entry takes
// a minute and more under the address sanitizer on a loaded machine: the
// guard against a hang is all the test's own time allows.
bool Says(const fs::path& errors, const std::string& text) {
  return WaitFor([&] { return testenv::ReadFile(errors).find(text) != std::string::npos; },
                 testenv::ScriptLimitSeconds(60));
}

}  // namespace

TEST(PlayerWithoutADisplay, SaysWhatItCannotReadAndGoesOnPlayingWhatItIsHanded) {
  const fs::path dir = testenv::MakeTempDir("headless");
  const fs::path errors = dir / "stderr.txt";
  const fs::path broken = dir / "broken.mov";
  testenv::WriteFile(broken, std::string(4096, '\x5a'));
  const fs::path good = dir / "good.mov";
  int status = 0;
  const std::string log = mediatools::Run("ffmpeg -v error -y -f lavfi -i testsrc2=size=160x120:rate=25:duration=1 "
                                          "-c:v mjpeg -q:v 5 -pix_fmt yuvj420p " + mediatools::Quote(good) + " 2>&1",
                                          &status);
  ASSERT_EQ(status, 0) << log;
  const fs::path notAList = dir / "notalist.xml";
  testenv::WriteFile(notAList, "not a list");

  // Under the address sanitizer, memory freed is held back a while (its
  // quarantine, 256 MB) and would count as the player's: without it the
  // figure below is what the player itself keeps.
  StagedPlayer::Environment env;
  if (const char* asan = std::getenv("ASAN_OPTIONS")) env.emplace_back("ASAN_OPTIONS", std::string(asan) + ":quarantine_size_mb=0");
  StagedPlayer player({AssetListArgument(notAList)}, false, errors, env);
  ASSERT_TRUE(player.Started());
  EXPECT_TRUE(Says(errors, "\u201Cnotalist.xml\u201D, cannot be read")) << testenv::ReadFile(errors);
  // A second start hands its list over and ends; the running player plays
  // it: here a movie it cannot play, which it says.
  auto handOver = [&](const fs::path& list) {
    return StagedPlayer({AssetListArgument(list)}, false, errors).Ended(30) == 0;
  };
  ASSERT_TRUE(handOver(List(dir, "one.xml", {broken}))) << "the running player did not take the list";
  EXPECT_TRUE(Says(errors, "\u201Cbroken.mov\u201D cannot be played")) << testenv::ReadFile(errors);
  ASSERT_TRUE(handOver(List(dir, "two.xml", {good, broken})));

  // 60 MB naming one movie over and over: the first 10000 play.
  const long before = StatusKb(player.Pid(), "VmHWM");
  ASSERT_GT(before, 0);
  ASSERT_TRUE(handOver(HugeList(dir, good, size_t(60) << 20, "huge.xml")));
  EXPECT_TRUE(Says(errors, " files were handed to the player: the first 10000 of them are played."))
      << testenv::ReadFile(errors);
  // Past the bound of what it reads: the entries before it play, and that
  // it read only so far is said.
  ASSERT_TRUE(handOver(HugeList(dir, good, size_t(70) << 20, "huger.xml")));
  EXPECT_TRUE(Says(errors, "come to more than the 64 MB it reads at once: the first of them are played."))
      << testenv::ReadFile(errors);
  const long after = StatusKb(player.Pid(), "VmHWM");
  EXPECT_LT(after - before, 64 * 1024) << "the player grew from " << before << " kB to " << after << " kB";
  EXPECT_TRUE(player.EndsOnSigterm()) << "the player did not end on SIGTERM";
}

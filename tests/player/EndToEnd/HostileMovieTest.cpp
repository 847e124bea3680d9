// The real player process handed hostile files: a playlist saved as a movie
// that names a FIFO (it says it cannot play it, later lists still reach it,
// and SIGTERM still ends it at once; it used to wait on the FIFO for good,
// ignore the signal, and leave every later "Play" failing after a long
// wait), and a movie cut short, which it says in its window while the
// terminal hears nothing from FFmpeg and nothing under another program's
// name.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "HostileMovies.h"
#include "MediaTools.h"
#include "PrivateDisplay.h"
#include "StagedPlayer.h"
#include "StagedProcesses.h"
#include "TestEnvironment.h"
#include "WindowTitles.h"

namespace fs = std::filesystem;
using namespace playertest;

namespace {

constexpr char kTitle[] = "Dunsellow Playvane";

fs::path AssetList(const fs::path& movie) {
  const fs::path list = movie.parent_path() / (movie.stem().string() + ".xml");
  testenv::WriteFile(list, "<?xml version=\"1.0\"?><SelectedAssetList><FirstFile>" + movie.string() +
                               "</FirstFile><FilePath>" + movie.string() + "</FilePath></SelectedAssetList>");
  return list;
}

// The player started as the albums' "Play" starts it, on the private X server.
class RunningPlayer : public StagedPlayer {
 public:
  explicit RunningPlayer(const fs::path& list) : StagedPlayer({AssetListArgument(list)}) {}
};

fs::path WriteHostile(const fs::path& dir, const std::string& kind, const fs::path& fifo) {
  const fs::path movie = dir / (kind + ".mov");
  if (kind == "hls") testenv::WriteHlsMovie(movie, fifo);
  else testenv::WriteDashMovie(movie, fifo);
  return movie;
}

class HostilePlaylist : public ::testing::Test {
 protected:
  void SetUp() override {
    SKIP_WITHOUT_X(std::system("{ command -v Xvfb && command -v xwininfo; } >/dev/null 2>&1") == 0, "no Xvfb");
    SKIP_WITHOUT_X(testenv::StartPrivateDisplay(), "no X server could start");
    dir_ = testenv::MakeTempDir("hostile");
    fifo_ = testenv::MakeSegmentFifo(dir_);
    ASSERT_FALSE(fifo_.empty());
  }

  fs::path dir_, fifo_;
};

TEST_F(HostilePlaylist, APlaylistSavedAsAMovieNamingAFifoIsSaidAndSigtermStillEndsIt) {
  for (const char* kind : {"hls", "dash"}) {
    SCOPED_TRACE(kind);
    const fs::path movie = WriteHostile(dir_, kind, fifo_);
    RunningPlayer player(AssetList(movie));
    ASSERT_TRUE(player.Started());
    // Its window names the file, and its error dialog says it cannot play it.
    const bool named =
        WaitFor([&] { return testenv::XWindowOfName(movie.filename().string(), kTitle); }, 60);
    EXPECT_TRUE(named) << "the player's window never named " << movie.filename();
    if (named) {
      EXPECT_TRUE(WaitFor([] { return testenv::XWindowsShownTitled(kTitle) == 1; }, 60))
          << "the player's error dialog never came";
    }
    EXPECT_TRUE(player.EndsOnSigterm()) << "the player did not end on SIGTERM";
  }
}

// A running player handed such a list keeps taking lists: a later "Play"
// reaches it at once instead of failing after the hand-over's wait.
TEST_F(HostilePlaylist, ARunningPlayerHandedSuchAListKeepsTakingLists) {
  const fs::path good = dir_ / "good.mov";
  int status = 0;
  const std::string log = mediatools::Run("ffmpeg -v error -y -f lavfi -i testsrc2=size=160x120:rate=25:duration=1 "
                                          "-c:v mjpeg -q:v 5 -pix_fmt yuvj420p " + mediatools::Quote(good) + " 2>&1",
                                          &status);
  ASSERT_EQ(status, 0) << log;
  RunningPlayer player(AssetList(good));
  ASSERT_TRUE(player.Started());
  ASSERT_TRUE(WaitFor([] { return testenv::XWindowOfName("good.mov", kTitle); }, 60))
      << "the player never showed good.mov";
  // A second start hands its list to the running player and ends.
  auto handOver = [](const fs::path& list) { return RunningPlayer(list).Ended(20) == 0; };
  ASSERT_TRUE(handOver(AssetList(WriteHostile(dir_, "hls", fifo_)))) << "the running player did not take the list";
  ASSERT_TRUE(WaitFor([] { return testenv::XWindowsShownTitled(kTitle) == 1; }, 60))
      << "the player's error dialog never came";
  // Later "Play"s reach it while the error is still shown.
  EXPECT_TRUE(handOver(AssetList(WriteHostile(dir_, "dash", fifo_)))) << "the running player no longer takes lists";
  EXPECT_TRUE(handOver(AssetList(good))) << "the running player no longer takes lists";
  EXPECT_TRUE(player.EndsOnSigterm()) << "the player did not end on SIGTERM";
}

TEST(PlayerProcess, AMovieCutShortIsSaidInItsWindowAndFFmpegKeepsQuietOnTheTerminal) {
  SKIP_WITHOUT_X(std::system("{ command -v Xvfb && command -v xwininfo && command -v ffmpeg; } >/dev/null 2>&1") == 0,
                 "no Xvfb or ffmpeg");
  SKIP_WITHOUT_X(testenv::StartPrivateDisplay(), "no X server could start");
  const fs::path dir = testenv::MakeTempDir("cutshort");
  const fs::path whole = dir / "whole.mov", cut = dir / "cut.mov";
  ASSERT_EQ(std::system(("ffmpeg -v error -f lavfi -i testsrc=size=160x120:rate=10 -t 1 -pix_fmt yuv420p -y '" +
                         whole.string() + "'").c_str()),
            0);
  // The first kilobytes only: the index ("moov") at the end is gone.
  const std::string bytes = testenv::ReadFile(whole);
  testenv::WriteFile(cut, bytes.substr(0, bytes.size() / 2));
  const fs::path err = dir / "stderr.txt";
  StagedPlayer player({cut.string()}, true, err);
  ASSERT_TRUE(player.Started());
  EXPECT_TRUE(WaitFor([] { return testenv::XWindowsShownTitled(kTitle) == 1; }, 60))
      << "the player's error dialog never came";
  player.EndsOnSigterm();
  std::istringstream lines(testenv::ReadFile(err));
  for (std::string line; std::getline(lines, line);) {
    EXPECT_EQ(line.find("moov"), std::string::npos) << "FFmpeg spoke: " << line;
    EXPECT_NE(line.rfind("Dunsellow:", 0), 0u) << "under another program's name: " << line;
  }
}

}  // namespace

// The real player process handed hostile files: a playlist saved as a movie
// that names a FIFO (it says it cannot play it, later lists still reach it,
// and SIGTERM still ends it at once; it used to wait on the FIFO for good,
// ignore the signal, and leave every later "Play" failing after a long
// wait), and a movie cut short, which it says in its window while the
// terminal hears nothing from FFmpeg and nothing under another program's
// name.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>

#include "HostileMovies.h"
#include "MediaTools.h"
#include "PrivateDisplay.h"
#include "StagedProcesses.h"
#include "TestEnvironment.h"

namespace fs = std::filesystem;

namespace {

constexpr char kTitle[] = "Dunsellow Playvane";

// Waits for `done`, at most `seconds`.
template <typename F>
bool WaitFor(F done, int seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

fs::path Player() {
  return testenv::StageDir() / "Dunsellow.app/Contents/Dunsellow Playvane.app/Contents/MacOS/Dunsellow Playvane";
}

fs::path AssetList(const fs::path& movie) {
  const fs::path list = movie.parent_path() / (movie.stem().string() + ".xml");
  testenv::WriteFile(list, "<?xml version=\"1.0\"?><SelectedAssetList><FirstFile>" + movie.string() +
                               "</FirstFile><FilePath>" + movie.string() + "</FilePath></SelectedAssetList>");
  return list;
}

// The player started as the albums' "Play" starts it, on the private X
// server; killed on the way out should it still run.
class RunningPlayer {
 public:
  explicit RunningPlayer(const fs::path& list) {
    const std::string exe = Player().string();
    const std::string cmdl = "--cmdl=-AssetFilePath \"" + list.string() + "\" -MBStatus \"\"";
    pid_ = ::fork();
    if (pid_ == 0) {
      ::setenv("QEL_BACKEND", "gtk", 1);
      // GTK keeps its settings in memory: no dconf worker and D-Bus threads of its own.
      ::setenv("GSETTINGS_BACKEND", "memory", 1);
      ::setenv("NO_AT_BRIDGE", "1", 1);
      ::setenv("DUNSELLOW_SOUND_OUTPUT", "null", 1);
      ::execl(exe.c_str(), exe.c_str(), cmdl.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }
  ~RunningPlayer() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  RunningPlayer(const RunningPlayer&) = delete;
  RunningPlayer& operator=(const RunningPlayer&) = delete;

  bool Started() const { return pid_ > 0; }
  // Waits for it to end by itself; its exit code, -1 when it did not end.
  int Ended(int seconds) {
    int status = 0;
    if (!WaitFor([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, seconds)) return -1;
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  // SIGTERM; true when it then ended by itself.
  bool EndsOnSigterm() {
    ::kill(pid_, SIGTERM);
    return Ended(20) >= 0;
  }

 private:
  pid_t pid_ = -1;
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
    if (std::system("{ command -v Xvfb && command -v xwininfo; } >/dev/null 2>&1") != 0) GTEST_SKIP() << "no Xvfb";
    if (!testenv::StartPrivateDisplay()) GTEST_SKIP() << "no X server could start";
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
        WaitFor([&] { return testenv::XWindowTitled(movie.filename().string() + " - " + kTitle); }, 60);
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
  ASSERT_TRUE(WaitFor([] { return testenv::XWindowTitled(std::string("good.mov - ") + kTitle); }, 60))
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
  if (std::system("{ command -v Xvfb && command -v xwininfo && command -v ffmpeg; } >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "no Xvfb or ffmpeg";
  if (!testenv::StartPrivateDisplay()) GTEST_SKIP() << "no X server could start";
  const fs::path dir = testenv::MakeTempDir("cutshort");
  const fs::path whole = dir / "whole.mov", cut = dir / "cut.mov";
  ASSERT_EQ(std::system(("ffmpeg -v error -f lavfi -i testsrc=size=160x120:rate=10 -t 1 -pix_fmt yuv420p -y '" +
                         whole.string() + "'").c_str()),
            0);
  // The first kilobytes only: the index ("moov") at the end is gone.
  const std::string bytes = testenv::ReadFile(whole);
  testenv::WriteFile(cut, bytes.substr(0, bytes.size() / 2));
  const fs::path err = dir / "stderr.txt";
  const fs::path exe =
      testenv::StageDir() / "Dunsellow.app/Contents/Dunsellow Playvane.app/Contents/MacOS/Dunsellow Playvane";
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const int fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd >= 0) ::dup2(fd, 2);
    ::setenv("QEL_BACKEND", "gtk", 1);
    // GTK keeps its settings in memory: no dconf worker and D-Bus threads of its own.
    ::setenv("GSETTINGS_BACKEND", "memory", 1);
    ::setenv("NO_AT_BRIDGE", "1", 1);
    ::setenv("DUNSELLOW_SOUND_OUTPUT", "null", 1);
    ::unsetenv("DUNSELLOW_TRACE");
    ::execl(exe.c_str(), exe.c_str(), cut.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  EXPECT_TRUE(WaitFor([] { return testenv::XWindowsShownTitled(kTitle) == 1; }, 60))
      << "the player's error dialog never came";
  ::kill(pid, SIGTERM);
  int status = 0;
  if (!WaitFor([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, 20)) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  }
  std::istringstream lines(testenv::ReadFile(err));
  for (std::string line; std::getline(lines, line);) {
    EXPECT_EQ(line.find("moov"), std::string::npos) << "FFmpeg spoke: " << line;
    EXPECT_NE(line.rfind("Dunsellow:", 0), 0u) << "under another program's name: " << line;
  }
}

}  // namespace

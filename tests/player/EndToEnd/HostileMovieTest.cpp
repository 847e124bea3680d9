// The real player process handed hostile files: a playlist saved as a movie
// that names a FIFO (it says it cannot play it, and SIGTERM still ends it at
// once; it used to wait on the FIFO for good and ignore the signal), and a
// movie cut short, which it says in its window while the terminal hears
// nothing from FFmpeg and nothing under another program's name.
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
#include "PrivateDisplay.h"
#include "StagedProcesses.h"
#include "TestEnvironment.h"

namespace fs = std::filesystem;

namespace {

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

TEST(PlayerProcess, APlaylistSavedAsAMovieNamingAFifoNeitherHangsItNorKeepsItFromQuitting) {
  if (std::system("{ command -v Xvfb && command -v xwininfo; } >/dev/null 2>&1") != 0) GTEST_SKIP() << "no Xvfb";
  if (!testenv::StartPrivateDisplay()) GTEST_SKIP() << "no X server could start";
  const fs::path dir = testenv::MakeTempDir("hostile");
  const fs::path fifo = dir / "segment";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const char* kind : {"hls", "dash"}) {
    SCOPED_TRACE(kind);
    const fs::path movie = dir / (std::string(kind) + ".mov");
    if (std::string(kind) == "hls") testenv::WriteHlsMovie(movie, fifo);
    else testenv::WriteDashMovie(movie, fifo);
    const fs::path list = dir / (std::string(kind) + ".xml");
    testenv::WriteFile(list, "<?xml version=\"1.0\"?><SelectedAssetList><FirstFile>" + movie.string() +
                                 "</FirstFile><FilePath>" + movie.string() + "</FilePath></SelectedAssetList>");
    const fs::path exe =
        testenv::StageDir() / "Dunsellow.app/Contents/Dunsellow Playvane.app/Contents/MacOS/Dunsellow Playvane";
    const std::string cmdl = "--cmdl=-AssetFilePath \"" + list.string() + "\" -MBStatus \"\"";
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::setenv("QEL_BACKEND", "gtk", 1);
      ::setenv("DUNSELLOW_SOUND_OUTPUT", "null", 1);
      ::execl(exe.c_str(), exe.c_str(), cmdl.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    // It opened the file and says it cannot play it.
    EXPECT_TRUE(WaitFor([] { return testenv::XWindowTitled("Dunsellow Playvane"); }, 60))
        << "the player's error dialog never came";
    ::kill(pid, SIGTERM);
    int status = 0;
    const bool ended = WaitFor([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, 20);
    EXPECT_TRUE(ended) << "the player did not end on SIGTERM";
    if (!ended) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
    }
  }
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
    ::setenv("DUNSELLOW_SOUND_OUTPUT", "null", 1);
    ::unsetenv("DUNSELLOW_TRACE");
    ::execl(exe.c_str(), exe.c_str(), cut.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  EXPECT_TRUE(WaitFor([] { return testenv::XWindowTitled("Dunsellow Playvane"); }, 60))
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

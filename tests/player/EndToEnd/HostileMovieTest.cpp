// The real player process handed a playlist saved as a movie that names a
// FIFO: it says it cannot play it, and SIGTERM still ends it at once (it
// used to wait on the FIFO for good and ignore the signal).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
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

}  // namespace

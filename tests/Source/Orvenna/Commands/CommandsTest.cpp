// Each staged program started from a command line the way a user or a
// packager would: --help, -h and --version answer at once (exit 0) without
// a window, an instance lock or a socket; an unknown option is refused
// with the usage (exit 2); a display that is named but cannot be opened is
// an error (exit 1); with no display named at all the program runs headless.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "StagedPrograms.h"
#include "TestEnvironment.h"

namespace fs = std::filesystem;
using namespace commandstest;

namespace {

// An X display number no server answers on (no socket, no lock file).
std::string UnusedDisplay() {
  const std::string sockets = testenv::ReadFile("/proc/net/unix");
  for (int n = 917; n < 1000; ++n) {
    const std::string name = "/tmp/.X11-unix/X" + std::to_string(n);
    if (fs::exists(name) || fs::exists("/tmp/.X" + std::to_string(n) + "-lock")) continue;
    if (sockets.find(name + "\n") != std::string::npos) continue;
    return ":" + std::to_string(n);
  }
  return ":999";
}

TEST(Commands, HelpAndVersionAnswerAtOnceWithoutWindowOrSocket) {
  if (testenv::StageDir().empty()) GTEST_SKIP() << "run from the build tree";
  // A display named that nobody answers on: a program that tried to open a
  // window would fail rather than print.
  const std::vector<std::string> env{"DISPLAY=" + UnusedDisplay()};
  for (const Program& p : kPrograms) {
    SCOPED_TRACE(p.command);
    if (!fs::exists(testenv::StageDir() / p.staged)) {
      ADD_FAILURE() << "not staged: " << p.staged;
      continue;
    }
    const std::string usage = std::string("Usage:\n  ") + p.command + " [OPTION…]";
    for (const char* help : {"--help", "-h"}) {
      const fs::path dir = testenv::MakeTempDir("help");
      Started s(p, {help}, env, dir);
      ASSERT_TRUE(s.running());
      const Outcome r = s.Finish();
      EXPECT_EQ(r.status, 0) << help << "\n" << r.err;
      EXPECT_EQ(r.out.rfind(usage, 0), 0u) << help << "\n" << r.out;
      EXPECT_NE(r.out.find("--version"), std::string::npos) << r.out;
      EXPECT_EQ(r.err, "") << help;
      EXPECT_TRUE(IsEmptyFolder(s.Runtime())) << help << ": the program claimed its instance or made a socket";
    }
    {
      const fs::path dir = testenv::MakeTempDir("version");
      Started s(p, {"--version"}, env, dir);
      const Outcome r = s.Finish();
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.out, std::string(p.command) + " " + EXPECTED_VERSION + "\n");
      EXPECT_EQ(r.err, "");
      EXPECT_TRUE(IsEmptyFolder(s.Runtime()));
    }
    {
      const fs::path dir = testenv::MakeTempDir("unknown");
      Started s(p, {"--no-such-option"}, env, dir);
      const Outcome r = s.Finish();
      EXPECT_EQ(r.status, 2) << r.err;
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err.rfind(std::string(p.command) + ": unknown option --no-such-option\n", 0), 0u) << r.err;
      EXPECT_NE(r.err.find(usage), std::string::npos) << r.err;
      EXPECT_TRUE(IsEmptyFolder(s.Runtime()));
    }
  }
}

TEST(Commands, ADisplayNamedButNotOpenedIsAnErrorAndNoneNamedRunsHeadless) {
  if (testenv::StageDir().empty()) GTEST_SKIP() << "run from the build tree";
  const std::string display = UnusedDisplay();
  for (const Program& p : kPrograms) {
    if (!p.socket) continue;  // the button monitor has no window
    SCOPED_TRACE(p.command);
    {
      const fs::path dir = testenv::MakeTempDir("nodisplay");
      Started s(p, {}, {"DISPLAY=" + display}, dir);
      const Outcome r = s.Finish();
      EXPECT_EQ(r.status, 1) << r.err;
      EXPECT_NE(r.err.find("cannot open display: " + display + "\n"), std::string::npos) << r.err;
      EXPECT_FALSE(fs::exists(s.Runtime() / "dunsellow" / p.socket)) << "the socket was left behind";
    }
    {
      // Neither DISPLAY nor WAYLAND_DISPLAY: headless is what was asked for.
      const fs::path dir = testenv::MakeTempDir("headless");
      Started s(p, {}, {}, dir);
      const fs::path socket = s.Runtime() / "dunsellow" / p.socket;
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (!fs::exists(socket) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      EXPECT_TRUE(fs::exists(socket)) << "the program never listened for command lines";
      // A second start hands its command line over once the first one's
      // loop runs (and with it the quit rule that SIGTERM goes through).
      Started second(p, {}, {}, dir, "second");
      const Outcome handed = second.Finish(std::chrono::seconds(60));
      EXPECT_EQ(handed.status, 0) << handed.err;
      s.Signal(SIGTERM);
      const Outcome r = s.Finish(std::chrono::seconds(60));
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.err.find("cannot open display"), std::string::npos) << r.err;
    }
  }
}

}  // namespace

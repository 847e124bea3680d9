// Each staged program started from a command line the way a user or a
// packager would: --help, -h and --version answer at once (exit 0) without
// a window, an instance lock or a socket; an unknown option is refused
// with the usage (exit 2); a display that is named but cannot be opened is
// an error (exit 1); with no display named at all the program runs headless.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <fcntl.h>
#include <string>
#include <thread>
#include <vector>

#include "PrivateDisplay.h"
#include "TestEnvironment.h"

namespace fs = std::filesystem;

namespace {

struct Program {
  const char* command;  // the name its usage gives
  const char* staged;   // below the stage folder
  const char* socket;   // its command-line socket in the runtime folder, if it has a window
  const char* entry;    // its desktop entry's source below cmake/, if it has one
};

const Program kPrograms[] = {
    {"dunsellow", "Dunsellow.app/Contents/MacOS/Dunsellow", "com.Talvexa.Orvenna.cmdl", "dunsellow.desktop.in"},
    {"dunsellow-viewer", "Dunsellow.app/Contents/Dunsellow Vistrel.app/Contents/MacOS/Dunsellow Vistrel",
     "com.talvexa.VistrelExe.cmdl", "dunsellow-viewer.desktop.in"},
    {"dunsellow-player", "Dunsellow.app/Contents/Dunsellow Playvane.app/Contents/MacOS/Dunsellow Playvane",
     "com.Talvexa.PlayvaneEXE.cmdl", "dunsellow-player.desktop.in"},
    {"Pressmon", "Pressmon.app/Contents/MacOS/Pressmon", nullptr, nullptr},
};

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

struct Outcome {
  int status = -1;  // exit code; -1 when it had to be killed or died of a signal
  std::string out, err;
};

class Started {
 public:
  Started(const Program& p, const std::vector<std::string>& args, const std::vector<std::string>& extraEnv,
          const fs::path& dir, const std::string& name = "first")
      : dir_(dir), out_(dir / (name + ".out")), err_(dir / (name + ".err")) {
    std::vector<std::string> env{"HOME=" + (dir / "home").string(), "XDG_CONFIG_HOME=" + (dir / "config").string(),
                                 "XDG_DATA_HOME=" + (dir / "data").string(),
                                 "XDG_CACHE_HOME=" + (dir / "cache").string(),
                                 "XDG_RUNTIME_DIR=" + Runtime().string(), "TMPDIR=" + (dir / "tmp").string(),
                                 "PATH=/usr/bin:/bin", "LANG=C.UTF-8", "DUNSELLOW_CAPTURE_DEVICES=synthetic",
                                 "DUNSELLOW_SOUND_OUTPUT=null", "PRESSMON_FAKE_USB=/dev/null"};
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    for (const char* sub : {"home", "config", "data", "cache", "tmp"}) fs::create_directories(dir / sub);
    fs::create_directories(Runtime());
    fs::permissions(Runtime(), fs::perms::owner_all);
    std::vector<char*> envp;
    for (std::string& s : env) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::string program = (testenv::StageDir() / p.staged).string();
    std::vector<std::string> copies = args;
    std::vector<char*> argv{program.data()};
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&files, 2, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (::posix_spawn(&pid_, program.c_str(), &files, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&files);
  }
  ~Started() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  fs::path Runtime() const { return dir_ / "run"; }
  bool running() const { return pid_ > 0; }

  // Waits for the end (killing it after `patience`).
  Outcome Finish(std::chrono::seconds patience = std::chrono::seconds(30)) {
    Outcome r;
    const auto deadline = std::chrono::steady_clock::now() + patience;
    int status = 0;
    while (pid_ > 0) {
      const pid_t done = ::waitpid(pid_, &status, WNOHANG);
      if (done == pid_) {
        pid_ = -1;
        if (WIFEXITED(status)) r.status = WEXITSTATUS(status);
        break;
      }
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
        r.err = "[still running after " + std::to_string(patience.count()) + " s: killed]\n";
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    r.out = testenv::ReadFile(out_);
    r.err += testenv::ReadFile(err_);
    return r;
  }
  void Signal(int sig) const {
    if (pid_ > 0) ::kill(pid_, sig);
  }

 private:
  fs::path dir_, out_, err_;
  pid_t pid_ = -1;
};

bool IsEmptyFolder(const fs::path& dir) { return fs::is_empty(dir); }

// Whether a window on the X server in DISPLAY shows `text` in xwininfo's tree.
bool WindowTreeHas(const std::string& text) {
  std::string tree;
  if (FILE* p = ::popen("xwininfo -root -tree 2>/dev/null", "r")) {
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) tree.append(buffer, n);
    ::pclose(p);
  }
  return tree.find(text) != std::string::npos;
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

// A dock ties a window to its desktop entry by the window's class: each
// entry's StartupWMClass is the class its program's windows carry.
TEST(Commands, EachDesktopEntryNamesTheClassOfItsProgramsWindows) {
  if (testenv::StageDir().empty() || testenv::SourceDir().empty()) GTEST_SKIP() << "run from the build tree";
  if (!testenv::StartPrivateDisplay()) GTEST_SKIP() << "no X server";
  for (const Program& p : kPrograms) {
    if (!p.entry) continue;
    SCOPED_TRACE(p.command);
    const std::string entry = testenv::ReadFile(testenv::SourceDir() / "cmake" / p.entry);
    const size_t at = entry.find("\nStartupWMClass=");
    ASSERT_NE(at, std::string::npos) << entry;
    const size_t from = at + 16;
    const std::string wmClass = entry.substr(from, entry.find('\n', from) - from);
    // One main category, so menus list the program once (Audio and Video
    // stand under AudioVideo, which they come with).
    const size_t cat = entry.find("\nCategories=");
    ASSERT_NE(cat, std::string::npos) << entry;
    std::set<std::string> menus;
    std::stringstream categories(entry.substr(cat + 12, entry.find('\n', cat + 1) - cat - 12));
    for (std::string c; std::getline(categories, c, ';');) {
      if (c == "Audio" || c == "Video") c = "AudioVideo";
      for (const char* main : {"AudioVideo", "Development", "Education", "Game", "Graphics", "Network", "Office",
                               "Science", "Settings", "System", "Utility"})
        if (c == main) menus.insert(c);
    }
    EXPECT_EQ(menus.size(), 1u) << entry;

    const fs::path dir = testenv::MakeTempDir("wmclass");
    Started s(p, {}, {std::string("DISPLAY=") + std::getenv("DISPLAY")}, dir);
    // xwininfo names each window's class after its title: ("name" "class").
    const std::string mark = "\" \"" + wmClass + "\")";
    bool shown = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!shown && std::chrono::steady_clock::now() < deadline) {
      shown = WindowTreeHas(mark);
      if (!shown) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(shown) << "no window of class \"" << wmClass << "\"";
    s.Signal(SIGTERM);
    s.Finish(std::chrono::seconds(60));
  }
}

}  // namespace

/*
 * Starts a staged program with posix_spawn in an environment built only from folders under a
 * caller-given directory, with stdin from /dev/null and stdout and stderr written to files. A test
 * then either calls Finish to wait for the exit code and read both outputs, or calls Signal first
 * and Finish afterwards. kPrograms lists each program's path below the stage folder, its socket
 * and its desktop entry, where a null field means it has none. The destructor kills and reaps a
 * child that was never finished, so a failed test leaves no process behind.
 */
#pragma once
// The staged programs as processes started from a command line, each in a
// private HOME, XDG tree and runtime folder of its own.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "TestEnvironment.h"

namespace commandstest {

struct Program {
  const char* command;  // the name its usage gives
  const char* staged;   // below the stage folder
  const char* socket;   // its command-line socket in the runtime folder, if it has a window
  const char* entry;    // its desktop entry's source below cmake/, if it has one
};

// Pressmon has neither a socket nor a desktop entry, so tests that need a window or an entry skip
// it by its null fields.
inline const Program kPrograms[] = {
    {"dunsellow", "Dunsellow.app/Contents/MacOS/Dunsellow", "com.Talvexa.Orvenna.cmdl", "dunsellow.desktop.in"},
    {"dunsellow-viewer", "Dunsellow.app/Contents/Dunsellow Vistrel.app/Contents/MacOS/Dunsellow Vistrel",
     "com.talvexa.VistrelExe.cmdl", "dunsellow-viewer.desktop.in"},
    {"dunsellow-player", "Dunsellow.app/Contents/Dunsellow Playvane.app/Contents/MacOS/Dunsellow Playvane",
     "com.Talvexa.PlayvaneEXE.cmdl", "dunsellow-player.desktop.in"},
    {"Pressmon", "Pressmon.app/Contents/MacOS/Pressmon", nullptr, nullptr},
};

struct Outcome {
  int status = -1;  // exit code; -1 when it had to be killed or died of a signal
  std::string out, err;
};

class Started {
 public:
  // Output goes to <name>.out and <name>.err in dir, so a second start in the same folder needs
  // another name; it then shares the first one's HOME, XDG folders and runtime folder.
  Started(const Program& p, const std::vector<std::string>& args, const std::vector<std::string>& extraEnv,
          const std::filesystem::path& dir, const std::string& name = "first")
      : dir_(dir), out_(dir / (name + ".out")), err_(dir / (name + ".err")) {
    // The child gets only this environment plus extraEnv, not the test's own, so no outer DISPLAY,
    // WAYLAND_DISPLAY or runtime folder leaks in.
    std::vector<std::string> env{"HOME=" + (dir / "home").string(), "XDG_CONFIG_HOME=" + (dir / "config").string(),
                                 "XDG_DATA_HOME=" + (dir / "data").string(),
                                 "XDG_CACHE_HOME=" + (dir / "cache").string(),
                                 "XDG_RUNTIME_DIR=" + Runtime().string(), "TMPDIR=" + (dir / "tmp").string(),
                                 "PATH=/usr/bin:/bin", "LANG=C.UTF-8", "DUNSELLOW_CAPTURE_DEVICES=synthetic",
                                 "DUNSELLOW_SOUND_OUTPUT=null", "PRESSMON_FAKE_USB=/dev/null"};
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    for (const char* sub : {"home", "config", "data", "cache", "tmp"}) std::filesystem::create_directories(dir / sub);
    std::filesystem::create_directories(Runtime());
    // The runtime folder is made owner-only, as the XDG base directory rules require of it.
    std::filesystem::permissions(Runtime(), std::filesystem::perms::owner_all);
    std::vector<char*> envp;
    // envp and argv point into env, program and copies, which all stay alive until posix_spawn has
    // returned.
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
    // If the spawn fails pid_ becomes -1, so running() is false and Finish returns status -1 at
    // once.
    if (::posix_spawn(&pid_, program.c_str(), &files, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&files);
  }
  ~Started() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  std::filesystem::path Runtime() const { return dir_ / "run"; }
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
  std::filesystem::path dir_, out_, err_;
  pid_t pid_ = -1;
};

// The constructor always creates the runtime folder, so this never meets a missing path when given
// Runtime().
inline bool IsEmptyFolder(const std::filesystem::path& dir) { return std::filesystem::is_empty(dir); }

}  // namespace commandstest

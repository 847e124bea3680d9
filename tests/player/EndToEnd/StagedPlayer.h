#pragma once
// The staged player as a process of the test: on the private X server with
// GTK, or without a display (headless, as on a machine without one), its
// sound into nothing, its standard error kept in a file where asked.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "TestEnvironment.h"

namespace playertest {

inline std::filesystem::path StagedPlayerProgram() {
  return testenv::StageDir() / "Dunsellow.app/Contents/Dunsellow Playvane.app/Contents/MacOS/Dunsellow Playvane";
}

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

// The command line the albums' "Play" hands the player.
inline std::string AssetListArgument(const std::filesystem::path& list) {
  return "--cmdl=-AssetFilePath \"" + list.string() + "\" -MBStatus \"\"";
}

class StagedPlayer {
 public:
  using Environment = std::vector<std::pair<std::string, std::string>>;
  // `display` false: no display at all; `errors`: where standard error goes.
  explicit StagedPlayer(const std::vector<std::string>& args, bool display = true,
                        const std::filesystem::path& errors = {}, const Environment& env = {}) {
    const std::string exe = StagedPlayerProgram().string();
    pid_ = ::fork();
    if (pid_ != 0) return;
    if (!errors.empty()) {
      const int fd = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
      if (fd >= 0) ::dup2(fd, 2);
    }
    if (display) {
      ::setenv("QEL_BACKEND", "gtk", 1);
      // GTK keeps its settings in memory: no dconf worker and D-Bus threads of its own.
      ::setenv("GSETTINGS_BACKEND", "memory", 1);
      ::setenv("NO_AT_BRIDGE", "1", 1);
    } else {
      ::unsetenv("DISPLAY");
      ::unsetenv("WAYLAND_DISPLAY");
      ::setenv("QEL_BACKEND", "headless", 1);
    }
    ::setenv("DUNSELLOW_SOUND_OUTPUT", "null", 1);
    ::unsetenv("DUNSELLOW_TRACE");
    for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
    std::vector<char*> argv{const_cast<char*>(exe.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(exe.c_str(), argv.data());
    ::_exit(127);
  }
  ~StagedPlayer() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  StagedPlayer(const StagedPlayer&) = delete;
  StagedPlayer& operator=(const StagedPlayer&) = delete;

  bool Started() const { return pid_ > 0; }
  pid_t Pid() const { return pid_; }
  // Waits for it to end by itself; its exit code, -1 when it did not end.
  int Ended(int seconds) {
    int status = 0;
    if (!WaitFor([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, seconds)) return -1;
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  // Its exit code once it has ended, else -1 (it is not waited for).
  int EndedNow() {
    int status = 0;
    if (pid_ <= 0 || ::waitpid(pid_, &status, WNOHANG) != pid_) return -1;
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

}  // namespace playertest

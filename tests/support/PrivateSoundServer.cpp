/*
 * Forks pulseaudio with a null sink and an anonymous unix socket in the given folder. The parent
 * then looks for the socket file every 10 ms, up to 1000 times (about 10 s), and gives up early if
 * the child has exited. StartPrivateSoundServer does this once per process, in a fresh mkdtemp
 * folder, and exports the address as PULSE_SERVER.
 */
#include "PrivateSoundServer.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace testenv {

std::string StartSoundServer(const std::string& folder) {
  const std::string socket = folder + "/native";
  const pid_t pid = fork();
  if (pid < 0) return {};
  if (pid == 0) {
    // The server gets SIGTERM when its starter dies.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    const int devnull = open("/dev/null", O_RDWR);
    if (devnull >= 0) {
      dup2(devnull, 1);
      dup2(devnull, 2);
    }
    // Its own state and runtime folders, no configuration of the user's.
    setenv("PULSE_RUNTIME_PATH", folder.c_str(), 1);
    setenv("PULSE_STATE_PATH", folder.c_str(), 1);
    setenv("HOME", folder.c_str(), 1);
    const std::string native = "module-native-protocol-unix auth-anonymous=1 socket=" + socket;
    execlp("pulseaudio", "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit", "-L",
           "module-null-sink sink_name=nul", "-L", native.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  // The socket is made once the server has loaded its modules.
  for (int i = 0; i < 1000; ++i) {
    struct stat st {};
    if (stat(socket.c_str(), &st) == 0) return "unix:" + socket;
    int status = 0;
    // A child that already ended, for example with exit status 127 when pulseaudio is not found,
    // ends the wait at once; this also reaps it.
    if (waitpid(pid, &status, WNOHANG) == pid) return {};
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // No socket after about 10 s: the server is stopped.
  kill(pid, SIGTERM);
  return {};
}

bool StartPrivateSoundServer() {
  static const bool started = [] {
    std::string folder = (std::filesystem::temp_directory_path() / "sound-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in the string's own buffer, so folder then holds the real name.
    if (!mkdtemp(folder.data())) return false;
    const std::string address = StartSoundServer(folder);
    if (address.empty()) return false;
    setenv("PULSE_SERVER", address.c_str(), 1);
    return true;
  }();
  return started;
}

}  // namespace testenv

// A throw-away home for a program under measure: its settings, caches and
// runtime files never touch the user's, and it draws on the private X server.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

struct PrivateHome {
  std::string home;              // empty when no folder could be made
  std::vector<std::string> env;  // the program's environment in it
};

// A fresh home "<parent>/<prefix>-XXXXXX"; the caller removes it.
inline PrivateHome MakePrivateHome(const std::string& prefix, const std::string& parent = "/tmp") {
  std::string pattern = parent + "/" + prefix + "-XXXXXX";
  if (!mkdtemp(pattern.data())) return {};
  const std::string home = pattern;
  std::filesystem::create_directories(home + "/runtime");
  std::filesystem::permissions(home + "/runtime", std::filesystem::perms::owner_all);
  return {home,
          {"HOME=" + home,
           "XDG_CONFIG_HOME=" + home + "/config",
           "XDG_RUNTIME_DIR=" + home + "/runtime",
           "XDG_CACHE_HOME=" + home + "/cache",
           "QEL_BACKEND=gtk",
           "NO_AT_BRIDGE=1",
           "GSETTINGS_BACKEND=memory",
           "GDK_BACKEND=x11",
           "DUNSELLOW_SOUND_OUTPUT=null"}};
}

// Starts `args` with `env` added to this process's environment; its pid, or
// -1 when no process could be made.
inline pid_t StartWith(std::vector<std::string> args, const std::vector<std::string>& env) {
  const pid_t pid = fork();
  if (pid == 0) {
    for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

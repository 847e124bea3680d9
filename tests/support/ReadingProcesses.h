#pragma once
// The reading processes of a program's files as the kernel lists them: the
// reading program it started (its child, "dunsellow-movie-reader"), and the
// process that program forks for each file, named "movie-reading" once it
// keeps its budget.
#include <dirent.h>
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace testenv {

// A process's parent, name and state ('R', 'S', 'Z', ...), and the
// processor seconds it has spent; false when it is gone.
struct ProcessState {
  pid_t parent = 0;
  std::string name;
  char state = 0;
  double seconds = 0;
};
inline bool StateOf(pid_t pid, ProcessState* out) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(in, text)) return false;
  const size_t open = text.find('('), close = text.rfind(')');
  if (open == std::string::npos || close == std::string::npos) return false;
  out->name = text.substr(open + 1, close - open - 1);
  std::istringstream rest(text.substr(close + 2));
  std::vector<std::string> fields;
  for (std::string f; rest >> f;) fields.push_back(f);
  // state, ppid, ... utime (14th of stat, 12th here), stime
  if (fields.size() < 13) return false;
  out->state = fields[0][0];
  out->parent = pid_t(std::stol(fields[1]));
  out->seconds = double(std::stoull(fields[11]) + std::stoull(fields[12])) / double(::sysconf(_SC_CLK_TCK));
  return true;
}

// The living children of `parent` whose name begins with `name` (any name
// when empty).
inline std::vector<pid_t> ChildrenOf(pid_t parent, const std::string& name = "") {
  std::vector<pid_t> out;
  DIR* dir = ::opendir("/proc");
  if (!dir) return out;
  while (const dirent* e = ::readdir(dir)) {
    const pid_t pid = pid_t(std::atol(e->d_name));
    ProcessState s;
    if (pid > 0 && StateOf(pid, &s) && s.parent == parent && s.state != 'Z' && s.state != 'X' &&
        s.name.rfind(name, 0) == 0)
      out.push_back(pid);
  }
  ::closedir(dir);
  return out;
}

// The reading programs `program` started (one a copy of the media layer).
inline std::vector<pid_t> ReadingPrograms(pid_t program) { return ChildrenOf(program, "dunsellow-movie"); }

// The processes the reading programs of `program` have forked to read files.
inline std::vector<pid_t> ReadingProcesses(pid_t program) {
  std::vector<pid_t> out;
  for (const pid_t reader : ReadingPrograms(program))
    for (const pid_t child : ChildrenOf(reader)) out.push_back(child);
  return out;
}

// The process keeps its budget and reads its file: past telling the
// program who it is and tying its end to the reading program's.
inline bool InItsOpen(pid_t process) {
  ProcessState s;
  return StateOf(process, &s) && s.name == "movie-reading";
}

// The processes the reading programs of `program` forked, once some read
// their files (within `seconds`), each stopped: held inside FFmpeg for good,
// whose processor budget no longer runs, so that only a program that gives
// the file up ends it.
inline std::vector<pid_t> StopReadingProcesses(pid_t program, int seconds = 60) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  std::vector<pid_t> opening;
  while (opening.empty() && std::chrono::steady_clock::now() < until) {
    for (const pid_t child : ReadingProcesses(program))
      if (InItsOpen(child)) opening.push_back(child);
    if (opening.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  for (const pid_t child : opening) ::kill(child, SIGSTOP);
  return opening;
}

// Polls `done` until it holds: false after `seconds`.
template <typename F>
bool Until(F done, int seconds = 60) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Gone, or ended and not yet taken away.
inline bool Ended(pid_t pid) {
  ProcessState s;
  return !StateOf(pid, &s) || s.state == 'Z' || s.state == 'X';
}

}  // namespace testenv

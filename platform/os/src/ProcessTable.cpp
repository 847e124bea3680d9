/*
 * Finds the calling user's processes by executable file name through /proc and ends them through
 * pidfds, SIGTERM first and SIGKILL after a grace period. Find keeps only processes of the same
 * effective user and XDG_RUNTIME_DIR as the caller and records each one's executable path, which
 * End checks again before signalling. EndProcessesNamed drives any ProcessTable, so
 * FakeProcessTable can record signals instead of sending them.
 */
#include "os/ProcessTable.h"

#include <glib.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace plat {

namespace {

// Empty when the link cannot be read; readlink writes no closing NUL, so only its n bytes are
// taken.
std::string ExeOf(pid_t pid) {
  char buf[PATH_MAX];
  std::string link = "/proc/" + std::to_string(pid) + "/exe";
  ssize_t n = ::readlink(link.c_str(), buf, sizeof buf - 1);
  if (n <= 0) return {};
  return std::string(buf, static_cast<size_t>(n));
}

// The kernel appends " (deleted)" to the link of a program whose file was removed, so
// "/usr/bin/tool (deleted)" gives "tool". Without a slash, rfind's npos plus one wraps to 0 and
// the whole text is kept.
std::string BaseName(std::string path) {
  const std::string deleted = " (deleted)";
  if (path.size() > deleted.size() && path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0)
    path.resize(path.size() - deleted.size());
  return path.substr(path.rfind('/') + 1);
}

}  // namespace

// Unicode case folding makes "Tool" match "/usr/bin/tool"; an empty name on either side never
// matches.
bool ExecutableNameMatches(const std::string& executablePath, const std::string& name) {
  std::string base = BaseName(executablePath);
  if (base.empty() || name.empty()) return false;
  gchar* a = g_utf8_casefold(base.c_str(), -1);
  gchar* b = g_utf8_casefold(name.c_str(), -1);
  bool same = g_strcmp0(a, b) == 0;
  g_free(a);
  g_free(b);
  return same;
}

std::string OwnProgramName() {
  std::string name = BaseName(ExeOf(::getpid()));
  return name.empty() ? "Dunsellow" : name;
}

namespace {

// The process's XDG_RUNTIME_DIR ("" without one); false when its
// environment cannot be read.
bool RuntimeDirOf(pid_t pid, std::string* dir) {
  const std::string path = "/proc/" + std::to_string(pid) + "/environ";
  std::string environ;
  // A program in the middle of starting already shows as itself but has no
  // environment yet: asked again for a moment, it is found as of its session.
  for (int tries = 0; tries < 50 && environ.empty(); ++tries) {
    if (tries > 0) ::usleep(1000);
    gchar* data = nullptr;
    gsize length = 0;
    // An unreadable file fails at once; only an empty read is tried again, up to 50 times a
    // millisecond apart.
    if (!g_file_get_contents(path.c_str(), &data, &length, nullptr)) return false;
    environ.assign(data, length);
    g_free(data);
  }
  dir->clear();
  const std::string key = "XDG_RUNTIME_DIR=";
  // Entries are NUL-separated KEY=value pairs; a later XDG_RUNTIME_DIR entry overrides an earlier
  // one.
  for (size_t at = 0; at < environ.size();) {
    size_t end = environ.find('\0', at);
    if (end == std::string::npos) end = environ.size();
    if (environ.compare(at, key.size(), key) == 0) *dir = environ.substr(at + key.size(), end - at - key.size());
    at = end + 1;
  }
  return true;
}

int PidfdOpen(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }
int PidfdSignal(int fd, int sig) { return static_cast<int>(::syscall(SYS_pidfd_send_signal, fd, sig, nullptr, 0)); }

// A pidfd turns readable once its process has ended. The time left is recomputed each pass, so a
// poll interrupted by a signal waits only for the rest of `wait`; time-out or any other poll error
// gives false.
bool WaitGone(int pidfd, std::chrono::milliseconds wait) {
  auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd p{pidfd, POLLIN, 0};
    int r = ::poll(&p, 1, left.count() > 0 ? static_cast<int>(left.count()) : 0);
    if (r > 0) return true;
    if (r == 0) return false;
    if (errno != EINTR) return false;
  }
}

class ProcFsTable : public ProcessTable {
 public:
  std::vector<ProcessEntry> Find(const std::string& name) override {
    std::vector<ProcessEntry> found;
    DIR* d = ::opendir("/proc");
    if (!d) return found;
    uid_t me = ::geteuid();
    pid_t self = ::getpid();
    // Another login session of the same user has a runtime folder of its own.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::string myRuntime = runtime ? runtime : "";
    while (dirent* e = ::readdir(d)) {
      char* end = nullptr;
      long pid = std::strtol(e->d_name, &end, 10);
      // Only numeric /proc entries are processes; the caller itself is never a match.
      if (!end || *end != '\0' || pid <= 0 || pid == self) continue;
      struct stat st;
      std::string dir = std::string("/proc/") + e->d_name;
      // The owner of /proc/<pid> is the process's effective user, so other users' processes are
      // passed over.
      if (::stat(dir.c_str(), &st) != 0 || st.st_uid != me) continue;
      std::string exe = ExeOf(static_cast<pid_t>(pid));
      std::string theirRuntime;
      if (exe.empty() || !ExecutableNameMatches(exe, name)) continue;
      // A process whose environment cannot be read is skipped too, as is one whose runtime folder
      // differs, even when it is unset on one side only.
      if (!RuntimeDirOf(static_cast<pid_t>(pid), &theirRuntime) || theirRuntime != myRuntime) continue;
      found.push_back({static_cast<pid_t>(pid), exe});
    }
    ::closedir(d);
    return found;
  }

  bool End(const ProcessEntry& process, std::chrono::milliseconds grace) override {
    // A pidfd pins the process: the signals cannot reach a new process that
    // reused the number after the look-up.
    int fd = PidfdOpen(process.pid);
    // No pidfd because the process already ended counts as ended; any other failure is false.
    if (fd < 0) return errno == ESRCH;
    if (ExeOf(process.pid) != process.executable) {  // not the process that was found
      ::close(fd);
      return true;
    }
    bool gone = false;
    if (PidfdSignal(fd, SIGTERM) != 0) {
      gone = errno == ESRCH;
    } else if (WaitGone(fd, grace)) {
      gone = true;
    } else {
      // Past the grace period SIGKILL gets two more seconds; a failed send still counts as ended
      // when the process was already gone.
      gone = PidfdSignal(fd, SIGKILL) == 0 ? WaitGone(fd, std::chrono::seconds(2)) : errno == ESRCH;
    }
    ::close(fd);
    return gone;
  }
};

}  // namespace

ProcessTable& SystemProcessTable() {
  static ProcFsTable table;
  return table;
}

int EndProcessesNamed(const std::string& name, ProcessTable& table) {
  auto found = table.Find(name);
  for (const auto& p : found) table.End(p, std::chrono::seconds(2));
  // The count found, whether or not each End succeeded.
  return static_cast<int>(found.size());
}

void FakeProcessTable::Add(pid_t pid, const std::string& executable, bool stubborn) {
  entries_[pid] = Entry{executable, stubborn};
}

std::vector<ProcessEntry> FakeProcessTable::Find(const std::string& name) {
  std::vector<ProcessEntry> out;
  for (const auto& [pid, e] : entries_)
    if (ExecutableNameMatches(e.executable, name)) out.push_back({pid, e.executable});
  return out;
}

bool FakeProcessTable::End(const ProcessEntry& process, std::chrono::milliseconds) {
  auto it = entries_.find(process.pid);
  if (it == entries_.end()) return true;
  // Records "TERM <pid>" and, for a stubborn entry, "KILL <pid>" too; an unknown pid records
  // nothing and still answers true.
  signals_.push_back("TERM " + std::to_string(process.pid));
  if (it->second.stubborn) signals_.push_back("KILL " + std::to_string(process.pid));
  entries_.erase(it);
  return true;
}

}  // namespace plat

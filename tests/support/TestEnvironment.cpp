/*
 * Gives each test process a private temporary tree and the file helpers the tests share.
 * CreateRoot must run first: it makes the root with mkdtemp, makes six folders below it and points
 * HOME, the XDG folders and TMPDIR into them. Every other function joins paths onto `g_root`,
 * which stays empty until then. EmptyUserFolders clears those folders between tests, and
 * RemoveRoot deletes the tree at the end.
 */
#include "TestEnvironment.h"

#include "ProcessTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace testenv {
namespace fs = std::filesystem;

namespace {
// Empty until CreateRoot succeeds; RemoveRoot does nothing while it is empty.
fs::path g_root;

fs::path EnvPath(const char* name) {
  const char* v = std::getenv(name);
  return v ? fs::path(v) : fs::path();
}
}  // namespace

void CreateRoot() {
  std::string tmpl = (fs::temp_directory_path() / "dunsellow-test-XXXXXX").string();
  // mkdtemp fills in the X's in place, so `tmpl` ends up holding the name of the folder it made.
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  g_root = tmpl;
  const char* subdirs[] = {"home", "config", "data", "cache", "runtime", "tmp"};
  for (const char* d : subdirs) fs::create_directories(g_root / d);
  // The runtime folder is owner-only (0700), as the XDG runtime folder must be.
  fs::permissions(g_root / "runtime", fs::perms::owner_all, fs::perm_options::replace);
  setenv("HOME", (g_root / "home").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (g_root / "config").c_str(), 1);
  setenv("XDG_DATA_HOME", (g_root / "data").c_str(), 1);
  setenv("XDG_CACHE_HOME", (g_root / "cache").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (g_root / "runtime").c_str(), 1);
  setenv("TMPDIR", (g_root / "tmp").c_str(), 1);
  // A backend the caller set beforehand is kept.
  if (!std::getenv("QEL_BACKEND")) setenv("QEL_BACKEND", "headless", 1);
}

void EmptyUserFolders() {
  // tmp stays: it holds the folders MakeTempDir hands out and the private
  // servers' sockets, which live as long as the process.
  for (const char* d : {"home", "config", "data", "cache", "runtime"}) {
    std::error_code ec;
    // Only the folders' contents go, and the folders themselves stay. The error_code forms make a
    // missing folder or a failed removal pass silently.
    for (const auto& entry : fs::directory_iterator(g_root / d, ec)) fs::remove_all(entry.path(), ec);
  }
}

void RemoveRoot() {
  // With DUNSELLOW_KEEP_TEST_DIRS set, the tree is left in place to look at.
  if (g_root.empty() || std::getenv("DUNSELLOW_KEEP_TEST_DIRS")) return;
  std::error_code ec;
  fs::remove_all(g_root, ec);
}

const fs::path& Root() { return g_root; }

fs::path MakeTempDir(const std::string& hint) {
  // The pid keeps names apart between processes, and the atomic counter keeps them apart between
  // calls, for example "disk-4242-0" and then "disk-4242-1".
  static std::atomic<int> counter{0};
  fs::path p = g_root / "tmp" / (hint + "-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
  fs::create_directories(p);
  return p;
}

int ScriptLimitSeconds(int least) {
  const char* timeout = std::getenv("DUNSELLOW_TEST_TIMEOUT");
  // Example: a time-out of 300 gives 280. An unset or non-numeric value gives 0 or -20, so `least`
  // is used.
  return std::max(timeout ? std::atoi(timeout) - 20 : 0, least);
}

std::string TypedLocation(const fs::path& path) {
  const fs::path home = EnvPath("HOME");
  const fs::path inRoot = path.lexically_relative(g_root);
  // Outside the root, `inRoot` begins with "..", and the path is returned as given. Inside it, the
  // path is made relative to home, so root/tmp/x becomes "~/../tmp/x".
  if (g_root.empty() || home.empty() || inRoot.empty() || *inRoot.begin() == "..") return path.string();
  return "~/" + path.lexically_relative(home).string();
}

fs::path BuildDir() { return EnvPath("DUNSELLOW_BUILD_DIR"); }
fs::path SourceDir() { return EnvPath("DUNSELLOW_SOURCE_DIR"); }
fs::path StageDir() { return EnvPath("DUNSELLOW_STAGE_DIR"); }

void EndTestIfSetUpFailed(const char* step) {
  if (::testing::Test::HasFatalFailure())
    throw std::runtime_error(std::string(step) + " failed (see above): the test ends here");
}

fs::path PathOfLength(const fs::path& folder, size_t bytes, const std::string& name) {
  fs::path path = folder;
  const size_t fixed = name.size() + 1;
  if (path.string().size() + fixed > bytes) throw std::runtime_error("no room for a path of " + std::to_string(bytes));
  // Parts of "d" of 200 bytes and one shorter, each with its slash.
  for (size_t rest = bytes - path.string().size() - fixed; rest > 0;) {
    // Example: 202 bytes left gives 200, which would leave a lone slash, so the part becomes 199
    // and a 1-byte part follows. With only 1 byte left, the part is 0 and the function throws.
    size_t part = std::min<size_t>(rest - 1, 200);
    if (rest - part - 1 == 1) --part;  // never a last part of nothing
    if (part == 0) throw std::runtime_error("no part fits the path of " + std::to_string(bytes));
    path /= std::string(part, 'd');
    rest -= part + 1;
  }
  fs::create_directories(path);
  path /= name;
  // Example: a 20-byte folder, 100 bytes and "f.mov" give one part of 73, and 20+1+73+1+5 = 100.
  if (path.string().size() != bytes) throw std::runtime_error("the path came to " + path.string());
  return path;
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  // The stream's state after the write shows a failed open or a short write.
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

int DescriptorsOn(const fs::path& path) {
  std::error_code ec;
  // weakly_canonical resolves symlinks, so the path compares equal to the resolved targets the
  // /proc fd links hold.
  const fs::path file = fs::weakly_canonical(path, ec);
  int n = 0;
  for (const pid_t pid : ProcessTree(::getpid())) {
    std::error_code gone;  // a process or descriptor gone meanwhile
    // Processes that end meanwhile leave an error in `gone` instead of throwing.
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", gone)) {
      std::error_code closed;
      if (fs::read_symlink(entry.path(), closed) == file && !closed) ++n;
    }
  }
  return n;
}

}  // namespace testenv

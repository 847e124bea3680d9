/*
 * Makes folders that only the effective user can enter: a runtime folder, a temporary-items folder
 * under it, unique folders and files inside, and the documents and pictures folders. Each runtime
 * path passes through EnsurePrivateFolder, and an empty string means a folder could not be made or
 * vetted.
 */
#include "os/UserFolders.h"

#include <glib.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

bool EnsurePrivateFolder(const std::string& path) {
  if (path.empty()) {
    errno = EINVAL;
    return false;
  }
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  // Open without following a link, then check what was opened.
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  bool ok = ::fstat(fd, &st) == 0;
  // O_NOFOLLOW makes the open fail on a symbolic link; a folder of another owner is refused with
  // EPERM.
  if (ok && (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())) {
    ok = false;
    errno = EPERM;
  }
  // Group and other bits left on an existing folder of one's own are removed.
  if (ok && (st.st_mode & 077) != 0) ok = ::fchmod(fd, 0700) == 0;
  // Saved so that close cannot replace the reason the caller sees.
  int saved = errno;
  ::close(fd);
  errno = saved;
  return ok;
}

std::string RuntimeFolder() {
  std::string path;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // A relative or unset XDG_RUNTIME_DIR falls back to the temporary directory, with the effective
  // uid in the folder name so users sharing it stay apart.
  if (runtime && *runtime == '/') {
    path = std::string(runtime) + "/dunsellow";
  } else {
    path = std::string(g_get_tmp_dir()) + "/dunsellow-" + std::to_string(::geteuid());
  }
  return EnsurePrivateFolder(path) ? path : std::string();
}

std::string TemporaryItemsFolder() {
  std::string base = RuntimeFolder();
  if (base.empty()) return {};
  std::string path = base + "/TemporaryItems";
  return EnsurePrivateFolder(path) ? path : std::string();
}

std::string MakePrivateTempFolder(const std::string& prefix) {
  std::string base = TemporaryItemsFolder();
  if (base.empty() || prefix.find('/') != std::string::npos) return {};
  std::string tmpl = base + "/" + prefix + "XXXXXX";
  if (!::mkdtemp(tmpl.data())) return {};
  return tmpl;
}

int CreateExclusiveFile(const std::string& folder, const std::string& name, std::string* pathOut) {
  if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") {
    errno = EINVAL;
    return -1;
  }
  size_t dot = name.rfind('.');
  std::string stem = (dot == std::string::npos || dot == 0) ? name : name.substr(0, dot);
  std::string ext = (dot == std::string::npos || dot == 0) ? std::string() : name.substr(dot);
  for (int n = 0; n < 10000; ++n) {
    // Tries the name, then numbers before the last dot: "scan.png", "scan_1.png", "scan_2.png"; a
    // leading dot is no extension, so ".notes" goes to ".notes_1".
    std::string path = folder + "/" + (n == 0 ? name : stem + "_" + std::to_string(n) + ext);
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      if (pathOut) *pathOut = path;
      return fd;
    }
    // Any error but an existing name stops at once.
    if (errno != EEXIST) return -1;
  }
  errno = EEXIST;
  return -1;
}

int CreateUniqueFile(std::string& pattern, size_t suffixLength) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  // The six Xs must sit just before the last suffixLength characters, as in "scanXXXXXX.tmp" with
  // 4.
  if (pattern.size() < suffixLength + 6 || pattern.compare(pattern.size() - suffixLength - 6, 6, "XXXXXX") != 0) {
    errno = EINVAL;
    return -1;
  }
  const size_t at = pattern.size() - suffixLength - 6;
  for (int tries = 0; tries < 1000; ++tries) {
    // sizeof kLetters counts the closing NUL and the range's upper end is excluded, so only the 62
    // letters and digits are drawn; `pattern` keeps the last name tried.
    for (size_t i = 0; i < 6; ++i) pattern[at + i] = kLetters[g_random_int_range(0, int(sizeof kLetters) - 1)];
    // 0666: the kernel takes the umask (or the default ACL) off.
    const int fd = ::open(pattern.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

namespace {

std::string SpecialFolder(GUserDirectory which, const char* fallbackName) {
  const char* dir = g_get_user_special_dir(which);
  std::string home = g_get_home_dir();
  // GLib answers the home folder itself when the entry is missing or disabled.
  std::string path = (dir && *dir && home != dir) ? dir : home + "/" + fallbackName;
  if (g_mkdir_with_parents(path.c_str(), 0700) != 0) return {};
  return path;
}

}  // namespace

std::string DocumentsFolder() { return SpecialFolder(G_USER_DIRECTORY_DOCUMENTS, "Documents"); }
std::string PicturesFolder() { return SpecialFolder(G_USER_DIRECTORY_PICTURES, "Pictures"); }

}  // namespace plat

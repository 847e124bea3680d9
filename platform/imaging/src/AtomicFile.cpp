// Whole-or-absent file writes: a temporary file beside the target, fsync,
// rename (a new file's rename never replaces another file). The temporary
// name starts with a dot so a half-written file never shows up in an album
// listing or beside the user's files.
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <atomic>
#include <cstdio>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "AtomicWriter.h"
#include "img/ImageFile.h"

namespace img {

namespace {
std::atomic<int64_t> g_disk_full_after{-1};
std::atomic<void (*)(const std::string&)> g_sweep_opened_hook{nullptr};
std::atomic<void (*)(const std::string&)> g_temporary_made_hook{nullptr};
std::atomic<int (*)(int)> g_commit_fsync{&::fsync};
std::atomic<void (*)(const std::string&)> g_commit_named_hook{nullptr};
std::atomic<bool> g_rename_refused{false};
std::atomic<void (*)(const std::string&)> g_rename_before_hook{nullptr};

constexpr char kTemporarySuffix[] = ".dunsellow-save";

// `before`: bytes of the file already written (the disk-full hook counts
// from the file's start).
bool WriteAll(int fd, const uint8_t* data, size_t size, uint64_t before) {
  int64_t limit = g_disk_full_after.load();
  if (limit >= 0) limit = limit > int64_t(before) ? limit - int64_t(before) : 0;
  size_t written = 0;
  while (written < size) {
    size_t chunk = std::min<size_t>(size - written, size_t(1) << 20);
    if (limit >= 0 && int64_t(written + chunk) > limit) {
      if (int64_t(written) < limit) {
        ssize_t n = ::write(fd, data + written, size_t(limit - int64_t(written)));
        (void)n;
      }
      errno = ENOSPC;
      return false;
    }
    ssize_t n = ::write(fd, data + written, chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    written += size_t(n);
  }
  return true;
}

mode_t CurrentUmask() {
  // umask cannot be read without setting it; read it from /proc when possible.
  mode_t mask = 022;
  if (FILE* f = std::fopen("/proc/self/status", "r")) {
    char line[128];
    while (std::fgets(line, sizeof line, f)) {
      unsigned v = 0;
      if (std::sscanf(line, "Umask: %o", &v) == 1) {
        mask = mode_t(v);
        break;
      }
    }
    std::fclose(f);
  }
  return mask;
}
}  // namespace

void SimulateDiskFullAfter(int64_t bytes) { g_disk_full_after = bytes; }
void SetSweepOpenedHook(void (*hook)(const std::string& path)) { g_sweep_opened_hook = hook; }
void SetTemporaryMadeHook(void (*hook)(const std::string& folder)) { g_temporary_made_hook = hook; }
void SetCommitHooks(int (*fsync)(int fd), void (*named)(const std::string& path)) {
  g_commit_fsync = fsync ? fsync : &::fsync;
  g_commit_named_hook = named;
}
void SetRenameHooks(bool refuse, void (*before)(const std::string& to)) {
  g_rename_refused = refuse;
  g_rename_before_hook = before;
}


namespace detail {

AtomicWriter::~AtomicWriter() {
  if (fd_ >= 0) DiscardLockedTemporary(fd_, temp_);
}

Status AtomicWriter::Open(const std::string& path, SaveTarget target) {
  if (fd_ >= 0 || path.empty() || path.back() == '/') return Status::kBadArgument;
  size_t slash = path.rfind('/');
  dir_ = slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
  path_ = path;
  target_ = target;

  struct stat old {};
  // A new file need not be made at all under a name that is taken.
  if (target == SaveTarget::kNewFile && ::lstat(path.c_str(), &old) == 0) return Status::kNameTaken;
  if (::stat(path.c_str(), &old) == 0 && !S_ISREG(old.st_mode)) return Status::kWriteFailed;

  fd_ = CreateSaveTemporary(path, &temp_);
  if (fd_ < 0) return Status::kWriteFailed;
  ok_ = true;
  written_ = flushed_ = 0;
  return Status::kOk;
}

bool AtomicWriter::Write(const uint8_t* data, size_t size) {
  if (fd_ < 0 || !ok_) return false;
  ok_ = WriteAll(fd_, data, size, written_);
  written_ += size;
  // The disk starts on what is written while the rest is still being made,
  // so the closing fsync has little left to wait for.
  constexpr uint64_t kEarly = uint64_t(1) << 20;
  if (ok_ && written_ - flushed_ >= kEarly) {
    (void)::sync_file_range(fd_, off64_t(flushed_), off64_t(written_ - flushed_), SYNC_FILE_RANGE_WRITE);
    flushed_ = written_;
  }
  return ok_;
}

Status AtomicWriter::Commit() {
  if (fd_ < 0) return Status::kWriteFailed;
  const int fd = std::exchange(fd_, -1);
  if (!ok_) {
    DiscardLockedTemporary(fd, temp_);
    return Status::kWriteFailed;
  }
  if (target_ == SaveTarget::kNewFile) {
    if (const Status s = CommitNewLockedTemporary(fd, temp_, path_, 0666, 1); s != Status::kOk) return s;
  } else if (!CommitLockedTemporary(fd, temp_, path_, 0666)) {
    return Status::kWriteFailed;
  }
  // What saves killed in this folder left goes with the next one.
  SweepTemporaries(dir_);
  return Status::kOk;
}

}  // namespace detail

Status WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes, SaveTarget target) {
  detail::AtomicWriter file;
  Status s = file.Open(path, target);
  if (s != Status::kOk) return s;
  if (!file.Write(bytes.data(), bytes.size())) return Status::kWriteFailed;
  return file.Commit();
}

namespace {

// A printed document written to a file goes the same way.
bool IsPdfName(const std::string& name) {
  if (name.size() < 4) return false;
  std::string ext = name.substr(name.size() - 4);
  for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".pdf";
}

// ".<name>.XXXXXX.dunsellow-save", as CreateSaveTemporary names them: the
// suffix keeps other programs' temporaries of the same shape (rsync's
// ".<name>.XXXXXX", unlocked while it copies) out of a sweep.
bool IsTemporaryName(const char* name) {
  const size_t suffix = sizeof kTemporarySuffix - 1;
  const size_t n = std::strlen(name);
  if (n < 1 + 1 + 7 + suffix || name[0] != '.' || std::strcmp(name + n - suffix, kTemporarySuffix) != 0) return false;
  const size_t end = n - suffix;
  if (name[end - 7] != '.') return false;
  for (size_t i = end - 6; i < end; ++i) {
    if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
  }
  const std::string base(name + 1, end - 8);
  return FormatForExtension(base) != FileFormat::kUnknown || IsPdfName(base);
}

// How a file we write this way begins: JPEG, BMP, PNG, GIF or PDF.
bool BeginsAsOurs(const uint8_t* head, size_t size) {
  auto is = [&](const char* magic, size_t n) { return size >= n && std::memcmp(head, magic, n) == 0; };
  return is("\xFF\xD8\xFF", 3) || is("BM", 2) || is("\x89PNG", 4) || is("GIF8", 4) || is("%PDF-", 5);
}

}  // namespace

int CreateSaveTemporary(const std::string& target, std::string* temporary) {
  const size_t slash = target.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  // A name near the folder's limit: its start is cut, its extension kept
  // (the sweep knows ours by it).
  const size_t room = NAME_MAX - (1 + 7 + sizeof kTemporarySuffix - 1);
  if (base.size() > room) {
    const size_t dot = base.rfind('.');
    const std::string ext = dot == std::string::npos || base.size() - dot > room ? std::string() : base.substr(dot);
    base = base.substr(0, room - ext.size()) + ext;
  }
  std::string pattern = dir + "." + base + ".XXXXXX" + kTemporarySuffix;
  const int fd = CreateLockedTemporary(pattern, int(sizeof kTemporarySuffix - 1));
  if (fd >= 0 && temporary) *temporary = pattern;
  return fd;
}

namespace {

// Made without a name in the pattern's folder, locked, and only then named:
// a sweep never finds it unlocked, however long its maker waits between the
// steps (made named, a sweep beside a busy maker took one file after another
// before it was locked). -1 where the file system makes no unnamed files or
// /proc cannot name one: the caller then makes it named.
int CreateLockedUnnamedFirst(std::string& pattern, int suffixLength) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  if (suffixLength < 0 || pattern.size() < size_t(suffixLength) + 6) return -1;
  const size_t at = pattern.size() - size_t(suffixLength) - 6;
  if (pattern.compare(at, 6, "XXXXXX") != 0) return -1;
  const size_t slash = pattern.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : pattern.substr(0, slash);
  const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  if (auto hook = g_temporary_made_hook.load()) hook(folder);
  if (::flock(fd, LOCK_EX) == 0) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    for (int tries = 0; tries < 100; ++tries) {
      std::string name = pattern;
      uint8_t random[6];
      if (::getrandom(random, sizeof random, 0) != ssize_t(sizeof random)) break;
      for (size_t i = 0; i < 6; ++i) name[at + i] = kLetters[random[i] % (sizeof kLetters - 1)];
      if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        pattern = name;
        return fd;
      }
      if (errno != EEXIST) break;
    }
  }
  ::close(fd);
  return -1;
}

}  // namespace

int CreateLockedTemporary(std::string& pattern, int suffixLength) {
  if (const int fd = CreateLockedUnnamedFirst(pattern, suffixLength); fd >= 0) return fd;
  for (int tries = 0; tries < 100; ++tries) {
    std::string name = pattern;
    const int fd = ::mkostemps(name.data(), suffixLength, O_CLOEXEC);
    if (fd < 0) return -1;
    if (auto hook = g_temporary_made_hook.load()) {
      const size_t slash = name.rfind('/');
      hook(slash == std::string::npos ? "." : slash == 0 ? "/" : name.substr(0, slash));
    }
    // A sweep may have taken the file between its making and the lock; it
    // holds the lock while it removes it, so once ours the file is either
    // still named or gone for good.
    struct stat st {};
    if (::flock(fd, LOCK_EX) == 0 && ::fstat(fd, &st) == 0 && st.st_nlink > 0) {
      pattern = name;
      return fd;
    }
    ::close(fd);
  }
  errno = EEXIST;
  return -1;
}

namespace {

// The file's mode and bytes made durable under its temporary name; false
// when the disk refused them (the file is then removed).
bool SyncLockedTemporary(int fd, const std::string& temporary, mode_t mode) {
  // Some file systems (FAT) keep no mode: the save goes on without it.
  (void)::fchmod(fd, mode);
  // Synced before its rename: a crash leaves the old file or the whole new
  // one, never a named file without its bytes.
  if (g_commit_fsync.load()(fd) != 0) {
    DiscardLockedTemporary(fd, temporary);
    return false;
  }
  return true;
}

// Makes the rename to `target` durable and lets the file go.
void FinishNamed(int fd, const std::string& target) {
  if (auto hook = g_commit_named_hook.load()) hook(target);
  const size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string(".") : target.substr(0, slash + 1);
  if (const int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dfd >= 0) {
    g_commit_fsync.load()(dfd);
    ::close(dfd);
  }
  ::close(fd);
}

}  // namespace

bool CommitLockedTemporary(int fd, const std::string& temporary, const std::string& target, unsigned newFileMode) {
  struct stat old {};
  const mode_t mode = ::stat(target.c_str(), &old) == 0 ? (old.st_mode & 07777) : (newFileMode & ~CurrentUmask());
  if (!SyncLockedTemporary(fd, temporary, mode)) return false;
  // The lock stays until the file has its final name: a sweep would take a
  // file let go under its temporary name, a finished save with it.
  if (::rename(temporary.c_str(), target.c_str()) != 0) {
    DiscardLockedTemporary(fd, temporary);
    return false;
  }
  FinishNamed(fd, target);
  return true;
}

Status CommitNewLockedTemporary(int fd, const std::string& temporary, std::string& target, unsigned newFileMode,
                                int names) {
  if (!SyncLockedTemporary(fd, temporary, newFileMode & ~CurrentUmask())) return Status::kWriteFailed;
  const int err = RenameToFreeName(temporary, target, names);
  if (err == 0) {
    FinishNamed(fd, target);
    return Status::kOk;
  }
  DiscardLockedTemporary(fd, temporary);
  return err == EEXIST ? Status::kNameTaken : Status::kWriteFailed;
}

int RenameNoReplace(const std::string& from, const std::string& to) {
  if (auto hook = g_rename_before_hook.load()) hook(to);
  if (g_rename_refused.load()) {
    errno = EINVAL;
  } else if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
    return 0;
  }
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system that cannot rename without replacing: a second link
  // takes the name only when it is free; without links, a look first. A
  // kill between link and unlink leaves the first name a second link of the
  // file named, which the sweeps take.
  if (::link(from.c_str(), to.c_str()) == 0) {
    ::unlink(from.c_str());
    return 0;
  }
  if (errno == EEXIST) return EEXIST;
  struct stat st {};
  if (::lstat(to.c_str(), &st) == 0) return EEXIST;
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int RenameToFreeName(const std::string& from, std::string& target, int names) {
  int err = EEXIST;
  for (int n = 1; n <= names && err == EEXIST; ++n) {
    const std::string name = NumberedName(target, n);
    if ((err = RenameNoReplace(from, name)) == 0) target = name;
  }
  return err;
}

std::string NumberedName(const std::string& path, int n) {
  if (n < 2) return path;
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  const size_t cut = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1) ? dot : path.size();
  return path.substr(0, cut) + " (" + std::to_string(n) + ")" + path.substr(cut);
}

void DiscardLockedTemporary(int fd, const std::string& temporary) {
  // Removed while still locked: once let go, the name may be another save's.
  ::unlink(temporary.c_str());
  ::close(fd);
}

namespace {

// Another name in the folder listed as `entries` (none that `isTemporary`
// takes) for the file `st`, the one opened under `name`.
bool NamedElsewhereInFolder(const std::string& folder, const std::vector<std::pair<std::string, ino_t>>& entries,
                            const std::string& name, const struct stat& st, bool (*isTemporary)(const char* name)) {
  for (const auto& [other, inode] : entries) {
    if (inode != st.st_ino || other == name || isTemporary(other.c_str())) continue;
    struct stat named {};
    if (::lstat((folder + "/" + other).c_str(), &named) == 0 && named.st_dev == st.st_dev &&
        named.st_ino == st.st_ino)
      return true;
  }
  return false;
}

}  // namespace

int32_t SweepUnlockedTemporaries(const std::string& folder, bool (*isTemporary)(const char* name),
                                 bool (*begins)(const uint8_t* head, size_t size)) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return 0;
  std::vector<std::pair<std::string, ino_t>> entries;
  while (const dirent* e = ::readdir(dir)) entries.emplace_back(e->d_name, e->d_ino);
  ::closedir(dir);
  int32_t removed = 0;
  for (const auto& [name, inode] : entries) {
    if (!isTemporary(name.c_str())) continue;
    const std::string path = folder + "/" + name;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) continue;
    if (auto hook = g_sweep_opened_hook.load()) hook(path);
    struct stat st {}, named {};
    uint8_t head[16];
    ssize_t got = 0;
    // Its only name, or a second one of a file named here: its bytes stay.
    const bool ours = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                      (st.st_nlink == 1 ||
                       (st.st_nlink == 2 && NamedElsewhereInFolder(folder, entries, name, st, isTemporary))) &&
                      (st.st_size == 0 || ((got = ::pread(fd, head, sizeof head, 0)) > 0 &&
                                           begins(head, size_t(got))));
    // A living writer holds its file locked until it has its final name;
    // once the lock is ours, the name must still be this very file and not
    // one made under it since.
    if (ours && ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::lstat(path.c_str(), &named) == 0 &&
        named.st_dev == st.st_dev && named.st_ino == st.st_ino && ::unlink(path.c_str()) == 0) {
      ++removed;
    }
    ::close(fd);
  }
  return removed;
}

int32_t SweepTemporaries(const std::string& folder) {
  return SweepUnlockedTemporaries(folder, &IsTemporaryName, &BeginsAsOurs);
}

}  // namespace img

#include "media/MovieRecovery.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

#include "MovieBoxes.h"
#include "PlainIndex.h"
#include "PlainMovieSteps.h"
#include "RecordingWalk.h"
#include "media/PlainMovie.h"

namespace media {
namespace {

constexpr char kPartSuffix[] = ".part";
constexpr char kMovieSuffix[] = ".mov";

bool EndsWith(const std::string& s, const char* tail) {
  const size_t n = std::strlen(tail);
  return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// `moviePath`, or "<stem> (n)<ext>" for n from 2.
std::string FreeName(const std::string& moviePath, int n) {
  if (n < 2) return moviePath;
  const size_t slash = moviePath.rfind('/');
  const size_t dot = moviePath.rfind('.');
  const size_t cut = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1) ? dot : moviePath.size();
  return moviePath.substr(0, cut) + " (" + std::to_string(n) + ")" + moviePath.substr(cut);
}

// 0, EEXIST when `to` is taken, or another errno.
int RenameNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system that cannot rename without replacing: a second link
  // takes the name only when it is free; without links, a look first.
  if (::link(from.c_str(), to.c_str()) == 0) {
    ::unlink(from.c_str());
    return 0;
  }
  if (errno == EEXIST) return EEXIST;
  struct stat st {};
  if (::lstat(to.c_str(), &st) == 0) return EEXIST;
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// Begins as the writer begins every movie: a file-type box of brand "qt  ".
bool BeginsAsOurMovie(int fd) {
  uint8_t head[12];
  return boxes::ReadAt(fd, head, sizeof head, 0) && boxes::Reader(head, 0, 4).U32() >= 16 &&
         std::memcmp(head + 4, "ftypqt  ", 8) == 0;
}

// ".<name>.part.XXXXXX": the copy a recovery makes of a `temporary` linked
// elsewhere.
bool IsCopyOf(const std::string& name, const std::string& temporaryName) {
  if (name.size() != temporaryName.size() + 7 || name.compare(0, temporaryName.size(), temporaryName) != 0 ||
      name[temporaryName.size()] != '.')
    return false;
  return std::all_of(name.end() - 6, name.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
}

// A copy left by a finish or a recovery that was killed: removed when it is
// one (made while its recording was locked, which the caller now holds).
void RemoveLeftCopy(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return;
  struct stat st {};
  uint8_t head[8];
  const bool ours = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 &&
                    (st.st_size == 0 || (boxes::ReadAt(fd, head, 8, 0) && std::memcmp(head + 4, "ftyp", 4) == 0));
  ::close(fd);
  if (ours) ::unlink(path.c_str());
}

std::string Because(const std::string& what) { return what + ": " + std::strerror(errno); }

std::string Megabytes(int64_t bytes) { return std::to_string((bytes + 999999) / 1000000) + " MB"; }

// f(start, end) for each stretch of the first `length` bytes of `fd` that
// holds data, until it answers false; one stretch of them all where the file
// system cannot say where its holes are.
template <typename F>
bool ForEachDataStretch(int fd, int64_t length, F f) {
  for (int64_t at = 0; at < length;) {
    const off_t data = ::lseek(fd, off_t(at), SEEK_DATA);
    if (data < 0 && errno == ENXIO) return true;  // a hole to the end
    if (data < 0) return f(at, length);
    if (data >= length) return true;
    const off_t hole = ::lseek(fd, data, SEEK_HOLE);
    const int64_t end = hole < 0 ? length : std::min<int64_t>(hole, length);
    if (!f(int64_t(data), end)) return false;
    at = end;
  }
  return true;
}

int64_t DataBytes(int fd, int64_t length) {
  int64_t bytes = 0;
  ForEachDataStretch(fd, length, [&](int64_t start, int64_t end) {
    bytes += end - start;
    return true;
  });
  return bytes;
}

// The bytes from `start` to `end` of `fd` into `out` at the same place.
bool CopyStretch(int fd, int out, int64_t start, int64_t end) {
  loff_t from = start, to = start;
  while (from < end) {
    const ssize_t n = ::copy_file_range(fd, &from, out, &to, size_t(std::min<int64_t>(end - from, 1 << 30)), 0);
    if (n > 0) continue;
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 || (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP)) {
      if (n == 0) errno = EIO;
      return false;
    }
    // Across file systems on older kernels: by hand.
    std::vector<uint8_t> buffer(1 << 20);
    while (from < end) {
      const size_t take = size_t(std::min<int64_t>(end - from, int64_t(buffer.size())));
      if (!boxes::ReadAt(fd, buffer.data(), take, from) || !boxes::WriteAt(out, buffer.data(), take, to)) {
        if (errno == 0) errno = EIO;
        return false;
      }
      from += int64_t(take);
      to += int64_t(take);
    }
  }
  return true;
}

// The first `length` bytes of `fd` into `out`, from their start: its holes
// stay holes (a copy as zeros could be far larger than the file on the disk).
bool CopyBytes(int fd, int out, int64_t length) {
  return ::ftruncate(out, off_t(length)) == 0 &&
         ForEachDataStretch(fd, length, [&](int64_t start, int64_t end) { return CopyStretch(fd, out, start, end); });
}

// A leftover that is also linked elsewhere keeps its bytes there: its first
// `length` bytes are copied into a fresh hidden file beside it, which then
// takes its name, locked. The copy's descriptor, or -1 with `why` (nothing
// is left behind). `more` is what the finish will add to the copy.
int CopyInPlaceOfLinked(const std::string& temporary, int fd, int64_t length, int64_t more, std::string* why) {
  struct statvfs disk {};
  const int64_t needed = DataBytes(fd, length) + more;
  if (::fstatvfs(fd, &disk) == 0 && uint64_t(disk.f_bavail) * disk.f_frsize < uint64_t(needed)) {
    *why = "not enough free space on the disk to recover it (" + Megabytes(needed) + " needed)";
    return -1;
  }
  std::string copy = temporary + ".XXXXXX";
  const int out = ::mkostemp(copy.data(), O_CLOEXEC);
  if (out < 0) {
    *why = Because("its copy cannot be made");
    return -1;
  }
  // Locked before it has the recording's name: no other recovery takes it.
  (void)::flock(out, LOCK_EX | LOCK_NB);
  struct stat st {};
  if (::fstat(fd, &st) == 0) (void)::fchmod(out, st.st_mode & 0666);
  if (!CopyBytes(fd, out, length) || ::fsync(out) != 0) {
    *why = Because("it cannot be copied");
  } else {
    PlainMovieStepReached(PlainMovieStep::kCopied);
    if (::rename(copy.c_str(), temporary.c_str()) == 0) {
      SyncFolderOf(temporary);
      return out;
    }
    *why = Because("its copy cannot take its place");
  }
  ::unlink(copy.c_str());
  ::close(out);
  return -1;
}

// The top-level walk of a recording's file: the bytes a finish keeps (to
// the end of its last whole fragment, or of the file when damage follows),
// how many whole fragments there are, whether any fragment header is there
// at all, whether damage was met, and whether it could be read.
struct Fragments {
  int64_t whole = 0;
  int64_t count = 0;
  bool any = false;
  bool damaged = false;
  bool failed = false;
};

Fragments FindFragments(int fd) {
  Fragments f;
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    f.failed = true;
    return f;
  }
  RecordingWalk walk(fd, st.st_size);
  RecordingWalk::Item item;
  bool movieBox = false;
  int64_t last = 0;
  while (walk.Next(&item)) {
    if (item.box.type == boxes::Tag("moov")) {
      movieBox = true;
    } else if (item.fragment) {
      if (!movieBox) return f;
      ++f.count;
      last = item.data.End();
    }
  }
  f.failed = walk.Failed();
  f.any = walk.SawFragmentHeader();
  f.damaged = walk.Damaged();
  if (f.count > 0) f.whole = walk.KeepsTail() ? int64_t(st.st_size) : last;
  return f;
}

// One leftover, open as `fd` and locked; `own`: its only link, open for
// writing, so that it may be finished in place (else a copy is).
void RecoverOne(const std::string& temporary, int fd, bool own, const std::string& moviePath,
                RecoveredRecording* r) {
  const Fragments fragments = FindFragments(fd);
  int64_t lengthMs = 0;
  if (fragments.failed) {
    r->why = Because("it cannot be read now");
  } else if (fragments.whole > 0) {
    int finished = fd;
    if (!own) {
      // Only read here: the copy is what is finished.
      PlainIndex index;
      std::string error;
      if (!BuildPlainIndex(fd, fragments.whole, &index, &error)) {
        r->why = "it cannot be read as a movie: " + error;
        return;
      }
      finished = CopyInPlaceOfLinked(temporary, fd, fragments.whole, int64_t(index.movieBox.size()), &r->why);
      if (finished < 0) return;
    }
    const PlainMovieResult made = FinishRecordingInPlace(temporary, finished, fragments.whole, moviePath, false);
    if (finished != fd) ::close(finished);
    r->movie = made.movie;
    r->durationMs = made.durationMs;
    r->unreadMs = made.unreadMs;
    if (made.movie.empty()) r->why = made.unreadable ? "it cannot be read as a movie: " + made.error : made.error;
  } else if (IsWholePlainMovie(fd, &lengthMs)) {
    // Made plain, killed before it took its name.
    struct stat st {};
    int copy = -1;
    if (!own && (::fstat(fd, &st) != 0 || (copy = CopyInPlaceOfLinked(temporary, fd, st.st_size, 0, &r->why)) < 0))
      return;
    r->movie = RenameToFreeName(temporary, moviePath);
    if (copy >= 0) ::close(copy);
    if (r->movie.empty()) {
      r->why = Because("the movie cannot be named");
      return;
    }
    SyncFolderOf(r->movie);
    r->durationMs = lengthMs;
  } else if (fragments.damaged) {
    // What cannot be read is kept: it may be read some other way.
    r->why = "it is damaged: not one of its fragments can be read";
  } else if (fragments.any || DeclaresFragments(fd)) {
    // Not one fragment was written whole: nothing was recorded.
    if (own) r->removed = ::unlink(temporary.c_str()) == 0;
  } else {
    r->why = "it is not a movie that can be recovered";
  }
}

// A leftover whose tables claim more than memory holds is refused as any
// other that cannot be read now; the program goes on.
void Recover(const std::string& temporary, int fd, bool own, const std::string& moviePath, RecoveredRecording* r) {
  try {
    RecoverOne(temporary, fd, own, moviePath, r);
  } catch (const std::bad_alloc&) {
    if (r->movie.empty()) r->why = "it cannot be read: it needs more memory than there is";
  }
}

}  // namespace

std::string RecordingTemporaryPath(const std::string& moviePath) {
  const size_t slash = moviePath.rfind('/');
  const size_t name = slash == std::string::npos ? 0 : slash + 1;
  return moviePath.substr(0, name) + "." + moviePath.substr(name) + kPartSuffix;
}

int64_t WholeFragmentsLength(int fd, int64_t* fragments) {
  const Fragments f = FindFragments(fd);
  if (fragments) *fragments = f.count;
  return f.whole;
}

std::string RenameToFreeName(const std::string& from, const std::string& moviePath) {
  for (int n = 1; n < 1000; ++n) {
    const std::string to = FreeName(moviePath, n);
    const int err = RenameNoReplace(from, to);
    if (err == 0) return to;
    if (err != EEXIST) return {};
  }
  return {};
}

std::vector<RecoveredRecording> RecoverRecordings(const std::string& folder) {
  std::vector<RecoveredRecording> found;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return found;
  std::vector<std::string> names;
  while (const dirent* e = ::readdir(dir)) names.emplace_back(e->d_name);
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  const size_t suffix = sizeof kPartSuffix - 1;
  for (const std::string& name : names) {
    // ".<movie>.mov.part", as the writer names it.
    if (name.size() <= 1 + (sizeof kMovieSuffix - 1) + suffix || name[0] != '.' || !EndsWith(name, kPartSuffix))
      continue;
    const std::string movieName = name.substr(1, name.size() - 1 - suffix);
    if (!EndsWith(movieName, kMovieSuffix)) continue;
    const std::string temporary = folder + "/" + name;
    const int fd = ::open(temporary.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) continue;
    struct stat st {};
    // A writer at work holds its file locked.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::flock(fd, LOCK_EX | LOCK_NB) != 0 ||
        !BeginsAsOurMovie(fd)) {
      ::close(fd);
      continue;
    }
    for (const std::string& other : names) {
      if (IsCopyOf(other, name)) RemoveLeftCopy(folder + "/" + other);
    }
    // Opened again for writing once it is known to be a file of ours.
    const int writable = ::open(temporary.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    struct stat same {};
    const bool own = writable >= 0 && ::fstat(writable, &same) == 0 && same.st_ino == st.st_ino &&
                     same.st_dev == st.st_dev && st.st_nlink == 1;
    RecoveredRecording r;
    r.temporary = temporary;
    Recover(temporary, own ? writable : fd, own, folder + "/" + movieName, &r);
    if (writable >= 0) ::close(writable);
    ::close(fd);
    found.push_back(std::move(r));
  }
  return found;
}

}  // namespace media

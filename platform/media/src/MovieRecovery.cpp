#include "media/MovieRecovery.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <time.h>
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
#include "img/ImageFile.h"
#include "media/PlainMovie.h"

namespace media {
namespace {

constexpr char kPartSuffix[] = ".part";
constexpr char kMovieSuffix[] = ".mov";

bool EndsWith(const std::string& s, const char* tail) {
  const size_t n = std::strlen(tail);
  return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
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
// is left behind), its `why` and `errorNumber` set. `more` is what the
// finish will add to the copy.
int CopyInPlaceOfLinked(const std::string& temporary, int fd, int64_t length, int64_t more, RecoveredRecording* r) {
  std::string* why = &r->why;
  struct statvfs disk {};
  const int64_t needed = DataBytes(fd, length) + more;
  if (::fstatvfs(fd, &disk) == 0 && uint64_t(disk.f_bavail) * disk.f_frsize < uint64_t(needed)) {
    *why = "not enough free space on the disk to recover it (" + Megabytes(needed) + " needed)";
    r->errorNumber = ENOSPC;
    return -1;
  }
  std::string copy = temporary + ".XXXXXX";
  const int out = ::mkostemp(copy.data(), O_CLOEXEC);
  if (out < 0) {
    r->errorNumber = errno;
    *why = Because("its copy cannot be made");
    return -1;
  }
  // Locked before it has the recording's name: no other recovery takes it.
  (void)::flock(out, LOCK_EX | LOCK_NB);
  struct stat st {};
  if (::fstat(fd, &st) == 0) (void)::fchmod(out, st.st_mode & 0666);
  if (!CopyBytes(fd, out, length) || ::fsync(out) != 0) {
    r->errorNumber = errno;
    *why = Because("it cannot be copied");
  } else {
    PlainMovieStepReached(PlainMovieStep::kCopied);
    if (::rename(copy.c_str(), temporary.c_str()) == 0) {
      SyncFolderOf(temporary);
      return out;
    }
    r->errorNumber = errno;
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
      finished = CopyInPlaceOfLinked(temporary, fd, fragments.whole, int64_t(index.movieBox.size()), r);
      if (finished < 0) return;
    }
    const PlainMovieResult made = FinishRecordingInPlace(temporary, finished, fragments.whole, moviePath, false);
    if (finished != fd) ::close(finished);
    r->movie = made.movie;
    r->durationMs = made.durationMs;
    r->unreadMs = made.unreadMs;
    if (made.movie.empty()) r->why = made.unreadable ? "it cannot be read as a movie: " + made.error : made.error;
    r->errorNumber = made.errorNumber;
  } else if (IsWholePlainMovie(fd, &lengthMs)) {
    // Made plain, killed before it took its name.
    struct stat st {};
    int copy = -1;
    if (!own && (::fstat(fd, &st) != 0 || (copy = CopyInPlaceOfLinked(temporary, fd, st.st_size, 0, r)) < 0))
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

// ".<movie>.mov.part", as the writer names a recording's file.
bool IsLeftoverName(const std::string& name) {
  const size_t suffix = sizeof kPartSuffix - 1;
  return name.size() > 1 + (sizeof kMovieSuffix - 1) + suffix && name[0] == '.' && EndsWith(name, kPartSuffix) &&
         EndsWith(name.substr(0, name.size() - suffix), kMovieSuffix);
}

// "<movie>.mov", not hidden: a finished movie, or one kept as recorded.
bool IsMovieName(const std::string& name) {
  return name.size() > sizeof kMovieSuffix - 1 && name[0] != '.' && EndsWith(name, kMovieSuffix);
}

// Another program may still be writing it (a copy coming in, a sync
// client): it changed between the first look and now, or within the last
// `quietMs`. A time ahead of the clock is a date kept from elsewhere.
bool StillChanging(const struct stat& first, int fd, int64_t quietMs) {
  struct stat now {};
  if (::fstat(fd, &now) != 0) return true;
  if (now.st_ino != first.st_ino || now.st_size != first.st_size || now.st_mtim.tv_sec != first.st_mtim.tv_sec ||
      now.st_mtim.tv_nsec != first.st_mtim.tv_nsec)
    return true;
  timespec clock {};
  ::clock_gettime(CLOCK_REALTIME, &clock);
  const int64_t ageMs = (int64_t(clock.tv_sec) - int64_t(now.st_mtim.tv_sec)) * 1000 +
                        (int64_t(clock.tv_nsec) - int64_t(now.st_mtim.tv_nsec)) / 1000000;
  return ageMs >= 0 && ageMs < quietMs;
}

// Opens `path` again for writing, when it is still the file `fd` is.
int ReopenForWriting(const std::string& path, int fd) {
  const int writable = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  struct stat a {}, b {};
  if (writable >= 0 && ::fstat(fd, &a) == 0 && ::fstat(writable, &b) == 0 && a.st_ino == b.st_ino &&
      a.st_dev == b.st_dev)
    return writable;
  if (writable >= 0) ::close(writable);
  return -1;
}

// The leftover `name` in `folder`, first seen as `first`: recovered into
// `r`, or left. false when it is none of ours to tell of (another program's
// file, or one its writer is still writing).
bool TakeLeftover(const std::string& folder, const std::string& name, const std::vector<std::string>& names,
                  const struct stat& first, int64_t quietMs, RecoveredRecording* r) {
  const std::string temporary = folder + "/" + name;
  const std::string moviePath = folder + "/" + name.substr(1, name.size() - 1 - (sizeof kPartSuffix - 1));
  r->temporary = temporary;
  const int fd = ::open(temporary.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) {
    // One of the user's own that cannot be read is named: it waits for them.
    if (errno != EACCES && errno != EPERM) return false;
    r->errorNumber = errno;
    r->why = Because("it cannot be read");
    return first.st_uid == ::geteuid();
  }
  struct stat st {};
  // A writer at work holds its file locked.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return false;
  }
  if (StillChanging(first, fd, quietMs)) {
    r->busy = true;
    r->why = "another program may still be writing it";
    ::close(fd);
    return true;
  }
  if (!BeginsAsOurMovie(fd)) {
    ::close(fd);
    return false;
  }
  for (const std::string& other : names) {
    if (IsCopyOf(other, name)) RemoveLeftCopy(folder + "/" + other);
  }
  // Opened again for writing once it is known to be a file of ours.
  const int writable = ReopenForWriting(temporary, fd);
  const bool own = writable >= 0 && st.st_nlink == 1;
  Recover(temporary, own ? writable : fd, own, moviePath, r);
  if (writable >= 0) ::close(writable);
  ::close(fd);
  return true;
}

// Begins as the writer begins a recording, its reserved box not yet made
// the media data header: still fragments. Only the head is read.
bool BeginsAsKeptRecording(int fd) {
  uint8_t head[4];
  if (!BeginsAsOurMovie(fd) || !boxes::ReadAt(fd, head, sizeof head, 0)) return false;
  const int64_t at = boxes::Reader(head, 0, 4).U32();
  static const uint8_t kReserved[16] = {0, 0, 0, 16, 'f', 'r', 'e', 'e'};
  uint8_t box[24];
  // The writer's file type box is a few words long.
  return at <= 64 && boxes::ReadAt(fd, box, sizeof box, at) &&
         std::memcmp(box, kReserved, sizeof kReserved) == 0 && std::memcmp(box + 20, "moov", 4) == 0;
}

// The movie `path`, first seen as `first`: when it is one kept as recorded,
// made a plain movie in place under its own name, or left for a later try.
// false when it is not one (a finished movie, another program's).
bool TakeKeptMovie(const std::string& path, const struct stat& first, int64_t quietMs, RecoveredRecording* r) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st {};
  bool taken = false;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 && BeginsAsKeptRecording(fd) &&
      ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
    taken = true;
    r->temporary = path;
    r->keptAsWritten = true;
    const bool busy = StillChanging(first, fd, quietMs);
    const int writable = busy ? -1 : ReopenForWriting(path, fd);
    const int64_t length = writable >= 0 ? WholeFragmentsLength(writable) : 0;
    if (busy) {
      r->busy = true;
      r->why = "another program may still be writing it";
    } else if (writable < 0) {
      r->errorNumber = errno;
      r->why = Because("it cannot be written");
    } else if (length <= 0) {
      r->why = "it holds no whole fragment";
    } else {
      const PlainMovieResult made = FinishRecordingInPlace(path, writable, length, path, true);
      r->durationMs = made.durationMs;
      if (made.keptAsWritten) {
        r->why = made.error;
        r->errorNumber = made.errorNumber;
      } else {
        r->movie = made.movie;
        r->unreadMs = made.unreadMs;
      }
    }
    if (writable >= 0) ::close(writable);
  }
  ::close(fd);
  return taken;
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
  // A movie finished under its own name keeps it.
  if (from == moviePath) return ::access(from.c_str(), F_OK) == 0 ? from : std::string();
  std::string taken = moviePath;
  return img::RenameToFreeName(from, taken, 999) == 0 ? taken : std::string();
}

std::vector<RecoveredRecording> RecoverRecordings(const std::string& folder, int64_t quietMs) {
  std::vector<RecoveredRecording> found;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return found;
  std::vector<std::string> names;
  while (const dirent* e = ::readdir(dir)) names.emplace_back(e->d_name);
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  // The first look at each file that may be taken; the second is taken
  // just before it is.
  std::vector<std::pair<std::string, struct stat>> candidates;
  for (const std::string& name : names) {
    if (!IsLeftoverName(name) && !IsMovieName(name)) continue;
    struct stat st {};
    if (::lstat((folder + "/" + name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) candidates.emplace_back(name, st);
  }
  for (const auto& [name, first] : candidates) {
    RecoveredRecording r;
    const bool taken = IsLeftoverName(name) ? TakeLeftover(folder, name, names, first, quietMs, &r)
                                            : TakeKeptMovie(folder + "/" + name, first, quietMs, &r);
    if (taken) found.push_back(std::move(r));
  }
  return found;
}

}  // namespace media

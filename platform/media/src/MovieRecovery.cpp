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
#include <functional>
#include <new>
#include <vector>

#include "FileLease.h"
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

// Asked just before a leftover is changed or takes a name (`begun`: the
// finish has changed it already): no other program came to it meanwhile.
using OthersAway = std::function<bool(bool begun)>;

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
// finish will add to the copy. It takes the leftover's place only while
// `othersAway` says no other program came to the leftover.
int CopyInPlaceOfLinked(const std::string& temporary, int fd, int64_t length, int64_t more,
                        const OthersAway& othersAway, RecoveredRecording* r) {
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
    if (!othersAway(false)) {
      r->busy = true;
      *why = "another program opened it";
    } else if (::rename(copy.c_str(), temporary.c_str()) == 0) {
      SyncFolderOf(temporary);
      return out;
    } else {
      r->errorNumber = errno;
      *why = Because("its copy cannot take its place");
    }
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

// The name `temporary` of a leftover that holds nothing to keep goes, unless
// another program came to it.
void RemoveName(const std::string& temporary, const OthersAway& othersAway, RecoveredRecording* r) {
  if (!othersAway(false)) {
    r->busy = true;
    r->why = "another program opened it";
    return;
  }
  r->removed = ::unlink(temporary.c_str()) == 0;
  if (!r->removed) r->why = Because("it holds nothing recorded, but cannot be removed");
}

// One leftover, open as `fd` and locked; `own`: its only link, open for
// writing, so that it may be finished in place (else a copy is).
void RecoverOne(const std::string& temporary, int fd, bool own, const std::string& moviePath,
                const OthersAway& othersAway, RecoveredRecording* r) {
  const Fragments fragments = FindFragments(fd);
  int64_t lengthMs = 0;
  auto leftBy = [r](const PlainMovieResult& made) {
    if (made.interrupted) r->busy = true;
    if (made.unreadable) r->lasting = true;
    r->why = made.unreadable ? "it cannot be read as a movie: " + made.error : made.error;
    r->errorNumber = made.errorNumber;
  };
  if (fragments.failed) {
    r->why = Because("it cannot be read now");
  } else if (fragments.whole > 0) {
    int finished = fd;
    FileLease copyLease;
    OthersAway copyAway = othersAway;
    if (!own) {
      // Only read here: the copy is what is finished.
      PlainIndex index;
      std::string error;
      if (!BuildPlainIndex(fd, fragments.whole, &index, &error)) {
        r->why = "it cannot be read as a movie: " + error;
        r->lasting = true;
        return;
      }
      finished = CopyInPlaceOfLinked(temporary, fd, fragments.whole, int64_t(index.movieBox.size()), othersAway, r);
      if (finished < 0) return;
      // The copy has the leftover's name now: a program that opens that
      // name meets the copy.
      copyAway = nullptr;
      if (copyLease.Take(finished) == FileLease::Outcome::kHeld)
        copyAway = [&copyLease](bool) { return copyLease.Held(); };
    }
    const PlainMovieResult made =
        FinishRecordingInPlace(temporary, finished, fragments.whole, moviePath, false, copyAway);
    copyLease.Release();
    if (finished != fd) ::close(finished);
    r->movie = made.movie;
    r->durationMs = made.durationMs;
    r->unreadMs = made.unreadMs;
    if (made.movie.empty()) leftBy(made);
  } else if (IsWholePlainMovie(fd, &lengthMs)) {
    // Made plain when its recording was stopped; it could not take its name
    // then (or the program was killed before it did).
    struct stat st {};
    int copy = -1;
    if (!own && (::fstat(fd, &st) != 0 || (copy = CopyInPlaceOfLinked(temporary, fd, st.st_size, 0, othersAway, r)) < 0))
      return;
    if (own && !othersAway(false)) {
      r->busy = true;
      r->why = "another program opened it";
      return;
    }
    r->movie = RenameToFreeName(temporary, moviePath);
    if (copy >= 0) ::close(copy);
    if (r->movie.empty()) {
      r->why = Because("the movie cannot be named");
      return;
    }
    SyncFolderOf(r->movie);
    r->durationMs = lengthMs;
    r->namedLate = true;
  } else if (fragments.damaged) {
    // What cannot be read is kept: it may be read some other way.
    r->why = "it is damaged: not one of its fragments can be read";
    r->lasting = true;
  } else if (fragments.any || DeclaresFragments(fd)) {
    // Not one fragment was written whole: nothing was recorded.
    RemoveName(temporary, othersAway, r);
  } else {
    r->why = "it is not a movie that can be recovered";
    r->lasting = true;
  }
}

// A leftover whose tables claim more than memory holds is refused as any
// other that cannot be read now; the program goes on.
void Recover(const std::string& temporary, int fd, bool own, const std::string& moviePath,
             const OthersAway& othersAway, RecoveredRecording* r) {
  try {
    RecoverOne(temporary, fd, own, moviePath, othersAway, r);
  } catch (const std::bad_alloc&) {
    if (r->movie.empty()) {
      r->why = "it cannot be read: it needs more memory than there is";
      r->lasting = false;
    }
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

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Unchanged since `first`: the same file, of the same size and time.
bool Unchanged(const struct stat& first, int fd) {
  struct stat now {};
  return ::fstat(fd, &now) == 0 && SameFile(now, first) && now.st_size == first.st_size &&
         now.st_mtim.tv_sec == first.st_mtim.tv_sec && now.st_mtim.tv_nsec == first.st_mtim.tv_nsec;
}

// Changed within the last `quietMs`. A time ahead of the clock is a date
// kept from elsewhere.
bool ChangedLately(int fd, int64_t quietMs) {
  struct stat now {};
  if (::fstat(fd, &now) != 0) return true;
  timespec clock {};
  ::clock_gettime(CLOCK_REALTIME, &clock);
  const int64_t ageMs = (int64_t(clock.tv_sec) - int64_t(now.st_mtim.tv_sec)) * 1000 +
                        (int64_t(clock.tv_nsec) - int64_t(now.st_mtim.tv_nsec)) / 1000000;
  return ageMs >= 0 && ageMs < quietMs;
}

LeftoverIdentity IdentityOf(const struct stat& st) {
  return {uint64_t(st.st_dev), uint64_t(st.st_ino), int64_t(st.st_size), int64_t(st.st_mtim.tv_sec),
          int64_t(st.st_mtim.tv_nsec)};
}

// The file `fd` (open for reading and locked) open again under `path` for
// writing, the lock moved to it and `fd` closed: the lease a finish needs
// may be taken only while no other descriptor of ours is open on it. -1
// when it cannot be (`fd` stays), with errno; EBUSY when a writer or a
// recovery took the lock meanwhile (`fd` is closed then too).
int HoldForWriting(const std::string& path, int fd) {
  const int writable = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (writable < 0) return -1;
  struct stat a {}, b {};
  if (::fstat(fd, &a) != 0 || ::fstat(writable, &b) != 0 || !SameFile(a, b)) {
    ::close(writable);
    errno = ESTALE;
    return -1;
  }
  ::close(fd);
  if (::flock(writable, LOCK_EX | LOCK_NB) != 0) {
    ::close(writable);
    errno = EBUSY;
    return -1;
  }
  return writable;
}

// Whether no other program has the file `fd` (first seen as `first`) open:
// under a lease, as the kernel says, and until it breaks; where no lease is
// granted, once it has not changed for `quietMs`, and then as long as it
// stays as it was when first seen (until the finish itself changes it).
// Null, with `r` told why, when another program has it open or may be
// writing it.
OthersAway AskTheKernel(int fd, const struct stat& first, int64_t quietMs, FileLease& lease,
                        RecoveredRecording* r) {
  switch (lease.Take(fd)) {
    case FileLease::Outcome::kHeld:
      return [&lease](bool) { return lease.Held(); };
    case FileLease::Outcome::kInUse:
      r->busy = true;
      r->why = "another program has it open";
      return nullptr;
    case FileLease::Outcome::kUnavailable:
      break;
  }
  if (ChangedLately(fd, quietMs)) {
    r->busy = true;
    r->why = "another program may still be writing it";
    return nullptr;
  }
  return [fd, first](bool begun) { return begun || Unchanged(first, fd); };
}

// Holds nothing recorded: empty, or only what the writer writes before its
// first fragment (its file type, the reserved box, the first movie box),
// the last of them maybe cut short by the end of the file.
bool HoldsNothingRecorded(int fd, int64_t size) {
  int64_t at = 0;
  for (int n = 0; at < size; ++n) {
    static const uint8_t kZeros[16] = {};
    uint8_t reserved[16];
    const int64_t left = size - at;
    // The reserved box before the writer marked it.
    if (n == 1 && boxes::ReadAt(fd, reserved, size_t(std::min<int64_t>(left, 16)), at) &&
        std::memcmp(reserved, kZeros, size_t(std::min<int64_t>(left, 16))) == 0) {
      at += std::min<int64_t>(left, 16);
      continue;
    }
    boxes::Box box;
    bool cutShort = false;
    const bool whole = boxes::ReadBox(fd, at, size, &box, &cutShort);
    if (!whole && !cutShort) return false;
    uint8_t head[8];
    if (!whole && left < 8) return true;  // a header cut short
    if (!boxes::ReadAt(fd, head, sizeof head, at)) return false;
    const uint32_t type = boxes::Reader(head, 4, 8).U32();
    const bool start = n == 0 ? type == boxes::Tag("ftyp")
                              : type == boxes::Tag("free") || type == boxes::Tag("wide") || type == boxes::Tag("moov");
    if (!start) return false;
    if (!whole) return true;
    at = box.End();
  }
  return true;
}

// A second name of a file named in the folder (not hidden): what a rename
// that links then unlinks leaves when it is killed between the two.
bool NamedElsewhereInFolder(const std::string& folder, const std::vector<std::string>& names, const std::string& name,
                            const struct stat& st) {
  if (st.st_nlink != 2) return false;
  for (const std::string& other : names) {
    struct stat named {};
    if (other != name && !other.empty() && other[0] != '.' &&
        ::lstat((folder + "/" + other).c_str(), &named) == 0 && S_ISREG(named.st_mode) && SameFile(named, st))
      return true;
  }
  return false;
}

// The leftover `name` in `folder`, first seen as `first`: recovered into
// `r`, or left. false when it is none of ours to tell of (another program's
// file, or one its writer is still writing).
bool TakeLeftover(const std::string& folder, const std::string& name, const std::vector<std::string>& names,
                  const struct stat& first, int64_t quietMs, const std::vector<LeftoverIdentity>& passOver,
                  RecoveredRecording* r) {
  const std::string temporary = folder + "/" + name;
  const std::string moviePath = folder + "/" + name.substr(1, name.size() - 1 - (sizeof kPartSuffix - 1));
  r->temporary = temporary;
  int fd = ::open(temporary.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) {
    // Another program holds a lease on it: it is at work with it.
    if (errno == EWOULDBLOCK) {
      r->busy = true;
      r->why = "another program has it open";
      return true;
    }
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
  r->identity = IdentityOf(st);
  if (std::find(passOver.begin(), passOver.end(), r->identity) != passOver.end()) {
    r->passedOver = r->lasting = true;
    ::close(fd);
    return true;
  }
  if (!Unchanged(first, fd)) {
    r->busy = true;
    r->why = "it changed while the folder was looked at";
    ::close(fd);
    return true;
  }
  if (st.st_size > 0 && !BeginsAsOurMovie(fd)) {
    ::close(fd);
    return false;
  }
  for (const std::string& other : names) {
    if (IsCopyOf(other, name)) RemoveLeftCopy(folder + "/" + other);
  }
  // Finished in place when it is its only name and may be written, once it
  // is known to be a file of ours.
  bool own = false;
  if (st.st_nlink == 1) {
    const int writable = HoldForWriting(temporary, fd);
    if (writable < 0 && errno == EBUSY) return false;
    if (writable < 0 && errno == EWOULDBLOCK) {
      r->busy = true;
      r->why = "another program has it open";
      ::close(fd);
      return true;
    }
    own = writable >= 0;
    if (own) fd = writable;
  }
  FileLease lease;
  if (const OthersAway othersAway = AskTheKernel(fd, first, quietMs, lease, r)) {
    if (NamedElsewhereInFolder(folder, names, name, st) || HoldsNothingRecorded(fd, st.st_size)) {
      // Its bytes are under the movie's name, or it holds none recorded.
      RemoveName(temporary, othersAway, r);
    } else {
      Recover(temporary, fd, own, moviePath, othersAway, r);
    }
  }
  lease.Release();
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
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1 || !BeginsAsKeptRecording(fd) ||
      ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return false;
  }
  r->temporary = path;
  r->keptAsWritten = true;
  r->identity = IdentityOf(st);
  if (!Unchanged(first, fd)) {
    r->busy = true;
    r->why = "it changed while the folder was looked at";
    ::close(fd);
    return true;
  }
  const int writable = HoldForWriting(path, fd);
  if (writable < 0) {
    if (errno == EBUSY) return false;
    if (errno == EWOULDBLOCK) {
      r->busy = true;
      r->why = "another program has it open";
    } else {
      r->errorNumber = errno;
      r->why = Because("it cannot be written");
    }
    ::close(fd);
    return true;
  }
  fd = writable;
  FileLease lease;
  if (const OthersAway othersAway = AskTheKernel(fd, first, quietMs, lease, r)) {
    const int64_t length = WholeFragmentsLength(fd);
    if (length <= 0) {
      r->why = "it holds no whole fragment";
    } else {
      const PlainMovieResult made = FinishRecordingInPlace(path, fd, length, path, true, othersAway);
      r->durationMs = made.durationMs;
      if (made.interrupted) {
        r->busy = true;
        r->why = made.error;
      } else if (made.keptAsWritten) {
        r->why = made.error;
        r->errorNumber = made.errorNumber;
      } else {
        r->movie = made.movie;
        r->unreadMs = made.unreadMs;
      }
    }
  }
  lease.Release();
  ::close(fd);
  return true;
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

std::vector<RecoveredRecording> RecoverRecordings(const std::string& folder, int64_t quietMs,
                                                  const std::vector<LeftoverIdentity>& passOver) {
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
  PlainMovieStepReached(PlainMovieStep::kListed);
  for (const auto& [name, first] : candidates) {
    RecoveredRecording r;
    const bool taken = IsLeftoverName(name) ? TakeLeftover(folder, name, names, first, quietMs, passOver, &r)
                                            : TakeKeptMovie(folder + "/" + name, first, quietMs, &r);
    if (taken) found.push_back(std::move(r));
  }
  return found;
}

}  // namespace media

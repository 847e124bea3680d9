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

#include "recovery/FileLease.h"
#include "recovery/QuietWatch.h"
#include "recovery/TailJoin.h"
#include "recording/WriterLock.h"
#include "common/MovieBoxes.h"
#include "recording/PlainIndex.h"
#include "recording/PlainMovieSteps.h"
#include "recording/RecordingWalk.h"
#include "recording/WriterHead.h"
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

// The copy a recovery makes of a leftover linked elsewhere, before it takes
// the leftover's name: "<leftover>.XXXXXX.recovery-copy".
constexpr char kCopySuffix[] = ".recovery-copy";

bool IsCopyOf(const std::string& name, const std::string& temporaryName) {
  const size_t suffix = sizeof kCopySuffix - 1;
  if (name.size() != temporaryName.size() + 7 + suffix || name.compare(0, temporaryName.size(), temporaryName) != 0 ||
      name[temporaryName.size()] != '.' || !EndsWith(name, kCopySuffix))
    return false;
  const auto random = name.begin() + long(temporaryName.size()) + 1;
  return std::all_of(random, random + 6, [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
}

// A copy left by a recovery that was killed, of the leftover `fd` (locked
// by the caller): removed when its content shows it is one (as long as the
// leftover, each byte the leftover's or not yet copied).
void RemoveLeftCopy(const std::string& path, int fd, const struct stat& leftover) {
  const int copy = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (copy < 0) return;
  struct stat st {};
  bool ours = ::fstat(copy, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 &&
              st.st_size == leftover.st_size && ::flock(copy, LOCK_EX | LOCK_NB) == 0;
  std::vector<uint8_t> a(1 << 20), b(1 << 20);
  for (int64_t at = 0; ours && at < st.st_size;) {
    const size_t n = size_t(std::min<int64_t>(st.st_size - at, int64_t(a.size())));
    ours = boxes::ReadAt(copy, a.data(), n, at) && boxes::ReadAt(fd, b.data(), n, at);
    for (size_t i = 0; ours && i < n; ++i) ours = a[i] == b[i] || a[i] == 0;
    at += int64_t(n);
  }
  if (ours) ::unlink(path.c_str());
  ::close(copy);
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
    return boxes::CopyRange(fd, from, end, out, to);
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
  const int64_t needed = boxes::DataBytes(fd, 0, length) + more;
  if (::fstatvfs(fd, &disk) == 0 && uint64_t(disk.f_bavail) * disk.f_frsize < uint64_t(needed)) {
    *why = "not enough free space on the disk to recover it (" + Megabytes(needed) + " needed)";
    r->errorNumber = ENOSPC;
    return -1;
  }
  // Locked before it has a name: no other recovery takes it.
  std::string copy = temporary + ".XXXXXX" + kCopySuffix;
  const int out = img::CreateLockedTemporary(copy, int(sizeof kCopySuffix - 1));
  if (out < 0) {
    r->errorNumber = errno;
    *why = Because("its copy cannot be made");
    return -1;
  }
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

// The walk of a recording's file: where its last whole fragment ends, how
// many whole fragments there are, whether what follows the last one is
// damage (kept, its time said) rather than what a writer killed at work
// leaves, whether damage was met, whether its head is the writer's, and
// whether it could be read.
struct Fragments {
  int64_t lastEnd = 0;
  int64_t count = 0;
  bool keepsTail = false;
  bool damaged = false;
  bool ours = false;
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
  while (walk.Next(&item)) {
    ++f.count;
    f.lastEnd = item.data.End();
  }
  f.failed = walk.Failed();
  f.keepsTail = walk.KeepsTail();
  f.damaged = walk.Damaged();
  f.ours = walk.Ours();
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

// The media data header a finish writes after the file type box.
bool FinishedHead(int fd) {
  uint8_t header[8];
  return boxes::ReadAt(fd, header, sizeof header, kFileTypeBytes) && std::memcmp(header, "\0\0\0\1mdat", 8) == 0;
}

// A file under a leftover's name that is not a recording of the writer's:
// left as it is, named once.
void NotOurs(RecoveredRecording* r) {
  r->why = "it is not a recording of this program (another program, or someone, put it there)";
  r->lasting = true;
}

// Whether a leftover in the folder of `temporary`, open as `fd`, can be
// made a movie there now: its disk is not read-only, and the program may
// write the folder (a movie takes its name there, a copy is made there).
// Else `r` says why, and nothing is changed: a leftover finished in place
// that could not then take its name would be changed for nothing.
bool FolderTakesAMovie(const std::string& temporary, int fd, RecoveredRecording* r) {
  struct statvfs disk {};
  if (::fstatvfs(fd, &disk) == 0 && (disk.f_flag & ST_RDONLY)) {
    r->errorNumber = EROFS;
    r->why = "the disk it is on is read-only";
    return false;
  }
  const size_t slash = temporary.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : temporary.substr(0, slash);
  if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0) return true;
  r->errorNumber = errno;
  if (errno == EROFS) {
    r->why = "the disk it is on is read-only";
  } else {
    r->folderNotWritable = errno == EACCES || errno == EPERM;
    r->why = Because("its folder cannot be written");
  }
  return false;
}

// One leftover, open as `fd`, locked and `size` bytes long; `own`: its only
// link, open for writing, so that it may be finished in place (else a copy
// is); `namedElsewhere`: it is a second name of a movie in its folder. Every byte of it stays: what follows its last whole fragment too,
// inside the movie's media data box.
void RecoverOne(const std::string& temporary, int fd, int64_t size, bool own, const std::string& moviePath,
                const OthersAway& othersAway, const std::function<bool()>& namedElsewhere, RecoveredRecording* r) {
  const Fragments fragments = FindFragments(fd);
  int64_t lengthMs = 0;
  auto leftBy = [r](const PlainMovieResult& made) {
    if (made.interrupted) r->busy = true;
    if (made.unreadable) r->lasting = true;
    r->why = made.unreadable ? "it cannot be read as a movie: " + made.error : made.error;
    r->errorNumber = made.errorNumber;
  };
  // A plain movie the writer's finish made: the writer's file type, then the
  // one media data box its finish puts over the reserved bytes.
  const bool plain = IsWholePlainMovie(fd, &lengthMs) && ReadHeadMarks(fd).type && FinishedHead(fd);
  if (fragments.failed) {
    r->why = Because("it cannot be read now");
  } else if (!fragments.ours && !plain) {
    // No head of its own: maybe the rest of the movie of its name, which
    // came later (a copy taken in two).
    if (!ReadHeadMarks(fd).type && ::access(moviePath.c_str(), F_OK) == 0) {
      JoinedTail joined;
      if (!FolderTakesAMovie(temporary, fd, r)) return;
      if (!othersAway(false)) {
        r->busy = true;
        r->why = "another program opened it";
        return;
      }
      if (JoinTail(fd, size, moviePath, &joined)) {
        if (!joined.why.empty()) {
          r->why = "it holds the rest of its movie, which cannot be joined to it now: " + joined.why;
          r->errorNumber = joined.errorNumber;
          return;
        }
        r->movie = moviePath;
        r->joined = true;
        r->durationMs = joined.durationMs;
        r->unreadMs = joined.unreadMs;
        r->disagrees = joined.disagrees;
        r->leftOut = joined.leftOut;
        // Its bytes are in the movie now: only this name of them goes.
        RemoveName(temporary, othersAway, r);
        if (!r->removed) r->why = Because("it was joined to its movie, but its own name cannot be removed");
        return;
      }
      r->why.clear();
      r->errorNumber = 0;
    }
    NotOurs(r);
  } else if ((plain || fragments.count > 0) && !FolderTakesAMovie(temporary, fd, r)) {
    r->waitsForName = plain;
    return;
  } else if (namedElsewhere()) {
    // Its bytes are under the movie's name: only this name of them goes.
    RemoveName(temporary, othersAway, r);
  } else if (plain) {
    // Made plain when its recording was stopped; it could not take its name
    // then (or the program was killed before it did).
    int copy = -1;
    if (!own && (copy = CopyInPlaceOfLinked(temporary, fd, size, 0, othersAway, r)) < 0) return;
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
  } else if (fragments.count > 0) {
    int finished = fd;
    FileLease copyLease;
    OthersAway copyAway = othersAway;
    if (!own) {
      // Only read here: the copy is what is finished.
      PlainIndex index;
      std::string error;
      if (!BuildPlainIndex(fd, size, &index, &error)) {
        r->why = "it cannot be read as a movie: " + error;
        r->lasting = true;
        return;
      }
      finished = CopyInPlaceOfLinked(temporary, fd, size,
                                     index.silenceBytes + int64_t(index.movieBox.size()), othersAway, r);
      if (finished < 0) return;
      // The copy has the leftover's name now: a program that opens that
      // name meets the copy.
      copyAway = nullptr;
      if (copyLease.Take(finished) == FileLease::Outcome::kHeld)
        copyAway = [&copyLease](bool) { return copyLease.Held(); };
    }
    const PlainMovieResult made = FinishRecordingInPlace(temporary, finished, size, moviePath, false, copyAway);
    copyLease.Release();
    if (finished != fd) ::close(finished);
    r->movie = made.movie;
    r->durationMs = made.durationMs;
    r->unreadMs = made.unreadMs;
    r->disagrees = made.disagrees;
    r->leftOut = made.leftOut;
    if (made.movie.empty()) leftBy(made);
  } else {
    // What cannot be read is kept: it may be read some other way.
    r->why = fragments.damaged || fragments.keepsTail ? "it is damaged: not one of its fragments can be read"
                                                      : "not one of its fragments was written whole";
    r->lasting = true;
  }
}

// A leftover whose tables claim more than memory holds is refused as any
// other that cannot be read now; the program goes on.
void Recover(const std::string& temporary, int fd, int64_t size, bool own, const std::string& moviePath,
             const OthersAway& othersAway, const std::function<bool()>& namedElsewhere, RecoveredRecording* r) {
  try {
    RecoverOne(temporary, fd, size, own, moviePath, othersAway, namedElsewhere, r);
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

// A killed recovery's copy whose leftover is gone (its other links keep
// the bytes it was copied from): not left hidden for good, it takes the
// leftover's name, to be recovered or named as any leftover. One another
// recovery holds is left to it.
void TakeBackOrphanedCopies(const std::string& folder, std::vector<std::string>* names) {
  const size_t suffix = sizeof kCopySuffix - 1;
  std::vector<std::string> taken;
  for (const std::string& name : *names) {
    if (name.size() <= 8 + suffix || !EndsWith(name, kCopySuffix)) continue;
    const std::string leftover = name.substr(0, name.size() - suffix - 7);
    if (!IsLeftoverName(leftover) || !IsCopyOf(name, leftover) ||
        std::binary_search(names->begin(), names->end(), leftover))
      continue;
    const std::string path = folder + "/" + name;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) continue;
    struct stat st {};
    // Never over a file that took the leftover's name meanwhile.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, (folder + "/" + leftover).c_str(), RENAME_NOREPLACE) == 0)
      taken.push_back(leftover);
    ::close(fd);
  }
  for (const std::string& leftover : taken) names->push_back(leftover);
  std::sort(names->begin(), names->end());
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
  if (!TakeLeftoverLock(writable)) {
    ::close(writable);
    errno = EBUSY;
    return -1;
  }
  return writable;
}

// How long a leftover must have stayed as it is before it is taken: where
// the kernel grants a lease, and where it grants none.
struct Quiet {
  int64_t leasedMs = 0;
  int64_t unleasedMs = 0;
};

// Whether no other program has the file `fd` (first seen as `first`) open
// or may still be writing it: under a lease, as the kernel says, and until
// it breaks; and once this program has seen it unchanged for a quiet time
// (its size, times and content, look after look: never its times against
// the clock, which a copier or another machine may set anywhere), and then
// as long as it stays as it was when first seen (until the finish itself
// changes it). A lease sees only who opens the file through this view of
// it: not a writer that closes between its writes, nor one that writes
// through another mount of it (a FUSE or network view): for those the
// quiet time tells. Null, with `r` told why, when another program has it
// open or may be writing it.
OthersAway AskTheKernel(int fd, const struct stat& first, const Quiet& quiet, FileLease& lease,
                        RecoveredRecording* r) {
  const FileLease::Outcome outcome = lease.Take(fd);
  if (outcome == FileLease::Outcome::kInUse) {
    r->busy = true;
    r->why = "another program has it open";
    return nullptr;
  }
  const bool leased = outcome == FileLease::Outcome::kHeld;
  if (!SeenQuietFor(fd, leased ? quiet.leasedMs : quiet.unleasedMs)) {
    lease.Release();
    r->busy = true;
    r->why = "another program may still be writing it";
    return nullptr;
  }
  if (leased) return [&lease, fd, first](bool begun) { return lease.Held() && (begun || Unchanged(first, fd)); };
  return [fd, first](bool begun) { return begun || Unchanged(first, fd); };
}

// Holds nothing recorded: no longer than what the writer writes before its
// first fragment, as the writer itself gives that length (its reserved
// bytes carry it, checked), and begun as the writer begins: its file type
// box, and its reserved bytes as they are before or once they are marked.
// Nothing a size in the file says decides it: a longer file is kept.
bool HoldsNothingRecorded(int fd, int64_t size) {
  if (size == 0) return true;
  static const uint8_t kZeros[16] = {};
  static const uint8_t kMarked[8] = {0, 0, 0, 16, 'f', 'r', 'e', 'e'};
  uint8_t head[kMovieBoxAt];
  const size_t n = size_t(std::min<int64_t>(size, kMovieBoxAt));
  if (!boxes::ReadAt(fd, head, n, 0) || std::memcmp(head, kWriterFileType, std::min<size_t>(n, kFileTypeBytes)) != 0)
    return false;
  if (n <= size_t(kFileTypeBytes)) return true;
  const uint8_t* room = head + kFileTypeBytes;
  if (size <= kMovieBoxAt) {
    // Cut within the reserved bytes: as far as they go, zeros or a mark begun.
    const size_t begun = n - size_t(kFileTypeBytes);
    return std::memcmp(room, kZeros, begun) == 0 || std::memcmp(room, kMarked, std::min<size_t>(begun, 8)) == 0;
  }
  const int64_t headBytes = ReadRoom(room).headBytes;
  if (headBytes <= 0 || size > headBytes) return false;
  // Its movie box begun, as far as its type goes (not its size).
  uint8_t type[4];
  const size_t typed = size_t(std::min<int64_t>(size - kMovieBoxAt - 4, 4));
  return size <= kMovieBoxAt + 4 || (boxes::ReadAt(fd, type, typed, kMovieBoxAt + 4) && std::memcmp(type, "moov", typed) == 0);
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
// `r`, or left. false when it is none of ours to tell of (another user's
// file, or one its writer is still writing).
bool TakeLeftover(const std::string& folder, const std::string& name, const std::vector<std::string>& names,
                  const struct stat& first, const Quiet& quiet, const std::vector<LeftoverIdentity>& passOver,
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
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !TakeLeftoverLock(fd)) {
    ::close(fd);
    return false;
  }
  r->identity = IdentityOf(st);
  // A killed recovery's copy goes whatever becomes of the leftover.
  for (const std::string& other : names) {
    if (IsCopyOf(other, name)) RemoveLeftCopy(folder + "/" + other, fd, st);
  }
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
  if (const OthersAway othersAway = AskTheKernel(fd, first, quiet, lease, r)) {
    // The one removal: a leftover that ends before any recorded byte.
    if (HoldsNothingRecorded(fd, st.st_size)) {
      RemoveName(temporary, othersAway, r);
    } else {
      Recover(temporary, fd, st.st_size, own, moviePath, othersAway,
              [&] { return NamedElsewhereInFolder(folder, names, name, st); }, r);
    }
  }
  lease.Release();
  ::close(fd);
  return true;
}

// Begins as the writer begins a recording, its reserved bytes marked but not
// yet made the media data header: still fragments. Only the head is read.
bool BeginsAsKeptRecording(int fd) {
  static const uint8_t kMarked[8] = {0, 0, 0, 16, 'f', 'r', 'e', 'e'};
  uint8_t head[kMovieBoxAt + 8];
  return boxes::ReadAt(fd, head, sizeof head, 0) && std::memcmp(head, kWriterFileType, kFileTypeBytes) == 0 &&
         std::memcmp(head + kFileTypeBytes, kMarked, sizeof kMarked) == 0 && ReadRoom(head + kFileTypeBytes).asWritten &&
         std::memcmp(head + kMovieBoxAt + 4, "moov", 4) == 0;
}

// The movie `path`, first seen as `first`: when it is one kept as recorded,
// made a plain movie in place under its own name, or left for a later try.
// false when it is not one (a finished movie, another program's).
bool TakeKeptMovie(const std::string& path, const struct stat& first, const Quiet& quiet, RecoveredRecording* r) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1 || !BeginsAsKeptRecording(fd) ||
      !TakeLeftoverLock(fd)) {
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
  if (const OthersAway othersAway = AskTheKernel(fd, first, quiet, lease, r)) {
    const Fragments fragments = FindFragments(fd);
    if (fragments.failed) {
      r->why = Because("it cannot be read now");
    } else if (fragments.count == 0) {
      r->why = "it holds no whole fragment";
    } else {
      // Every byte of it stays, what follows its last whole fragment too.
      const PlainMovieResult made = FinishRecordingInPlace(path, fd, st.st_size, path, true, othersAway);
      r->durationMs = made.durationMs;
      r->disagrees = made.disagrees;
      r->leftOut = made.leftOut;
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
  if (f.count == 0) return 0;
  if (!f.keepsTail) return f.lastEnd;
  struct stat st {};
  return ::fstat(fd, &st) == 0 ? int64_t(st.st_size) : f.lastEnd;
}

std::string RenameToFreeName(const std::string& from, const std::string& moviePath) {
  // A movie finished under its own name keeps it.
  if (from == moviePath) return ::access(from.c_str(), F_OK) == 0 ? from : std::string();
  std::string taken = moviePath;
  return img::RenameToFreeName(from, taken, 999) == 0 ? taken : std::string();
}

std::vector<RecoveredRecording> RecoverRecordings(const std::string& folder, int64_t quietMs,
                                                  const std::vector<LeftoverIdentity>& passOver,
                                                  int64_t leasedQuietMs) {
  const Quiet quiet{leasedQuietMs, quietMs};
  std::vector<RecoveredRecording> found;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return found;
  std::vector<std::string> names;
  while (const dirent* e = ::readdir(dir)) names.emplace_back(e->d_name);
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  TakeBackOrphanedCopies(folder, &names);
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
    const bool taken = IsLeftoverName(name) ? TakeLeftover(folder, name, names, first, quiet, passOver, &r)
                                            : TakeKeptMovie(folder + "/" + name, first, quiet, &r);
    if (taken) found.push_back(std::move(r));
  }
  return found;
}

}  // namespace media

#include "media/MovieRecovery.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "PlainMovieSteps.h"
#include "media/Movie.h"
#include "media/PlainMovie.h"

namespace media {
namespace {

constexpr char kPartSuffix[] = ".part";
constexpr char kMovieSuffix[] = ".mov";

uint32_t Be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

uint64_t Be64(const uint8_t* p) { return uint64_t(Be32(p)) << 32 | Be32(p + 4); }

bool ReadAt(int fd, uint8_t* out, size_t size, int64_t offset) {
  size_t got = 0;
  while (got < size) {
    const ssize_t n = ::pread(fd, out + got, size - got, off_t(offset + int64_t(got)));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += size_t(n);
  }
  return true;
}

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

void SyncFolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Begins as the writer begins every movie: a file-type box of brand "qt  ".
bool BeginsAsOurMovie(int fd) {
  uint8_t head[12];
  return ReadAt(fd, head, sizeof head, 0) && Be32(head) >= 16 && std::memcmp(head + 4, "ftypqt  ", 8) == 0;
}

// Holds movie fragments (else it is a plain movie, or none).
bool HasFragments(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return false;
  int64_t at = 0;
  uint8_t head[16];
  while (st.st_size - at >= 8 && ReadAt(fd, head, 8, at)) {
    uint64_t size = Be32(head);
    if (size == 1 && ReadAt(fd, head + 8, 8, at + 8)) size = Be64(head + 8);
    if (std::memcmp(head + 4, "moof", 4) == 0) return true;
    if (size < 8) return false;
    at += int64_t(size);
  }
  return false;
}

// ".<name>.part.XXXXXX": the copy MakePlainMovie makes of `temporary`.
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
                    (st.st_size == 0 || (ReadAt(fd, head, 8, 0) && std::memcmp(head + 4, "ftyp", 4) == 0));
  ::close(fd);
  if (ours) ::unlink(path.c_str());
}

// The length of a movie that opens with pictures, in milliseconds; -1 when
// it does not.
int64_t PlayableLengthMs(const std::string& path) {
  Movie movie;
  if (movie.Open(path) != 0 || !movie.HasVideo() || movie.Duration() <= 0) return -1;
  return movie.Duration() * 1000 / kMovieTimeScale;
}

}  // namespace

std::string RecordingTemporaryPath(const std::string& moviePath) {
  const size_t slash = moviePath.rfind('/');
  const size_t name = slash == std::string::npos ? 0 : slash + 1;
  return moviePath.substr(0, name) + "." + moviePath.substr(name) + kPartSuffix;
}

int64_t WholeFragmentsLength(int fd, int64_t* fragments) {
  if (fragments) *fragments = 0;
  struct stat st {};
  if (::fstat(fd, &st) != 0) return 0;
  const int64_t size = st.st_size;
  int64_t at = 0, whole = 0, count = 0;
  bool movieBox = false, fragmentOpen = false;
  while (size - at >= 8) {
    uint8_t head[16];
    if (!ReadAt(fd, head, 8, at)) break;
    uint64_t boxSize = Be32(head);
    int64_t header = 8;
    if (boxSize == 1) {
      if (size - at < 16 || !ReadAt(fd, head + 8, 8, at + 8)) break;
      boxSize = Be64(head + 8);
      header = 16;
    }
    // 0 (to the end of the file) is how a box still being written looks.
    if (boxSize < uint64_t(header) || boxSize > uint64_t(size - at)) break;
    const int64_t end = at + int64_t(boxSize);
    const char* type = reinterpret_cast<const char*>(head + 4);
    if (std::memcmp(type, "moov", 4) == 0) {
      movieBox = true;
    } else if (std::memcmp(type, "moof", 4) == 0) {
      if (!movieBox) break;
      fragmentOpen = true;  // whole once its data is
    } else if (std::memcmp(type, "mdat", 4) == 0 && fragmentOpen) {
      fragmentOpen = false;
      ++count;
    }
    if (!fragmentOpen) whole = end;
    at = end;
  }
  if (!movieBox || count == 0) return 0;
  if (fragments) *fragments = count;
  return whole;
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

std::string MakePlainMovie(const std::string& temporary, int fd, int64_t length, const std::string& moviePath,
                           int64_t* durationMs, std::string* error) {
  std::string copy = temporary + ".XXXXXX";
  const int out = ::mkostemp(copy.data(), O_CLOEXEC);
  if (out < 0) {
    if (error) *error = std::string("the copy cannot be made: ") + std::strerror(errno);
    return {};
  }
  // Keeps the recording locked once the copy has taken its place.
  (void)::flock(out, LOCK_EX | LOCK_NB);
  struct stat st {};
  if (::fstat(fd, &st) == 0) (void)::fchmod(out, st.st_mode & 0666);
  std::string name;
  int64_t lengthMs = -1;
  if (CopyAsPlainMovie(fd, length, out, error) == 0 && (lengthMs = PlayableLengthMs(copy)) >= 0) {
    if (::fsync(out) != 0) {
      if (error) *error = std::string("the copy cannot be written: ") + std::strerror(errno);
    } else {
      PlainMovieStepReached(PlainMovieStep::kCopied);
      if (::rename(copy.c_str(), temporary.c_str()) == 0) {
        copy.clear();
        PlainMovieStepReached(PlainMovieStep::kPlainInPlace);
        name = RenameToFreeName(temporary, moviePath);
        if (name.empty() && error) *error = std::string("the movie cannot be named: ") + std::strerror(errno);
        SyncFolderOf(temporary);
      } else if (error) {
        *error = std::string("the copy cannot take the recording's place: ") + std::strerror(errno);
      }
    }
  } else if (lengthMs < 0 && error && error->empty()) {
    *error = "the copy does not play";
  }
  if (!copy.empty()) ::unlink(copy.c_str());
  ::close(out);
  if (!name.empty() && durationMs) *durationMs = lengthMs;
  return name;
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
    RecoveredRecording r;
    r.temporary = temporary;
    const std::string moviePath = folder + "/" + movieName;
    if (!HasFragments(fd)) {
      // Killed at the very end of its finish: the plain movie is made. One
      // that is also linked elsewhere is copied, not taken away.
      const int64_t lengthMs = PlayableLengthMs(temporary);
      if (lengthMs >= 0 && st.st_nlink == 1) {
        r.movie = RenameToFreeName(temporary, moviePath);
        if (!r.movie.empty()) SyncFolderOf(r.movie);
        r.durationMs = lengthMs;
      } else if (lengthMs >= 0) {
        r.movie = MakePlainMovie(temporary, fd, st.st_size, moviePath, &r.durationMs);
      }
    } else if (const int64_t whole = WholeFragmentsLength(fd); whole > 0) {
      r.movie = MakePlainMovie(temporary, fd, whole, moviePath, &r.durationMs);
    } else if (st.st_nlink == 1) {
      // Not one fragment was written: nothing was recorded.
      r.removed = ::unlink(temporary.c_str()) == 0;
    }
    ::close(fd);
    found.push_back(std::move(r));
  }
  return found;
}

}  // namespace media

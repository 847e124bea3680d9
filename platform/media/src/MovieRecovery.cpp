#include "media/MovieRecovery.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "media/Movie.h"

namespace media {
namespace {

constexpr char kPartSuffix[] = ".part";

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

bool Exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// `moviePath`, or "<stem> (n)<ext>" for the first n from 2 whose name is free.
std::string FreeName(const std::string& moviePath, int n) {
  if (n < 2) return moviePath;
  const size_t slash = moviePath.rfind('/');
  const size_t dot = moviePath.rfind('.');
  const size_t cut = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1) ? dot : moviePath.size();
  return moviePath.substr(0, cut) + " (" + std::to_string(n) + ")" + moviePath.substr(cut);
}

// Gives `from` a name that no file has yet, `moviePath` first; the name.
std::string RenameToFreeName(const std::string& from, const std::string& moviePath) {
  for (int n = 1; n < 1000; ++n) {
    const std::string to = FreeName(moviePath, n);
    // A hard link takes the name only when it is free; file systems without
    // links get the name checked, then a rename.
    if (::link(from.c_str(), to.c_str()) == 0) {
      ::unlink(from.c_str());
      return to;
    }
    if (errno == EEXIST) continue;
    if (Exists(to)) continue;
    if (::rename(from.c_str(), to.c_str()) == 0) return to;
    return {};
  }
  return {};
}

std::string Keep(const std::string& temporary, const std::string& moviePath, int fd, int64_t* durationMs) {
  int own = -1;
  if (fd < 0) {
    own = fd = ::open(temporary.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return {};
  }
  std::string kept;
  struct stat st {};
  int64_t fragments = 0;
  const int64_t whole = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? WholeFragmentsLength(fd, &fragments) : -1;
  if (whole == 0) {
    // Not one fragment was written: nothing was recorded.
    ::unlink(temporary.c_str());
  } else if (whole > 0 && (whole == st.st_size || ::ftruncate(fd, off_t(whole)) == 0)) {
    Movie movie;
    if (movie.Open(temporary) == 0 && movie.HasVideo() && movie.Duration() > 0) {
      if (durationMs) *durationMs = movie.Duration() * 1000 / kMovieTimeScale;
      movie.Close();
      kept = RenameToFreeName(temporary, moviePath);
    }
  }
  if (own >= 0) ::close(own);
  return kept;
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

std::string KeepWholeFragments(const std::string& temporary, const std::string& moviePath, int fd) {
  return Keep(temporary, moviePath, fd, nullptr);
}

std::vector<RecoveredRecording> RecoverRecordings(const std::string& folder) {
  std::vector<RecoveredRecording> found;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return found;
  const size_t suffix = sizeof kPartSuffix - 1;
  std::vector<std::string> names;
  while (const dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (name.size() > 1 + suffix && name[0] == '.' && name.compare(name.size() - suffix, suffix, kPartSuffix) == 0)
      names.push_back(name);
  }
  ::closedir(dir);
  for (const std::string& name : names) {
    const std::string temporary = folder + "/" + name;
    const int fd = ::open(temporary.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) continue;
    struct stat st {};
    // A writer at work holds its file locked.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      ::close(fd);
      continue;
    }
    RecoveredRecording r;
    r.temporary = temporary;
    r.movie = Keep(temporary, folder + "/" + name.substr(1, name.size() - 1 - suffix), fd, &r.durationMs);
    ::close(fd);
    found.push_back(std::move(r));
  }
  return found;
}

}  // namespace media

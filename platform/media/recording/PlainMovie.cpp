#include "media/PlainMovie.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

#include "common/MovieBoxes.h"
#include "recording/PlainIndex.h"
#include "recording/PlainMovieSteps.h"
#include "media/MovieRecovery.h"

namespace media {
namespace {

std::mutex g_hookLock;
std::function<void(PlainMovieStep)> g_hook;

std::string Because(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// Makes what was written durable before the next step counts on it.
bool SyncData(int fd) {
  if (::fdatasync(fd) != 0) return false;
  PlainMovieStepReached(PlainMovieStep::kSynced);
  return true;
}

// What was written after the fragments goes again. Should even that fail,
// an index left after them is harmless: readers take the first movie box.
void CutBack(int fd, int64_t length) {
  if (::ftruncate(fd, off_t(length)) != 0) std::fprintf(stderr, "media: an unfinished index stays: %s\n", std::strerror(errno));
}

}  // namespace

void SetPlainMovieStepHook(std::function<void(PlainMovieStep)> hook) {
  std::lock_guard lock(g_hookLock);
  g_hook = std::move(hook);
}

void PlainMovieStepReached(PlainMovieStep step) {
  std::function<void(PlainMovieStep)> hook;
  {
    std::lock_guard lock(g_hookLock);
    hook = g_hook;
  }
  if (hook) hook(step);
}

void SyncFolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

PlainMovieResult FinishRecordingInPlace(const std::string& temporary, int fd, int64_t length,
                                        const std::string& moviePath, bool nameWhenKept,
                                        const std::function<bool(bool begun)>& othersAway) {
  PlainMovieResult r;
  auto leave = [&] {
    r.interrupted = true;
    r.error = "another program opened it";
    return r;
  };
  PlainIndex index;
  auto keep = [&](std::string why, int err = 0) {
    r.keptAsWritten = true;
    r.error = std::move(why);
    r.errorNumber = err;
    if (nameWhenKept) {
      r.movie = RenameToFreeName(temporary, moviePath);
      if (!r.movie.empty()) SyncFolderOf(r.movie);
    }
    return r;
  };
  // Read only: a file that cannot be indexed is left exactly as it is.
  bool indexed = false;
  try {
    indexed = BuildPlainIndex(fd, length, &index, &r.error);
  } catch (const std::bad_alloc&) {
    r.error = "its index needs more memory than there is";
  }
  if (!indexed) {
    r.unreadable = true;
    return keep("its index cannot be made: " + r.error);
  }
  if (othersAway) PlainMovieStepReached(PlainMovieStep::kTaking);
  if (othersAway && !othersAway(false)) return leave();
  // What the writer itself wrote after its last fragment (its random-access
  // index) goes; a recovery passes the file's whole length and cuts
  // nothing.
  if (::ftruncate(fd, off_t(length)) != 0) return keep(Because("it cannot be cut after its last fragment"), errno);
  PlainMovieStepReached(PlainMovieStep::kCut);

  // The silence the sound's gaps point at (a hole where silence is zeros),
  // then the index. Readers still take the first movie box and its
  // fragments until the header below says otherwise.
  const int64_t indexAt = length + index.silenceBytes;
  bool written = ::ftruncate(fd, off_t(indexAt)) == 0;
  if (written && index.silenceBytes > 0 && index.silenceByte != 0) {
    const std::vector<uint8_t> silence(size_t(index.silenceBytes), index.silenceByte);
    written = boxes::WriteAt(fd, silence.data(), silence.size(), length);
  }
  const std::vector<uint8_t>& movieBox = index.movieBox;
  const size_t half = movieBox.size() / 2;
  written = written && boxes::WriteAt(fd, movieBox.data(), half, indexAt);
  if (written) PlainMovieStepReached(PlainMovieStep::kIndexing);
  written = written && boxes::WriteAt(fd, movieBox.data() + half, movieBox.size() - half, indexAt + int64_t(half)) &&
            SyncData(fd);
  if (!written) {
    const int err = errno;
    const std::string why = Because("its index does not fit on the disk");
    CutBack(fd, length);
    return keep(why, err);
  }
  PlainMovieStepReached(PlainMovieStep::kIndexed);

  // One media data box from the reserved bytes to the end of the silence:
  // what made the file fragmented is now inside it, and the index after it
  // is the movie's. A file type damage changed is the writer's again.
  uint8_t header[16] = {0, 0, 0, 1, 'm', 'd', 'a', 't'};
  const auto size = uint64_t(indexAt - index.headerAt);
  for (int i = 0; i < 8; ++i) header[8 + i] = uint8_t(size >> (56 - 8 * i));
  if (!boxes::WriteAt(fd, header, sizeof header, index.headerAt) ||
      (!index.fileType.empty() && !boxes::WriteAt(fd, index.fileType.data(), index.fileType.size(), 0))) {
    const int err = errno;
    const std::string why = Because("its header cannot be written");
    CutBack(fd, length);
    return keep(why, err);
  }
  (void)SyncData(fd);
  PlainMovieStepReached(PlainMovieStep::kPlainInPlace);
  // What was made is what the file holds: nothing was written after it.
  struct stat made {};
  if (::fstat(fd, &made) != 0 || made.st_size != indexAt + int64_t(movieBox.size()) ||
      (othersAway && !othersAway(true)))
    return leave();

  r.movie = RenameToFreeName(temporary, moviePath);
  if (r.movie.empty()) {
    r.errorNumber = errno;
    r.error = Because("the movie cannot be named");
    return r;
  }
  SyncFolderOf(r.movie);
  r.durationMs = index.durationMs;
  r.unreadMs = index.unreadMs;
  r.disagrees = index.disagrees;
  r.leftOut = index.leftOut;
  return r;
}

}  // namespace media

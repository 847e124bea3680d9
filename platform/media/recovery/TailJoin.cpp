#include "recovery/TailJoin.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <vector>

#include "common/MovieBoxes.h"
#include "media/PlainMovie.h"
#include "recording/FragmentHeader.h"
#include "recording/RecordingWalk.h"
#include "recording/WriterHead.h"
#include "recording/WriterLock.h"

namespace media {
namespace {

using boxes::Box;
using boxes::Tag;

uint64_t Be64(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v = v << 8 | p[i];
  return v;
}

// The smallest chunk offset at or after `from` in the index `m`: where the
// silence a finish put after the leftover's bytes begins; `otherwise` when
// no chunk points there.
int64_t FirstChunkFrom(const std::vector<uint8_t>& m, int64_t from, int64_t otherwise) {
  int64_t first = otherwise;
  std::function<void(size_t, size_t)> walk = [&](size_t at, size_t end) {
    boxes::ForEachBox(m, at, end, [&](const Box& b) {
      if (b.type == Tag("trak") || b.type == Tag("mdia") || b.type == Tag("minf") || b.type == Tag("stbl")) {
        walk(size_t(b.Body()), size_t(b.End()));
      } else if (b.type == Tag("stco") || b.type == Tag("co64")) {
        const bool wide = b.type == Tag("co64");
        boxes::Reader r(m.data(), size_t(b.Body()), size_t(b.End()));
        r.Skip(4);
        const uint32_t count = r.U32();
        for (uint32_t i = 0; i < count && !r.Failed(); ++i) {
          const int64_t offset = wide ? int64_t(r.U64()) : int64_t(r.U32());
          if (!r.Failed() && offset >= from && offset < first) first = offset;
        }
      }
      return true;
    });
  };
  if (m.size() >= 8) walk(boxes::Reader(m.data(), 0, 4).U32() == 1 ? 16 : 8, m.size());
  return first;
}

// The header of a 64-bit 'free' box of `size` bytes: what a join puts over
// the fragment begun at a movie's end (to where the join's bytes begin),
// and around those bytes.
void FreeHeader(int64_t size, uint8_t header[16]) {
  static const uint8_t kStart[8] = {0, 0, 0, 1, 'f', 'r', 'e', 'e'};
  std::memcpy(header, kStart, 8);
  for (int i = 0; i < 8; ++i) header[8 + i] = uint8_t(uint64_t(size) >> (56 - 8 * i));
}

struct Closer {
  int fd;
  ~Closer() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

bool JoinTail(int tail, int64_t tailSize, const std::string& moviePath, JoinedTail* out) {
  const int fd = ::open(moviePath.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return false;
  const Closer closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1 || !TakeLeftoverLock(fd)) return false;
  // A plain movie the writer finished: its file type, the media data header
  // over the reserved bytes, its index after the media data.
  uint8_t header[16];
  if (!ReadHeadMarks(fd).type || !boxes::ReadAt(fd, header, sizeof header, kFileTypeBytes) ||
      std::memcmp(header, "\0\0\0\1mdat", 8) != 0)
    return false;
  const uint64_t dataSize = Be64(header + 8);
  if (dataSize < 16 || dataSize > uint64_t(st.st_size)) return false;
  const int64_t dataEnd = kFileTypeBytes + int64_t(dataSize);
  Box index;
  std::vector<uint8_t> indexBytes;
  if (!boxes::ReadBox(fd, dataEnd, st.st_size, &index) || index.type != Tag("moov") ||
      !boxes::ReadWhole(fd, index, kMaxIndexBoxBytes, &indexBytes))
    return false;

  // The movie's own recording, inside its media data: its last whole
  // fragment.
  RecordingWalk walk(fd, dataEnd);
  RecordingWalk::Item item;
  FragmentHeader last;
  int64_t lastEnd = -1;
  while (walk.Next(&item)) {
    last = walk.TakeFragment();
    lastEnd = item.data.End();
  }
  if (walk.Failed() || lastEnd < 0) return false;

  // The tail's first whole fragment is the next after it, or the one after
  // a fragment begun at the movie's end, its times right after its last.
  RecordingWalk rest(tail, tailSize);
  rest.Continue(walk.Declaration(), 0);
  if (!rest.Next(&item)) return false;
  const FragmentHeader first = rest.TakeFragment();
  const uint64_t skipped = uint64_t(first.Sequence()) - uint64_t(last.Sequence());
  if (skipped != 1 && skipped != 2) return false;
  bool timed = false;
  for (const TrackFragment& next : first.Tracks()) {
    for (const TrackFragment& before : last.Tracks()) {
      if (before.track != next.track || !before.timed || !next.timed) continue;
      const uint64_t end = before.startTime + before.length;
      if (next.startTime < end || next.startTime - end > (skipped - 1) * 2 * std::max<uint64_t>(before.length, 1))
        return false;
      timed = true;
    }
  }
  if (!timed) return false;

  // The head's copy after the first fragment is the movie's own.
  boxes::FileBlocks blocks(fd, dataEnd);
  if (const int64_t copy = HeadCopyBoxAt(blocks, lastEnd); copy > 0 && copy <= dataEnd - lastEnd) lastEnd += copy;
  // Where the leftover's own bytes ended inside the movie (before the
  // silence its finish put after them), and whether a fragment was begun
  // there.
  const int64_t leftoverEnd = FirstChunkFrom(indexBytes, lastEnd, dataEnd);
  uint8_t begun[16] = {};
  const bool readBegun = leftoverEnd - lastEnd >= 16 && boxes::ReadAt(fd, begun, sizeof begun, lastEnd);
  const int64_t joinAt = index.End();
  uint8_t cover[16];
  FreeHeader(joinAt - lastEnd, cover);
  // A join killed on its way covered the fragment begun already (its bytes
  // copied after the index before that).
  const bool covered = readBegun && std::memcmp(begun, cover, sizeof cover) == 0;
  const bool partial = covered || (readBegun && std::memcmp(begun + 4, "moof", 4) == 0);
  const int64_t carried = partial ? leftoverEnd - lastEnd : 0;
  // What goes after the index, inside a box readers skip until the new
  // index is whole: the fragment begun, then the tail.
  uint8_t wrapper[16];
  FreeHeader(16 + carried + tailSize, wrapper);
  if (st.st_size != joinAt) {
    // Only a join of ours, killed on its way, puts bytes there.
    uint8_t there[16];
    if (!boxes::ReadAt(fd, there, sizeof there, joinAt) || std::memcmp(there, wrapper, sizeof wrapper) != 0) return false;
    if (covered && st.st_size < joinAt + 16 + carried) return false;
  } else if (covered) {
    return false;
  }
  const auto fail = [&](const char* what) {
    out->errorNumber = errno;
    out->why = std::string(what) + ": " + std::strerror(errno);
    return true;
  };
  const int64_t tailAt = joinAt + 16 + carried;
  if (covered) {
    if (::ftruncate(fd, off_t(tailAt)) != 0) return fail("the rest cannot be written after it");
  } else if (::ftruncate(fd, off_t(joinAt)) != 0 || !boxes::WriteAt(fd, wrapper, sizeof wrapper, joinAt) ||
             (partial && !boxes::CopyRange(fd, lastEnd, leftoverEnd, fd, joinAt + 16))) {
    return fail("its end cannot be copied");
  }
  if (!boxes::CopyRange(tail, 0, tailSize, fd, tailAt) || ::fdatasync(fd) != 0)
    return fail("the rest cannot be written after it");
  // The movie's index still holds: the fragment begun was not in it.
  if (partial && !covered && (!boxes::WriteAt(fd, cover, sizeof cover, lastEnd) || ::fdatasync(fd) != 0))
    return fail("the rest cannot be joined to it");
  const PlainMovieResult made = FinishRecordingInPlace(moviePath, fd, tailAt + tailSize, moviePath, false);
  if (made.movie.empty()) {
    out->why = made.error;
    out->errorNumber = made.errorNumber;
    return true;
  }
  out->durationMs = made.durationMs;
  out->unreadMs = made.unreadMs;
  out->disagrees = made.disagrees;
  out->leftOut = made.leftOut;
  return true;
}

}  // namespace media

#include "recording/RecordingWalk.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "recording/WriterHead.h"

namespace media {

const uint8_t kWriterFileType[kFileTypeBytes] = {0,   0,   0,   20, 'f', 't', 'y', 'p', 'q', 't',
                                                 ' ', ' ', 0,   0,  2,   0,   'q', 't', ' ', ' '};

namespace {

using boxes::Box;
using boxes::Tag;
using Reading = FragmentHeader::Reading;

// What a writer's finish puts after the last fragment: its random-access
// index, the plain movie's index, room.
bool OfTheFinish(uint32_t type) {
  return type == Tag("mfra") || type == Tag("moov") || type == Tag("free") || type == Tag("skip");
}

// The boxes a writer puts after a whole fragment.
const char* const kWriters[] = {"moof", "mfra", "moov", "free", "skip"};

// How far the head's copy is looked for: past the first fragment, which
// lasts half a second however large its pictures.
constexpr int64_t kCopyScanBytes = int64_t(256) << 20;

// How far past the movie box the first fragments are looked for to prove
// it (one damage in the head leaves the first fragment whole), and the
// largest movie box mended bit by bit (the writer's are a few kilobytes).
constexpr int64_t kProbeBytes = int64_t(64) << 10;
constexpr int64_t kMaxMendedBytes = int64_t(8) << 10;
constexpr int kProbes = 3;
// A writer's fragment header is a few kilobytes; a larger one is not read
// to prove the head (it costs its size each time).
constexpr uint32_t kMaxProbedHeaderBytes = 64 << 10;

// What of a declaration a fragment's reading depends on.
bool ReadsAlike(const MovieDeclaration& a, const MovieDeclaration& b) {
  if (a.tracks.size() != b.tracks.size()) return false;
  for (size_t i = 0; i < a.tracks.size(); ++i) {
    const DeclaredTrack &x = a.tracks[i], &y = b.tracks[i];
    if (x.id != y.id || x.descriptions != y.descriptions || x.frames != y.frames || x.frameBytes != y.frameBytes ||
        x.defaults.description != y.defaults.description || x.defaults.duration != y.defaults.duration ||
        x.defaults.size != y.defaults.size || x.defaults.flags != y.defaults.flags)
      return false;
  }
  return true;
}

uint32_t Be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

}  // namespace

HeadMarks ReadHeadMarks(int fd) {
  HeadMarks marks;
  uint8_t head[kMovieBoxAt];
  if (!boxes::ReadAt(fd, head, sizeof head, 0)) return marks;
  marks.type = std::memcmp(head, kWriterFileType, kFileTypeBytes) == 0;
  const Room room = ReadRoom(head + kFileTypeBytes);
  marks.room = room.asWritten;
  marks.headBytes = room.headBytes;
  return marks;
}

bool RecordingWalk::ReadHead() {
  if (headRead_) return declared_;
  headRead_ = true;
  marks_ = ReadHeadMarks(fd_);
  bytesRead_ += kMovieBoxAt;
  // The movie box as its size gives it, proven by a whole fragment after it.
  if (!DeclareAt(kMovieBoxAt) && !failed_ && marks_.type && !marks_.room) {
    // The writer's earlier head: the movie box right after the file type.
    earlierHead_ = DeclareAt(kFileTypeBytes) && movieAsWritten_;
  }
  if (failed_) return false;
  if (!movieAsWritten_ && !earlierHead_ && marks_.headBytes > kMovieBoxAt + 8 && marks_.headBytes <= limit_)
    DeclareTo(marks_.headBytes);
  // A head not the writer's (two of its parts damaged) is the writer's all
  // the same once its copy is found.
  if ((!movieAsWritten_ || !Ours()) && !earlierHead_ && !failed_) FromCopy();
  if (failed_) return false;
  // A movie box no fragment agrees with is mended only in a head that is
  // otherwise the writer's.
  if (!movieAsWritten_ && !copied_ && marks_.type && marks_.room) Mend();
  return declared_;
}

void RecordingWalk::Continue(const MovieDeclaration& d, int64_t from) {
  headRead_ = true;
  Declare(d.movieBox, from);
  movieAsWritten_ = true;
}

bool RecordingWalk::DeclareTo(int64_t end) {
  std::vector<uint8_t> box;
  const int64_t size = end - kMovieBoxAt;
  if (size > kMaxIndexBoxBytes || !blocks_.Append(kMovieBoxAt, size_t(size), &box)) {
    failed_ = failed_ || blocks_.Failed();
    return false;
  }
  const uint8_t header[8] = {uint8_t(size >> 24), uint8_t(size >> 16), uint8_t(size >> 8), uint8_t(size),
                             'm', 'o', 'o', 'v'};
  std::memcpy(box.data(), header, 8);
  MovieDeclaration d;
  if (!ReadMovieDeclaration(box, &d) || !d.fragments) return false;
  const bool proven = ProbeFrom(end);
  if (!proven && declared_) return false;
  Declare(std::move(box), end);
  movieAsWritten_ = proven;
  return true;
}

bool RecordingWalk::FromCopy() {
  std::vector<uint8_t> head;
  int64_t at = 0;
  if (!FindHeadCopy(blocks_, kMovieBoxAt, std::min(limit_, kCopyScanBytes), &head, &at)) {
    failed_ = failed_ || blocks_.Failed();
    return false;
  }
  std::vector<uint8_t> box(head.begin() + kMovieBoxAt, head.end());
  if (box.size() < 8 || Be32(box.data()) != box.size() || Be32(box.data() + 4) != Tag("moov") ||
      !Declare(std::move(box), std::min<int64_t>(int64_t(head.size()), at)))
    return false;
  copied_ = true;
  // Bytes lost from the head: the first fragment may begin before where
  // the head said it would.
  const int64_t first = NextHeader(kMovieBoxAt, movieEnd_);
  if (first >= 0 && first < movieEnd_) movieEnd_ = lastEnd_ = next_ = first;
  return true;
}

bool RecordingWalk::DeclareAt(int64_t at) {
  Box moov;
  std::vector<uint8_t> bytes;
  errno = 0;
  const bool boxRead = boxes::ReadBox(fd_, at, limit_, &moov);
  failed_ = !boxRead && errno != 0;
  if (!boxRead || moov.type != Tag("moov") || moov.size > kMaxIndexBoxBytes) return false;
  errno = 0;
  if (!boxes::ReadWhole(fd_, moov, kMaxIndexBoxBytes, &bytes)) {
    failed_ = errno != 0;
    return false;
  }
  bytesRead_ += moov.size;
  if (!Declare(std::move(bytes), moov.End())) return false;
  movieAsWritten_ = ProbeFrom(moov.End());
  return true;
}

bool RecordingWalk::Declare(std::vector<uint8_t> movieBox, int64_t end) {
  MovieDeclaration d;
  if (!ReadMovieDeclaration(std::move(movieBox), &d) || !d.fragments) return false;
  declaration_ = std::move(d);
  frameBytes_.clear();
  for (const DeclaredTrack& t : declaration_.tracks) frameBytes_.push_back(t.frameBytes);
  movieEnd_ = lastEnd_ = next_ = end;
  declared_ = true;
  return true;
}

// One of the first few fragment headers from `from` on reads whole with
// what is declared.
bool RecordingWalk::ProbeFrom(int64_t from) {
  int64_t at = from;
  for (int i = 0; i < kProbes && !failed_; ++i) {
    at = NextHeader(at, from + kProbeBytes);
    if (at < 0) return false;
    if (Small(at) && ReadFragment(at) == Reading::kWhole) return true;
    ++at;
  }
  return false;
}

bool RecordingWalk::Small(int64_t at) {
  const uint8_t* head = blocks_.At(at, 4);
  return head && Be32(head) <= kMaxProbedHeaderBytes;
}

// The movie box read again as ending where the first fragment header after
// it begins, as it is and with each of its bits changed in turn: the first
// reading that makes that fragment whole is taken.
bool RecordingWalk::Mend() {
  int64_t at = kMovieBoxAt + 8;
  // The first fragment header after it: the first fragment is whole where
  // the one damage is in the head.
  for (int i = 0; i < 1 && !failed_; ++i) {
    at = NextHeader(at, kMovieBoxAt + kProbeBytes);
    if (at < 0) return false;
    const int64_t size = at - kMovieBoxAt;
    std::vector<uint8_t> box;
    if (size >= 16 && size <= kMaxMendedBytes && Small(at) && blocks_.Append(kMovieBoxAt, size_t(size), &box)) {
      const uint8_t sizeBytes[4] = {uint8_t(size >> 24), uint8_t(size >> 16), uint8_t(size >> 8), uint8_t(size)};
      std::memcpy(box.data(), sizeBytes, 4);
      std::memcpy(box.data() + 4, "moov", 4);
      // A reading that declares what one already tried did reads the
      // fragment as that one did.
      std::vector<MovieDeclaration> tried;
      // Read again and again in the same memory: a box of a few kilobytes
      // is read in every one of its bits' variants.
      MovieDeclaration d;
      std::vector<uint32_t> frames;
      FragmentHeader probe;
      const auto agrees = [&] {
        d.movieBox.assign(box.begin(), box.end());
        if (!ReadMovieDeclarationInPlace(&d) || !d.fragments) return false;
        for (const MovieDeclaration& t : tried)
          if (ReadsAlike(t, d)) return false;
        if (tried.size() < 64) tried.push_back(d);
        frames.clear();
        for (const DeclaredTrack& t : d.tracks) frames.push_back(t.frameBytes);
        ++headersRead_;
        return probe.Read(blocks_, at, d, frames) == Reading::kWhole;
      };
      if (agrees()) return Declare(std::move(box), at);
      for (size_t byte = 8; byte < box.size(); ++byte) {
        for (int bit = 0; bit < 8; ++bit) {
          box[byte] ^= uint8_t(1u << bit);
          if (agrees()) return Declare(std::move(box), at);
          box[byte] ^= uint8_t(1u << bit);
        }
      }
    }
    ++at;
  }
  failed_ = failed_ || blocks_.Failed();
  return false;
}

bool RecordingWalk::Next(Item* item) {
  if (failed_ || ended_) return false;
  if (!ReadHead()) {
    ended_ = true;
    return false;
  }
  int64_t at = next_;
  Reading read = ReadFragment(at);
  if (at == lastEnd_) lastRead_ = read;
  while (!failed_) {
    if (read == Reading::kWhole) {
      const int64_t end = fragment_.Data().End();
      if (Follows(end)) return Give(item, end);
      if (failed_) break;
      // What follows does not agree: a header inside its data, or the
      // head's copy the writer puts after the first fragment, proves it
      // short (bytes went missing from it), and is the next one looked at.
      int64_t inside = NextHeader(fragment_.Data().Body());
      const int64_t copy = NextHeadCopyBox(blocks_, fragment_.Data().Body(), end);
      if (copy >= 0 && (inside < 0 || copy < inside)) inside = copy;
      failed_ = failed_ || blocks_.Failed();
      if (failed_) break;
      if (inside < 0 || inside >= end) return Give(item, inside < 0 ? limit_ : inside);
      at = inside;
      read = ReadFragment(at);
      continue;
    }
    // Each fragment header looked at tells how far it was read, and no
    // other header starts within that.
    at = NextHeader(std::max(at + 1, fragment_.StoppedAt()));
    if (failed_ || at < 0) break;
    read = ReadFragment(at);
  }
  return failed_ ? false : End();
}

// A fragment header's size and its sequence number's box, as the scan
// meets a header's type: most of what only looks like a header ends here.
bool RecordingWalk::Plausible(int64_t at) {
  const uint8_t* head = blocks_.At(at, 16);
  if (!head) return true;  // near the end: read as any other
  const uint32_t size = Be32(head);
  return size == 1 || (size >= 40 && size <= kMaxFragmentHeaderBytes && std::equal(head + 12, head + 16, "mfhd"));
}

int64_t RecordingWalk::NextHeader(int64_t from, int64_t until) {
  for (;;) {
    if (from > limit_ - 8) return -1;
    const int64_t tag = blocks_.Find(from + 4, "moof", until == INT64_MAX ? INT64_MAX : until + 4);
    failed_ = failed_ || blocks_.Failed();
    if (tag < 0) return -1;
    if (Plausible(tag - 4)) return tag - 4;
    from = tag - 3;
  }
}

FragmentHeader::Reading RecordingWalk::ReadFragment(int64_t at) {
  ++headersRead_;
  const Reading read = fragment_.Read(blocks_, at, declaration_, frameBytes_);
  failed_ = failed_ || blocks_.Failed();
  return read;
}

bool RecordingWalk::Follows(int64_t end) {
  if (end >= limit_) return true;
  const int64_t left = std::min<int64_t>(limit_ - end, 8);
  const uint8_t* head = blocks_.At(end, size_t(left));
  if (!head) {
    failed_ = failed_ || blocks_.Failed();
    return false;
  }
  // A size begun: nothing to tell by.
  if (left <= 4) return true;
  return std::any_of(std::begin(kWriters), std::end(kWriters),
                     [&](const char* t) { return std::equal(head + 4, head + left, t); });
}

bool RecordingWalk::Give(Item* item, int64_t next) {
  const int64_t gap = fragment_.Header().at - lastEnd_;
  damaged_ = damaged_ || gap > 0;
  *item = {fragment_.Header(), fragment_.Data(), gap};
  lastEnd_ = fragment_.Data().End();
  next_ = std::max(next, lastEnd_);
  // The head's copy after the first fragment is the writer's, not damage.
  if (next_ == lastEnd_) {
    const int64_t copy = HeadCopyBoxAt(blocks_, lastEnd_);
    if (copy > 0 && copy <= limit_ - lastEnd_) lastEnd_ = next_ = lastEnd_ + copy;
  }
  // What lies at the new end is read there first, or not at all.
  lastRead_ = next_ == lastEnd_ ? Reading::kDamaged : Reading::kWhole;
  for (const TrackFragment& tf : fragment_.Tracks())
    if (frameBytes_[tf.track] == 0) frameBytes_[tf.track] = tf.frameBytes;
  return true;
}

bool RecordingWalk::End() {
  ended_ = true;
  if (lastEnd_ < limit_ && !CutShortFrom(lastEnd_) && !failed_) {
    keepsTail_ = true;
    damaged_ = true;
  }
  return false;
}

// What a writer killed at work leaves after its last whole fragment: a
// fragment begun (all of it there as a writer writes it), the finish's
// boxes, a box header not yet whole.
bool RecordingWalk::CutShortFrom(int64_t at) {
  for (;;) {
    if (at == limit_) return true;
    if (limit_ - at < 8) {
      // The start of a box header: as much of its type as there is is one
      // of a writer's.
      const uint8_t* head = blocks_.At(at, size_t(limit_ - at));
      failed_ = failed_ || blocks_.Failed();
      const size_t type = size_t(limit_ - at) - 4;
      return head && limit_ - at > 4 &&
             std::any_of(std::begin(kWriters), std::end(kWriters),
                         [&](const char* t) { return std::equal(head + 4, head + 4 + type, t); });
    }
    const uint8_t* head = blocks_.At(at, 8);
    if (!head) {
      failed_ = failed_ || blocks_.Failed();
      return false;
    }
    const uint32_t type = Be32(head + 4);
    // Read once already where the last whole fragment ended.
    if (type == Tag("moof")) return (at == lastEnd_ ? lastRead_ : ReadFragment(at)) == Reading::kCutShort;
    Box box;
    bool cutShort = false;
    errno = 0;
    if (!boxes::ReadBox(fd_, at, limit_, &box, &cutShort)) {
      failed_ = failed_ || (!cutShort && errno != 0);
      return cutShort && OfTheFinish(type);
    }
    if (!OfTheFinish(type)) return false;
    at = box.End();
  }
}

}  // namespace media

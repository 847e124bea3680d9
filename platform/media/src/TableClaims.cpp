#include "TableClaims.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <vector>

#include "MovieBoxes.h"

namespace media {

namespace {

using boxes::Tag;

// QuickTime counts sound of constant-size samples in frames, and its most
// compressed codecs pack dozens of them into a byte; a picture, or a packet
// of sound, takes a byte at least.
constexpr uint64_t kSamplesAByte = 64;
// The demuxer indexes sound kept in chunks by pieces of 160 frames or more
// (or the whole chunk), one entry a piece.
constexpr uint64_t kFramesAPiece = 160;
// Deeper than the boxes of any movie nest.
constexpr int kDeepest = 16;
constexpr int64_t kWindowBytes = 16 * 1024;
// The fields before the entries of any table checked here.
constexpr int64_t kTableHeadBytes = 24;

constexpr uint64_t kMost = std::numeric_limits<uint64_t>::max();

bool IsContainer(uint32_t type) {
  for (const uint32_t t : {Tag("moov"), Tag("trak"), Tag("mdia"), Tag("minf"), Tag("stbl"), Tag("dinf"), Tag("edts"),
                           Tag("udta"), Tag("mvex"), Tag("moof"), Tag("traf"), Tag("mfra"), Tag("sinf"), Tag("schi")})
    if (type == t) return true;
  return false;
}

// The boxes walked as the demuxer walks them: a box running past what holds
// it is read up to its parent's end, and a table's fields are read where
// they lie, past its box if it is too short for them.
class ClaimWalk {
 public:
  ClaimWalk(int fd, int64_t fileSize, const std::atomic<bool>* stop)
      : fd_(fd),
        fileSize_(fileSize),
        stop_(stop),
        mostSamples_(uint64_t(fileSize) > kMost / kSamplesAByte ? kMost : uint64_t(fileSize) * kSamplesAByte) {}

  bool Fits() {
    Walk(0, fileSize_, 0);
    return fits_;
  }

 private:
  // The chunks of one track: how many, and the most samples one holds.
  struct Chunks {
    uint64_t count = 0;
    uint64_t mostSamples = 0;
  };

  // n bytes of the file at `at` (n up to kWindowBytes); null past its end or
  // when they cannot be read.
  const uint8_t* Bytes(int64_t at, int64_t n) {
    if (at < 0 || n > kWindowBytes || at > fileSize_ || n > fileSize_ - at) return nullptr;
    if (at < windowAt_ || at - windowAt_ > int64_t(window_.size()) - n) {
      window_.resize(size_t(std::min(kWindowBytes, fileSize_ - at)));
      windowAt_ = at;
      if (!boxes::ReadAt(fd_, window_.data(), window_.size(), at)) {
        window_.clear();
        return nullptr;
      }
    }
    return window_.data() + (at - windowAt_);
  }

  void Walk(int64_t at, int64_t end, int depth) {
    while (fits_ && end - at >= 8 && !(stop_ && stop_->load(std::memory_order_relaxed))) {
      const uint8_t* head = Bytes(at, 8);
      if (!head) return;
      boxes::Reader r(head, 0, 8);
      uint64_t size = r.U32();
      const uint32_t type = r.U32();
      int64_t header = 8;
      if (size == 1) {
        if (end - at < 16 || !(head = Bytes(at, 16))) return;
        boxes::Reader wide(head, 8, 16);
        size = wide.U64();
        header = 16;
      } else if (size == 0) {
        size = uint64_t(end - at);  // to the end of what holds it
      }
      if (size < uint64_t(header)) return;  // the demuxer's walk stops there too
      const int64_t boxEnd = size > uint64_t(end - at) ? end : at + int64_t(size);
      const int64_t body = at + header;
      if (IsContainer(type)) {
        if (depth < kDeepest) Container(type, body, boxEnd, depth + 1);
      } else if (type == Tag("meta")) {
        Meta(body, boxEnd, depth + 1);
      } else {
        Table(type, body, boxEnd);
      }
      at = boxEnd;
    }
  }

  void Container(uint32_t type, int64_t body, int64_t end, int depth) {
    if (type != Tag("trak")) {
      Walk(body, end, depth);
      return;
    }
    Chunks chunks;
    Chunks* outer = track_;
    track_ = &chunks;
    Walk(body, end, depth);
    track_ = outer;
    const uint64_t pieces = (chunks.mostSamples + kFramesAPiece - 1) / kFramesAPiece;
    Samples(pieces != 0 && chunks.count > kMost / pieces ? kMost : chunks.count * pieces);
  }

  // A meta box, QuickTime's or MP4's (a full box): its boxes are read from
  // its handler on.
  void Meta(int64_t body, int64_t end, int depth) {
    for (int64_t at = body; end - at > 8; at += 4) {
      const uint8_t* word = Bytes(at, 4);
      if (!word) return;
      boxes::Reader r(word, 0, 4);
      if (r.U32() == Tag("hdlr")) {
        if (depth < kDeepest) Walk(at - 4, end, depth);
        return;
      }
    }
  }

  void Table(uint32_t type, int64_t body, int64_t end) {
    const int64_t available = std::min(kTableHeadBytes, fileSize_ - body);
    const uint8_t* head = available > 0 ? Bytes(body, available) : nullptr;
    if (!head) return;
    boxes::Reader r(head, 0, size_t(available));
    const uint32_t versionFlags = r.U32();
    const uint8_t version = uint8_t(versionFlags >> 24);
    const uint32_t flags = versionFlags & 0xFFFFFFu;
    uint64_t count = 0;
    uint64_t entryBytes = 0;
    if (type == Tag("stsz")) {
      const uint32_t sampleSize = r.U32();
      count = r.U32();
      Samples(count);
      entryBytes = sampleSize == 0 ? 4 : 0;
    } else if (type == Tag("stz2")) {
      const uint32_t fieldBits = r.U32() & 0xFF;
      count = r.U32();
      Samples(count);
      Fit((count * fieldBits + 7) / 8, body + int64_t(r.At()), end);
      return;
    } else if (type == Tag("stts") || type == Tag("ctts") || type == Tag("co64")) {
      count = r.U32();
      entryBytes = 8;
    } else if (type == Tag("stco") || type == Tag("stss") || type == Tag("stps")) {
      count = r.U32();
      entryBytes = 4;
    } else if (type == Tag("stsc")) {
      count = r.U32();
      entryBytes = 12;
    } else if (type == Tag("elst")) {
      count = r.U32();
      entryBytes = version == 1 ? 20 : 12;
    } else if (type == Tag("sbgp")) {
      r.Skip(version == 1 ? 8 : 4);  // the grouping's type and parameter
      count = r.U32();
      entryBytes = 8;
    } else if (type == Tag("trun")) {
      count = r.U32();
      Samples(count);
      // Duration, size, flags and time offset of each sample, those there are.
      entryBytes = 4 * uint64_t(std::popcount(flags & 0xF00u));
      if (flags & 0x1) r.Skip(4);  // the data's offset
      if (flags & 0x4) r.Skip(4);  // the first sample's flags
    } else if (type == Tag("tfra")) {
      r.Skip(4);  // the track
      const uint32_t lengths = r.U32();
      count = r.U32();
      entryBytes = (version == 1 ? 16 : 8) + ((lengths >> 4 & 3) + 1) + ((lengths >> 2 & 3) + 1) + ((lengths & 3) + 1);
    } else if (type == Tag("saiz")) {
      if (flags & 1) r.Skip(8);  // the information's type and parameter
      const uint8_t defaultSize = r.U8();
      count = r.U32();
      entryBytes = defaultSize == 0 ? 1 : 0;
    } else if (type == Tag("saio")) {
      if (flags & 1) r.Skip(8);
      count = r.U32();
      entryBytes = version == 0 ? 4 : 8;
    } else {
      return;
    }
    const int64_t entries = body + int64_t(r.At());
    Fit(count * entryBytes, entries, end);
    if (!fits_) return;
    if (!track_) return;  // the demuxer indexes a track's chunks when its box ends
    if (type == Tag("stco") || type == Tag("co64")) track_->count += count;
    if (type == Tag("stsc")) MostPerChunk(entries, count);
  }

  // `bytes` of entries from `at` within a box that ends at `end`.
  void Fit(uint64_t bytes, int64_t at, int64_t end) {
    if (bytes != 0 && (at > end || bytes > uint64_t(end - at))) fits_ = false;
  }

  void Samples(uint64_t n) {
    claimed_ = n > kMost - claimed_ ? kMost : claimed_ + n;
    if (claimed_ > mostSamples_) fits_ = false;
  }

  // The most samples of a chunk in `count` entries of a chunk table at `at`.
  void MostPerChunk(int64_t at, uint64_t count) {
    constexpr uint64_t kEntriesARead = uint64_t(kWindowBytes) / 12;
    while (count > 0) {
      const uint64_t n = std::min(count, kEntriesARead);
      const uint8_t* entries = Bytes(at, int64_t(n * 12));
      if (!entries) return;
      boxes::Reader r(entries, 0, size_t(n * 12));
      for (uint64_t i = 0; i < n; ++i) {
        r.Skip(4);  // the first chunk
        track_->mostSamples = std::max<uint64_t>({track_->mostSamples, r.U32(), 1});
        r.Skip(4);  // the sample description
      }
      at += int64_t(n * 12);
      count -= n;
    }
  }

  int fd_;
  int64_t fileSize_;
  const std::atomic<bool>* stop_;
  uint64_t mostSamples_;
  uint64_t claimed_ = 0;
  bool fits_ = true;
  Chunks* track_ = nullptr;  // the track being walked
  std::vector<uint8_t> window_;
  int64_t windowAt_ = 0;
};

}  // namespace

bool TableClaimsFit(int fd, int64_t fileSize, const std::atomic<bool>* stop) {
  return fileSize <= 0 || ClaimWalk(fd, fileSize, stop).Fits();
}

}  // namespace media

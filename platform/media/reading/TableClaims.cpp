#include "reading/TableClaims.h"

#include <zlib.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <vector>

#include "common/MovieBoxes.h"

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
// Index entries: one a byte of the file, and past 4 million (a day of
// pictures and sound, some 200 MB of index) one for every 256 bytes more,
// which no ordinary movie is denser than.
constexpr uint64_t kEntriesAtAnySize = uint64_t(1) << 22;
constexpr uint64_t kBytesAnEntryPast = 256;
// The demuxer reads every box's header, some of them twice: a day of
// half-second fragments has 2 million.
constexpr uint64_t kMostBoxes = uint64_t(1) << 22;
// What compressed movie boxes may inflate to, all told: the demuxer holds
// what each claims at once.
constexpr uint64_t kMostInflated = 32u << 20;
// Deeper than the boxes of any movie nest.
constexpr int kDeepest = 16;
constexpr int64_t kWindowBytes = 16 * 1024;
// The fields before the entries of any table checked here.
constexpr int64_t kTableHeadBytes = 24;
// A sample entry's fields read to find where its boxes begin: a picture's,
// and the head of its colour table.
constexpr int64_t kEntryFieldsRead = 16 + 70 + 8;
// A compressed movie box's fields before its compressed bytes.
constexpr int64_t kCompressedHeadBytes = 24;

constexpr uint64_t kMost = std::numeric_limits<uint64_t>::max();

uint64_t Times(uint64_t a, uint64_t b) { return a != 0 && b > kMost / a ? kMost : a * b; }

uint32_t Be32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// The tables whose counts are checked, and the handler that names a track's
// kind.
bool IsTable(uint32_t type) {
  switch (type) {
    case Tag("stsz"):
    case Tag("stz2"):
    case Tag("stts"):
    case Tag("ctts"):
    case Tag("co64"):
    case Tag("stco"):
    case Tag("stss"):
    case Tag("stps"):
    case Tag("stsc"):
    case Tag("elst"):
    case Tag("hdlr"):
    case Tag("sbgp"):
    case Tag("trun"):
    case Tag("tfra"):
    case Tag("saiz"):
    case Tag("saio"):
    case Tag("senc"):
      return true;
    default:
      return false;
  }
}

bool IsContainer(uint32_t type) {
  switch (type) {
    case Tag("moov"):
    case Tag("trak"):
    case Tag("mdia"):
    case Tag("minf"):
    case Tag("stbl"):
    case Tag("dinf"):
    case Tag("edts"):
    case Tag("udta"):
    case Tag("mvex"):
    case Tag("moof"):
    case Tag("traf"):
    case Tag("mfra"):
    case Tag("sinf"):
    case Tag("schi"):
      return true;
    default:
      return false;
  }
}

// Boxes whose type at the top of a file has FFmpeg take it for a QuickTime
// or MP4 file.
bool IsMovieFileType(uint32_t type) {
  switch (type) {
    case Tag("ftyp"):
    case Tag("moov"):
    case Tag("mdat"):
    case Tag("pnot"):
    case Tag("udta"):
    case Tag("wide"):
    case Tag("ediw"):
    case Tag("free"):
    case Tag("junk"):
    case Tag("pict"):
      return true;
    default:
      return false;
  }
}

// The boxes walked as the demuxer walks them: a box running past what holds
// it is read up to its parent's end, one of size 0 runs to it, and a
// table's fields are read where they lie, past its box if it is too short
// for them.
class ClaimWalk {
 public:
  ClaimWalk(int fd, int64_t fileSize, const std::atomic<bool>* stop)
      : fd_(fd),
        fileSize_(fileSize),
        stop_(stop),
        mostSamples_(Times(uint64_t(fileSize), kSamplesAByte)),
        mostEntries_(std::min(uint64_t(fileSize), kEntriesAtAnySize + uint64_t(fileSize) / kBytesAnEntryPast)),
        source_{nullptr, fileSize} {}

  bool Fits() {
    // FFmpeg reads past ID3v2 tags at the head of any file before its
    // demuxer looks at it: the boxes are walked from there, and, should no
    // movie box be found there, from the start again, as the demuxer does
    // (its second look reads the tag as a box).
    const int64_t start = AfterTags();
    Walk(start, fileSize_, 0);
    if (fits_ && !movie_ && start > 0) Walk(0, fileSize_, 0);
    // The demuxer looks for a movie box through every box of the file,
    // twice, and then fails.
    if (fits_ && movieFile_ && !movie_) fits_ = false;
    return fits_;
  }

 private:
  // What one track costs the demuxer's index.
  struct Track {
    uint64_t samples = 0;  // the sample size tables' counts
    bool sizesInTable = false;
    uint64_t chunks = 0;
    uint64_t mostPerChunk = 0;  // the most samples the chunk table gives a chunk
    uint64_t edits = 0;         // its edit list's entries
    uint32_t handler = 0;       // the last handler that said what the track holds
    bool tickASample = false;   // one time entry of one tick a sample
  };

  // Where the boxes are read: the file, or a movie box inflated in memory.
  struct Source {
    const uint8_t* memory;
    int64_t size;
  };

  // n bytes of the source at `at` (n up to kWindowBytes from the file);
  // null past its end or when they cannot be read. Most are in the bytes
  // at hand: a file of millions of small boxes is walked in a moment.
  const uint8_t* Bytes(int64_t at, int64_t n) {
    if (at >= heldAt_ && n >= 0 && n <= heldEnd_ - at) return held_ + (at - heldAt_);
    if (source_.memory || at < 0 || n < 0 || n > kWindowBytes || at > fileSize_ || n > fileSize_ - at) return nullptr;
    window_.resize(size_t(std::min(kWindowBytes, fileSize_ - at)));
    if (!boxes::ReadAt(fd_, window_.data(), window_.size(), at)) {
      window_.clear();
      Hold(nullptr, 0, 0);
      return nullptr;
    }
    Hold(window_.data(), at, at + int64_t(window_.size()));
    return window_.data();
  }

  void Hold(const uint8_t* bytes, int64_t at, int64_t end) {
    held_ = bytes;
    heldAt_ = at;
    heldEnd_ = end;
  }

  // n bytes of the source at `at` into *out; false past its end or when
  // they cannot be read.
  bool Copy(int64_t at, int64_t n, std::vector<uint8_t>* out) {
    if (at < 0 || n < 0 || at > source_.size || n > source_.size - at) return false;
    out->resize(size_t(n));
    if (source_.memory) {
      std::memcpy(out->data(), source_.memory + at, size_t(n));
      return true;
    }
    return n == 0 || boxes::ReadAt(fd_, out->data(), size_t(n), at);
  }

  // Where the ID3v2 tags at the head of the file end, as FFmpeg reads them:
  // each tag's header, its size (7 bits a byte), and ID3v2.4's footer.
  int64_t AfterTags() {
    int64_t at = 0;
    for (;;) {
      const uint8_t* h = Bytes(at, 10);
      if (!h || h[0] != 'I' || h[1] != 'D' || h[2] != '3' || h[3] == 0xFF || h[4] == 0xFF ||
          ((h[6] | h[7] | h[8] | h[9]) & 0x80))
        return at;
      if (++boxes_ > kMostBoxes) {
        fits_ = false;
        return at;
      }
      const int64_t size = int64_t(h[6]) << 21 | int64_t(h[7]) << 14 | int64_t(h[8]) << 7 | h[9];
      at += 10 + size + (h[3] == 4 && (h[5] & 0x10) ? 10 : 0);
    }
  }

  // A box of free space or a hidden movie box that the demuxer reads as the
  // movie box when a movie header or a compressed movie comes first in it.
  bool HidesAMovie(uint32_t type, uint64_t size, int64_t at) {
    if ((type != Tag("free") && type != Tag("hoov")) || size < 8) return false;
    const uint8_t* first = Bytes(at + 12, 4);
    const uint32_t inside = first ? Be32(first) : 0;
    return inside == Tag("mvhd") || inside == Tag("cmov");
  }

  void Walk(int64_t at, int64_t end, int depth) {
    while (fits_ && end - at >= 8 && !(stop_ && stop_->load(std::memory_order_relaxed))) {
      if (++boxes_ > kMostBoxes) {
        fits_ = false;
        return;
      }
      const uint8_t* head = Bytes(at, 8);
      if (!head) return;
      uint64_t size = Be32(head);
      const uint32_t type = Be32(head + 4);
      int64_t header = 8;
      const bool movie = type == Tag("moov") || (size >= 8 && HidesAMovie(type, size, at));
      if (depth == 0 && !source_.memory) {
        movie_ = movie_ || movie;
        movieFile_ = movieFile_ || IsMovieFileType(type);
      }
      if (size == 1) {
        if (end - at < 16 || !(head = Bytes(at, 16))) return;
        size = uint64_t(Be32(head + 8)) << 32 | Be32(head + 12);
        header = 16;
      } else if (size == 0) {
        size = uint64_t(end - at);  // to the end of what holds it
      }
      if (size < uint64_t(header)) return;  // the demuxer's walk stops there too
      const int64_t boxEnd = size > uint64_t(end - at) ? end : at + int64_t(size);
      const int64_t body = at + header;
      if (movie || IsContainer(type)) {
        if (depth < kDeepest) Container(type, body, boxEnd, depth + 1);
      } else if (type == Tag("meta")) {
        Meta(body, boxEnd, depth + 1);
      } else if (type == Tag("cmov")) {
        if (depth < kDeepest) Compressed(body, boxEnd, depth + 1);
      } else if (type == Tag("stsd")) {
        if (depth < kDeepest) Descriptions(body, boxEnd, depth + 1);
      } else if (IsTable(type)) {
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
    Track track;
    Track* outer = track_;
    track_ = &track;
    Walk(body, end, depth);
    track_ = outer;
    // Sound in frames, one tick each, is indexed by pieces of its chunks;
    // anything else a sample an entry. A track the demuxer may yet take for
    // sound by its sample description counts the more of the two. An edit
    // list makes the index again for each of its entries.
    const uint64_t pieces = Times(track.chunks, (track.mostPerChunk + kFramesAPiece - 1) / kFramesAPiece);
    uint64_t entries = track.samples;
    if (track.tickASample && track.handler == Tag("soun"))
      entries = std::max(pieces, track.sizesInTable ? track.samples : 0);
    else if (track.tickASample && track.handler != Tag("vide"))
      entries = std::max(pieces, track.samples);
    Entries(Times(entries, std::max<uint64_t>(track.edits, 1)));
  }

  // A track's sample descriptions as the demuxer reads them: after each
  // picture or sound entry's fields, boxes up to the size the entry claims,
  // wherever that ends (past its table, its movie box, the file), each of
  // them read as if found anywhere else. Entries of other kinds are skipped
  // whole; a table the demuxer refuses (no entries, more than 1024 or than
  // its bytes hold, one smaller than its header) ends the open.
  void Descriptions(int64_t body, int64_t end, int depth) {
    const uint8_t* head = end - body >= 8 ? Bytes(body, 8) : nullptr;
    if (!head || !track_) return;
    const uint64_t count = Be32(head + 4);
    if (count == 0 || count > 1024 || count > uint64_t(end - body) / 8) return;
    int64_t at = body + 8;
    for (uint64_t i = 0; i < count && fits_ && at < source_.size; ++i) {
      const int64_t available = std::min<int64_t>(kEntryFieldsRead, source_.size - at);
      const uint8_t* entry = available >= 8 ? Bytes(at, available) : nullptr;
      if (!entry) return;
      const int64_t size = Be32(entry);
      if (size < 8) return;
      const int64_t fields = EntryFields(Be32(entry + 4), entry, available);
      if (fields > 0 && size - fields > 8) Walk(at + fields, std::min(at + size, source_.size), depth);
      at += std::max(size, fields);
    }
  }

  enum class Kind { kPictures, kSound, kSubtitles, kOther };

  // What the demuxer takes a track to hold: what its handler says, unless
  // the entry's format names sound (in a track not of pictures) or pictures
  // (in one not of sound), looked up in FFmpeg's own tables.
  Kind KindOf(uint32_t format) const {
    Kind kind = track_->handler == Tag("vide")                                        ? Kind::kPictures
                : track_->handler == Tag("soun")                                      ? Kind::kSound
                : track_->handler == Tag("subp") || track_->handler == Tag("clcp") ? Kind::kSubtitles
                                                                                      : Kind::kOther;
    const uint32_t tag = __builtin_bswap32(format);  // FFmpeg's tags read little-endian
    const AVCodecTag* const sound[] = {avformat_get_mov_audio_tags(), nullptr};
    const AVCodecTag* const wave[] = {avformat_get_riff_audio_tags(), nullptr};
    const AVCodecTag* const pictures[] = {avformat_get_mov_video_tags(), avformat_get_riff_video_tags(), nullptr};
    bool isSound = av_codec_get_id(sound, tag) != AV_CODEC_ID_NONE;
    if (!isSound && ((tag & 0xFFFF) == ('m' | 's' << 8) || (tag & 0xFFFF) == ('T' | 'S' << 8)))
      isSound = av_codec_get_id(wave, format & 0xFFFF) != AV_CODEC_ID_NONE;
    if (kind != Kind::kPictures && isSound) return Kind::kSound;
    if (kind != Kind::kSound && format != 0 && format != Tag("mp4s") &&
        av_codec_get_id(pictures, tag) != AV_CODEC_ID_NONE)
      return Kind::kPictures;
    return kind;
  }

  // The bytes of a sample entry the demuxer reads as its fields, by what
  // the track holds; 0 for an entry whose boxes it does not read.
  int64_t EntryFields(uint32_t format, const uint8_t* entry, int64_t available) {
    constexpr int64_t kHead = 16;  // size, format, reserved, data reference
    const Kind kind = KindOf(format);
    if (kind == Kind::kPictures) {
      // A palette follows a depth of 1, 2, 4 or 8 with a colour table of id 0.
      constexpr int64_t kPicture = kHead + 70;
      if (available < kPicture) return kPicture;
      const uint16_t depth = uint16_t(entry[kPicture - 4] << 8 | entry[kPicture - 3]);
      const uint16_t table = uint16_t(entry[kPicture - 2] << 8 | entry[kPicture - 1]);
      const int bits = depth & 0x1F;
      if ((bits != 1 && bits != 2 && bits != 4 && bits != 8) || table != 0) return kPicture;
      if (available < kPicture + 8) return kPicture + 8;
      const uint32_t first = Be32(entry + kPicture);
      const uint16_t last = uint16_t(entry[kPicture + 6] << 8 | entry[kPicture + 7]);
      return kPicture + 8 + (first <= 255 && last <= 255 && first <= last ? 8 * int64_t(last - first + 1) : 0);
    }
    if (kind == Kind::kSound) {
      // Version 1 adds four fields, version 2 nine.
      constexpr int64_t kSound = kHead + 20;
      const uint16_t version = available >= kHead + 2 ? uint16_t(entry[kHead] << 8 | entry[kHead + 1]) : 0;
      return kSound + (version == 1 ? 16 : version == 2 ? 36 : 0);
    }
    // Subtitles of this kind are followed by boxes; others are read whole.
    if (kind == Kind::kSubtitles && format == Tag("mp4s")) return kHead;
    return 0;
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

  // A compressed movie box as the demuxer reads it: 'dcom' naming zlib,
  // 'cmvd' with the size inflated, then compressed bytes to the box's end,
  // inflated whole and read as the movie box. What it cannot read fails
  // the demuxer's open, so it fails here too.
  void Compressed(int64_t body, int64_t end, int depth) {
    const uint8_t* head = end - body >= kCompressedHeadBytes ? Bytes(body, kCompressedHeadBytes) : nullptr;
    if (!head) {
      fits_ = false;
      return;
    }
    boxes::Reader r(head, 0, size_t(kCompressedHeadBytes));
    r.Skip(4);
    const bool named = r.U32() == Tag("dcom") && r.U32() == Tag("zlib");
    r.Skip(4);
    const bool sized = r.U32() == Tag("cmvd");
    const uint64_t claimed = r.U32();
    inflated_ += claimed;
    std::vector<uint8_t> compressed;
    if (!named || !sized || inflated_ > kMostInflated || end - body - kCompressedHeadBytes > int64_t(kMostInflated) ||
        !Copy(body + kCompressedHeadBytes, end - body - kCompressedHeadBytes, &compressed)) {
      fits_ = false;
      return;
    }
    std::vector<uint8_t> movie(static_cast<size_t>(claimed));
    uLongf size = uLongf(claimed);
    if (uncompress(movie.data(), &size, compressed.data(), uLong(compressed.size())) != Z_OK) {
      fits_ = false;
      return;
    }
    compressed = {};
    const Source outer = source_;
    const uint8_t* held = held_;
    const int64_t heldAt = heldAt_, heldEnd = heldEnd_;
    source_ = {movie.data(), int64_t(size)};
    Hold(movie.data(), 0, int64_t(size));
    Walk(0, int64_t(size), depth);
    source_ = outer;
    Hold(held, heldAt, heldEnd);
  }

  void Table(uint32_t type, int64_t body, int64_t end) {
    const int64_t available = std::min(kTableHeadBytes, source_.size - body);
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
      if (track_) {
        track_->samples += count;
        track_->sizesInTable = track_->sizesInTable || sampleSize == 0;
      }
    } else if (type == Tag("stz2")) {
      const uint32_t fieldBits = r.U32() & 0xFF;
      count = r.U32();
      Samples(count);
      if (track_) {
        track_->samples += count;
        track_->sizesInTable = true;
      }
      Fit((count * fieldBits + 7) / 8, body + int64_t(r.At()), end);
      return;
    } else if (type == Tag("stts")) {
      count = r.U32();
      entryBytes = 8;
      boxes::Reader first = r;
      first.Skip(4);  // the first entry's samples
      if (track_) track_->tickASample = count == 1 && first.U32() == 1;
    } else if (type == Tag("ctts") || type == Tag("co64")) {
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
      if (track_) track_->edits = std::max(track_->edits, count);
    } else if (type == Tag("hdlr")) {
      r.Skip(4);  // the component's type
      const uint32_t handler = r.U32();
      if (track_ && (handler == Tag("vide") || handler == Tag("soun") || handler == Tag("subp") ||
                     handler == Tag("clcp")))
        track_->handler = handler;
      return;
    } else if (type == Tag("sbgp")) {
      r.Skip(version == 1 ? 8 : 4);  // the grouping's type and parameter
      count = r.U32();
      entryBytes = 8;
    } else if (type == Tag("trun")) {
      count = r.U32();
      Samples(count);
      Entries(count);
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
    } else if (type == Tag("senc")) {
      // Sample encryption: the demuxer makes an entry for each sample it
      // claims, however few bytes (none, with a constant IV) each takes.
      count = r.U32();
      Entries(count);
    } else {
      return;
    }
    const int64_t entries = body + int64_t(r.At());
    Fit(count * entryBytes, entries, end);
    if (!fits_) return;
    if (!track_) return;  // the demuxer indexes a track's chunks when its box ends
    if (type == Tag("stco") || type == Tag("co64")) track_->chunks += count;
    if (type == Tag("stsc")) MostPerChunk(entries, count);
  }

  // `bytes` of entries from `at` within a box that ends at `end`.
  void Fit(uint64_t bytes, int64_t at, int64_t end) {
    if (bytes != 0 && (at > end || bytes > uint64_t(end - at))) fits_ = false;
  }

  // Samples claimed, frames of sound included.
  void Samples(uint64_t n) {
    claimed_ = n > kMost - claimed_ ? kMost : claimed_ + n;
    if (claimed_ > mostSamples_) fits_ = false;
  }

  // Entries of the demuxer's index.
  void Entries(uint64_t n) {
    entries_ = n > kMost - entries_ ? kMost : entries_ + n;
    if (entries_ > mostEntries_) fits_ = false;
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
        track_->mostPerChunk = std::max<uint64_t>({track_->mostPerChunk, r.U32(), 1});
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
  uint64_t mostEntries_;
  uint64_t claimed_ = 0;
  uint64_t entries_ = 0;
  uint64_t boxes_ = 0;
  uint64_t inflated_ = 0;
  bool fits_ = true;
  bool movieFile_ = false;  // a box at the top that makes it a QuickTime or MP4 file
  bool movie_ = false;      // a movie box at the top
  Track* track_ = nullptr;  // the track being walked
  Source source_;
  std::vector<uint8_t> window_;
  const uint8_t* held_ = nullptr;  // the bytes at hand: the window, or the source in memory
  int64_t heldAt_ = 0;
  int64_t heldEnd_ = 0;
};

}  // namespace

bool TableClaimsFit(int fd, int64_t fileSize, const std::atomic<bool>* stop) {
  return fileSize <= 0 || ClaimWalk(fd, fileSize, stop).Fits();
}

}  // namespace media

#include "recording/FragmentHeader.h"

#include <algorithm>
#include <bit>
#include <utility>

namespace media {
namespace {

using boxes::Box;
using boxes::Tag;

// The track fragment header's flags: a base, a sample description, a
// length, a size and flags for its samples, and a base at the header.
constexpr uint32_t kTrackHeaderFlags = 0x000001 | 0x000002 | 0x000008 | 0x000010 | 0x000020 | 0x020000;
// A run's flags: a data offset, the first sample's flags, and per sample
// its length, size, flags and composition offset.
constexpr uint32_t kRunFlags = 0x001 | 0x004 | 0x100 | 0x200 | 0x400 | 0x800;

int64_t TrackHeaderBytes(uint32_t flags) {
  return 16 + ((flags & 0x1) ? 8 : 0) + ((flags & 0x2) ? 4 : 0) + ((flags & 0x8) ? 4 : 0) + ((flags & 0x10) ? 4 : 0) +
         ((flags & 0x20) ? 4 : 0);
}

uint32_t Be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// Boxes of a file's top level, or of a fragment's header itself.
bool OfTheTopLevel(uint32_t type) {
  for (const uint32_t t : {Tag("moof"), Tag("mdat"), Tag("moov"), Tag("mfra"), Tag("ftyp"), Tag("traf"), Tag("mfhd"),
                           Tag("tfhd")})
    if (type == t) return true;
  return false;
}

}  // namespace

uint32_t FragmentHeader::U32(int64_t at) const { return Be32(bytes_.data() + (at - at_)); }

uint64_t FragmentHeader::U64(int64_t at) const { return uint64_t(U32(at)) << 32 | U32(at + 4); }

bool FragmentHeader::Need(int64_t end) {
  const int64_t have = at_ + int64_t(bytes_.size());
  if (end <= have) return true;
  if (end > file_->Limit()) {
    outOfFile_ = true;
    return false;
  }
  return file_->Append(have, size_t(end - have), &bytes_);
}

FragmentHeader::Reading FragmentHeader::Stop(int64_t at) {
  // What a size claims past the end of the file is not trusted either:
  // another header may start within it.
  stoppedAt_ = std::max(at, at_ + 1);
  return outOfFile_ ? Reading::kCutShort : Reading::kDamaged;
}

bool FragmentHeader::ChildAt(int64_t at, int64_t parentEnd, Box* box) {
  failedAt_ = at;
  if (parentEnd - at < 8 || !Need(at + 8)) return false;
  uint64_t size = U32(at);
  box->type = U32(at + 4);
  box->at = at;
  box->header = 8;
  if (size == 1) {
    if (parentEnd - at < 16 || !Need(at + 16)) return false;
    size = U64(at + 8);
    box->header = 16;
  }
  if (size < uint64_t(box->header) || size > uint64_t(parentEnd - at)) return false;
  box->size = int64_t(size);
  return true;
}

FragmentHeader::Reading FragmentHeader::Read(boxes::FileBlocks& file, int64_t at, const MovieDeclaration& d,
                                             const std::vector<uint32_t>& frameBytes) {
  file_ = &file;
  at_ = at;
  outOfFile_ = false;
  bytes_.clear();
  tracks_.clear();
  if (!Need(at + 8)) return Stop(at + 1);
  uint64_t size = U32(at);
  int64_t header = 8;
  if (U32(at + 4) != Tag("moof")) return Stop(at + 1);
  if (size == 1) {
    if (!Need(at + 16)) return Stop(at + 1);
    size = U64(at + 8);
    header = 16;
  }
  if (size < uint64_t(header) + 16 || size > uint64_t(kMaxFragmentHeaderBytes)) return Stop(at + 1);
  header_ = Box{Tag("moof"), at, header, int64_t(size)};
  const int64_t end = header_.End();

  // Its sequence number first, then its track fragments and nothing else.
  int64_t pos = header_.Body();
  Box mfhd;
  if (!ChildAt(pos, end, &mfhd) || mfhd.type != Tag("mfhd") || mfhd.size != 16 || !Need(mfhd.End()) ||
      bytes_[size_t(mfhd.Body() - at)] != 0)
    return Stop(pos);
  sequence_ = U32(mfhd.Body() + 4);
  for (pos = mfhd.End(); pos < end;) {
    Box traf;
    if (!ChildAt(pos, end, &traf) || traf.type != Tag("traf")) return Stop(pos);
    if (!ReadTrackFragment(traf, d, frameBytes)) return Stop(failedAt_);
    pos = traf.End();
  }
  if (tracks_.empty()) return Stop(pos);

  // Its data box right after it.
  if (!Need(end + 8) || U32(end + 4) != Tag("mdat")) return Stop(end);
  uint64_t dataSize = U32(end);
  int64_t dataHeader = 8;
  if (dataSize == 1) {
    if (!Need(end + 16)) return Stop(end);
    dataSize = U64(end + 8);
    dataHeader = 16;
  }
  if (dataSize < uint64_t(dataHeader) || dataSize > uint64_t(INT64_MAX - end)) return Stop(end);
  const int64_t body = end + dataHeader, claimedEnd = end + int64_t(dataSize);
  int64_t reach = Place(true, body, claimedEnd);
  // A base given as a place in the file no longer holds once bytes were
  // added or lost before the fragment: the runs count from the header.
  const bool based = std::any_of(tracks_.begin(), tracks_.end(),
                                 [&](const TrackFragment& tf) { return (tf.baseFlags & 0x1) && tf.base != uint64_t(at); });
  if (reach < 0 && based) reach = Place(false, body, claimedEnd);
  if (reach < 0) return Stop(end);
  if (reach > file_->Limit()) {
    // The data as a writer writes it, but not all of it there yet.
    stoppedAt_ = body;
    return Reading::kCutShort;
  }
  data_ = Box{Tag("mdat"), end, dataHeader, reach - end};
  bytes_.resize(size_t(end - at));
  return Reading::kWhole;
}

bool FragmentHeader::ReadTrackFragment(const Box& traf, const MovieDeclaration& d,
                                       const std::vector<uint32_t>& frameBytes) {
  const int64_t end = traf.End();
  Box tfhd;
  if (!ChildAt(traf.Body(), end, &tfhd) || tfhd.type != Tag("tfhd") || !Need(tfhd.End())) return false;
  const uint32_t head = U32(tfhd.Body());
  const uint32_t flags = head & 0xFFFFFF;
  if (head >> 24 != 0 || (flags & ~kTrackHeaderFlags) != 0 || tfhd.header != 8 || tfhd.size != TrackHeaderBytes(flags))
    return false;
  int64_t field = tfhd.Body() + 4;
  const int track = d.Find(U32(field));
  field += 4;
  failedAt_ = field;
  if (track < 0) return false;
  for (const TrackFragment& other : tracks_)
    if (other.track == size_t(track)) return false;
  const DeclaredTrack& declared = d.tracks[size_t(track)];
  TrackFragment tf;
  tf.track = size_t(track);
  tf.defaults = declared.defaults;
  tf.baseFlags = flags;
  tf.frameBytes = declared.frames ? frameBytes[size_t(track)] : 0;
  if (flags & 0x1) {
    tf.base = U64(field);
    field += 8;
  }
  uint32_t* const given[] = {&tf.defaults.description, &tf.defaults.duration, &tf.defaults.size, &tf.defaults.flags};
  const uint32_t bits[] = {0x2, 0x8, 0x10, 0x20};
  for (size_t i = 0; i < 4; ++i) {
    if (!(flags & bits[i])) continue;
    *given[i] = U32(field);
    field += 4;
  }
  if (tf.defaults.description == 0 || tf.defaults.description > declared.descriptions) return false;
  for (int64_t pos = tfhd.End(); pos < end;) {
    Box child;
    if (!ChildAt(pos, end, &child)) return false;
    if (OfTheTopLevel(child.type)) {
      // A box no writer puts in a track fragment: its size swallowed what
      // follows it.
      failedAt_ = child.at;
      return false;
    }
    if (child.type == Tag("tfdt")) {
      if (tf.timed || !tf.runs.empty() || !ReadStartTime(child, &tf)) return false;
    } else if (child.type == Tag("trun")) {
      if (!ReadRun(child, declared, &tf)) return false;
    }
    // Other boxes a writer may add say nothing of where the samples are.
    pos = child.End();
  }
  failedAt_ = end;
  if (tf.runs.empty()) return false;
  tracks_.push_back(std::move(tf));
  return true;
}

bool FragmentHeader::ReadStartTime(const Box& tfdt, TrackFragment* tf) {
  failedAt_ = tfdt.at;
  if (tfdt.header != 8 || !Need(tfdt.End())) return false;
  const uint8_t version = bytes_[size_t(tfdt.Body() - at_)];
  if (!(version == 0 && tfdt.size == 16) && !(version == 1 && tfdt.size == 20)) return false;
  tf->startTime = version == 1 ? U64(tfdt.Body() + 4) : U32(tfdt.Body() + 4);
  tf->timed = true;
  return tf->startTime <= kMaxMediaTime;
}

bool FragmentHeader::ReadRun(const Box& trun, const DeclaredTrack& declared, TrackFragment* tf) {
  failedAt_ = trun.at;
  if (trun.header != 8 || trun.size < 16 || !Need(trun.Body() + 8)) return false;
  FragmentRun run;
  const uint32_t head = U32(trun.Body());
  run.version = uint8_t(head >> 24);
  run.flags = head & 0xFFFFFF;
  run.count = U32(trun.Body() + 4);
  if (run.version > 1 || (run.flags & ~kRunFlags) != 0 || run.count == 0) return false;
  // Its samples' records lie within it.
  const uint64_t recordBytes = 4 * uint64_t(std::popcount(run.flags & 0xF00u));
  const uint64_t fixed = 16 + ((run.flags & 0x1) ? 4 : 0) + ((run.flags & 0x4) ? 4 : 0);
  if (uint64_t(trun.size) < fixed + recordBytes * run.count || !Need(trun.End())) return false;
  int64_t field = trun.Body() + 8;
  if (run.flags & 0x1) {
    run.placed = true;
    run.offset = int32_t(U32(field));
    field += 4;
  }
  run.firstFlags = tf->defaults.flags;
  if (run.flags & 0x4) {
    run.firstFlags = U32(field);
    field += 4;
  }
  run.records = size_t(field - at_);

  const TrackDefaults& defaults = tf->defaults;
  uint64_t bytes = 0, length = 0, samples = 0;
  // `times` samples alike.
  const auto add = [&](uint32_t duration, uint32_t size, uint32_t offset, uint64_t times) {
    if (size == 0) return false;
    if (run.version == 0 && offset > uint32_t(INT32_MAX)) return false;
    if (declared.frames) {
      // Sound counted in frames: each packet is whole frames of one size.
      if (duration == 0 || size % duration != 0) return false;
      if (tf->frameBytes == 0) tf->frameBytes = size / duration;
      if (size / duration != tf->frameBytes) return false;
      samples += times * duration;
    } else {
      samples += times;
    }
    // At most 2^32 samples of 2^32: each sum stays far below 2^64.
    bytes += times * size;
    length += times * duration;
    if (duration > tf->longest) {
      tf->second = times > 1 ? duration : tf->longest;
      tf->longest = duration;
    } else if (duration > tf->second) {
      tf->second = duration;
    }
    return bytes <= kMaxMediaTime && length <= kMaxMediaTime && samples <= kMaxMediaTime;
  };
  if (recordBytes == 0) {
    if (!add(defaults.duration, defaults.size, 0, run.count)) return false;
  } else {
    const uint8_t* r = bytes_.data() + run.records;
    for (uint32_t i = 0; i < run.count; ++i) {
      uint32_t duration = defaults.duration, size = defaults.size, offset = 0;
      if (run.flags & 0x100) duration = Be32(r), r += 4;
      if (run.flags & 0x200) size = Be32(r), r += 4;
      if (run.flags & 0x400) r += 4;
      if (run.flags & 0x800) offset = Be32(r), r += 4;
      if (!add(duration, size, offset, 1)) {
        failedAt_ = at_ + (r - bytes_.data());
        return false;
      }
    }
  }
  failedAt_ = trun.End();
  run.bytes = bytes;
  tf->length += length;
  tf->samples += samples;
  if (tf->length > kMaxMediaTime || tf->samples > kMaxMediaTime) return false;
  tf->runs.push_back(run);
  return true;
}

int64_t FragmentHeader::Place(bool asGiven, int64_t body, int64_t claimedEnd) {
  std::vector<std::pair<int64_t, int64_t>> spans;
  int64_t dataEnd = at_;
  bool first = true;
  for (TrackFragment& tf : tracks_) {
    int64_t base = (first || (tf.baseFlags & 0x020000)) ? at_ : dataEnd;
    if (tf.baseFlags & 0x1) {
      if (asGiven && tf.base > kMaxMediaTime) return -1;
      base = asGiven ? int64_t(tf.base) : at_;
    }
    first = false;
    int64_t next = base;
    for (FragmentRun& run : tf.runs) {
      run.start = run.placed ? base + run.offset : next;
      if (run.start < 0 || run.bytes > kMaxMediaTime) return -1;
      next = run.start + int64_t(run.bytes);
      spans.emplace_back(run.start, next);
    }
    dataEnd = next;
  }
  // The runs fill the data box from its start, each byte once.
  std::sort(spans.begin(), spans.end());
  int64_t reach = body;
  for (const auto& [start, stop] : spans) {
    if (start != reach) return -1;
    reach = stop;
  }
  return reach <= claimedEnd ? reach : -1;
}

}  // namespace media

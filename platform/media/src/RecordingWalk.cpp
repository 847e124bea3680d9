#include "RecordingWalk.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "PlainIndex.h"

namespace media {
namespace {

using boxes::Box;
using boxes::Tag;

// A fragment header as a writer writes it: its boxes whole, a sequence
// number, and track fragments each with its header (and a start time of a
// size it has, when there is one).
bool Parses(const std::vector<uint8_t>& m) {
  boxes::Reader head(m.data(), 0, m.size());
  const size_t body = head.U32() == 1 ? 16 : 8;
  bool sequence = false;
  int trafs = 0;
  const bool walked = boxes::ForEachBox(m, body, m.size(), [&](const Box& b) {
    if (b.type == Tag("mfhd")) {
      sequence = b.size == 16 && m[size_t(b.Body())] == 0;
      return sequence;
    }
    if (b.type != Tag("traf")) return true;
    ++trafs;
    bool header = false;
    return boxes::ForEachBox(m, size_t(b.Body()), size_t(b.End()), [&](const Box& c) {
             if (c.type == Tag("tfhd")) header = c.size >= 16;
             if (c.type != Tag("tfdt")) return true;
             const uint8_t version = c.size > 8 ? m[size_t(c.Body())] : 2;
             return (version == 0 && c.size == 16) || (version == 1 && c.size == 20);
           }) &&
           header;
  });
  return walked && sequence && trafs > 0;
}

// The boxes a recording's file holds at its top level; another type among
// them is damage that happened to read as a whole box.
bool Known(uint32_t type) {
  static const uint32_t kTypes[] = {Tag("ftyp"), Tag("moov"), Tag("moof"), Tag("mdat"), Tag("free"),
                                    Tag("skip"), Tag("wide"), Tag("mfra"), Tag("sidx"), Tag("uuid")};
  return std::find(std::begin(kTypes), std::end(kTypes), type) != std::end(kTypes);
}

}  // namespace

bool RecordingWalk::Next(Item* item) {
  while (!ended_ && !failed_) {
    const int64_t at = top_.At();
    Box box;
    if (!top_.Next(&box)) {
      if (top_.Failed()) {
        failed_ = true;
        break;
      }
      if (at >= limit_ || !StepPast(at)) return End(at);
      continue;
    }
    if (!Known(box.type)) {
      if (!StepPast(box.at)) return End(box.at);
      continue;
    }
    if (box.type == Tag("moof")) {
      sawHeader_ = true;
      Box data;
      bool shape = false;
      if (!ReadFragment(box, &data, &shape)) {
        if (failed_) break;
        shapeAfter_ = shapeAfter_ || shape;
        if (!StepPast(box.at)) return End(box.at);
        continue;
      }
      top_.SkipTo(data.End());
      *item = {box, data, true, pending_};
    } else {
      *item = {box, {}, false, pending_};
    }
    pending_ = false;
    return true;
  }
  return false;
}

bool RecordingWalk::ReadFragment(const Box& moof, Box* data, bool* shape) {
  errno = 0;
  *shape = top_.BoxAt(moof.End(), data) && data->type == Tag("mdat");
  // Its sequence number comes first: a look at it spares reading a header
  // that damage only made look like one.
  Box sequence;
  if (*shape && top_.BoxAt(moof.Body(), &sequence) && sequence.type == Tag("mfhd") && sequence.size == 16 &&
      top_.ReadWhole(moof, kMaxIndexBoxBytes, &header_))
    return Parses(header_);
  failed_ = errno != 0;
  return false;
}

bool RecordingWalk::StepPast(int64_t from) {
  constexpr int64_t kChunk = 1 << 16;
  std::vector<uint8_t> chunk;
  static const char kTag[] = "moof";
  // A box's type is 4 bytes after its start: the first candidate starts
  // right after `from`.
  for (int64_t at = from + 1; limit_ - at >= 8;) {
    chunk.resize(size_t(std::min(kChunk, limit_ - at)));
    if (!boxes::ReadAt(fd_, chunk.data(), chunk.size(), at)) {
      failed_ = true;
      return false;
    }
    for (size_t i = 4; i + 4 <= chunk.size(); ++i) {
      const void* found = ::memmem(chunk.data() + i, chunk.size() - i, kTag, 4);
      if (!found) break;
      i = size_t(static_cast<const uint8_t*>(found) - chunk.data());
      Box moof, data;
      bool shape = false;
      if (!top_.BoxAt(at + int64_t(i) - 4, &moof) || moof.type != Tag("moof")) continue;
      if (ReadFragment(moof, &data, &shape)) {
        damaged_ = pending_ = true;
        shapeAfter_ = false;
        top_.SkipTo(moof.at);
        return true;
      }
      if (failed_) return false;
      shapeAfter_ = shapeAfter_ || shape;
    }
    // The next piece overlaps this one so that no box start is missed.
    at += int64_t(chunk.size()) - 7;
  }
  return false;
}

bool RecordingWalk::End(int64_t at) {
  ended_ = true;
  if (at < limit_ && !CutShortFrom(at)) {
    keepsTail_ = true;
    damaged_ = true;
  }
  return false;
}

bool RecordingWalk::CutShortFrom(int64_t at) {
  if (shapeAfter_) return false;
  for (;;) {
    Box box;
    bool cutShort = false;
    errno = 0;
    if (!boxes::ReadBox(fd_, at, limit_, &box, &cutShort)) {
      failed_ = failed_ || (!cutShort && errno != 0);
      return cutShort;
    }
    at = box.End();
    if (at >= limit_) return true;
  }
}

}  // namespace media

#include "recording/WriterHead.h"

#include <zlib.h>

#include <cstring>

namespace media {
namespace {

using boxes::Tag;

constexpr uint8_t kRoomType[8] = {0, 0, 0, 16, 'f', 'r', 'e', 'e'};
// What a head's copy begins with, after its box header: a name, then the
// check of all that follows it.
constexpr uint8_t kCopyName[8] = {'h', 'e', 'a', 'd', 'c', 'o', 'p', 'y'};
constexpr size_t kCopyHeader = 8 + sizeof kCopyName + 4;
// The head's own room and file type come first in a copy; its movie box is
// a few kilobytes, far below this.
constexpr int64_t kMaxHeadBytes = int64_t(16) << 20;

uint32_t Be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

void PutBe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (24 - 8 * i));
}

uint32_t Check(const uint8_t* data, size_t size) {
  // Seeded, so that zeros do not check.
  return uint32_t(::crc32(0x5a5a5a5aUL, data, uInt(size)));
}

}  // namespace

void MarkRoom(uint32_t headBytes, uint8_t room[16]) {
  std::memcpy(room, kRoomType, 8);
  PutBe32(room + 8, headBytes);
  PutBe32(room + 12, Check(room + 8, 4));
}

Room ReadRoom(const uint8_t room[16]) {
  static const uint8_t kZeros[16] = {};
  Room r;
  if (std::memcmp(room, kZeros, 16) == 0) {
    r.asWritten = true;
  } else if (std::memcmp(room, kRoomType, 8) == 0) {
    if (std::memcmp(room + 8, kZeros, 8) == 0) {
      r.asWritten = true;
    } else if (Be32(room + 12) == Check(room + 8, 4) && Be32(room + 8) > 36) {
      r.asWritten = true;
      r.headBytes = Be32(room + 8);
    }
  }
  return r;
}

std::vector<uint8_t> HeadCopyBox(const std::vector<uint8_t>& head) {
  std::vector<uint8_t> box(kCopyHeader + head.size());
  PutBe32(box.data(), uint32_t(box.size()));
  PutBe32(box.data() + 4, Tag("free"));
  std::memcpy(box.data() + 8, kCopyName, sizeof kCopyName);
  std::memcpy(box.data() + kCopyHeader, head.data(), head.size());
  PutBe32(box.data() + 16, Check(box.data() + kCopyHeader, head.size()));
  return box;
}

int64_t HeadCopyBoxAt(boxes::FileBlocks& blocks, int64_t at) {
  const uint8_t* start = at >= 0 ? blocks.At(at, 16) : nullptr;
  if (!start || Be32(start + 4) != Tag("free") || std::memcmp(start + 8, kCopyName, sizeof kCopyName) != 0) return 0;
  const int64_t size = Be32(start);
  return size >= int64_t(kCopyHeader) + 36 && size - int64_t(kCopyHeader) <= kMaxHeadBytes ? size : 0;
}

int64_t NextHeadCopyBox(boxes::FileBlocks& blocks, int64_t from, int64_t until) {
  // The name is 8 bytes into the box.
  for (int64_t found = blocks.Find(from + 8, "head", until == INT64_MAX ? until : until + 8); found >= 0;
       found = blocks.Find(found + 1, "head", until == INT64_MAX ? until : until + 8)) {
    if (found - 8 >= until) return -1;
    if (HeadCopyBoxAt(blocks, found - 8) > 0) return found - 8;
  }
  return -1;
}

bool FindHeadCopy(boxes::FileBlocks& blocks, int64_t from, int64_t until, std::vector<uint8_t>* head, int64_t* at) {
  for (int64_t box = NextHeadCopyBox(blocks, from, until); box >= 0; box = NextHeadCopyBox(blocks, box + 1, until)) {
    const int64_t size = HeadCopyBoxAt(blocks, box);
    std::vector<uint8_t> bytes;
    if (size == 0 || !blocks.Append(box, size_t(size), &bytes)) continue;
    const uint8_t* copied = bytes.data() + kCopyHeader;
    const size_t copiedBytes = bytes.size() - kCopyHeader;
    if (Be32(bytes.data() + 16) != Check(copied, copiedBytes)) continue;
    // Its own reserved bytes give its length.
    if (ReadRoom(copied + 20).headBytes != int64_t(copiedBytes)) continue;
    head->assign(copied, copied + copiedBytes);
    *at = box;
    return true;
  }
  return false;
}

}  // namespace media

/*
 * Reads and writes the boxes of an ISO base media (MP4/MOV) file through positioned reads and
 * writes on a descriptor. ReadBoxWith parses one header. TopLevel walks the top-level boxes
 * through a small read window, while FileBlocks gives block-cached byte access and tag searches
 * that skip sparse holes. Reader parses big-endian fields with a sticky failure, and Writer builds
 * boxes whose sizes are patched when they end. Reads that fail at end of file leave errno at 0, so
 * callers can tell a short file (failed_ stays false) from an I/O error.
 */
#include "common/MovieBoxes.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace media::boxes {

// Fills all `size` bytes or fails, retrying EINTR. A read that hits end of file fails with errno
// 0, which Next and Load use to tell truncation from a device error.
bool ReadAt(int fd, void* out, size_t size, int64_t offset) {
  auto* bytes = static_cast<uint8_t*>(out);
  size_t got = 0;
  while (got < size) {
    const ssize_t n = ::pread(fd, bytes + got, size - got, off_t(offset + int64_t(got)));
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errno = 0;
    if (n <= 0) return false;
    got += size_t(n);
  }
  return true;
}

// A zero-byte write would loop forever, so it fails with ENOSPC, keeping errno meaningful for
// CopyRange's callers.
bool WriteAt(int fd, const void* data, size_t size, int64_t offset) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pwrite(fd, bytes + done, size - done, off_t(offset + int64_t(done)));
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errno = ENOSPC;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

namespace {

// The read window of TopLevel::Read: the headers read one after another fall within one read of
// the file.
constexpr size_t kWindowBytes = 4096;

// One box header at `at` through `read(out, size, offset)`.
template <typename Read>
bool ReadBoxWith(Read&& read, int64_t at, int64_t limit, Box* box, bool* cutShort) {
  // cutShort marks a header that is well formed but runs past `limit` (a truncated file), as
  // against a corrupt one.
  if (cutShort) *cutShort = false;
  if (at < 0 || limit - at < 8) {
    if (cutShort) *cutShort = at >= 0 && at < limit;
    return false;
  }
  uint8_t head[16];
  if (!read(head, 8, at)) return false;
  // head is 16 bytes, so the U64 below reads bytes 8 to 15 once they are read.
  Reader r(head, 0, sizeof head);
  uint64_t size = r.U32();
  box->type = r.U32();
  box->at = at;
  box->header = 8;
  // A size of 1 means a 64-bit size follows the type, making the header 16 bytes.
  if (size == 1) {
    if (limit - at < 16) {
      if (cutShort) *cutShort = true;
      return false;
    }
    if (!read(head + 8, 8, at + 8)) return false;
    size = r.U64();
    box->header = 16;
  }
  // A size smaller than its own header (0 included) is rejected. For example, at=100, limit=150
  // and size=80 runs 30 bytes past the limit, so cutShort is set.
  if (size < uint64_t(box->header) || size > uint64_t(limit - at)) {
    if (cutShort) *cutShort = size >= uint64_t(box->header) && size <= uint64_t(INT64_MAX);
    return false;
  }
  box->size = int64_t(size);
  return true;
}

}  // namespace

bool ReadBox(int fd, int64_t at, int64_t limit, Box* box, bool* cutShort) {
  return ReadBoxWith([fd](void* out, size_t size, int64_t offset) { return ReadAt(fd, out, size, offset); }, at,
                     limit, box, cutShort);
}

bool TopLevel::Read(void* out, size_t size, int64_t offset) {
  const auto inWindow = [&] {
    // Compares offset - windowAt_ against window_.size() - size, so a large offset cannot overflow
    // the sum.
    return offset >= windowAt_ && size <= window_.size() && uint64_t(offset - windowAt_) <= window_.size() - size;
  };
  // Only small reads within the file reload the window, starting at offset and clamped to limit_.
  // A failed reload empties it, and the read goes straight to the file.
  if (!inWindow() && size <= kWindowBytes && offset >= 0 && offset < limit_) {
    window_.resize(size_t(std::min<int64_t>(int64_t(kWindowBytes), limit_ - offset)));
    windowAt_ = offset;
    if (!ReadAt(fd_, window_.data(), window_.size(), offset)) window_.clear();
  }
  if (!inWindow()) return ReadAt(fd_, out, size, offset);
  std::memcpy(out, window_.data() + (offset - windowAt_), size);
  return true;
}

bool TopLevel::ReadWhole(const Box& box, int64_t cap, std::vector<uint8_t>* out) {
  if (box.size > cap) return false;
  out->resize(size_t(box.size));
  return Read(out->data(), out->size(), box.at);
}

bool TopLevel::BoxAt(int64_t at, Box* box, bool* cutShort) {
  return ReadBoxWith([this](void* out, size_t size, int64_t offset) { return Read(out, size, offset); }, at, limit_,
                     box, cutShort);
}

bool TopLevel::Next(Box* box) {
  if (failed_) return false;
  errno = 0;
  // A 16-byte run of zeros right after ftyp is taken as a 16-byte free box rather than a box of
  // size 0. fileTypeEnd_ is -1 when the file does not start with ftyp, so this never matches.
  if (at_ == fileTypeEnd_ && limit_ - at_ >= 16) {
    uint8_t hole[16];
    static const uint8_t kZeros[16] = {};
    if (!Read(hole, sizeof hole, at_)) {
      // Sticky only for an I/O error; end of file or a bad header just ends the walk.
      failed_ = errno != 0;
      return false;
    }
    if (std::memcmp(hole, kZeros, sizeof hole) == 0) {
      *box = Box{Tag("free"), at_, 8, 16};
      at_ += 16;
      return true;
    }
  }
  if (!BoxAt(at_, box)) {
    failed_ = errno != 0;
    return false;
  }
  if (at_ == 0) fileTypeEnd_ = box->type == Tag("ftyp") ? box->End() : -1;
  at_ = box->End();
  return true;
}

bool CopyRange(int in, int64_t from, int64_t to, int out, int64_t at) {
  // Copies in 1 MiB pieces. A short source (errno 0 from ReadAt) is reported as EIO.
  std::vector<uint8_t> block(size_t(1) << 20);
  while (from < to) {
    const size_t n = size_t(std::min<int64_t>(to - from, int64_t(block.size())));
    errno = 0;
    if (!ReadAt(in, block.data(), n, from) || !WriteAt(out, block.data(), n, at)) {
      if (errno == 0) errno = EIO;
      return false;
    }
    from += int64_t(n);
    at += int64_t(n);
  }
  return true;
}

// Counts only the bytes in data extents of [from, to), found by SEEK_DATA/SEEK_HOLE. For example,
// data [0,4096), a hole, then data [8192,10000) with to=10000 gives 5904 bytes, with dataEnd
// 10000. Where seeking fails with anything but ENXIO, the rest is counted as data.
int64_t DataBytes(int fd, int64_t from, int64_t to, int64_t* dataEnd) {
  int64_t bytes = 0, last = from;
  for (int64_t at = from; at < to;) {
    const off_t data = ::lseek(fd, off_t(at), SEEK_DATA);
    if (data < 0 && errno == ENXIO) break;  // a hole to the end
    if (data < 0) {
      bytes += to - at;
      last = to;
      break;
    }
    if (data >= to) break;
    const off_t hole = ::lseek(fd, data, SEEK_HOLE);
    const int64_t end = hole < 0 ? to : std::min<int64_t>(hole, to);
    bytes += end - int64_t(data);
    last = end;
    at = end;
  }
  if (dataEnd) *dataEnd = last;
  return bytes;
}

bool ReadWhole(int fd, const Box& box, int64_t cap, std::vector<uint8_t>* out) {
  if (box.size > cap) return false;
  out->resize(size_t(box.size));
  return ReadAt(fd, out->data(), out->size(), box.at);
}

bool FileBlocks::Load(int64_t at) {
  // Blocks start at multiples of kBlockBytes. Two are kept, and the swap brings back the previous
  // one when alternating between neighbours.
  const int64_t start = at - at % kBlockBytes;
  if (start == blockAt_) return true;
  std::swap(block_, other_);
  std::swap(blockAt_, otherAt_);
  if (start == blockAt_) return true;
  // Each block also holds kOverlapBytes past its end, so a run that crosses the boundary is whole
  // in one block.
  const int64_t size = std::min(kBlockBytes + kOverlapBytes, limit_ - start);
  block_.resize(size_t(std::max<int64_t>(size, 0)));
  // Marked invalid until the read succeeds, so a failed load never leaves stale bytes labelled
  // with the new start.
  blockAt_ = -1;
  if (size <= 0) return false;
  errno = 0;
  if (!ReadAt(fd_, block_.data(), block_.size(), start)) {
    failed_ = failed_ || errno != 0;
    return false;
  }
  bytesRead_ += size;
  blockAt_ = start;
  return true;
}

// The pointer stays valid only until the next call that loads a block.
const uint8_t* FileBlocks::At(int64_t at, size_t size) {
  if (at < 0 || size > size_t(kOverlapBytes) || at > limit_ - int64_t(size) || !Load(at)) return nullptr;
  // The block read holds its overlap, or the file ends within it.
  if (uint64_t(at - blockAt_) + size > block_.size()) return nullptr;
  return block_.data() + (at - blockAt_);
}

bool FileBlocks::Append(int64_t at, size_t size, std::vector<uint8_t>* out) {
  if (at < 0 || at > limit_ || int64_t(size) > limit_ - at) return false;
  while (size > 0) {
    if (!Load(at)) return false;
    // Takes bytes only up to the block's end, not into the overlap; the next pass loads the
    // following block.
    const size_t take = std::min(size, size_t(blockAt_ + kBlockBytes - at));
    out->insert(out->end(), block_.begin() + (at - blockAt_), block_.begin() + (at - blockAt_) + int64_t(take));
    at += int64_t(take);
    size -= take;
  }
  return true;
}

// Caches the extent found last. ENXIO means no data remains, so it returns limit_. Other errors
// treat `at` as data.
int64_t FileBlocks::DataFrom(int64_t at) {
  if (at >= dataAt_ && at < dataEnd_) return at;
  const off_t data = ::lseek(fd_, off_t(at), SEEK_DATA);
  if (data < 0) return errno == ENXIO ? limit_ : at;
  const off_t hole = ::lseek(fd_, data, SEEK_HOLE);
  dataAt_ = data;
  dataEnd_ = hole < data ? INT64_MAX : int64_t(hole);
  return data;
}

int64_t FileBlocks::Find(int64_t from, const char (&tag)[5], int64_t until) {
  // Each pass moves to the next block boundary after skipping any hole.
  for (int64_t at = std::max<int64_t>(from, 0); limit_ - at >= 4; at += kBlockBytes - at % kBlockBytes) {
    // A tag is never in a hole: it is not read through.
    at = DataFrom(at);
    if (limit_ - at < 4 || at >= until) return -1;
    if (!Load(at)) return -1;
    // The whole block with its overlap: a tag that starts near the block's
    // end is whole in it.
    const uint8_t* begin = block_.data() + (at - blockAt_);
    const auto* found = static_cast<const uint8_t*>(
        ::memmem(begin, size_t(block_.data() + block_.size() - begin), tag, 4));
    if (found) return blockAt_ + (found - block_.data());
  }
  return -1;
}

bool Child(const std::vector<uint8_t>& data, const Box& parent, uint32_t type, Box* found) {
  bool got = false;
  ForEachBox(data, size_t(parent.Body()), size_t(parent.End()), [&](const Box& b) {
    if (b.type != type) return true;
    *found = b;
    got = true;
    return false;
  });
  return got;
}

// A full box's first word: the version in the top byte, the flags in the low 24 bits.
std::pair<uint8_t, uint32_t> VersionAndFlags(Reader& r) {
  const uint32_t v = r.U32();
  return {uint8_t(v >> 24), v & 0xFFFFFFu};
}

// Any shortfall makes the reader fail for good. at_ jumps to the end, so every later read returns
// 0 and callers check once at the end.
bool Reader::Take(size_t n) {
  if (failed_ || end_ - at_ < n) {
    failed_ = true;
    at_ = end_;
    return false;
  }
  return true;
}

uint8_t Reader::U8() {
  if (!Take(1)) return 0;
  return data_[at_++];
}

uint16_t Reader::U16() {
  if (!Take(2)) return 0;
  const uint16_t v = uint16_t(data_[at_] << 8 | data_[at_ + 1]);
  at_ += 2;
  return v;
}

uint32_t Reader::U32() {
  if (!Take(4)) return 0;
  const uint8_t* p = data_ + at_;
  at_ += 4;
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

uint64_t Reader::U64() {
  const uint64_t high = U32();
  return high << 32 | U32();
}

void Reader::Skip(size_t n) {
  if (Take(n)) at_ += n;
}

// Writes a zero size as a placeholder and returns where the box began, for End. Boxes nested
// inside must be ended before their parent.
size_t Writer::Begin(uint32_t type) {
  const size_t begun = out_.size();
  U32(0);
  U32(type);
  return begun;
}

// Patches the placeholder with the box's whole length, header included, big-endian.
void Writer::End(size_t begun) {
  const auto size = uint32_t(out_.size() - begun);
  for (int i = 0; i < 4; ++i) out_[begun + size_t(i)] = uint8_t(size >> (24 - 8 * i));
}

void Writer::U16(uint16_t v) {
  U8(uint8_t(v >> 8));
  U8(uint8_t(v));
}

void Writer::U32(uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) U8(uint8_t(v >> shift));
}

void Writer::U64(uint64_t v) {
  U32(uint32_t(v >> 32));
  U32(uint32_t(v));
}

// Non-printable bytes show as '?'.
std::string TypeText(uint32_t type) {
  std::string text;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const char c = char(type >> shift);
    text += c >= 0x20 && c < 0x7F ? c : '?';
  }
  return text;
}

}  // namespace media::boxes

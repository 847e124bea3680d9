#pragma once
// The boxes of a QuickTime movie file, read and written without FFmpeg.
// Every size read is checked against what holds it before it is used: a
// box smaller than its header, or running past its parent or the file
// (64-bit sizes included), ends the walk that met it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace media::boxes {

constexpr uint32_t Tag(const char (&t)[5]) {
  return uint32_t(uint8_t(t[0])) << 24 | uint32_t(uint8_t(t[1])) << 16 | uint32_t(uint8_t(t[2])) << 8 |
         uint32_t(uint8_t(t[3]));
}

// A box: where it starts, its header's length and its whole size, all in
// bytes from the start of whatever it was read from.
struct Box {
  uint32_t type = 0;
  int64_t at = 0;
  int64_t header = 0;
  int64_t size = 0;
  int64_t Body() const { return at + header; }
  int64_t End() const { return at + size; }
};

// Reads `size` bytes at `offset`; false at the end of the file or on an error
// (errno tells which: 0 for the end).
bool ReadAt(int fd, void* out, size_t size, int64_t offset);
// Writes them all; false on an error (errno).
bool WriteAt(int fd, const void* data, size_t size, int64_t offset);

// The bytes from `from` to `to` of `in` written to `out` at `at`, read and
// written a block at a time; false on an error (errno, EIO at an early end).
bool CopyRange(int in, int64_t from, int64_t to, int out, int64_t at);

// The bytes from `from` to `to` that hold data, the file's holes left out
// (all of them where the file system cannot say where its holes are), and
// where the last of them ends (`from` when none do).
int64_t DataBytes(int fd, int64_t from, int64_t to, int64_t* dataEnd = nullptr);

// The box starting at `at` in a file, which must end by `limit`. false when
// none starts there whole: fewer bytes than a header left, a size below its
// header or past `limit`, or size 0 ("to the end of the file"). `cutShort`
// (when given) tells a box that only runs past `limit` (or a header cut
// there) from a size no whole box has (damage).
bool ReadBox(int fd, int64_t at, int64_t limit, Box* box, bool* cutShort = nullptr);

// The top-level boxes of a recording's file up to `limit`, in order. The 16
// bytes after the file-type box that a writer killed before it could mark
// them (zeros) count as one box of type 'free'. Next() is false at the end of
// the walk: `limit`, a box that is not whole, or a read error (Failed()).
// A recording's fragment header and the data header after it usually come
// in one read of the walk's small window, not three.
class TopLevel {
 public:
  TopLevel(int fd, int64_t limit) : fd_(fd), limit_(limit) {}
  bool Next(Box* box);
  bool Failed() const { return failed_; }
  int64_t FileTypeEnd() const { return fileTypeEnd_; }
  // Where the next box is looked for; the walk goes on from `at` after
  // SkipTo (past damage).
  int64_t At() const { return at_; }
  void SkipTo(int64_t at) { at_ = at; }
  // A box this walk met, read whole (as ReadWhole below).
  bool ReadWhole(const Box& box, int64_t cap, std::vector<uint8_t>* out);
  // The box at `at`, through the walk's window (as ReadBox above).
  bool BoxAt(int64_t at, Box* box, bool* cutShort = nullptr);

 private:
  bool Read(void* out, size_t size, int64_t offset);

  int fd_;
  int64_t limit_;
  int64_t at_ = 0;
  int64_t fileTypeEnd_ = -1;
  bool failed_ = false;
  std::vector<uint8_t> window_;
  int64_t windowAt_ = 0;
};

// A box's bytes, header included, read whole into memory; false when it is
// larger than `cap` or cannot be read.
bool ReadWhole(int fd, const Box& box, int64_t cap, std::vector<uint8_t>* out);

// A file up to `limit` read forward in blocks: each block starts at a
// multiple of kBlockBytes and is read with the kOverlapBytes after it, so
// that a field or a box type across the end of one block is whole in one
// read. The last two blocks read are kept: a header read across the end of
// one does not read it again. Every byte read is counted. A search skips
// the file's holes (they read as zeros and hold no box type).
class FileBlocks {
 public:
  static constexpr int64_t kBlockBytes = int64_t(64) << 10;
  static constexpr int64_t kOverlapBytes = 16;

  FileBlocks(int fd, int64_t limit) : fd_(fd), limit_(limit) {}
  // The `size` bytes at `at` (size <= kOverlapBytes); null past `limit` or
  // when a read fails (Failed()).
  const uint8_t* At(int64_t at, size_t size);
  // Appends the `size` bytes at `at` to `out`; false as At().
  bool Append(int64_t at, size_t size, std::vector<uint8_t>* out);
  // Where `tag` (4 bytes) next starts at or after `from`; -1 when nowhere
  // before `limit` (or on a failed read). The search gives up once it has
  // looked from `until` on.
  int64_t Find(int64_t from, const char (&tag)[5], int64_t until = INT64_MAX);
  bool Failed() const { return failed_; }
  int64_t Limit() const { return limit_; }
  int64_t BytesRead() const { return bytesRead_; }

 private:
  bool Load(int64_t at);
  // Where the file next holds data at or after `at` (`limit` when only a
  // hole is left); `at` where the file system cannot say.
  int64_t DataFrom(int64_t at);

  int fd_;
  int64_t limit_;
  int64_t dataAt_ = -1, dataEnd_ = -1;  // a stretch of data found last
  std::vector<uint8_t> block_;  // the block in use
  int64_t blockAt_ = -1;
  std::vector<uint8_t> other_;  // the one before
  int64_t otherAt_ = -1;
  int64_t bytesRead_ = 0;
  bool failed_ = false;
};

// Reads big-endian fields from bytes in memory, from `at` up to `end`; a read
// past `end` gives 0 and sets Failed().
class Reader {
 public:
  Reader(const uint8_t* data, size_t at, size_t end) : data_(data), at_(at), end_(end) {}
  uint8_t U8();
  uint16_t U16();
  uint32_t U32();
  uint64_t U64();
  void Skip(size_t n);
  size_t At() const { return at_; }
  size_t Left() const { return end_ - at_; }
  bool Failed() const { return failed_; }

 private:
  bool Take(size_t n);
  const uint8_t* data_;
  size_t at_;
  size_t end_;
  bool failed_ = false;
};

// The boxes in `data` from `at` to `end` (a parent's body), each whole
// within it; f(box) for each until f answers false. false when a box did not
// fit (the walk stopped there) or f stopped it.
template <typename F>
bool ForEachBox(const std::vector<uint8_t>& data, size_t at, size_t end, F f) {
  while (at < end) {
    Reader r(data.data(), at, end);
    Box box;
    uint64_t size = r.U32();
    box.type = r.U32();
    box.at = int64_t(at);
    box.header = 8;
    if (size == 1) {
      size = r.U64();
      box.header = 16;
    }
    if (r.Failed() || size < uint64_t(box.header) || size > end - at) return false;
    box.size = int64_t(size);
    if (!f(box)) return false;
    at += size_t(size);
  }
  return true;
}

// Builds boxes in memory: Begin writes a header whose size End fills in.
class Writer {
 public:
  size_t Begin(uint32_t type);
  void End(size_t begun);
  void U8(uint8_t v) { out_.push_back(v); }
  void U16(uint16_t v);
  void U32(uint32_t v);
  void U64(uint64_t v);
  void Bytes(const uint8_t* data, size_t size) { out_.insert(out_.end(), data, data + size); }
  // A version and 24 bits of flags.
  void FullBox(uint8_t version, uint32_t flags) { U32(uint32_t(version) << 24 | (flags & 0xFFFFFFu)); }
  std::vector<uint8_t>& Out() { return out_; }

 private:
  std::vector<uint8_t> out_;
};

// The first child of `parent` (a box read whole into `data`) of `type`.
bool Child(const std::vector<uint8_t>& data, const Box& parent, uint32_t type, Box* found);

// A full box's version and flags, its fields after them in `r`.
std::pair<uint8_t, uint32_t> VersionAndFlags(Reader& r);

std::string TypeText(uint32_t type);

}  // namespace media::boxes

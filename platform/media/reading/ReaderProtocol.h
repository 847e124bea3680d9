#pragma once
// What a program and the reading process of one of its files say to each
// other (ReaderService.h, ReaderProcess.h). Each side of the file (its
// pictures, its sound) has a socket of its own: a request goes down it, a
// reply comes back; what a reply carries (a picture, sound) lies in that
// side's shared memory, which the reading process makes, seals against
// shrinking and hands over with the reply that first uses it. The program
// checks every reply against what it asked and what the memory holds:
// the reading process runs FFmpeg on a file from outside, and what it says
// is taken for no more than that.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "reading/MovieFile.h"

namespace media::reader {

// The first message on the pictures' socket: who the reading process is
// (its pidfd comes with it).
struct Hello {
  uint32_t kind;
  int32_t pid;
};
// The second: how the open went; the movie's facts follow when it opened.
struct Opened {
  uint32_t kind;
  int32_t result;
  uint32_t yuv420;  // its pictures decode to 4:2:0, as far as the open knows
};
enum : uint32_t { kHello = 0x6C6C6548, kOpened = 0x6E65704F, kReply = 0x6C706552 };

enum class Op : uint32_t {
  kPicture = 1,    // the picture at t, width x height in `order`, rows as a Frame's
  kNextTime,       // the time of the picture after the one last given
  kYuv420,         // the picture at t as 4:2:0 planes of the coded size
  kSeekSound,      // the sound placed at t
  kReadSound,      // up to `frames` sample frames of sound
};

struct Request {
  Op op;
  uint32_t seq;
  int64_t t;
  int32_t width, height;
  uint32_t order;  // PixelOrder
  uint32_t pad;
  uint64_t frames;
};

struct Reply {
  uint32_t kind;  // kReply
  uint32_t seq;
  int32_t result;   // the call's answer (frames read, for sound)
  int32_t failure;  // why reads ended for good, 0 while they go on
  int64_t at;       // the picture's time
  int64_t next;     // kNextTime's answer
  int32_t width, height, rowBytes;
  uint32_t yuv420;  // the pictures decode to 4:2:0 (known once one was)
  uint64_t bytes;   // of the shared memory, from its start
};

// The most sound one request reads.
constexpr uint64_t kMostSoundFrames = uint64_t(1) << 20;
// The longest path a request carries.
constexpr size_t kMostPathBytes = 4096;

// A picture's rows as a Frame lays them.
inline int32_t RowBytes(int32_t width) { return (width * 4 + 15) / 16 * 16; }

// The facts of an open movie as bytes, and back: false when the bytes are
// not whole facts (then *facts is left as it was).
std::vector<uint8_t> EncodeFacts(const MovieFacts& facts);
bool DecodeFacts(const uint8_t* bytes, size_t size, MovieFacts* facts);

}  // namespace media::reader

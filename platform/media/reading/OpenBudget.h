#pragma once
// What reading one file from outside may cost, and how the reading process
// keeps within it (ReaderService.h). Its memory is bounded by the kernel
// (the address space) by what the pictures of the file's declared size
// need on the decoder's threads; its processor time follows the work asked
// of it: the open by the file's size, each picture by its size and each
// piece of sound, so that a kernel timer ends the process once a piece of
// work costs more than any movie of its kind. Whatever FFmpeg does inside
// one call ends with that process. Outside the reading process (a process
// that reads its files itself) nothing is kept and these cost nothing.
#include <cstdint>

extern "C" {
#include <libavutil/error.h>
struct AVFormatContext;
}

namespace media {

// Above what the pictures need: the libraries, threads' stacks, tables.
constexpr uint64_t kOpenMarginBytes = uint64_t(256) << 20;
// What a file that would cost more is taken for: damaged, as no movie of
// its kind costs that much.
constexpr int kOverBudget = AVERROR_INVALIDDATA;

// What decoding pictures of `width` x `height` holds at most on `threads`
// frame threads: the pictures a decoder may hold for reference and the one
// it makes, of up to three bytes a pixel (4:4:4, or 10 bits in 16), one of
// 32-bit pixels, and each further thread's pictures in flight and its
// stack. An unknown size (0) counts as 1080p, one past the largest the
// suite plays as that one.
uint64_t PictureNeedBytes(int64_t width, int64_t height, int threads = 1);
// The processor time one picture of that size may take to decode.
double PictureSeconds(int64_t width, int64_t height, int threads = 1);
// ... a piece of sound (a packet, or a seek).
double SoundSeconds();
// ... each request on its own (its message, a small picture's conversion).
double RequestSeconds();
// ... the open of a file of `bytes`, before its pictures: its index grows
// with it.
double OpenSeconds(int64_t bytes);

// The largest picture a decoder may make for a stream that declares
// `width` x `height`: that size with the room codecs align their coded
// pictures to; the largest the suite plays where the size is unknown.
struct PictureBound {
  int32_t width = 0, height = 0;
  // The decoder's own bound, in pixels: it checks its scratch buffers too,
  // which for a small picture outgrow it, so it is a 1080p picture's at
  // least.
  int64_t DecoderPixels() const;
};
PictureBound PictureBoundOf(int64_t width, int64_t height);

// This process reads files itself: the reading process, and programs
// that asked for it (Reading.h).
bool OpensInThisProcess();

// Whose work the processor time goes to: each side of a file is read on
// a thread of its own.
enum class WorkSide { kPicture, kSound };

class OpenBudget {
 public:
  // The reading process keeps the budget from now on: its address space
  // as it stands plus the margin and an unknown picture's need (under the
  // sanitizers, whose shadow memory takes terabytes of address space, the
  // bytes their allocator handed out, watched by a thread that ends the
  // process past the bound), and the processor time of the open of a file
  // of `fileBytes` on the picture side.
  static void Keep(int64_t fileBytes);
  static bool Kept();
  // The streams as the demuxer knows them now: the bound follows the
  // largest picture among them, and the open may decode one. False when
  // what was spent already passes the bound for that size.
  static bool StreamsKnown(const AVFormatContext* fmt);
  // The pictures decode on `threads` frame threads (1: none).
  static void DecoderThreads(int threads);
  // A picture of `bytes` is to be made for the program: the bound allows
  // for it and its conversion (the largest asked for so far).
  static void Output(uint64_t bytes);
  // What was spent so far is within the bound.
  static bool Within();
  // The bound on the address space (or the sanitizers' bytes) now.
  static uint64_t MemoryBound();

  // A piece of work of `side` begins, with the time a request takes of its
  // own: what it was granted before is spent.
  static void Begin(WorkSide side);
  // Its work may take `seconds` more (it begins if it had not).
  static void Grant(WorkSide side, double seconds);
  // It is over: the process may idle without a bound.
  static void End(WorkSide side);
  // More time for the work of the side whose thread calls (the sound's
  // thread, else the pictures').
  static void GrantHere(double seconds);
  // Called on the thread that does the sound side's work, so that its
  // processor time is told apart from the pictures'.
  static void SoundThread();
};

}  // namespace media

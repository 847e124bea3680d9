#pragma once
// What opening one file from outside may cost, and how the movie checker
// keeps within it. Every movie or sound file is opened first, to its first
// picture and sound, by the checker (MovieChecker.h), a process of its own
// whose memory and processor time the kernel bounds, so that whatever
// FFmpeg does inside one call ends with that process: a program opens a
// file itself only once the checker opened it within this budget.
#include <cstdint>

extern "C" {
#include <libavutil/error.h>
struct AVFormatContext;
}

namespace media {

// Above what an ordinary movie of its picture size needs.
constexpr uint64_t kOpenMarginBytes = uint64_t(256) << 20;
constexpr int kOpenProcessorSeconds = 2;
// What a file that would cost more is taken for: damaged, as no movie of
// its kind costs that much.
constexpr int kOverBudget = AVERROR_INVALIDDATA;

// What an ordinary movie of `width` x `height` needs to decode its first
// picture: the pictures a decoder may hold for reference and the one it
// makes, of up to three bytes a pixel (4:4:4, or 10 bits in 16), and one
// of 32-bit pixels. A size past the largest picture the suite plays is
// counted as that one; an unknown size (0) as a 1080p one.
uint64_t PictureNeedBytes(int64_t width, int64_t height);

// This process opens files itself, without the checker: the checker, and
// programs that asked for it (OpenChecks.h).
bool OpensInThisProcess();

// The checker's side: the bound on its memory follows what it has learnt
// of the pictures' size. Only the checker's child keeps one.
class OpenBudget {
 public:
  // The limits set for this process from now on: its processor time, and
  // its address space as it stands plus the margin and an unknown picture's
  // need (under the sanitizers, whose shadow memory takes terabytes of
  // address space, the bytes their allocator handed out, watched by a
  // thread that ends the process past the bound). Files opened here decode
  // on one thread.
  static void Keep();
  static bool Kept();
  // The streams as the demuxer knows them now: the bound follows the
  // largest picture among them. False when what was spent already passes
  // the bound for that size.
  static bool StreamsKnown(const AVFormatContext* fmt);
  // What was spent so far is within the bound.
  static bool Within();
};

}  // namespace media

#pragma once
// A movie file read and decoded in this process: what the reading process
// does for a program (ReaderService.h), and what Movie does itself where a
// process reads its files itself (fuzzing). Every movie is presented in 600
// units per second. The picture side and the sound side read the file
// through one demuxer, each from a thread of its own.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "media/Frame.h"
#include "media/Movie.h"

namespace media {

// What the open learnt of a movie: all a program asks of it without
// reading on.
struct MovieFacts {
  bool hasVideo = false, hasSound = false;
  VideoDescription video;
  SoundDescription sound;
  Size natural;
  int64_t duration = 0;
  uint32_t soundRate = 0;
  uint16_t soundChannels = 0;
  // It has pictures that cannot be shown (no decoder for them here, or no
  // size): only its sound is read.
  bool picturesUnreadable = false;
};

class MovieFile {
 public:
  MovieFile();
  ~MovieFile();
  MovieFile(const MovieFile&) = delete;
  MovieFile& operator=(const MovieFile&) = delete;

  // Opens the regular file `fd` holds (taken over), which `path` names:
  // 0 or an FFmpeg error (or one of Reading.h). `stop` as Movie::Open.
  int Open(int fd, const std::string& path, Movie::Pace pace, const std::atomic<bool>* stop);
  void Close();
  bool IsOpen() const;
  const MovieFacts& Facts() const;
  const std::string& Path() const;
  // Movie's of the same name: known once the decoder has seen a picture.
  bool DecodesToYuv420() const;
  // Why the reads of the file ended for good: 0 while they may go on;
  // kFileChanged, kPictureTooLarge, or the read's error.
  int Failure() const { return failure_; }

  // Movie's of the same names. FrameAt also tells the time of the picture.
  int FrameAt(int64_t t, Frame& out, Size size, PixelOrder order);
  int FrameInto(int64_t t, uint8_t* argb, int32_t rowBytes, size_t bytes, Size size, PixelOrder order);
  int64_t NextFrameTime();
  // The picture at t as 4:2:0 planes of the coded size, one after the
  // other (Y, then Cb and Cr at half the width and height, rounded up)
  // with no gap, into `out` of `bytes`; -1 as Movie::FrameYuv420Into.
  int FrameYuv420At(int64_t t, uint8_t* out, size_t bytes);
  // The time of the picture FrameAt or FrameYuv420At last gave.
  int64_t ShownAt() const { return currentAt_; }
  int SeekSound(int64_t t);
  int ReadSound(size_t frames, std::vector<uint8_t>& out);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::atomic<int> failure_{0};
  int64_t currentAt_ = 0;
};

// Bytes of a 4:2:0 picture of `size` laid out as FrameYuv420At lays it.
size_t Yuv420Bytes(Size size);

}  // namespace media

#pragma once
// One FFmpeg input (a device, a lavfi graph or a file) with the decoder of
// one of its streams: frames come out decoded.
#include <atomic>
#include <string>

#include "FFmpeg.h"

namespace media {

class InputReader {
 public:
  InputReader();
  ~InputReader();
  InputReader(const InputReader&) = delete;
  InputReader& operator=(const InputReader&) = delete;

  // format: an FFmpeg input format name (null to probe a file). Returns 0 or
  // an FFmpeg error. `options` is consumed.
  int Open(const char* format, const std::string& url, AVDictionary** options, AVMediaType type);
  // A movie or sound file from outside (see FileInput.h). 0 or an FFmpeg error.
  int OpenFile(const std::string& path, AVMediaType type);
  void Close();

  // The next decoded frame of the stream: 0, AVERROR(EAGAIN) when the input
  // has nothing yet, AVERROR_EOF at the end, or another error.
  int Next(AVFrame* frame);

  // Jumps to the key frame at or before `timestamp` (stream time base) and
  // empties the decoder. 0 or an FFmpeg error.
  int Seek(int64_t timestamp);

  // Makes a blocked read give up (from another thread).
  void Interrupt() { interrupted_ = true; }

  AVFormatContext* Format() const { return fmt_; }
  AVStream* Stream() const { return stream_; }
  AVCodecContext* Decoder() const { return dec_.get(); }
  // Decoder threads for the next Open (1: none). Frame threads decode
  // several pictures at once, each holding a decoder and pictures of its
  // own, and frames leave later; without them the threads share the slices
  // of one picture (where the stream has several).
  void SetDecoderThreads(int n, bool frameThreads = true) {
    threads_ = n;
    frameThreads_ = frameThreads;
  }

 private:
  int threads_ = 1;
  bool frameThreads_ = true;
  static int InterruptCallback(void* self);
  int OpenStream(AVMediaType type);
  // The container's own seek to `timestamp` or before (any packet when it
  // has no key frame there).
  int SeekNear(int64_t timestamp);

  AVFormatContext* fmt_ = nullptr;
  AVStream* stream_ = nullptr;
  ff::CodecPtr dec_;
  ff::PacketPtr packet_;
  bool draining_ = false;
  bool ownIo_ = false;  // opened by OpenFile
  std::atomic<bool> interrupted_{false};
};

}  // namespace media

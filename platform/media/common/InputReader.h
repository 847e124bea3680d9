#pragma once
// One FFmpeg input (a device or a lavfi graph) with the decoder of one of
// its streams, or the decoder of one stream of a movie file's demuxer,
// which the readers of its other streams share: frames come out decoded.
#include <atomic>
#include <string>

#include "common/FFmpeg.h"

namespace media {

class Demuxer;

class InputReader {
 public:
  InputReader();
  ~InputReader();
  InputReader(const InputReader&) = delete;
  InputReader& operator=(const InputReader&) = delete;

  // format: an FFmpeg input format name (null to probe a file); a device's
  // caller registers the devices first (ff::RegisterDevices). Returns 0 or
  // an FFmpeg error. `options` is consumed.
  int Open(const char* format, const std::string& url, AVDictionary** options, AVMediaType type);
  // The decoder of the best stream of `type` of a movie file's demuxer,
  // which must outlive this reader's use of it; made while nothing reads the
  // demuxer. 0 or an FFmpeg error.
  int Open(Demuxer& demuxer, AVMediaType type);
  // From now on the demuxer keeps the stream's packets for this reader:
  // before its first Next or Seek, once it is to be read (a stream taken and
  // never read would hold the others' reads up to the demuxer's bound).
  void Take();
  void Close();

  // The next decoded frame of the stream: 0, AVERROR(EAGAIN) when the input
  // has nothing yet, AVERROR_EOF at the end, or another error.
  int Next(AVFrame* frame);

  // A file's stream: jumps to the key frame at or before `timestamp` (stream
  // time base) and empties the decoder. 0 or an FFmpeg error.
  int Seek(int64_t timestamp);

  // Makes a blocked read give up (from another thread).
  void Interrupt() { interrupted_ = true; }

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
  // For the next Open: no picture larger than `most` on either side, nor
  // of more than `pixels`, is made; the decoder refuses it before it
  // allocates it.
  void SetPictureBound(Size most, int64_t pixels) {
    bound_.most = most;
    bound_.pixels = pixels;
  }
  // A picture was refused for its size since the Open.
  bool PictureRefused() const { return bound_.refused.load(); }

 private:
  // What the decoder's allocation of a picture checks (its opaque).
  struct Bound {
    Size most;
    int64_t pixels = 0;
    std::atomic<bool> refused{false};
  };
  static int GetBuffer(AVCodecContext* c, AVFrame* frame, int flags);
  Bound bound_;
  int threads_ = 1;
  bool frameThreads_ = true;
  static int InterruptCallback(void* self);
  int OpenStream(AVFormatContext* fmt, AVMediaType type);
  // The next packet of the stream.
  int ReadPacket();
  // Next's work: packets into the decoder until a frame comes.
  int Decode(AVFrame* frame);

  AVFormatContext* fmt_ = nullptr;  // a device's own
  Demuxer* demuxer_ = nullptr;      // a file's, shared
  AVStream* stream_ = nullptr;
  ff::CodecPtr dec_;
  ff::PacketPtr packet_;
  bool draining_ = false;
  std::atomic<bool> interrupted_{false};
};

}  // namespace media

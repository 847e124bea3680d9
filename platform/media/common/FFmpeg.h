#pragma once
// Small owners and helpers around the FFmpeg C structures.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavdevice/avdevice.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/YuvToArgb.h"
#include "media/Frame.h"

namespace media::ff {

struct FrameFree {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct CodecFree {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct SwsFree {
  void operator()(SwsContext* s) const { sws_freeContext(s); }
};
struct SwrFree {
  void operator()(SwrContext* s) const { swr_free(&s); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;
using CodecPtr = std::unique_ptr<AVCodecContext, CodecFree>;
using SwsPtr = std::unique_ptr<SwsContext, SwsFree>;
using SwrPtr = std::unique_ptr<SwrContext, SwrFree>;

inline std::string ErrorText(int err) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(err, text, sizeof text);
  return text;
}

// Sets FFmpeg's log level and its bound on one allocation once per
// process; every path into FFmpeg starts here.
void Setup();
// Setup, and the capture devices registered (FFmpegDevices.cpp: only the
// capture side links libavdevice, which the reading program does without).
void RegisterDevices();

// Converts decoded pictures of any format and size to 32-bit pixels.
// A, R, G, B: planar YUV with halved chroma (what cameras' MJPEG and the
// stand-in give) at its own even size goes through our AVX2 rows where the
// processor has them, which give swscale's bytes; everything else through
// swscale. The screen's order (for a player showing pictures at the size
// they take on screen): 4:2:0 is scaled as YUV first, a third of the
// samples of the pixels, and converted once at the size it is shown.
class PictureConverter {
 public:
  // Into out's rows, outRowBytes apart; out holds outBytes bytes from its
  // start (the rows, and what room the caller has after them): nothing past
  // them is written. False when the conversion cannot be set up or the
  // picture does not fit.
  bool Convert(const AVFrame* in, int outWidth, int outHeight, uint8_t* out, int outRowBytes, size_t outBytes,
               PixelOrder order = PixelOrder::kArgb);

 private:
  bool ConvertYuv(const AVFrame* in, uint8_t* out, int outRowBytes);
  bool ConvertNative(const AVFrame* in, int outWidth, int outHeight, uint8_t* out, int outRowBytes,
                     size_t outBytes);
  // from through ctx_ into out (as Convert).
  bool Scale(const AVFrame* from, int outWidth, int outHeight, uint8_t* out, int outRowBytes, size_t outBytes);
  // in scaled to outWidth x outHeight in its own 4:2:0 format, into scaled_.
  bool ScaleYuv(const AVFrame* in, int outWidth, int outHeight);

  SwsContext* ctx_ = nullptr;
  SwsPtr owner_;
  std::optional<YuvToArgb> yuv_;
  bool yuvFullRange_ = false;
  SwsContext* scaleCtx_ = nullptr;
  SwsPtr scaleOwner_;
  FramePtr scaled_;
  std::vector<uint8_t> roomy_;  // pictures for callers without room past their rows
};

}  // namespace media::ff

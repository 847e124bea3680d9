#include "common/FFmpeg.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace media::ff {

namespace {

constexpr size_t kMostAllocationBytes = size_t(512) << 20;

}  // namespace

void Setup() {
  static std::once_flag once;
  std::call_once(once, [] {
    // FFmpeg's own lines ("moov atom not found") mean nothing to a user, who
    // hears of a file that cannot be played from the program itself; they
    // reach the terminal only when a trace was asked for.
    const char* trace = std::getenv("DUNSELLOW_TRACE");
    av_log_set_level(trace && *trace ? AV_LOG_ERROR : AV_LOG_QUIET);
    // A table or buffer a demuxer sizes from what a file claims (Matroska,
    // AVI, MPEG-TS and the rest, whose claims are not checked first) is
    // refused past this. It bounds every single allocation of the process,
    // so it is twice the largest one a movie we play needs: a picture of 8K
    // (7680 x 4320) in four channels of 16 bits, 265 MB, the largest packet
    // too (that picture uncompressed); a day's index of pictures at 60 a
    // second takes 124 MB.
    av_max_alloc(kMostAllocationBytes);
  });
}

bool PictureConverter::ConvertYuv(const AVFrame* in, uint8_t* out, int outRowBytes) {
  const auto format = AVPixelFormat(in->format);
  const bool full = format == AV_PIX_FMT_YUVJ420P || format == AV_PIX_FMT_YUVJ422P;
  const bool halfHigh = format == AV_PIX_FMT_YUV420P || format == AV_PIX_FMT_YUVJ420P;
  // Without AVX2 our rows are no faster than swscale's own.
  if (BestPixelForm() != PixelForm::Avx2) return false;
  if (!halfHigh && format != AV_PIX_FMT_YUV422P && format != AV_PIX_FMT_YUVJ422P) return false;
  // Elsewhere swscale takes paths of other rounding.
  if (in->width % 2 != 0 || in->height % 2 != 0 || in->linesize[0] <= 0 || in->linesize[1] <= 0 ||
      in->linesize[1] != in->linesize[2])
    return false;
  if (!yuv_ || yuvFullRange_ != full) {
    yuv_.emplace(full);
    yuvFullRange_ = full;
  }
  // Luma rows 2k and 2k + 1 share chroma row k (4:2:2's even rows).
  const int chromaStride = halfHigh ? in->linesize[1] : 2 * in->linesize[1];
  yuv_->Picture(in->data[0], in->linesize[0], in->data[1], in->data[2], chromaStride, in->width, in->height, out,
                outRowBytes, PixelForm::Avx2);
  return true;
}

bool PictureConverter::ScaleYuv(const AVFrame* in, int outWidth, int outHeight) {
  const auto format = AVPixelFormat(in->format);
  if (!scaled_ || scaled_->width != outWidth || scaled_->height != outHeight || scaled_->format != format) {
    scaled_.reset(av_frame_alloc());
    if (!scaled_) return false;
    scaled_->width = outWidth;
    scaled_->height = outHeight;
    scaled_->format = format;
    if (av_frame_get_buffer(scaled_.get(), 0) < 0) {
      scaled_.reset();
      return false;
    }
  }
  scaleCtx_ = sws_getCachedContext(scaleOwner_.release(), in->width, in->height, format, outWidth, outHeight, format,
                                   SWS_BILINEAR, nullptr, nullptr, nullptr);
  scaleOwner_.reset(scaleCtx_);
  return scaleCtx_ && sws_scale(scaleCtx_, in->data, in->linesize, 0, in->height, scaled_->data, scaled_->linesize) ==
                          outHeight;
}

bool PictureConverter::Scale(const AVFrame* from, int outWidth, int outHeight, uint8_t* out, int outRowBytes,
                             size_t outBytes) {
  // swscale's x86 rows write whole blocks of 8 pixels: in rows too short for
  // the last block they leave its pixels out, and they write past the last
  // row; its packed RGB to A, R, G, B writes every row one byte late, the
  // last byte past the row. It is given rows of whole blocks and Frame's
  // slack after them: the caller's when they have that room (a Frame), else
  // ours, copied over (an offscreen world is its rows and nothing more).
  const size_t row = size_t(outWidth) * 4;
  const int64_t blocks = (int64_t(outWidth) + 7) / 8 * 32;
  if (blocks > INT32_MAX) return false;
  uint8_t* to = out;
  int stride = outRowBytes;
  if (outRowBytes < blocks || outBytes < size_t(outHeight) * size_t(outRowBytes) + Frame::kSlack) {
    stride = int(blocks);
    roomy_.resize(size_t(outHeight) * size_t(stride) + Frame::kSlack);
    to = roomy_.data();
  }
  uint8_t* planes[4] = {to, nullptr, nullptr, nullptr};
  int strides[4] = {stride, 0, 0, 0};
  if (sws_scale(ctx_, from->data, from->linesize, 0, from->height, planes, strides) != outHeight) return false;
  if (to != out)
    for (int y = 0; y < outHeight; ++y) std::memcpy(out + size_t(y) * outRowBytes, to + size_t(y) * stride, row);
  return true;
}

bool PictureConverter::ConvertNative(const AVFrame* in, int outWidth, int outHeight, uint8_t* out,
                                     int outRowBytes, size_t outBytes) {
  const auto format = AVPixelFormat(in->format);
  const AVFrame* from = in;
  if ((in->width != outWidth || in->height != outHeight) &&
      (format == AV_PIX_FMT_YUV420P || format == AV_PIX_FMT_YUVJ420P)) {
    if (!ScaleYuv(in, outWidth, outHeight)) return false;
    from = scaled_.get();
  }
  // AV_PIX_FMT_RGB32 is the native word 0xAARRGGBB, whatever the byte order.
  ctx_ = sws_getCachedContext(owner_.release(), from->width, from->height, AVPixelFormat(from->format), outWidth,
                              outHeight, AV_PIX_FMT_RGB32, SWS_BILINEAR, nullptr, nullptr, nullptr);
  owner_.reset(ctx_);
  return ctx_ && Scale(from, outWidth, outHeight, out, outRowBytes, outBytes);
}

bool PictureConverter::Convert(const AVFrame* in, int outWidth, int outHeight, uint8_t* out, int outRowBytes,
                               size_t outBytes, PixelOrder order) {
  if (!out || outWidth <= 0 || outHeight <= 0 || outRowBytes < int64_t(outWidth) * 4 ||
      outBytes < size_t(outHeight - 1) * size_t(outRowBytes) + size_t(outWidth) * 4)
    return false;
  if (order == PixelOrder::kNative) return ConvertNative(in, outWidth, outHeight, out, outRowBytes, outBytes);
  if (in->width == outWidth && in->height == outHeight && ConvertYuv(in, out, outRowBytes)) return true;
  ctx_ = sws_getCachedContext(owner_.release(), in->width, in->height, AVPixelFormat(in->format),
                              outWidth, outHeight, AV_PIX_FMT_ARGB, SWS_BILINEAR, nullptr,
                              nullptr, nullptr);
  owner_.reset(ctx_);
  return ctx_ && Scale(in, outWidth, outHeight, out, outRowBytes, outBytes);
}

}  // namespace media::ff

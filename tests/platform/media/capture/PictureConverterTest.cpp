#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "common/FFmpeg.h"

namespace {

using namespace media;

// Every pixel of the caller's rows is written, and nothing after them,
// whatever room the caller has past its last row: an offscreen world is its
// rows and no more, a Frame has its slack. swscale turns packed RGB into A,
// R, G, B one byte late, each row's last byte past the row; its x86 rows
// write whole blocks of 8 pixels, past the last row, and leave out the last
// block where a row is too short for it. Each picture is made twice, over
// two fillings: what a conversion leaves out shows as a difference.
TEST(PictureConverter, WritesEveryPixelOfTheCallersRowsAndNothingPastThem) {
  struct Case {
    AVPixelFormat format;
    Size in, out;
    PixelOrder order;
  } cases[] = {
      {AV_PIX_FMT_RGB24, {64, 48}, {64, 48}, PixelOrder::kArgb},  // a PNG movie's pictures
      {AV_PIX_FMT_BGR24, {64, 48}, {64, 48}, PixelOrder::kArgb},
      {AV_PIX_FMT_RGB565LE, {32, 16}, {32, 16}, PixelOrder::kArgb},
      {AV_PIX_FMT_BGR555LE, {32, 16}, {32, 16}, PixelOrder::kArgb},
      {AV_PIX_FMT_RGB24, {64, 48}, {40, 30}, PixelOrder::kArgb},
      {AV_PIX_FMT_RGB24, {64, 48}, {64, 48}, PixelOrder::kNative},
      {AV_PIX_FMT_RGBA, {64, 48}, {64, 48}, PixelOrder::kArgb},
      {AV_PIX_FMT_YUV420P, {64, 48}, {64, 48}, PixelOrder::kArgb},
      {AV_PIX_FMT_YUV420P, {33, 20}, {33, 20}, PixelOrder::kArgb},
      {AV_PIX_FMT_YUV420P, {36, 20}, {36, 20}, PixelOrder::kNative},  // a block and a half
      {AV_PIX_FMT_YUV420P, {33, 20}, {33, 20}, PixelOrder::kNative},
      {AV_PIX_FMT_YUV420P, {66, 34}, {36, 20}, PixelOrder::kNative},  // scaled as 4:2:0 first
      {AV_PIX_FMT_YUVJ422P, {36, 20}, {36, 20}, PixelOrder::kNative},
      {AV_PIX_FMT_YUV420P, {1920, 1080}, {1366, 768}, PixelOrder::kNative},
      {AV_PIX_FMT_YUYV422, {64, 48}, {64, 48}, PixelOrder::kArgb},
      {AV_PIX_FMT_GRAY8, {64, 48}, {96, 72}, PixelOrder::kArgb},
  };
  constexpr size_t kGuard = 64;
  std::mt19937 random(5);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(av_get_pix_fmt_name(c.format)) + " to " + std::to_string(c.out.width) + "x" +
                 std::to_string(c.out.height) + (c.order == PixelOrder::kNative ? " native" : ""));
    ff::FramePtr in(av_frame_alloc());
    in->format = c.format;
    in->width = c.in.width;
    in->height = c.in.height;
    ASSERT_GE(av_frame_get_buffer(in.get(), 0), 0);
    for (AVBufferRef* plane : in->buf)
      if (plane)
        for (size_t i = 0; i < plane->size; ++i) plane->data[i] = uint8_t(random());
    Frame frame;
    frame.Resize(c.out.width, c.out.height);
    const int rowBytes = frame.rowBytes;  // a world's rows are as long
    const size_t row = size_t(c.out.width) * 4;
    // The rows only (a world), then with a Frame's slack.
    std::vector<uint8_t> first;
    for (size_t given : {size_t(rowBytes) * size_t(c.out.height), frame.pixels.size()}) {
      for (uint8_t fill : {uint8_t(0x5A), uint8_t(0xA5)}) {
        std::vector<uint8_t> buffer(given + kGuard, fill);
        ff::PictureConverter converter;
        ASSERT_TRUE(converter.Convert(in.get(), c.out.width, c.out.height, buffer.data(), rowBytes, given, c.order));
        size_t past = 0;
        for (size_t i = given; i < buffer.size(); ++i) past += buffer[i] != fill;
        EXPECT_EQ(past, 0u) << "bytes written past the " << given << " given";
        std::vector<uint8_t> picture;
        for (int y = 0; y < c.out.height; ++y)
          picture.insert(picture.end(), buffer.begin() + y * rowBytes, buffer.begin() + y * rowBytes + row);
        if (first.empty()) first = picture;
        size_t differ = 0;
        for (size_t i = 0; i < picture.size(); ++i) differ += picture[i] != first[i];
        EXPECT_EQ(differ, 0u) << "pixel bytes not as in the first picture, " << given << " bytes given";
      }
    }
  }
}

}  // namespace

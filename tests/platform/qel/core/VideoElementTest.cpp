// The video element: pictures copied from A, R, G, B or taken over in the
// screen's form, drawn unscaled where they have their size on screen, and
// the callback told when that size changes.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "qel/QelVideo.h"

namespace {

struct Told {
  std::vector<SIZE> sizes;
};

int32_t Callback(QelObject, int32_t event, QELLPARAM param, void* data) {
  if (event == qel::kVideoResizeEvent)
    static_cast<Told*>(data)->sizes.push_back(SIZE{int32_t(param & 0xffff), int32_t((param >> 16) & 0xffff)});
  return 0;
}

struct VideoElementTest : ::testing::Test {
  void SetUp() override {
    view = dynamic_cast<qel::VideoElement*>(qel::CreateElement(qel::kVideoClass, "view_Video"));
    ASSERT_NE(view, nullptr);
    view->SetCallback(&Callback, &told);
    // Filling its area, as in the player's window.
    area = qel::CreateElement(QelFourCC("cata"), "cata_PlayWnd");
    area->SetFrameSize(SIZE{200, 100});
    view->SetWidthMethod(qel::kSizeFill);
    view->SetHeightMethod(qel::kSizeFill);
    view->PutInside(area, nullptr);
    area->LayoutNow();
    window = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 200, 100);
  }
  void TearDown() override {
    cairo_surface_destroy(window);
    view->Release();
    area->Release();
  }
  // The window's pixel at x, y after the view painted over black.
  uint32_t Painted(int x, int y) {
    cairo_t* cr = cairo_create(window);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    view->PaintOver(cr);
    cairo_destroy(cr);
    cairo_surface_flush(window);
    uint32_t word;
    std::memcpy(&word, cairo_image_surface_get_data(window) + y * cairo_image_surface_get_stride(window) + x * 4, 4);
    return word & 0xffffff;
  }
  static std::vector<uint8_t> Native(int w, int h, int rowBytes, uint32_t base) {
    std::vector<uint8_t> pixels(size_t(rowBytes) * h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const uint32_t word = base + uint32_t(x) + (uint32_t(y) << 8);
        std::memcpy(pixels.data() + y * rowBytes + x * 4, &word, 4);
      }
    return pixels;
  }
  qel::Element* area = nullptr;
  qel::VideoElement* view = nullptr;
  cairo_surface_t* window = nullptr;
  Told told;
};

TEST_F(VideoElementTest, ThePictureSizeOnScreenIsToldWhenItChanges) {
  EXPECT_EQ(view->PictureSize().cx, 0) << "nothing to fit yet";
  view->SetDisplaySize(SIZE{160, 120});
  ASSERT_EQ(told.sizes.size(), 1u);
  EXPECT_EQ(told.sizes[0].cx, 133);
  EXPECT_EQ(told.sizes[0].cy, 100);
  view->SetDisplaySize(SIZE{320, 240});
  EXPECT_EQ(told.sizes.size(), 1u) << "the same shape: the same size";
  area->SetFrameSize(SIZE{400, 400});
  area->LayoutNow();
  ASSERT_EQ(told.sizes.size(), 2u) << "a new layout";
  EXPECT_EQ(told.sizes[1].cx, 400);
  EXPECT_EQ(told.sizes[1].cy, 300);
  EXPECT_EQ(view->PictureSize().cy, 300);
}

TEST_F(VideoElementTest, ScreenPicturesAreTakenOverAndDrawnAsTheyAre) {
  view->SetDisplaySize(SIZE{160, 80});
  const int w = 200, h = 100, rowBytes = 816;
  std::vector<uint8_t> first = Native(w, h, rowBytes, 0x100000);
  const uint8_t* firstData = first.data();
  view->ShowNativeFrame(first, w, h, rowBytes, 40000);
  EXPECT_TRUE(first.empty()) << "nothing to give back the first time";
  EXPECT_EQ(view->FrameTimeUs(), 40000);
  EXPECT_EQ(Painted(0, 0), 0x100000u);
  EXPECT_EQ(Painted(37, 61), 0x100000u + 37 + (61 << 8)) << "every pixel where it was";
  std::vector<uint8_t> second = Native(w, h, rowBytes, 0x200000);
  view->ShowNativeFrame(second, w, h, rowBytes, 80000);
  EXPECT_EQ(second.data(), firstData) << "the first picture's buffer comes back";
  EXPECT_EQ(Painted(199, 99), 0x200000u + 199 + (99 << 8));
  EXPECT_EQ(view->FramesShown(), 2);
  // A picture of another size is scaled into the place, as before.
  std::vector<uint8_t> half = Native(100, 50, 400, 0x300000);
  view->ShowNativeFrame(half, 100, 50, 400, 120000);
  EXPECT_EQ(Painted(1, 1) & 0xff0000, 0x300000u);
  EXPECT_EQ(Painted(198, 98) & 0xff0000, 0x300000u);
}

TEST_F(VideoElementTest, ArgbPicturesAreCopiedInTheirColours) {
  std::vector<uint8_t> argb(64 * 4 * 32);
  for (size_t i = 0; i < argb.size(); i += 4) {
    argb[i] = 0xff, argb[i + 1] = 0x12, argb[i + 2] = 0x34, argb[i + 3] = 0x56;
  }
  // After a picture taken over, a copied one gets a surface of its own.
  std::vector<uint8_t> native = Native(200, 100, 800, 0x400000);
  view->ShowNativeFrame(native, 200, 100, 800, 0);
  view->ShowFrame(argb.data(), 64, 32, 64 * 4, 0);
  std::fill(argb.begin(), argb.end(), 0);  // the caller's buffer is free at once
  EXPECT_EQ(Painted(100, 50), 0x123456u);
  EXPECT_EQ(Painted(0, 0), 0x123456u) << "scaled up, the edges do not fade";
  EXPECT_EQ(Painted(199, 99), 0x123456u);
}

}  // namespace

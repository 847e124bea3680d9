// Red eye on a small drawn face: the two red pupils lose their red; lips,
// a red patch, a lone red dot and the skin stay byte for byte.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "img/Operations.h"

namespace {

struct Rgb {
  uint8_t r, g, b;
};

void Put(img::Bitmap& p, int32_t x, int32_t y, Rgb c) {
  uint8_t* px = p.mutable_row(y) + size_t(x) * 3;
  px[0] = c.b, px[1] = c.g, px[2] = c.r;
}

Rgb At(const img::Bitmap& p, int32_t x, int32_t y) {
  const uint8_t* px = p.row(y) + size_t(x) * 3;
  return Rgb{px[2], px[1], px[0]};
}

// Fills the ellipse centred on (cx, cy) with radii rx, ry.
void Ellipse(img::Bitmap& p, int32_t cx, int32_t cy, int32_t rx, int32_t ry, Rgb c) {
  for (int32_t y = cy - ry; y <= cy + ry; ++y) {
    for (int32_t x = cx - rx; x <= cx + rx; ++x) {
      const double dx = double(x - cx) / rx, dy = double(y - cy) / ry;
      if (dx * dx + dy * dy <= 1.0) Put(p, x, y, c);
    }
  }
}

constexpr Rgb kSkin{222, 176, 146}, kWhite{236, 232, 228}, kIris{92, 66, 44}, kPupil{196, 34, 38},
    kHighlight{250, 246, 244}, kLips{198, 72, 84}, kShirt{204, 28, 30};

// A face 240 x 180: two eyes with red pupils (a highlight in each), lips,
// a red shirt in one corner and one red button at the other.
img::Bitmap Face(bool redEyes) {
  img::Bitmap p = img::Bitmap::Create(240, 180);
  for (int32_t y = 0; y < p.height(); ++y)
    for (int32_t x = 0; x < p.width(); ++x) Put(p, x, y, kSkin);
  for (int32_t cx : {90, 150}) {
    Ellipse(p, cx, 70, 16, 9, kWhite);
    Ellipse(p, cx, 70, 8, 8, kIris);
    Ellipse(p, cx, 70, 5, 5, redEyes ? kPupil : Rgb{20, 16, 16});
    Put(p, cx + 1, 68, kHighlight);
  }
  Ellipse(p, 120, 130, 24, 7, kLips);
  for (int32_t y = 150; y < 180; ++y)
    for (int32_t x = 0; x < 60; ++x) Put(p, x, y, kShirt);
  Ellipse(p, 215, 160, 5, 5, kShirt);
  return p;
}

bool InPupil(int32_t x, int32_t y) {
  for (int32_t cx : {90, 150}) {
    if ((x - cx) * (x - cx) + (y - 70) * (y - 70) <= 25) return true;
  }
  return false;
}

TEST(RedEye, ThePupilsLoseTheirRedAndNothingElseChanges) {
  const img::Bitmap before = Face(true);
  img::Bitmap after = before;
  EXPECT_EQ(img::ReduceRedEye(after), 2);
  int changed = 0;
  for (int32_t y = 0; y < after.height(); ++y) {
    for (int32_t x = 0; x < after.width(); ++x) {
      const Rgb a = At(before, x, y), b = At(after, x, y);
      if (InPupil(x, y) && a.r == kPupil.r) {
        // Red down to the mean of green and blue; those stay.
        EXPECT_EQ(b.r, (kPupil.g + kPupil.b) / 2) << x << "," << y;
        EXPECT_EQ(b.g, a.g);
        EXPECT_EQ(b.b, a.b);
        ++changed;
      } else {
        ASSERT_TRUE(a.r == b.r && a.g == b.g && a.b == b.b) << "changed at " << x << "," << y;
      }
    }
  }
  EXPECT_GT(changed, 2 * 60);
}

TEST(RedEye, PicturesWithoutRedEyesStayAsTheyAre) {
  // A table of pictures no pupil is found in: each must come back unchanged.
  struct Case {
    const char* what;
    std::function<img::Bitmap()> make;
  } cases[] = {
      {"dark pupils", [] { return Face(false); }},
      {"one red eye alone", [] {
         img::Bitmap p = Face(false);
         Ellipse(p, 90, 70, 5, 5, kPupil);
         return p;
       }},
      {"red dots all over", [] {
         img::Bitmap p = Face(false);
         for (int32_t y = 10; y < 180; y += 20)
           for (int32_t x = 10; x < 240; x += 20) Ellipse(p, x, y, 3, 3, kShirt);
         return p;
       }},
      {"all red", [] {
         img::Bitmap p = img::Bitmap::Create(64, 48);
         for (int32_t y = 0; y < p.height(); ++y)
           for (int32_t x = 0; x < p.width(); ++x) Put(p, x, y, kShirt);
         return p;
       }},
      {"one pixel", [] { return img::Bitmap::Filled(1, 1, 200); }},
  };
  for (Case& c : cases) {
    const img::Bitmap before = c.make();
    img::Bitmap after = before;
    EXPECT_EQ(img::ReduceRedEye(after), 0) << c.what;
    EXPECT_TRUE(after.SharesPixelsWith(before)) << c.what << ": written without a pupil";
  }
  img::Bitmap none;
  EXPECT_EQ(img::ReduceRedEye(none), 0);
}

}  // namespace

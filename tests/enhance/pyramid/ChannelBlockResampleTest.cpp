// Reduce and expand between rectangles and blocks of two pyramid levels: the
// block kernels placed on the pictures' grid whatever the parity of a corner,
// clipped where asked, nothing written outside the area due, every form
// giving the same samples.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FormsFixture.h"
#include "image/AvdResample.h"
#include "pyramid/AvdPyramid.h"

namespace {

constexpr uint8_t kUntouched = 0xA5;

// A sample of the fine picture at (x, y), the same whichever rectangle holds it.
uint8_t FineAt(int32_t x, int32_t y) { return static_cast<uint8_t>((x * 37 + y * 91 + ((x * y) & 7) * 13) & 0xff); }
uint8_t CoarseAt(int32_t x, int32_t y) { return static_cast<uint8_t>((x * 53 + y * 29 + ((x ^ y) & 3) * 17) & 0xff); }

// The samples of a rectangle of a level's picture, rows `extra` samples
// longer than the rectangle.
struct Area {
  AvdRect rect;
  int32_t pitch;
  std::vector<uint8_t> samples;
  Area(AvdRect r, int32_t extra, uint8_t (*value)(int32_t, int32_t))
      : rect(r), pitch(r.right - r.left + extra), samples(static_cast<size_t>(pitch) * (r.bottom - r.top), kUntouched) {
    if (value)
      for (int32_t y = r.top; y < r.bottom; ++y)
        for (int32_t x = r.left; x < r.right; ++x) at(x, y) = value(x, y);
  }
  uint8_t& at(int32_t x, int32_t y) { return samples[static_cast<size_t>(y - rect.top) * pitch + (x - rect.left)]; }
  AvdPoint corner() const { return {rect.left, rect.top}; }
};

bool InRect(const AvdRect& r, int32_t x, int32_t y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

// What the kernels make of a source rectangle, by the scalar kernels on
// its samples from its first even column and row (the first odd ones take
// no part): an area of the other level in picture coordinates.
Area Reduced(Area& src) {
  const int32_t hx = (src.rect.left + 1) >> 1, hy = (src.rect.top + 1) >> 1;
  const int32_t w = src.rect.right - 2 * hx, h = src.rect.bottom - 2 * hy;
  Area out({hx, hy, hx + (w + 1) / 2, hy + (h + 1) / 2}, 0, nullptr);
  avdReduceBlock_U8_C(&src.at(2 * hx, 2 * hy), src.pitch, w, h, 0, (w + 1) / 2, 0, (h + 1) / 2, out.samples.data(),
                      out.pitch);
  return out;
}

Area Expanded(Area& src) {
  const AvdRect& r = src.rect;
  Area out({2 * r.left, 2 * r.top, 2 * r.right, 2 * r.bottom}, 0, nullptr);
  avdExpandBlock_U8_C(out.samples.data(), out.pitch, 0, out.rect.right - out.rect.left, 0, out.rect.bottom - out.rect.top,
                      src.samples.data(), src.pitch, r.right - r.left, r.bottom - r.top);
  return out;
}

// dst must hold `want` inside `written` and kUntouched everywhere else.
void ExpectWritten(Area& dst, Area& want, const AvdRect& written, const std::string& what) {
  for (int32_t y = dst.rect.top; y < dst.rect.bottom; ++y)
    for (int32_t x = dst.rect.left; x < dst.rect.right; ++x) {
      const uint8_t expected = InRect(written, x, y) ? want.at(x, y) : kUntouched;
      ASSERT_EQ(dst.at(x, y), expected) << what << " at " << x << "," << y;
    }
}

AvdRect Meet(const AvdRect& a, const AvdRect& b) {
  return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
}

struct RectCase {
  const char* what;
  AvdRect source;       // the rectangle whose samples are read
  AvdRect destination;  // the rectangle asked for
  AvdRect buffer;       // the destination's samples
  int32_t extraPitch;
};

// Sizes past a vector's width, corners of either parity and on either side
// of zero, areas asked beyond what the source supplies, and a destination
// whose first written column is its first column with the source reaching
// left of it (the kernel's origin would lie before the buffer) and whose
// last is the end of its pitch.
const RectCase kReduceCases[] = {
    {"aligned", {0, 0, 80, 40}, {0, 0, 40, 20}, {0, 0, 40, 20}, 0},
    {"odd corner", {3, 5, 83, 44}, {0, 0, 50, 30}, {0, 0, 50, 30}, 3},
    {"corner left of zero", {-5, -3, 70, 35}, {-4, -2, 40, 20}, {-4, -2, 40, 20}, 1},
    {"asked beyond the source", {10, 8, 51, 33}, {0, 0, 40, 30}, {0, 0, 40, 30}, 0},
    {"first column of the buffer, pitch full", {0, 0, 90, 40}, {4, 3, 36, 15}, {4, 3, 36, 15}, 0},
    {"odd corner, first column of the buffer", {7, 1, 90, 40}, {4, 1, 36, 15}, {4, 1, 36, 15}, 0},
    {"one column", {9, 2, 10, 30}, {0, 0, 20, 20}, {0, 0, 20, 20}, 0},
    {"two rows", {0, 6, 60, 8}, {0, 0, 40, 20}, {0, 0, 40, 20}, 2},
    {"nothing in common", {0, 0, 20, 20}, {30, 30, 40, 40}, {30, 30, 40, 40}, 0},
};

// Every case under every form: the reference's samples inside the area due,
// nothing anywhere else.
template <size_t N, typename Call>
void ExpectEveryCase(const RectCase (&cases)[N], uint8_t (*value)(int32_t, int32_t), Area (*reference)(Area&),
                     const Call& call) {
  FormGuard guard;
  for (const RectCase& c : cases) {
    Area src(c.source, 5, value);
    Area want = reference(src);
    const AvdRect written = Meet(Meet(c.destination, want.rect), c.buffer);
    for (KernelForm form : AvailableForms()) {
      ForceKernelForm(form);
      Area dst(c.buffer, c.extraPitch, nullptr);
      const AvdPoint at = dst.corner();
      ASSERT_EQ(call(src, c.destination, dst, at), 0) << c.what;
      ExpectWritten(dst, want, written, std::string(c.what) + " under " + KernelFormName(form));
    }
  }
}

TEST(ChannelBlockResample, ReduceRectFollowsThePictureGridOnEveryForm) {
  ExpectEveryCase(kReduceCases, FineAt, Reduced, [](Area& src, const AvdRect& asked, Area& dst, const AvdPoint& at) {
    return avdReduceRect(nullptr, src.samples.data(), &src.rect, src.pitch, &asked, dst.samples.data(), &at, dst.pitch,
                         0x10);
  });
}

const RectCase kExpandCases[] = {
    {"aligned", {0, 0, 40, 20}, {0, 0, 80, 40}, {0, 0, 80, 40}, 0},
    {"odd area asked", {2, 1, 40, 20}, {5, 3, 70, 33}, {5, 3, 70, 33}, 4},
    {"corner left of zero", {-3, -2, 30, 20}, {-5, -3, 50, 30}, {-5, -3, 50, 30}, 1},
    {"asked beyond the source", {4, 4, 20, 12}, {0, 0, 60, 40}, {0, 0, 60, 40}, 0},
    {"odd first column of the buffer, pitch full", {0, 0, 40, 20}, {7, 3, 55, 30}, {7, 3, 55, 30}, 0},
    {"one coarse sample", {6, 6, 7, 7}, {10, 10, 16, 16}, {10, 10, 16, 16}, 0},
    {"nothing in common", {0, 0, 10, 10}, {30, 30, 40, 40}, {30, 30, 40, 40}, 0},
};

TEST(ChannelBlockResample, ExpandRectFollowsThePictureGridOnEveryForm) {
  ExpectEveryCase(kExpandCases, CoarseAt, Expanded, [](Area& src, const AvdRect& asked, Area& dst, const AvdPoint& at) {
    return avdExpandRect(dst.samples.data(), &asked, &at, dst.pitch, src.samples.data(), &src.rect, src.pitch, 0x10);
  });
}

// On a ramp the [1 2 1] mean is the centre sample: a coarse sample holds the
// fine one at twice its place, even from a source whose corner is odd (the
// grid of the picture, not of the source's buffer); expanding back puts each
// coarse sample at twice its place again.
TEST(ChannelBlockResample, RampsLandOnTheirPlaces) {
  auto ramp = +[](int32_t x, int32_t y) { return static_cast<uint8_t>(2 * x + 3 * y); };
  Area fine({3, 5, 41, 35}, 0, ramp);
  Area coarse({0, 0, 21, 18}, 0, nullptr);
  const AvdPoint at = coarse.corner();
  ASSERT_EQ(avdReduceRect(nullptr, fine.samples.data(), &fine.rect, fine.pitch, &coarse.rect, coarse.samples.data(), &at,
                          coarse.pitch, 0x10),
            0);
  // Full neighbourhoods: columns 3..19 and rows 4..16 of the coarse level.
  for (int32_t y = 4; y < 17; ++y)
    for (int32_t x = 3; x < 20; ++x) ASSERT_EQ(coarse.at(x, y), ramp(2 * x, 2 * y)) << x << "," << y;
  Area back({6, 8, 40, 34}, 0, nullptr);
  const AvdRect from{3, 4, 20, 17};
  Area inner(from, 0, nullptr);
  for (int32_t y = from.top; y < from.bottom; ++y)
    for (int32_t x = from.left; x < from.right; ++x) inner.at(x, y) = coarse.at(x, y);
  const AvdPoint backAt = back.corner();
  ASSERT_EQ(avdExpandRect(back.samples.data(), &back.rect, &backAt, back.pitch, inner.samples.data(), &inner.rect,
                          inner.pitch, 0x10),
            0);
  // Up to the last coarse sample's place: past it its neighbour is repeated.
  for (int32_t y = 8; y < 33; ++y)
    for (int32_t x = 6; x < 39; ++x) ASSERT_EQ(back.at(x, y), ramp(x, y)) << x << "," << y;
}

TEST(ChannelBlockResample, RectFormsRefuseWhatTheyCannotPlace) {
  Area src({0, 0, 20, 20}, 0, FineAt);
  struct Case {
    const char* what;
    AvdRect destination;
    AvdPoint at;
    int32_t pitch;
    uint32_t kind;
    int32_t result;
  };
  const Case cases[] = {
      {"area before the buffer's column", {2, 0, 8, 8}, {3, 0}, 10, 0x10, -2},
      {"area before the buffer's row", {0, 1, 8, 8}, {0, 2}, 10, 0x10, -2},
      {"area past the pitch", {0, 0, 11, 8}, {0, 0}, 10, 0x10, -2},
      {"inverted area", {5, 0, 4, 8}, {0, 0}, 10, 0x10, -2},
      {"signed samples write nothing", {0, 0, 10, 10}, {0, 0}, 10, 0x110, 0},
  };
  for (const Case& c : cases) {
    Area dst({c.at.x, c.at.y, c.at.x + c.pitch, c.at.y + 10}, 0, nullptr);
    EXPECT_EQ(avdReduceRect(nullptr, src.samples.data(), &src.rect, src.pitch, &c.destination, dst.samples.data(), &c.at,
                            c.pitch, c.kind),
              c.result)
        << c.what;
    EXPECT_EQ(avdExpandRect(dst.samples.data(), &c.destination, &c.at, c.pitch, src.samples.data(), &src.rect,
                            src.pitch, c.kind),
              c.result)
        << c.what;
    EXPECT_EQ(dst.samples, std::vector<uint8_t>(dst.samples.size(), kUntouched)) << c.what;
  }
  const AvdRect narrow{0, 0, 21, 20};
  Area dst({0, 0, 10, 10}, 0, nullptr);
  const AvdPoint at = dst.corner();
  EXPECT_EQ(avdReduceRect(nullptr, src.samples.data(), &narrow, src.pitch, &dst.rect, dst.samples.data(), &at,
                          dst.pitch, 0x10),
            -2)
      << "source wider than its pitch";
}

// A block of a level: `valid` its valid area, `border` round it, in a
// picture of picWidth x picHeight.
struct Block {
  AvdChannelBlock cb;
  Block(AvdRect valid, int32_t border, int32_t picWidth, int32_t picHeight, uint32_t kind = 0x10) {
    const int32_t edges[4] = {border, border, border, border};
    EXPECT_EQ(avdCB_Create(nullptr, &cb, kind, valid.right - valid.left, valid.bottom - valid.top, edges, picWidth,
                           picHeight),
              0);
    cb.x = valid.left;
    cb.y = valid.top;
    std::fill(cb.be.block.data, cb.be.block.data + static_cast<size_t>(cb.be.block.pitch) * cb.be.block.height,
              kUntouched);
  }
  ~Block() { avdCB_Release(nullptr, &cb); }
  AvdRect extent() const {
    return {cb.x - cb.be.left, cb.y - cb.be.top, cb.x - cb.be.left + cb.be.block.width,
            cb.y - cb.be.top + cb.be.block.height};
  }
  uint8_t& at(int32_t x, int32_t y) {
    const AvdRect e = extent();
    return cb.be.block.data[static_cast<size_t>(y - e.top) * cb.be.block.pitch + (x - e.left)];
  }
  void fill(uint8_t (*value)(int32_t, int32_t)) {
    const AvdRect e = extent();
    for (int32_t y = e.top; y < e.bottom; ++y)
      for (int32_t x = e.left; x < e.right; ++x) at(x, y) = value(x, y);
  }
  // The block's samples as an area (its pitch's spare columns left out).
  Area area() {
    Area a(extent(), 0, nullptr);
    for (int32_t y = a.rect.top; y < a.rect.bottom; ++y)
      for (int32_t x = a.rect.left; x < a.rect.right; ++x) a.at(x, y) = at(x, y);
    return a;
  }
};

// The blocks of two levels: the coarse samples due for the fine block's
// valid area (their centres on it), from the fine block border included or,
// clipped, from its part inside the picture, written where the coarse block
// (and, clipped, its picture) holds them; the same the other way.
TEST(ChannelBlockResample, BlocksReduceAndExpandTheirValidAreas) {
  struct Case {
    const char* what;
    AvdRect fineValid;
    int32_t fineBorder;
    AvdRect coarseValid;
    int32_t coarseBorder;
    int32_t fineWidth, fineHeight;  // the fine picture; the coarse one is half, rounded up
    int32_t clip;
    int32_t result;
  };
  const Case cases[] = {
      {"inside the picture", {32, 16, 64, 48}, 8, {16, 8, 32, 24}, 4, 96, 64, 0, 0},
      {"inside the picture, clipped", {32, 16, 64, 48}, 8, {16, 8, 32, 24}, 4, 96, 64, 1, 0},
      {"odd corner", {33, 15, 63, 47}, 6, {16, 7, 32, 24}, 4, 96, 64, 0, 0},
      {"border past the picture's edge", {64, 32, 95, 63}, 8, {32, 16, 48, 32}, 4, 95, 63, 0, 0},
      {"border past the picture's edge, clipped", {64, 32, 95, 63}, 8, {32, 16, 48, 32}, 4, 95, 63, 1, 0},
      {"coarse block too small", {32, 16, 64, 48}, 8, {20, 10, 28, 20}, 2, 96, 64, 0, -2},
      {"coarse block too small, clipped", {32, 16, 64, 48}, 8, {20, 10, 28, 20}, 2, 96, 64, 1, 0},
      {"coarse block too short", {32, 16, 64, 48}, 8, {16, 8, 32, 16}, 0, 96, 64, 0, -2},
      {"coarse block too short, clipped", {32, 16, 64, 48}, 8, {16, 8, 32, 16}, 0, 96, 64, 1, 0},
  };
  FormGuard guard;
  for (const Case& c : cases) {
    const int32_t coarseWidth = (c.fineWidth + 1) / 2, coarseHeight = (c.fineHeight + 1) / 2;
    for (KernelForm form : AvailableForms()) {
      ForceKernelForm(form);
      const std::string what = std::string(c.what) + " under " + KernelFormName(form);
      // Down: the fine block's whole extent holds the picture's samples.
      Block fine(c.fineValid, c.fineBorder, c.fineWidth, c.fineHeight);
      fine.fill(FineAt);
      Block coarse(c.coarseValid, c.coarseBorder, coarseWidth, coarseHeight);
      ASSERT_EQ(avdCB_Reduce(nullptr, &fine.cb, &coarse.cb, c.clip), c.result) << what;
      Area source = fine.area();
      AvdRect due{(c.fineValid.left + 1) >> 1, (c.fineValid.top + 1) >> 1, (c.fineValid.right + 1) >> 1,
                  (c.fineValid.bottom + 1) >> 1};
      if (c.clip) {
        source = Area(Meet(fine.extent(), {0, 0, c.fineWidth, c.fineHeight}), 0, FineAt);
        due = Meet(due, {0, 0, coarseWidth, coarseHeight});
      }
      Area reduced = Reduced(source);
      Area got = coarse.area();
      ExpectWritten(got, reduced, c.result ? AvdRect{} : Meet(due, coarse.extent()), what + ", reduce");

      // Up: the coarse block's samples into a fine block.
      Block from(c.coarseValid, c.coarseBorder, coarseWidth, coarseHeight);
      from.fill(CoarseAt);
      Block to(c.fineValid, c.fineBorder, c.fineWidth, c.fineHeight);
      const AvdRect up{2 * c.coarseValid.left, 2 * c.coarseValid.top, 2 * c.coarseValid.right, 2 * c.coarseValid.bottom};
      const AvdRect inside = Meet(up, to.extent());
      const bool fits = c.clip || (inside.left == up.left && inside.top == up.top && inside.right == up.right &&
                                   inside.bottom == up.bottom);
      ASSERT_EQ(avdCB_Expand(&to.cb, &from.cb, c.clip), fits ? 0 : -2) << what;
      Area coarseSource = from.area();
      AvdRect upDue = up;
      if (c.clip) {
        coarseSource = Area(Meet(from.extent(), {0, 0, coarseWidth, coarseHeight}), 0, CoarseAt);
        upDue = Meet(up, {0, 0, c.fineWidth, c.fineHeight});
      }
      Area expanded = Expanded(coarseSource);
      Area gotUp = to.area();
      ExpectWritten(gotUp, expanded, fits ? Meet(upDue, to.extent()) : AvdRect{}, what + ", expand");
    }
  }
}

// Reducing a level-0 block's valid area gives the samples the pyramid's
// analysis makes of it for the next level.
TEST(ChannelBlockResample, ReduceMatchesThePyramidsNextLevel) {
  const int32_t w = 96, h = 64;
  std::vector<uint8_t> picture(static_cast<size_t>(w) * h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) picture[static_cast<size_t>(y) * w + x] = FineAt(x, y);
  AvdImageRecord img;
  img.width = w;
  img.height = h;
  img.format = 0x10000011;
  img.pitch[0] = w;
  img.buffer = picture.data();
  for (const AvdPoint at : {AvdPoint{32, 32}, AvdPoint{0, 0}, AvdPoint{64, 32}}) {
    AvdImgPyramid ipb;
    const int32_t block[2] = {32, 32}, border[4] = {8, 8, 8, 8}, detail[4] = {4, 4, 4, 4};
    ASSERT_EQ(avdIPB_Create(nullptr, &ipb, 0x10000011, w, h, block, border, detail, 2, 0, 1), 0);
    avdIPB_SetPosEx(&ipb, at.x, at.y, 32, 32, w, h);
    avdIPB_UpdateBlock(&ipb, &img, 1);
    AvdPyramid& pb = ipb.pyramids[0];
    const AvdChannelBlock& next = pb.levels[1];
    Block mine({next.x, next.y, next.x + 16, next.y + 16}, 4, next.picWidth, next.picHeight);
    ASSERT_EQ(avdCB_Reduce(nullptr, &pb.levels[0], &mine.cb, 0), 0);
    ASSERT_EQ(avdPB_Analysis(nullptr, &pb), 0);
    const AvdRect e{next.x - next.be.left, next.y - next.be.top, 0, 0};
    for (int32_t y = next.y; y < next.y + 16; ++y)
      for (int32_t x = next.x; x < next.x + 16; ++x)
        ASSERT_EQ(mine.at(x, y), next.be.block.data[static_cast<size_t>(y - e.top) * next.be.block.pitch + (x - e.left)])
            << at.x << "," << at.y << ": " << x << "," << y;
    avdIPB_Release(nullptr, &ipb);
  }
}

TEST(ChannelBlockResample, BlocksOfOtherKindsOrWithoutSamples) {
  Block fine({0, 0, 32, 32}, 4, 64, 64), coarse({0, 0, 16, 16}, 2, 32, 32);
  Block signedFine({0, 0, 32, 32}, 4, 64, 64, 0x110), signedCoarse({0, 0, 16, 16}, 2, 32, 32, 0x110);
  fine.fill(FineAt);
  signedFine.fill(FineAt);
  AvdChannelBlock empty;
  EXPECT_EQ(avdCB_Reduce(nullptr, &fine.cb, &signedCoarse.cb, 1), -701);
  EXPECT_EQ(avdCB_Expand(&signedFine.cb, &coarse.cb, 1), -701);
  EXPECT_EQ(avdCB_Reduce(nullptr, &signedFine.cb, &signedCoarse.cb, 1), 0);
  EXPECT_EQ(avdCB_Expand(&signedFine.cb, &signedCoarse.cb, 1), 0);
  EXPECT_EQ(avdCB_Reduce(nullptr, &empty, &coarse.cb, 1), -1);
  EXPECT_EQ(avdCB_Expand(&empty, &coarse.cb, 1), -1);
  EXPECT_EQ(avdCB_Reduce(nullptr, nullptr, &coarse.cb, 1), -2);
  Area untouched = coarse.area();
  EXPECT_EQ(untouched.samples, std::vector<uint8_t>(untouched.samples.size(), kUntouched));
  Area signedUntouched = signedCoarse.area();
  EXPECT_EQ(signedUntouched.samples, std::vector<uint8_t>(signedUntouched.samples.size(), kUntouched));
}

}  // namespace

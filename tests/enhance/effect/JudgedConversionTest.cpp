// The chain's first pass: the same verdict as the judge on a luma plane and
// the same YUY2 copy as the plain conversion, wherever a bad row lies (first
// or last judged row, a strip's edge), on any number of threads and forms.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "ColorConvert.h"
#include "FrameJudge.h"
#include "JudgedConversion.h"
#include "KernelForm.h"
#include "WorkerPool.h"

namespace {

struct Picture {
  int width, height, rowBytes;
  std::vector<uint8_t> argb;
};

// Smooth paper with a few rows made of alternating light and dark samples
// (a torn row), each at `badRows`.
Picture Paper(int w, int h, const std::vector<int>& badRows, unsigned seed) {
  Picture p{w, h, 4 * w + 12, {}};
  p.argb.assign(static_cast<size_t>(p.rowBytes) * h, 0);
  std::mt19937 rng(seed);
  for (int r = 0; r < h; ++r)
    for (int x = 0; x < w; ++x) {
      uint8_t* px = &p.argb[static_cast<size_t>(r) * p.rowBytes + 4 * x];
      const int v = 80 + (x * 90) / w + (r * 50) / h + static_cast<int>(rng() % 5);
      px[0] = static_cast<uint8_t>(rng());
      px[1] = px[2] = px[3] = static_cast<uint8_t>(v);
    }
  for (int r : badRows)
    for (int x = 0; x < w; ++x) {
      uint8_t* px = &p.argb[static_cast<size_t>(r) * p.rowBytes + 4 * x];
      px[1] = px[2] = px[3] = (x % 2) ? 250 : 5;
    }
  return p;
}

int JudgeOnPlane(const Picture& p, const AfjBand& band) {
  std::vector<uint8_t> luma(static_cast<size_t>(p.width) * p.height);
  RGB32ToLumaPlane(luma.data(), p.argb.data(), p.width, p.height, p.rowBytes);
  AFJ_HANDLE judge = nullptr;
  EXPECT_EQ(AFJ_FrameJudge_Init(nullptr, &judge), 0);
  AfjImage image;
  image.width = p.width;
  image.height = p.height;
  image.format = AFJ_FMT_PLANES;
  image.pitch[0] = p.width;
  image.plane[0] = luma.data();
  int32_t verdict = -1;
  EXPECT_EQ(AFJ_JudgeFrame(nullptr, judge, &image, &band, &verdict), 0);
  AFJ_FrameJudge_Uninit(nullptr, judge);
  return verdict;
}

TEST(JudgedConversion, SameVerdictAndCopyAsEachAlone) {
  struct Case { int w, h; std::vector<int> bad; };
  const Case cases[] = {{64, 48, {}},        {64, 48, {1}},  {64, 48, {46}},      {64, 48, {0, 47}},
                        {640, 480, {}},      {640, 480, {31, 32, 33}},          {640, 480, {240}},
                        {641, 97, {64, 65}}, {33, 3, {1}},   {34, 2, {0}},        {2, 1, {}}};
  for (const int threads : {1, 3, 8}) {
    enh::WorkerPool pool(threads);
    enh::WorkerPool::SpreadEveryStep(true);
    for (int form = 0; form < 3; ++form) {
      if (ForceKernelForm(static_cast<KernelForm>(form)) != static_cast<KernelForm>(form)) continue;
      for (const Case& c : cases) {
        const Picture p = Paper(c.w, c.h, c.bad, static_cast<unsigned>(c.w + c.h));
        const std::string what = std::to_string(c.w) + "x" + std::to_string(c.h) + " with " +
                                 std::to_string(c.bad.size()) + " bad rows, " + std::to_string(threads) +
                                 " threads, form " + std::to_string(form);
        for (const AfjBand band : {AfjBand{c.h / 2, c.h / 2}, AfjBand{c.h / 3, c.h / 5}}) {
          const int want = JudgeOnPlane(p, band);
          // The whole frame's band sees every bad row (or its neighbour).
          if (band.halfHeight == c.h / 2 && c.h >= 3) {
            EXPECT_EQ(want, c.bad.empty() ? AFJ_FRAME_GOOD : AFJ_FRAME_BAD) << what;
          }
          const int pitch = (2 * c.w + 3) & ~3;
          std::vector<uint8_t> plain(static_cast<size_t>(pitch) * c.h, 7), judged = plain;
          RGB32ToYUY2(plain.data(), pitch, p.argb.data(), p.rowBytes, c.w, c.h);
          const enh::ParallelScope scope(&pool);
          EXPECT_EQ(RGB32ToYUY2Judged(judged.data(), pitch, p.argb.data(), p.rowBytes, c.w, c.h, band, false), want)
              << what;
          EXPECT_EQ(judged, plain) << what;
          EXPECT_EQ(RGB32ToYUY2Judged(nullptr, 0, p.argb.data(), p.rowBytes, c.w, c.h, band, true), want) << what;
        }
      }
    }
    ResetKernelForm();
    enh::WorkerPool::SpreadEveryStep(false);
  }
}

}  // namespace

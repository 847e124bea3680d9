// Tables, curves and filters of the dynamic light against their stated values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "AdlPyramid.h"
#include "AdlScene.h"
#include "AdlTables.h"
#include "DynamicLight.h"
#include "MMem.h"

namespace {

// Each listed entry is pinned to an exact value, so any change to how the log, square-root or
// divide tables are built fails here with the offending index in the message.
TEST(AdlTables, StatedEntries) {
  struct Case { const int16_t* table; int index; int value; };
  const Case cases[] = {
      {adl::LogTable(), 0, 0},       {adl::LogTable(), 1, 709},
      {adl::LogTable(), 97, 4695},   {adl::LogTable(), 255, 5678},
      {adl::SqrtTable(), 0, 256},    {adl::SqrtTable(), 1, 259},
      {adl::SqrtTable(), 3071, 2520}, {adl::DivTable(), 0, 32767},
      {adl::DivTable(), 11, 31279},  {adl::DivTable(), 128, 2688},
      {adl::DivTable(), 3071, 112},
  };
  for (const Case& c : cases) EXPECT_EQ(c.table[c.index], c.value) << "index " << c.index;
}

// Rising from 0 to 255, first along its stated dark end; the raw input's
// estimate reads entries 0..256 of it.
TEST(AdlTables, GammaTable) {
  const uint8_t* gamma = adl::GammaTable();
  const uint8_t start[] = {0, 0, 0, 1, 2, 3, 4, 6, 7, 9, 11, 12, 14, 16};
  for (size_t i = 0; i < sizeof(start); ++i) EXPECT_EQ(gamma[i], start[i]) << i;
  EXPECT_LT(gamma[993], 255);
  EXPECT_EQ(gamma[994], 255);
  EXPECT_EQ(gamma[adl::kGammaTableSize - 1], 255);
  EXPECT_EQ(adl::kGammaTableSize, 1025);
  // Checking every adjacent pair proves the table never falls, which the point checks above and
  // below cannot.
  for (int i = 1; i < adl::kGammaTableSize; ++i) ASSERT_GE(gamma[i], gamma[i - 1]) << i;
  EXPECT_GT(gamma[256], gamma[128]);
}

TEST(AdlTables, SoftMagnitudeBounds) {
  const int16_t* t = adl::SqrtTable();
  // At d = 0 the result equals sqrt(65536) = 256; the loop below keeps every result within 2% plus
  // 4 of sqrt(d² + 65536).
  EXPECT_EQ(adl::SoftMagnitude(t, 0), 256);
  EXPECT_EQ(adl::SoftMagnitude(t, 6000), 5798);
  // The sign of the difference does not matter: -6000 and 6000 give the same 5798, the ceiling the
  // loop also enforces.
  EXPECT_EQ(adl::SoftMagnitude(t, -6000), 5798);
  for (int d = -5700; d <= 5700; d += 37) {
    const int v = adl::SoftMagnitude(t, d);
    EXPECT_GE(v, 256);
    EXPECT_LE(v, 5798);
    EXPECT_NEAR(v, std::sqrt(double(d) * d + 65536.0), 0.02 * std::sqrt(double(d) * d + 65536.0) + 4);
  }
  // The table by |d| holds the same values.
  const int16_t* byMagnitude = adl::SoftMagnitudeTable();
  for (int d = 0; d < adl::kSoftMagnitudeEntries; ++d) ASSERT_EQ(byMagnitude[d], adl::SoftMagnitude(t, d)) << d;
}

TEST(AdlScene, HistogramBin) {
  std::vector<uint32_t> counts(256, 0);
  counts[10] = 990;
  counts[255] = 10;
  // With 1000 counted and 990 of them in bin 10, asking for 990 needs bin 255 to reach the count,
  // while 500 is already met at bin 10.
  EXPECT_EQ(adl::GetHistogramBin({256, counts.data(), 1000}, 990), 255);
  EXPECT_EQ(adl::GetHistogramBin({256, counts.data(), 1000}, 500), 10);
  std::vector<uint32_t> zero(256, 0);
  // An empty histogram falls through to the top bin, 255.
  EXPECT_EQ(adl::GetHistogramBin({256, zero.data(), 0}, 990), 255);
}

TEST(AdlScene, ToneCurve) {
  int32_t curve[256];
  adl::GetWISCurve(-1.3, 1.1, curve);
  EXPECT_EQ(curve[0], 16384);
  EXPECT_EQ(curve[6], 21299);
  EXPECT_EQ(curve[192], 16141);
  EXPECT_EQ(curve[255], 16384);
  // Entry 3 lies between entries 0 and 6 and holds the halved sum of 21299 and 16385, 18842.
  EXPECT_EQ(curve[3], (21299 + 16385) >> 1);
}

TEST(AdlScene, GainTableLimits) {
  std::vector<int16_t> table(65536);
  // The table's midpoint is used as index 0, so indices from -32768 to 32767 stay inside the
  // buffer.
  int16_t* centre = table.data() + 32768;
  adl::GetRetinexGainLUT(centre, 65536, 0.18);
  EXPECT_EQ(centre[0], 256);
  EXPECT_EQ(centre[32767], 325);
  // The positive side reaches its cap of 325 by index 2025 but is still below it at 2021.
  EXPECT_EQ(centre[2025], 325);
  EXPECT_LT(centre[2021], 325);
  EXPECT_EQ(centre[-32768], centre[-32767]);
  for (int i = 1; i < 32768; ++i) ASSERT_GE(centre[i], centre[i - 1]) << i;
  EXPECT_EQ(centre[-32767], 251);  // toward 0.9 + 0.1 / e^(1.33 s)
  adl::GetRetinexGainLUT(centre, 65536, 0.80);
  // A darker scene value of 0.80 raises the cap from 325 to 741.
  EXPECT_EQ(centre[32767], 741);
}

TEST(AdlScene, DarkShareClamped) {
  struct Case { int darkPercent; double scene; };
  // Dark shares from 18% down give 0.18 and shares from 80% up give 0.80; only shares in between
  // pass through, as 50 does.
  for (const Case c : {Case{10, 0.18}, Case{18, 0.18}, Case{50, 0.50}, Case{81, 0.80}, Case{95, 0.80}}) {
    const int w = 400, h = 8;  // 100 samples of 4 pixels a sampled row
    std::vector<uint8_t> frame(static_cast<size_t>(w) * 2 * h);
    for (int r = 0; r < h; ++r)
      for (int x = 0; x < w; ++x) {
        // Luma sits at the even bytes of each YUY2 pair, so 4 pixels of 20 make one dark sample;
        // with 400 pixels a row, darkPercent samples are dark.
        frame[r * w * 2 + 2 * x] = (x / 4 < c.darkPercent) ? 20 : 200;
        frame[r * w * 2 + 2 * x + 1] = 128;
      }
    AdlSceneRecord scene;
    const double value = adl::GetSceneLuminance(nullptr, frame.data(), w, h, 2 * w, ADL_FMT_YUY2, &scene);
    EXPECT_DOUBLE_EQ(value, c.scene) << c.darkPercent;
    MMemFree(nullptr, scene.curve);
  }
}

TEST(AdlPyramid, DownscaleOddColumns) {
  const int16_t src[6] = {1, 2, 3, 10, 20, 30};
  int16_t dst[2];
  // Three source columns give two outputs, and the second reuses column 1: (2 + 3 + 20 + 30) >> 2
  // = 13.
  adl::Downscale2x2(src, 2, 3, dst, 1, 2);
  EXPECT_EQ(dst[0], (1 + 2 + 10 + 20) >> 2);
  EXPECT_EQ(dst[1], (2 + 3 + 20 + 30) >> 2);
}

// Wide rows go eight outputs at a time: sums past 16 bits, negative ones,
// an odd last column and an odd last row must come out as the plain sum.
TEST(AdlPyramid, DownscaleWideRowsMatchThePlainSum) {
  for (const int cols : {16, 17, 35}) {
    const int rows = 5, outRows = 3, outCols = (cols + 1) / 2;
    std::vector<int16_t> src(static_cast<size_t>(rows) * cols);
    for (size_t k = 0; k < src.size(); ++k) {
      const int i = static_cast<int>(k);
      // The three patterns mix values near 32767, near -32768 and mid-range values, so the
      // four-sample sums leave the 16-bit range in both directions.
      src[k] = static_cast<int16_t>(k % 3 == 0 ? 32767 - i : (k % 3 == 1 ? -32768 + 7 * i : 97 * i - 3000));
    }
    std::vector<int16_t> dst(static_cast<size_t>(outRows) * outCols);
    adl::Downscale2x2(src.data(), rows, cols, dst.data(), outRows, outCols);
    for (int i = 0; i < outRows; ++i)
      for (int j = 0; j < outCols; ++j) {
        // Five rows give three output rows, and the last of them repeats row 4; columns clamp to
        // cols - 2 as in the odd-column case.
        const int r0 = std::min(2 * i, rows - 1), r1 = std::min(2 * i + 1, rows - 1);
        const int c = std::min(2 * j, cols - 2);
        const int sum = src[r0 * cols + c] + src[r0 * cols + c + 1] + src[r1 * cols + c] + src[r1 * cols + c + 1];
        EXPECT_EQ(dst[i * outCols + j], sum >> 2) << cols << " columns, at " << i << "," << j;
      }
  }
}

TEST(AdlPyramid, TwoByTwoMapSingleBlend) {
  const int16_t src[4] = {1000, 2000, 3000, 4000};
  int16_t dst[4];
  std::vector<int16_t> scratch(64);
  // A 2×2 map has one coarse level, the mean 2500, and it is blended with weight 922 of 1024. For
  // the first sample this gives (2500 × 102 + 1000 × 922) >> 10 = 1149.
  ASSERT_EQ(adl::PyramidFilter(src, 2, 2, dst, 90, 75, scratch.data(), scratch.size()), 0);
  const int coarse = (1000 + 2000 + 3000 + 4000) >> 2;
  const int w = 922;
  for (int i = 0; i < 4; ++i) EXPECT_EQ(dst[i], (coarse * (1024 - w) + src[i] * w) >> 10);
  // Too little scratch for the 1 x 1 level (14 words).
  EXPECT_EQ(adl::PyramidFilter(src, 2, 2, dst, 90, 75, scratch.data(), 13), 4);
}

TEST(AdlPyramid, UpSampleRow) {
  const int16_t row[2] = {100, 200};
  int16_t out[8];
  adl::UpSample8x8(row, 2, out);
  // Between the two samples the output steps by 25, and past the last sample it holds 200.
  const int16_t want[8] = {100, 125, 150, 175, 200, 200, 200, 200};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(out[i], want[i]) << i;
}

}  // namespace

/*
 * Runs the reduced-map Retinex pass on packed and planar YUV pictures. The caller's work buffer is
 * split into pyramid scratch, the log map S, the deviation map D and a tail of expanded rows. The
 * luma is first reduced into S and D, and D is smoothed once more. Every destination row pair then
 * takes one gain per 2 x 2 block, or one per luma byte for YUY2 and UYVY at level 1, computed from
 * the source luma and the S and D values at its place. At levels 2 and 3 map rows are expanded
 * across and blended down band by band in strips, and rows below the last full band are finished
 * afterwards from the last map row.
 */
#include "AdlRetinex.h"

#include <algorithm>
#include <vector>

#include "AdlPyramid.h"
#include "AdlRetinexApply.h"
#include "AdlTables.h"
#include "DynamicLight.h"
#include "WorkerPool.h"

namespace adl {
namespace {

// Sizes of one reduction: map dimensions rounded up, the cell count, and the words of pyramid
// scratch and of the expanded-row tail that follow the two maps in the work buffer.
struct MapSize {
  int32_t rows, cols;
  int64_t cells, scratch, lines;
};

MapSize SizeOf(int32_t width, int32_t height, int32_t level) {
  const int32_t f = 1 << level;
  MapSize m;
  m.cols = (width + f - 1) / f;
  m.rows = (height + f - 1) / f;
  m.cells = static_cast<int64_t>(m.rows) * m.cols;
  // Scratch is half the map, with a floor of 1024 words; e.g. 1920 x 1080 at level 2 gives a 270 x
  // 480 map, 129600 cells and 64800 scratch words.
  m.scratch = m.cells > 2047 ? m.cells / 2 : 1024;
  // Level 1 reads map rows directly, so it needs no expanded rows.
  m.lines = level == 1 ? 0 : (level == 2 ? 8 : 24) * static_cast<int64_t>(m.cols);
  return m;
}

}  // namespace

int64_t RetinexWorkWords(int32_t width, int32_t height, int32_t level) {
  const MapSize m = SizeOf(width, height, level);
  // Scratch, S, D and lines in that order; the 1920 x 1080 level-2 example needs 64800 + 2 *
  // 129600 + 8 * 480 = 327840 words.
  return m.scratch + 2 * m.cells + m.lines;
}

namespace {

// YUY2 and UYVY take every second byte, from byte 0 and byte 1; any other format not listed is
// read as a plain luma plane.
LumaLayout LayoutOf(int32_t format) {
  LumaLayout l;
  switch (format) {
    case ADL_FMT_YUY2: l.offset = 0; l.step = 2; break;
    case ADL_FMT_UYVY: l.offset = 1; l.step = 2; break;
    case ADL_FMT_YYUV: l.kind = LumaLayout::PairedYY; break;
    case ADL_FMT_Y8U4V4: l.kind = LumaLayout::Groups8; break;
    default: break;  // luma plane
  }
  return l;
}

struct BlockGain {
  int32_t gy, gc;
};

// Gain of a block from its top-left luma y0: the index rises with offsetK and with the
// deviation-weighted distance of log y0 from s, less log y0 itself; gy is then in 1/256 of unity
// and gc the chroma factor.
inline BlockGain GainOf(int32_t y0, int32_t s, int32_t d, const ApplyConsts& k) {
  const int32_t l = k.logTable[y0];
  const int32_t index = ClampGainIndex((((k.divTable[d >> 1] * (l - s)) >> 10) - l + k.offsetK) >> 1);
  const int32_t gain = k.gain[index];
  return {(gain * k.curve[y0]) >> 14, (k.chroma * gain) >> 5};
}

// gy = 256 leaves luma unchanged, and gy = 384 maps 100 to 150; chroma scales as a distance from
// 128, so 160 with gc = 512 gives 192.
inline void ScaleLuma(const uint8_t* in, uint8_t* out, int32_t gy) { *out = ClampByte((*in * gy) >> 8); }
inline void ScaleChroma(const uint8_t* in, uint8_t* out, int32_t gc) {
  *out = ClampByte((((*in - 128) * gc) >> 8) + 128);
}

// One gain per 2 x 2 block for the formats other than YUY2 and UYVY: rows r
// and r + 1, block column j takes s = (sA + sB) >> 1, d = (dA + dB) >> 1.
void ApplyBlocksGeneric(const RetinexPicture& p, int32_t r, const int16_t* sA, const int16_t* sB,
                        const int16_t* dA, const int16_t* dB, const ApplyConsts& k) {
  const int32_t blocks = p.width / 2;
  const intptr_t r0 = static_cast<intptr_t>(r) * p.pitch[0];
  const intptr_t r1 = r0 + p.pitch[0];
  for (int32_t j = 0; j < blocks; ++j) {
    intptr_t y00 = 0, y01 = 0;  // byte offsets of the block's luma in its row
    switch (p.format) {
      case ADL_FMT_YYUV: y00 = 4 * j; y01 = y00 + 1; break;
      // Y8U4V4 groups hold 8 luma, 4 U and 4 V bytes for 8 pixels, so block j (pixels 2j, 2j + 1)
      // lies in group j >> 2 at luma byte 2 (j & 3) and uses chroma byte j & 3 of that group.
      case ADL_FMT_Y8U4V4: y00 = (j >> 2) * 16 + 2 * (j & 3); y01 = y00 + 1; break;
      default: y00 = 2 * j; y01 = y00 + 1; break;
    }
    const BlockGain g = GainOf(p.src[0][r0 + y00], (sA[j] + sB[j]) >> 1, (dA[j] + dB[j]) >> 1, k);
    const uint8_t* s0 = p.src[0];
    uint8_t* t0 = p.dst[0];
    // Chroma bytes of the block, read before the luma of a shared row is written.
    switch (p.format) {
      case ADL_FMT_YYUV:
        for (intptr_t row : {r0, r1})
          for (intptr_t c : {4 * j + 2, 4 * j + 3}) ScaleChroma(s0 + row + c, t0 + row + c, g.gc);
        break;
      case ADL_FMT_Y8U4V4: {
        const intptr_t base = (j >> 2) * 16 + (j & 3);
        for (intptr_t row : {r0, r1})
          for (intptr_t c : {base + 8, base + 12}) ScaleChroma(s0 + row + c, t0 + row + c, g.gc);
        break;
      }
      // Semi-planar 4:2:0 has one interleaved chroma row per two luma rows, so the block's two
      // chroma bytes lie in row r / 2 at 2j and 2j + 1.
      case ADL_FMT_YUV420LP: {
        const intptr_t row = static_cast<intptr_t>(r / 2) * p.pitch[1];
        for (intptr_t c : {2 * j, 2 * j + 1}) ScaleChroma(p.src[1] + row + c, p.dst[1] + row + c, g.gc);
        break;
      }
      case ADL_FMT_YUV422LP:
        for (int32_t rr : {r, r + 1}) {
          const intptr_t row = static_cast<intptr_t>(rr) * p.pitch[1];
          for (intptr_t c : {2 * j, 2 * j + 1}) ScaleChroma(p.src[1] + row + c, p.dst[1] + row + c, g.gc);
        }
        break;
      case ADL_FMT_YUV420PLANAR: {
        const intptr_t u = static_cast<intptr_t>(r / 2) * p.pitch[1] + j;
        const intptr_t v = static_cast<intptr_t>(r / 2) * p.pitch[2] + j;
        ScaleChroma(p.src[1] + u, p.dst[1] + u, g.gc);
        ScaleChroma(p.src[2] + v, p.dst[2] + v, g.gc);
        break;
      }
      case ADL_FMT_YUV422PLANAR:
        for (int32_t rr : {r, r + 1}) {
          const intptr_t u = static_cast<intptr_t>(rr) * p.pitch[1] + j;
          const intptr_t v = static_cast<intptr_t>(rr) * p.pitch[2] + j;
          ScaleChroma(p.src[1] + u, p.dst[1] + u, g.gc);
          ScaleChroma(p.src[2] + v, p.dst[2] + v, g.gc);
        }
        break;
      // Formats without chroma planes scale luma only.
      default: break;
    }
    // All four luma bytes of the block take the same gy.
    for (intptr_t row : {r0, r1}) {
      ScaleLuma(s0 + row + y00, t0 + row + y00, g.gy);
      ScaleLuma(s0 + row + y01, t0 + row + y01, g.gy);
    }
  }
}

}  // namespace

int32_t RetinexEnhance(const RetinexPicture& p, const AdlSceneRecord& scene,
                       const int16_t* gainCentre, int16_t* work, int64_t workBytes, int32_t level,
                       const RowsDone* done) {
  const int32_t width = p.width, height = p.height;
  const MapSize m = SizeOf(width, height, level);
  // Checked before anything is written, so a short buffer leaves dst untouched; workBytes is
  // halved to get words.
  if (!work || workBytes / 2 < m.scratch + 2 * m.cells + m.lines) return 4;
  int16_t* scratch = work;
  int16_t* mapS = work + m.scratch;
  int16_t* mapD = mapS + m.cells;
  int16_t* lines = mapD + m.cells;

  const int16_t* logTable = LogTable();
  const int32_t logMean = scene.logMean;
  // target / 100 rounded to the nearest log-table index, capped at 255; the max below keeps the
  // index non-negative.
  const int32_t targetIndex = std::min((scene.target + 50) / 100, 255);
  // offsetK lies halfway between logMean and the target's log plus 1024; e.g. logMean 3000 and a
  // target log of 4000 give 3000 + 2024 / 2 = 4012.
  const int32_t offsetK = logMean + ((logTable[std::max(targetIndex, 0)] - logMean + 1024) >> 1);

  // A failure of either filter returns 4 before any destination byte is written.
  if (PyramidFilterLuma(p.src[0], height, width, p.pitch[0], LayoutOf(p.format), mapS, mapD,
                        m.rows, m.cols, scratch, m.scratch, scene.decay, level) != 0)
    return 4;
  // D is smoothed a second time in place, reusing the same scratch area.
  if (PyramidFilter(mapD, m.rows, m.cols, mapD, 90, 65, scratch, m.scratch) != 0) return 4;

  const bool packed422 = p.format == ADL_FMT_YUY2 || p.format == ADL_FMT_UYVY;
  const int32_t lumaOffset = p.format == ADL_FMT_UYVY ? 1 : 0;
  ApplyConsts k{offsetK, gainCentre, scene.curve, scene.chroma, logTable, DivTable(), lumaOffset};
  int32_t logCurve[256];
  // The packed curve-and-log table is read only by the AVX2 kernels, which fall back to SSE2 while
  // k.logCurve is null.
  BuildLogCurve(k, logCurve);
  k.logCurve = logCurve;
  const int32_t groups = width / 2;
  const int32_t pitch = p.pitch[0];
  auto srcRow = [&](int32_t r) { return p.src[0] + static_cast<intptr_t>(r) * pitch; };
  auto dstRow = [&](int32_t r) { return p.dst[0] + static_cast<intptr_t>(r) * pitch; };
  // Rows past the map's end repeat its last row.
  auto mapRow = [&](const int16_t* map, int32_t r) {
    return map + static_cast<intptr_t>(std::min(r, m.rows - 1)) * m.cols;
  };
  auto pair = [&](int32_t r, const int16_t* sA, const int16_t* sB, const int16_t* dA,
                  const int16_t* dB) {
    // A lone last row of an odd height is skipped.
    if (r + 1 >= height) return;
    if (packed422)
      ApplyBlockPair(srcRow(r), srcRow(r + 1), dstRow(r), dstRow(r + 1), groups, sA, sB, dA, dB, k);
    else
      ApplyBlocksGeneric(p, r, sA, sB, dA, dB, k);
  };

  if (level == 1) {
    // At level 1 a map cell covers 2 x 2 pixels, so row pair r, r + 1 reads map row r / 2 with no
    // expansion.
    enh::ParallelRows(height, 32, 2, [&](int32_t r0, int32_t r1) {
      for (int32_t r = r0; r < r1; r += 2) {
        const int16_t* s = mapRow(mapS, r / 2);
        const int16_t* d = mapRow(mapD, r / 2);
        if (packed422) {
          // YUY2 and UYVY give every luma byte its own gain at this level.
          ApplyPixelRow(srcRow(r), dstRow(r), groups, s, d, k);
          if (r + 1 < height) ApplyPixelRow(srcRow(r + 1), dstRow(r + 1), groups, s, d, k);
        } else {
          // Other formats take one gain per 2 x 2 block straight from the map row, one entry per
          // block column.
          pair(r, s, s, d, d);
        }
      }
      if (done) (*done)(r0, r1);
    });
    return 0;
  }
  // Bands of f rows between two expanded map rows; strips of bands expand
  // their own lines. The rows below the last band use the last map row.
  const int32_t f = 1 << level;
  // E.g. 1080 rows at level 2 (f = 4): (1080 - 8) / 4 + 1 = 269 bands cover rows 0 to 1075, band k
  // reading map rows k and k + 1 (the last being 269 of 270); rows 1076 to 1079 go to the tail
  // below.
  const int32_t bands = height >= 2 * f ? (height - 2 * f) / f + 1 : 0;  // while f k + 2f - 1 < height
  // One expanded entry per two-pixel column: 2 per map cell at level 2, 4 at level 3.
  const int32_t n = (level == 2 ? 2 : 4) * m.cols;
  auto upSample = level == 2 ? UpSample4x4 : UpSample8x8;
  enh::ParallelRows(bands, 4, 1, [&](int32_t k0, int32_t k1) {
    // Each strip owns its expanded rows, so strips running at once share no buffers, and its first
    // band expands row k0 itself.
    std::vector<int16_t> own(static_cast<size_t>(6) * n);
    int16_t* s0 = own.data();
    int16_t* s1 = s0 + n;
    int16_t* sm = s0 + 2 * n;
    int16_t* d0 = s0 + 3 * n;
    int16_t* d1 = s0 + 4 * n;
    int16_t* dm = s0 + 5 * n;
    upSample(mapRow(mapS, k0), m.cols, s0);
    upSample(mapRow(mapD, k0), m.cols, d0);
    for (int32_t kk = k0; kk < k1; ++kk) {
      upSample(mapRow(mapS, kk + 1), m.cols, s1);
      upSample(mapRow(mapD, kk + 1), m.cols, d1);
      if (level == 2) {
        // Level 2: the upper row pair takes map row k, the lower pair the mean of rows k and k +
        // 1.
        pair(4 * kk, s0, s0, d0, d0);
        pair(4 * kk + 2, s0, s1, d0, d1);
      } else {
        // Level 3 steps by quarters: the four row pairs take row k, (3 k + (k + 1)) / 4, the
        // midpoint, and (k + 3 (k + 1)) / 4.
        for (int32_t j = 0; j < n; ++j) {
          sm[j] = static_cast<int16_t>((s0[j] + s1[j]) >> 1);
          dm[j] = static_cast<int16_t>((d0[j] + d1[j]) >> 1);
        }
        pair(8 * kk, s0, s0, d0, d0);
        pair(8 * kk + 2, s0, sm, d0, dm);
        pair(8 * kk + 4, sm, sm, dm, dm);
        pair(8 * kk + 6, s1, sm, d1, dm);
      }
      // Row k + 1 becomes the next band's top row without being expanded again.
      std::swap(s0, s1);
      std::swap(d0, d1);
    }
    if (done) (*done)(f * k0, f * k1);
  });
  // Every row from f * bands down takes the single map row bands, held in the lines part of the
  // work buffer.
  int16_t* s0 = lines;
  int16_t* d0 = lines + n;
  upSample(mapRow(mapS, bands), m.cols, s0);
  upSample(mapRow(mapD, bands), m.cols, d0);
  for (int32_t r = f * bands; r < height; r += 2) pair(r, s0, s0, d0, d0);
  // Told only when the tail has rows.
  if (done && f * bands < height) (*done)(f * bands, height);
  return 0;
}

}  // namespace adl

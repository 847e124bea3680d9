/*
 * Converts 32-bit pixels (byte 0 unused, then R, G, B) to packed YUY2, to three full-range planes
 * or to one luma plane, and converts YUY2 back to 32-bit pixels. Each public function uses Pick to
 * choose one row kernel from the active kernel form, then applies that kernel row by row. All of
 * them except RGB32ToYUVPlane split the rows over worker strips of at least 32 rows, and each row
 * writes only its own output row. The two packed conversions pass the source and height through
 * Orient first.
 */
#include "ColorConvert.h"

#include <cstdlib>

#include "KernelForm.h"
#include "WorkerPool.h"

namespace colorconvert {

namespace {
inline uint8_t Clamp255(int32_t v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }
}  // namespace

// Each pair of pixels (8 source bytes) becomes one Y0 U Y1 V group. U and V use the pair's channel
// sums and are shifted by 9 rather than 8, which halves them. A white pair gives Y = (220 x 255 >>
// 8) + 16 = 235, and U = V = 128 because the chroma weights cancel.
void ToYUY2RowScalar(uint8_t* dst, const uint8_t* src, int32_t pairs) {
  for (int32_t i = 0; i < pairs; ++i, src += 8, dst += 4) {
    const int32_t r0 = src[1], g0 = src[2], b0 = src[3];
    const int32_t r1 = src[5], g1 = src[6], b1 = src[7];
    const int32_t sr = r0 + r1, sg = g0 + g1, sb = b0 + b1;
    dst[0] = static_cast<uint8_t>(((66 * r0 + 129 * g0 + 25 * b0) >> 8) + 16);
    dst[1] = static_cast<uint8_t>(((112 * sb - 74 * sg - 38 * sr) >> 9) + 128);
    dst[2] = static_cast<uint8_t>(((66 * r1 + 129 * g1 + 25 * b1) >> 8) + 16);
    dst[3] = static_cast<uint8_t>(((112 * sr - 94 * sg - 18 * sb) >> 9) + 128);
  }
}

// Both pixels of a group share its U and V terms. The tables carry a factor of 8192, which >> 13
// removes before clamping. With U = V = 128 the chroma terms are 0, so Y = 235 gives 9535 x 219 >>
// 13 = 254.
void ToRGB32RowScalar(uint8_t* dst, const uint8_t* src, int32_t pairs) {
  for (int32_t i = 0; i < pairs; ++i, src += 4, dst += 8) {
    const int32_t u = src[1], v = src[3];
    const int32_t bu = g_iBUTab[u];
    const int32_t g = g_iGUTab[u] + g_iGVTab[v];
    const int32_t rv = g_iRVTab[v];
    for (int k = 0; k < 2; ++k) {
      const int32_t y = g_iYYTab[src[2 * k]];
      uint8_t* p = dst + 4 * k;
      p[0] = 0;
      p[1] = Clamp255((y + rv) >> 13);
      p[2] = Clamp255((y - g) >> 13);
      p[3] = Clamp255((y + bu) >> 13);
    }
  }
}

// The weights sum to 32769 and 16384 rounds, so white gives (32769 x 255 + 16384) >> 15 = 255 and
// Y needs no clamp.
void ToPlanesRowScalar(uint8_t* yp, uint8_t* up, uint8_t* vp, const uint8_t* src, int32_t width) {
  for (int32_t x = 0; x < width; ++x, src += 4) {
    const int32_t r = src[1], g = src[2], b = src[3];
    const int32_t y = (9798 * r + 19235 * g + 3736 * b + 16384) >> 15;
    yp[x] = static_cast<uint8_t>(y);
    // b - y spans -255..255, so U and V can leave 0..255: pure blue gives y = 29 and U = 256
    // before the clamp.
    up[x] = Clamp255(((18492 * (b - y) + 16384) >> 15) + 128);
    vp[x] = Clamp255(((23372 * (r - y) + 16384) >> 15) + 128);
  }
}

void ToLumaRowScalar(uint8_t* yp, const uint8_t* src, int32_t width) {
  for (int32_t x = 0; x < width; ++x, src += 4)
    yp[x] = static_cast<uint8_t>((9798 * src[1] + 19235 * src[2] + 3736 * src[3] + 16384) >> 15);
}

}  // namespace colorconvert

namespace {

// Any form other than AVX2 or SSE2 falls back to the scalar kernel.
template <typename Row>
Row Pick(Row scalar, Row sse2, Row avx2) {
  switch (ActiveKernelForm()) {
    case KernelForm::AVX2: return avx2;
    case KernelForm::SSE2: return sse2;
    case KernelForm::Scalar: break;
  }
  return scalar;
}

// Rows below this are not worth a thread of their own.
constexpr int32_t kMinStripRows = 32;

// Negative height: read the source bottom-up.
void Orient(const uint8_t*& src, int32_t& srcPitch, int32_t& height) {
  // Output row r then reads source row height - 1 - r. For example, height -4 starts src three
  // pitches down and steps back one pitch per row.
  if (height < 0) {
    height = -height;
    src += static_cast<intptr_t>(height - 1) * srcPitch;
    srcPitch = -srcPitch;
  }
}

}  // namespace

void RGB32ToYUY2(uint8_t* dst, int32_t dstPitch, const uint8_t* src, int32_t srcPitch,
                 int32_t width, int32_t height) {
  using namespace colorconvert;
  const ToYUY2Row row = Pick<ToYUY2Row>(ToYUY2RowScalar, ToYUY2RowSSE2, ToYUY2RowAVX2);
  Orient(src, srcPitch, height);
  enh::ParallelRows(height, kMinStripRows, 1, [&](int32_t r0, int32_t r1) {
    for (int32_t r = r0; r < r1; ++r)
      row(dst + static_cast<intptr_t>(r) * dstPitch, src + static_cast<intptr_t>(r) * srcPitch, width >> 1);
  });
}

void YUY2ToRGB32(uint8_t* dst, int32_t dstPitch, const uint8_t* src, int32_t srcPitch,
                 int32_t width, int32_t height) {
  using namespace colorconvert;
  const ToRGB32Row row = Pick<ToRGB32Row>(ToRGB32RowScalar, ToRGB32RowSSE2, ToRGB32RowAVX2);
  Orient(src, srcPitch, height);
  enh::ParallelRows(height, kMinStripRows, 1, [&](int32_t r0, int32_t r1) {
    for (int32_t r = r0; r < r1; ++r)
      row(dst + static_cast<intptr_t>(r) * dstPitch, src + static_cast<intptr_t>(r) * srcPitch, width >> 1);
  });
}

void RGB32ToYUVPlane(uint8_t* planes, const uint8_t* src, int32_t width, int32_t height,
                     int32_t srcPitch) {
  using namespace colorconvert;
  const ToPlanesRow row = Pick<ToPlanesRow>(ToPlanesRowScalar, ToPlanesRowSSE2, ToPlanesRowAVX2);
  const intptr_t plane = static_cast<intptr_t>(width) * height;
  for (int32_t r = 0; r < height; ++r) {
    const intptr_t at = static_cast<intptr_t>(r) * width;
    row(planes + at, planes + plane + at, planes + 2 * plane + at,
        src + static_cast<intptr_t>(r) * srcPitch, width);
  }
}

void RGB32ToLumaPlane(uint8_t* luma, const uint8_t* src, int32_t width, int32_t height, int32_t srcPitch) {
  using namespace colorconvert;
  const ToLumaRow row = Pick<ToLumaRow>(ToLumaRowScalar, ToLumaRowSSE2, ToLumaRowAVX2);
  enh::ParallelRows(height, kMinStripRows, 1, [&](int32_t r0, int32_t r1) {
    for (int32_t r = r0; r < r1; ++r)
      row(luma + static_cast<intptr_t>(r) * width, src + static_cast<intptr_t>(r) * srcPitch, width);
  });
}

namespace colorconvert {

// A null dst gives only the luma row, and a null y gives only the YUY2 row. With both, AVX2 reads
// the source once, while the other forms run the two kernels one after the other.
void ToYUY2AndLumaRow(uint8_t* dst, uint8_t* y, const uint8_t* src, int32_t width) {
  if (!dst) {
    Pick<ToLumaRow>(ToLumaRowScalar, ToLumaRowSSE2, ToLumaRowAVX2)(y, src, width);
  } else if (!y) {
    Pick<ToYUY2Row>(ToYUY2RowScalar, ToYUY2RowSSE2, ToYUY2RowAVX2)(dst, src, width >> 1);
  } else if (ActiveKernelForm() == KernelForm::AVX2) {
    ToYUY2AndLumaRowAVX2(dst, y, src, width);  // one read of the source row for both
  } else {
    Pick<ToYUY2Row>(ToYUY2RowScalar, ToYUY2RowSSE2, ToYUY2RowAVX2)(dst, src, width >> 1);
    Pick<ToLumaRow>(ToLumaRowScalar, ToLumaRowSSE2, ToLumaRowAVX2)(y, src, width);
  }
}

}  // namespace colorconvert

// The luma plane's pitch is width, so luma row r starts r x width bytes in, while the YUY2 rows
// step by yuy2Pitch.
void RGB32ToYUY2AndLuma(uint8_t* yuy2, int32_t yuy2Pitch, uint8_t* luma, const uint8_t* src, int32_t srcPitch,
                        int32_t width, int32_t height) {
  enh::ParallelRows(height, kMinStripRows, 1, [&](int32_t r0, int32_t r1) {
    for (int32_t r = r0; r < r1; ++r)
      colorconvert::ToYUY2AndLumaRow(yuy2 + static_cast<intptr_t>(r) * yuy2Pitch,
                                     luma + static_cast<intptr_t>(r) * width,
                                     src + static_cast<intptr_t>(r) * srcPitch, width);
  });
}

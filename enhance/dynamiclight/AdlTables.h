#pragma once
// Constant tables of the dynamic light, built once on first use.

#include <cstdint>

namespace adl {

constexpr int kSqrtTableSize = 3072;
constexpr int kDivTableSize = 3072;
constexpr int kGammaTableSize = 1025;

// floor(1024 * ln(n + 1)) for a luma value n.
const int16_t* LogTable();
// floor(32 * sqrt(2k + 64)), k = d*d >> 11.
const int16_t* SqrtTable();
// min(32767, floor(344064 / k + 0.5)); entry 0 is 32767.
const int16_t* DivTable();
// kGammaTableSize bytes rising from 0 to 255 (reached at entry 994): the
// 16-bit raw input's luma as the scene estimate counts it.
const uint8_t* GammaTable();

// The luma of a pixel of 16-bit raw input (three channels at 16-bit
// positions 0, 1, 2), rounded to 8 bits: 0..256.
inline int32_t RawLuma(const uint8_t* pixel);

// Approximates sqrt(d*d + 65536): never below 256, saturating at 5798.
inline int32_t SoftMagnitude(const int16_t* sqrtTable, int32_t d);

// SoftMagnitude(SqrtTable(), d) for |d| < kSoftMagnitudeEntries, by |d|: the
// maps' differences (at most 5678) take it from one look-up.
constexpr int kSoftMagnitudeEntries = 8192;
const int16_t* SoftMagnitudeTable();

}  // namespace adl

#include <cmath>
#include <cstring>

namespace adl {
inline int32_t RawLuma(const uint8_t* pixel) {
  uint16_t c[3];
  std::memcpy(c, pixel, sizeof(c));  // the rows need not be aligned
  return ((((32 * c[2] + 83 * c[1] + 13 * c[0]) >> 7) + 128) >> 8);
}

inline int32_t SoftMagnitude(const int16_t* sqrtTable, int32_t d) {
  int32_t q = d * d;
  if ((q >> 10) < 6144) return sqrtTable[q >> 11];
  int32_t v = q >> 10;
  if (v > 32767) v = 32767;
  return static_cast<int32_t>(32.0 * std::sqrt(static_cast<double>(v + 64)));
}
}  // namespace adl

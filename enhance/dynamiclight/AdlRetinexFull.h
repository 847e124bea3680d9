#pragma once
// The pass of the full-resolution retinex kernels (BGR24 and the 16-bit raw
// input): illumination S and deviation D at every pixel from its log luma,
// then one gain a pixel. The kernels differ in the luma they read and in
// what they write with the gain.

#include <cstdint>

#include "AdlPyramid.h"
#include "AdlRetinexApply.h"
#include "AdlTables.h"
#include "MMem.h"

namespace adl {

// logOf(row, x): the log luma of a pixel for the maps; gainLogOf(row, x):
// the log its gain index is taken from; apply(row, x, gain): writes it.
// Allocates its work memory: 0, or 4 when it cannot (nothing written).
template <typename LogOf, typename GainLogOf, typename Apply>
int32_t RetinexFullResolution(void* memory, int32_t height, int32_t width, int32_t logMean, const int16_t* gainCentre,
                              const LogOf& logOf, const GainLogOf& gainLogOf, const Apply& apply) {
  const int64_t n = static_cast<int64_t>(width) * height;
  const int64_t scratchWords = n > 2047 ? n / 2 : 1024;
  int16_t* work = static_cast<int16_t*>(MMemAlloc(memory, static_cast<size_t>(scratchWords + 2 * n) * 2));
  if (!work) return 4;
  int16_t* scratch = work;
  int16_t* mapL = work + scratchWords;
  int16_t* mapS = mapL + n;
  for (int32_t r = 0; r < height; ++r) {
    int16_t* l = mapL + static_cast<intptr_t>(r) * width;
    for (int32_t x = 0; x < width; ++x) l[x] = static_cast<int16_t>(logOf(r, x));
  }
  const int16_t* sqrtTable = SqrtTable();
  int32_t result = PyramidFilter(mapL, height, width, mapS, 90, 75, scratch, scratchWords);
  if (result == 0) {
    for (int64_t i = 0; i < n; ++i) mapL[i] = static_cast<int16_t>(SoftMagnitude(sqrtTable, mapL[i] - mapS[i]));
    // A map of one row or column makes no pyramid: D is then the deviation itself.
    result = PyramidFilter(mapL, height, width, mapL, 90, 75, scratch, scratchWords);
  }
  if (result != 0) {
    MMemFree(memory, work);
    return 4;
  }
  const int16_t* logTable = LogTable();
  const int16_t* divTable = DivTable();
  const int32_t offsetK = logMean + ((logTable[97] - logMean + 1024) >> 1);
  for (int32_t r = 0; r < height; ++r) {
    const int16_t* s = mapS + static_cast<intptr_t>(r) * width;
    const int16_t* d = mapL + static_cast<intptr_t>(r) * width;
    for (int32_t x = 0; x < width; ++x) {
      const int32_t l = gainLogOf(r, x);
      const int32_t index = ClampGainIndex((((divTable[d[x] >> 1] * (l - s[x])) >> 10) - l + offsetK) >> 1);
      apply(r, x, gainCentre[index]);
    }
  }
  MMemFree(memory, work);
  return 0;
}

}  // namespace adl

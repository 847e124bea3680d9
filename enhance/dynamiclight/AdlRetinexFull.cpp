// Full-resolution retinex kernels: BGR24 pictures, one gain a pixel from its
// green byte; 16-bit raw input, whose gain map is the result.
#include <cstring>

#include "AdlRetinex.h"
#include "AdlRetinexFull.h"

namespace adl {

int32_t RetinexEnhanceBGR24(void* memory, const uint8_t* src, int32_t height, int32_t width,
                            int32_t pitch, uint8_t* dst, int32_t logMean,
                            const int16_t* gainCentre) {
  const int16_t* logTable = LogTable();
  auto pixel = [&](int32_t r, int32_t x) { return src + static_cast<intptr_t>(r) * pitch + 3 * static_cast<intptr_t>(x); };
  return RetinexFullResolution(
      memory, height, width, logMean, gainCentre,
      [&](int32_t r, int32_t x) {
        const uint8_t* p = pixel(r, x);
        return logTable[(32 * p[2] + 83 * p[1] + 13 * p[0]) >> 7];
      },
      [&](int32_t r, int32_t x) { return logTable[pixel(r, x)[1]]; },
      [&](int32_t r, int32_t x, int32_t g) {
        const uint8_t* in = pixel(r, x);
        uint8_t* out = dst + static_cast<intptr_t>(r) * pitch + 3 * static_cast<intptr_t>(x);
        for (int c = 0; c < 3; ++c) out[c] = ClampByte((in[c] * g) >> 8);
      });
}

int32_t RetinexEnhanceBGR_RAW(void* memory, const uint8_t* src, int32_t height, int32_t width, int32_t srcPitch,
                              uint8_t* dst, int32_t dstPitch, int32_t logMean, const int16_t* gainCentre) {
  const int16_t* logTable = LogTable();
  // The brightest inputs round to 256, one past the log table: held at 255.
  auto logOf = [&](int32_t r, int32_t x) {
    const int32_t luma = RawLuma(src + static_cast<intptr_t>(r) * srcPitch + 8 * static_cast<intptr_t>(x));
    return static_cast<int32_t>(logTable[luma > 255 ? 255 : luma]);
  };
  const int32_t result = RetinexFullResolution(
      memory, height, width, logMean, gainCentre, logOf, logOf, [&](int32_t r, int32_t x, int32_t g) {
        // The gain in 1/32, the same in all four bytes of the pixel.
        std::memset(dst + static_cast<intptr_t>(r) * dstPitch + 4 * static_cast<intptr_t>(x),
                    ClampByte((g * 32 + 128) >> 8), 4);
      });
  if (result != 0) return result;
  // The map is a pixel wider and a row taller than the input: the extra
  // pixel of each row repeats the last, the extra row the one before it.
  for (int32_t r = 0; r < height; ++r) {
    uint8_t* row = dst + static_cast<intptr_t>(r) * dstPitch;
    std::memcpy(row + 4 * static_cast<intptr_t>(width), row + 4 * static_cast<intptr_t>(width - 1), 4);
  }
  std::memcpy(dst + static_cast<intptr_t>(height) * dstPitch, dst + static_cast<intptr_t>(height - 1) * dstPitch,
              4 * (static_cast<size_t>(width) + 1));
  return 0;
}

}  // namespace adl

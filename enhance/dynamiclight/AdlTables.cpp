/*
 * Builds the dynamic light's look-up tables once, in a single static Tables object made on the
 * first call of any accessor, and hands out pointers into it that stay valid for the rest of the
 * program.
 */
#include "AdlTables.h"

#include <cmath>

namespace adl {
namespace {

// The gamma table rises almost linearly over its dark end, then as a power
// curve to 255 at entry 994.
constexpr uint8_t kGammaToe[] = {0, 0, 0, 1, 2, 3, 4, 6, 7, 9, 11, 12, 14, 16};
constexpr int kGammaTop = 994;

struct Tables {
  int16_t log[256];
  uint8_t gamma[kGammaTableSize];
  int16_t sqrt[kSqrtTableSize];
  int16_t div[kDivTableSize + 1];  // and a spare 0: a 32-bit gather of the last entry stays inside
  int16_t softMagnitude[kSoftMagnitudeEntries];

  Tables() {
    for (int n = 0; n < 256; ++n)
      log[n] = static_cast<int16_t>(std::floor(1024.0 * std::log(static_cast<double>(n + 1))));
    for (int k = 0; k < kSqrtTableSize; ++k)
      sqrt[k] = static_cast<int16_t>(std::floor(32.0 * std::sqrt(static_cast<double>(2 * k + 64))));
    div[0] = 32767;
    // The loop stops below kDivTableSize, so the spare last entry keeps the 0 from the static
    // object's zero-initialization.
    for (int k = 1; k < kDivTableSize; ++k) {
      // Every k up to 10 clamps to 32767; k = 11 gives floor(31278.5 + 0.5) = 31279.
      double v = std::floor(344064.0 / k + 0.5);
      div[k] = static_cast<int16_t>(v > 32767.0 ? 32767.0 : v);
    }
    constexpr int toe = static_cast<int>(sizeof(kGammaToe)) - 1;
    for (int i = 0; i < kGammaTableSize; ++i) {
      if (i <= toe)
        gamma[i] = kGammaToe[i];
      else if (i >= kGammaTop)
        gamma[i] = 255;
      else
        gamma[i] = static_cast<uint8_t>(std::floor(
            kGammaToe[toe] + (255 - kGammaToe[toe]) * std::pow(double(i - toe) / (kGammaTop - toe), 0.7)));
    }
    // SoftMagnitude reads the sqrt member, so the sqrt loop has to run first; d = 0 gives sqrt[0]
    // = 256, and d = 8191 clamps q >> 10 to 32767 and gives 5798.
    for (int d = 0; d < kSoftMagnitudeEntries; ++d) softMagnitude[d] = static_cast<int16_t>(SoftMagnitude(sqrt, d));
  }
};

const Tables& All() {
  static const Tables tables;
  return tables;
}

}  // namespace

const int16_t* LogTable() { return All().log; }
const int16_t* SqrtTable() { return All().sqrt; }
const int16_t* DivTable() { return All().div; }
const uint8_t* GammaTable() { return All().gamma; }
const int16_t* SoftMagnitudeTable() { return All().softMagnitude; }

}  // namespace adl

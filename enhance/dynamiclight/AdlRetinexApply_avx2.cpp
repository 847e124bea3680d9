// AVX2 forms of the block and pixel stages: eight groups a step.
// Each 128-bit lane scales the bytes of four groups as the SSE2 form does.
#include <immintrin.h>

#include "AdlRetinexApply.h"

namespace adl {
namespace {

// Luma by gy and chroma about 128 by gc, each the high half of a 16-bit
// product, for the 32 bytes (eight groups) of one row.
inline __m256i ScalePacked(__m256i in, __m256i gy, __m256i gc, int lo) {
  const __m256i lowByte = _mm256_set1_epi16(0xFF);
  const __m256i k128 = _mm256_set1_epi16(128);
  const __m256i even = _mm256_and_si256(in, lowByte);
  const __m256i odd = _mm256_srli_epi16(in, 8);
  const __m256i y = lo == 0 ? even : odd;
  const __m256i c = lo == 0 ? odd : even;
  const __m256i ny = _mm256_mulhi_epu16(_mm256_slli_epi16(y, 8), gy);
  const __m256i nc =
      _mm256_add_epi16(_mm256_mulhi_epi16(_mm256_slli_epi16(_mm256_sub_epi16(c, k128), 8), gc), k128);
  const __m256i yb = _mm256_packus_epi16(ny, ny);
  const __m256i cb = _mm256_packus_epi16(nc, nc);
  return lo == 0 ? _mm256_unpacklo_epi8(yb, cb) : _mm256_unpacklo_epi8(cb, yb);
}

// Sign-extended low halves of eight 32-bit lanes.
inline __m256i Low16(__m256i v) { return _mm256_srai_epi32(_mm256_slli_epi32(v, 16), 16); }

// (a + b) >> 1 of eight 16-bit map entries, as 32-bit lanes.
inline __m256i Mean(const int16_t* a, const int16_t* b) {
  const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
  const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
  return _mm256_cvtepi16_epi32(_mm_srai_epi16(_mm_add_epi16(va, vb), 1));
}

}  // namespace

void ApplyBlockPairAVX2(const uint8_t* src0, const uint8_t* src1, uint8_t* dst0, uint8_t* dst1,
                        int32_t groups, const int16_t* sA, const int16_t* sB, const int16_t* dA,
                        const int16_t* dB, const ApplyConsts& k) {
  const int lo = k.lumaOffset;
  const __m256i offsetK = _mm256_set1_epi32(k.offsetK);
  const __m256i chroma = _mm256_set1_epi32(k.chroma);
  const __m256i minIndex = _mm256_set1_epi32(-32768), maxIndex = _mm256_set1_epi32(32767);
  const int32_t* logCurve = k.logCurve;
  const int* gainTable = reinterpret_cast<const int*>(k.gain);
  int32_t g = 0;
  for (; g + 8 <= groups; g += 8) {
    const __m256i in0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src0 + 4 * g));
    const __m256i in1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src1 + 4 * g));
    // The luma and divisor look-ups come from small tables that stay in the
    // first-level cache: plain loads beat gathers there (two gathers in a row
    // cost this loop a third of its time); only the gain table is gathered.
    alignas(32) int32_t lcs[8], divs[8];
    for (int i = 0; i < 8; ++i) {
      lcs[i] = logCurve[src0[4 * (g + i) + lo]];
      divs[i] = k.divTable[((dA[g + i] + dB[g + i]) >> 1) >> 1];
    }
    const __m256i lc = _mm256_load_si256(reinterpret_cast<const __m256i*>(lcs));
    const __m256i l = Low16(lc);
    const __m256i curve = _mm256_srai_epi32(lc, 16);
    const __m256i s = Mean(sA + g, sB + g);
    const __m256i div = _mm256_load_si256(reinterpret_cast<const __m256i*>(divs));
    __m256i index = _mm256_srai_epi32(_mm256_mullo_epi32(div, _mm256_sub_epi32(l, s)), 10);
    index = _mm256_srai_epi32(_mm256_add_epi32(_mm256_sub_epi32(index, l), offsetK), 1);
    index = _mm256_min_epi32(_mm256_max_epi32(index, minIndex), maxIndex);
    const __m256i gain = Low16(_mm256_i32gather_epi32(gainTable, index, 2));
    const __m256i gy = _mm256_srai_epi32(_mm256_mullo_epi32(gain, curve), 14);
    const __m256i gc = _mm256_srai_epi32(_mm256_mullo_epi32(chroma, gain), 5);
    // Both 16-bit halves of a group's lane carry its gain: one per byte pair.
    const __m256i gy2 = _mm256_or_si256(_mm256_and_si256(gy, _mm256_set1_epi32(0xFFFF)), _mm256_slli_epi32(gy, 16));
    const __m256i gc2 = _mm256_or_si256(_mm256_and_si256(gc, _mm256_set1_epi32(0xFFFF)), _mm256_slli_epi32(gc, 16));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst0 + 4 * g), ScalePacked(in0, gy2, gc2, lo));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst1 + 4 * g), ScalePacked(in1, gy2, gc2, lo));
  }
  ApplyBlockPairSSE2(src0 + 4 * g, src1 + 4 * g, dst0 + 4 * g, dst1 + 4 * g, groups - g, sA + g, sB + g, dA + g,
                     dB + g, k);
}

// Sixteen 32-bit lanes (two vectors, in order) to sixteen 16-bit ones in
// order, saturated as the SSE2 form packs them.
static inline __m256i Pack16(__m256i a, __m256i b) {
  return _mm256_permute4x64_epi64(_mm256_packs_epi32(a, b), _MM_SHUFFLE(3, 1, 2, 0));
}

void ApplyPixelRowAVX2(const uint8_t* src, uint8_t* dst, int32_t groups, const int16_t* s, const int16_t* d,
                       const ApplyConsts& k) {
  const int lo = k.lumaOffset;
  const bool yuy2 = lo == 0;
  const __m128i shift = _mm_cvtsi32_si128(yuy2 ? 10 : 11);
  const __m256i offsetK = _mm256_set1_epi32(k.offsetK);
  // The SSE2 form holds the chroma gain, divisors and curve in 16 bits.
  const __m256i chroma = _mm256_set1_epi32(static_cast<int16_t>(k.chroma));
  const __m256i minIndex = _mm256_set1_epi32(-32768), maxIndex = _mm256_set1_epi32(32767);
  // Lanes of the first and the last four groups' two luma bytes each.
  const __m256i firstFour = _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3);
  const __m256i lastFour = _mm256_setr_epi32(4, 4, 5, 5, 6, 6, 7, 7);
  const int32_t* logCurve = k.logCurve;
  const int* gainTable = reinterpret_cast<const int*>(k.gain);
  int32_t g = 0;
  for (; g + 8 <= groups; g += 8) {
    const uint8_t* in = src + 4 * g;
    // The look-ups go straight into vectors: an array of them read back as
    // a vector would wait for every store before it.
    const uint8_t* y = in + lo;
    const __m256i lcs[2] = {
        _mm256_setr_epi32(logCurve[y[0]], logCurve[y[2]], logCurve[y[4]], logCurve[y[6]], logCurve[y[8]],
                          logCurve[y[10]], logCurve[y[12]], logCurve[y[14]]),
        _mm256_setr_epi32(logCurve[y[16]], logCurve[y[18]], logCurve[y[20]], logCurve[y[22]], logCurve[y[24]],
                          logCurve[y[26]], logCurve[y[28]], logCurve[y[30]])};
    const int16_t* dt = k.divTable;
    const int16_t* dg = d + g;
    __m256i d8 = _mm256_setr_epi32(dt[dg[0] >> 1], dt[dg[1] >> 1], dt[dg[2] >> 1], dt[dg[3] >> 1], dt[dg[4] >> 1],
                                   dt[dg[5] >> 1], dt[dg[6] >> 1], dt[dg[7] >> 1]);
    // YUY2 takes 7/8 of the divisor term here, UYVY a half (the shift).
    if (yuy2) d8 = _mm256_srai_epi32(_mm256_sub_epi32(_mm256_slli_epi32(d8, 3), d8), 3);
    const __m256i s8 = _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + g)));
    __m256i gy[2], gc[2];
    for (int h = 0; h < 2; ++h) {
      const __m256i lanes = h ? lastFour : firstFour;
      const __m256i lc = lcs[h];
      const __m256i l = Low16(lc);
      const __m256i curve = _mm256_srai_epi32(lc, 16);
      // l - s in 16 bits, as the SSE2 form takes it, times the divisor.
      const __m256i ls = Low16(_mm256_sub_epi32(l, _mm256_permutevar8x32_epi32(s8, lanes)));
      const __m256i term = _mm256_sra_epi32(_mm256_mullo_epi32(_mm256_permutevar8x32_epi32(d8, lanes), ls), shift);
      __m256i index = _mm256_srai_epi32(_mm256_add_epi32(_mm256_sub_epi32(term, l), offsetK), 1);
      index = _mm256_min_epi32(_mm256_max_epi32(index, minIndex), maxIndex);
      const __m256i gain = Low16(_mm256_i32gather_epi32(gainTable, index, 2));
      gy[h] = _mm256_srai_epi32(_mm256_mullo_epi32(gain, curve), 14);
      // U and V of a group take the chroma gain of its first luma byte.
      const __m256i first = _mm256_shuffle_epi32(gain, _MM_SHUFFLE(2, 2, 0, 0));
      gc[h] = _mm256_srai_epi32(_mm256_mullo_epi32(first, chroma), 5);
    }
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 4 * g),
                        ScalePacked(bytes, Pack16(gy[0], gy[1]), Pack16(gc[0], gc[1]), lo));
  }
  ApplyPixelRowSSE2(src + 4 * g, dst + 4 * g, groups - g, s + g, d + g, k);
}

}  // namespace adl

#include "JudgedConversion.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include "ColorConvert.h"
#include "WorkerPool.h"

namespace {
// Rows below this are not worth a thread of their own.
constexpr int32_t kMinStripRows = 32;
}  // namespace

int32_t RGB32ToYUY2Judged(uint8_t* yuy2, int32_t yuy2Pitch, const uint8_t* src, int32_t srcPitch, int32_t width,
                          int32_t height, const AfjBand& band, bool stopWhenBad) {
  if (width <= 0 || height <= 0) return AFJ_FRAME_GOOD;
  int32_t first = 0, end = 0;
  afj::JudgedRows(band, height, &first, &end);
  std::atomic<bool> bad{false};
  enh::ParallelRows(height, kMinStripRows, 1, [&](int32_t r0, int32_t r1) {
    // The strip judges rows [j0, j1); a judged row needs the luma of the rows
    // either side, so the strip also takes the luma of the row above and the
    // row below it (not their YUY2: other strips make those).
    const int32_t j0 = std::max(r0, first), j1 = std::min(r1, end);
    const bool judges = j1 > j0;
    const int32_t from = judges ? std::min(r0, j0 - 1) : r0;
    const int32_t to = judges ? std::max(r1, j1 + 1) : r1;
    std::vector<uint8_t> ring(judges ? 3 * static_cast<size_t>(width) : 0);  // rows r % 3
    auto luma = [&](int32_t r) { return ring.data() + static_cast<size_t>(r % 3) * width; };
    for (int32_t r = from; r < to; ++r) {
      if (stopWhenBad && bad.load(std::memory_order_relaxed)) return;
      const bool copies = yuy2 && r >= r0 && r < r1;
      const bool measured = judges && r >= j0 - 1 && r <= j1;
      uint8_t* out = copies ? yuy2 + static_cast<intptr_t>(r) * yuy2Pitch : nullptr;
      const uint8_t* in = src + static_cast<intptr_t>(r) * srcPitch;
      if (measured || copies) colorconvert::ToYUY2AndLumaRow(out, measured ? luma(r) : nullptr, in, width);
      // The row above this one has both its neighbours now.
      const int32_t judged = r - 1;
      if (measured && judged >= j0 && judged < j1 && !bad.load(std::memory_order_relaxed) &&
          afj::RowIsTorn(luma(judged - 1), luma(judged), luma(r), width))
        bad.store(true, std::memory_order_relaxed);
    }
  });
  return bad.load() ? AFJ_FRAME_BAD : AFJ_FRAME_GOOD;
}

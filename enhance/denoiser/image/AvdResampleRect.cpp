// Reduce and expand between rectangles of two pyramid levels: the block
// kernels placed so that each level's picture grid holds, whatever the
// parity of the rectangles' corners.
#include <algorithm>

#include "AvdResample.h"
#include "EnhanceResult.h"

namespace {

// Halves toward minus infinity and plus infinity (arithmetic shifts).
int32_t FloorHalf(int32_t v) { return v >> 1; }
int32_t CeilHalf(int32_t v) { return (v + 1) >> 1; }

bool Inverted(const AvdRect& r) { return r.right < r.left || r.bottom < r.top; }

bool Usable(const uint8_t* src, const AvdRect* srcRect, int32_t srcPitch, const AvdRect* dstRect, const uint8_t* dst,
            const AvdPoint* dstPos, int32_t dstPitch) {
  return src && srcRect && dstRect && dst && dstPos && !Inverted(*srcRect) && !Inverted(*dstRect) &&
         srcPitch >= srcRect->right - srcRect->left && dstRect->left >= dstPos->x && dstRect->top >= dstPos->y &&
         dstRect->right - dstPos->x <= dstPitch;
}

// Runs a kernel, run(x0, x1, origin), over destination columns [x0, x1).
// A kernel holds its ranges inside the pitch counted from its origin, so an
// origin left of the destination's first column would cut its last columns
// off: there the first column goes alone and the rest from the next origin.
template <typename Run>
int32_t SplitAtTheLeftEdge(bool originLeftOfDestination, int32_t x0, int32_t x1, int32_t origin, int32_t nextOrigin,
                           const Run& run) {
  if (!originLeftOfDestination) return run(x0, x1, origin);
  if (int32_t r = run(x0, x0 + 1, origin)) return r;
  return x1 > x0 + 1 ? run(x0 + 1, x1, nextOrigin) : ENH_OK;
}

}  // namespace

int32_t avdReduceRect(MHandle hMem, const uint8_t* src, const AvdRect* srcRect, int32_t srcPitch,
                      const AvdRect* dstRect, uint8_t* dst, const AvdPoint* dstPos, int32_t dstPitch, uint32_t kind) {
  if (!Usable(src, srcRect, srcPitch, dstRect, dst, dstPos, dstPitch)) return ENH_ERR_ARGUMENT;
  // The kernel reads fine 2x - 1 .. 2x + 1 from its origin: the source is
  // taken from its first even column and row.
  const int32_t hx = CeilHalf(srcRect->left), hy = CeilHalf(srcRect->top);
  const int32_t width = srcRect->right - 2 * hx, height = srcRect->bottom - 2 * hy;
  if (width <= 0 || height <= 0) return ENH_OK;
  const int32_t x0 = std::max(dstRect->left, hx), x1 = std::min(dstRect->right, hx + (width + 1) / 2);
  const int32_t y0 = std::max(dstRect->top, hy), y1 = std::min(dstRect->bottom, hy + (height + 1) / 2);
  if (x1 <= x0 || y1 <= y0) return ENH_OK;
  // Kernel origins one sample before the first written column and row (or
  // the source's own first, whose samples take the edge weights).
  const int32_t oy = std::max(hy, y0 - 1);
  auto run = [&](int32_t cx0, int32_t cx1, int32_t ox) {
    const uint8_t* from = src + static_cast<ptrdiff_t>(2 * oy - srcRect->top) * srcPitch + (2 * ox - srcRect->left);
    uint8_t* to = dst + static_cast<ptrdiff_t>(oy - dstPos->y) * dstPitch + (ox - dstPos->x);
    return avdReduceBlock(hMem, from, srcPitch, srcRect->right - 2 * ox, srcRect->bottom - 2 * oy, cx0 - ox, cx1 - ox,
                          y0 - oy, y1 - oy, to, dstPitch, kind);
  };
  const int32_t ox = std::max(hx, x0 - 1);
  return SplitAtTheLeftEdge(ox < dstPos->x, x0, x1, ox, x0, run);
}

int32_t avdExpandRect(uint8_t* dst, const AvdRect* dstRect, const AvdPoint* dstPos, int32_t dstPitch,
                      const uint8_t* src, const AvdRect* srcRect, int32_t srcPitch, uint32_t kind) {
  if (!Usable(src, srcRect, srcPitch, dstRect, dst, dstPos, dstPitch)) return ENH_ERR_ARGUMENT;
  if (srcRect->right <= srcRect->left || srcRect->bottom <= srcRect->top) return ENH_OK;
  const int32_t x0 = std::max(dstRect->left, 2 * srcRect->left), x1 = std::min(dstRect->right, 2 * srcRect->right);
  const int32_t y0 = std::max(dstRect->top, 2 * srcRect->top), y1 = std::min(dstRect->bottom, 2 * srcRect->bottom);
  if (x1 <= x0 || y1 <= y0) return ENH_OK;
  // Kernel origins at the coarse sample of the first written column and
  // row: fine 2x of the origin is its sample, 2x + 1 the mean with the next.
  const int32_t oy = FloorHalf(y0);
  auto run = [&](int32_t fx0, int32_t fx1, int32_t ox) {
    const uint8_t* from = src + static_cast<ptrdiff_t>(oy - srcRect->top) * srcPitch + (ox - srcRect->left);
    uint8_t* to = dst + static_cast<ptrdiff_t>(2 * oy - dstPos->y) * dstPitch + (2 * ox - dstPos->x);
    return avdExpandBlock(to, dstPitch, fx0 - 2 * ox, fx1 - 2 * ox, y0 - 2 * oy, y1 - 2 * oy, from, srcPitch,
                          srcRect->right - ox, srcRect->bottom - oy, kind);
  };
  const int32_t ox = FloorHalf(x0);
  return SplitAtTheLeftEdge(2 * ox < dstPos->x, x0, x1, ox, ox + 1, run);
}

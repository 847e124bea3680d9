// Reduce and expand between the blocks of two pyramid levels, by their
// places in their pictures.
#include <algorithm>

#include "AvdPyramid.h"
#include "EnhanceResult.h"
#include "image/AvdResample.h"

namespace {

// The whole block, border included, in its level's picture coordinates.
AvdRect Extent(const AvdChannelBlock& b) {
  const int32_t left = b.x - b.be.left, top = b.y - b.be.top;
  return {left, top, left + b.be.block.width, top + b.be.block.height};
}

AvdRect Valid(const AvdChannelBlock& b) {
  return {b.x, b.y, b.x + b.be.block.width - b.be.left - b.be.right, b.y + b.be.block.height - b.be.top - b.be.bottom};
}

AvdRect Picture(const AvdChannelBlock& b) { return {0, 0, b.picWidth, b.picHeight}; }

AvdRect Meet(const AvdRect& a, const AvdRect& b) {
  AvdRect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  r.right = std::max(r.right, r.left);
  r.bottom = std::max(r.bottom, r.top);
  return r;
}

bool Empty(const AvdRect& r) { return r.right <= r.left || r.bottom <= r.top; }

bool Inside(const AvdRect& inner, const AvdRect& outer) {
  return Empty(inner) || (inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
                          inner.bottom <= outer.bottom);
}

int32_t CheckPair(const AvdChannelBlock* a, const AvdChannelBlock* b) {
  if (!a || !b) return ENH_ERR_ARGUMENT;
  if (!a->be.block.data || !b->be.block.data) return ENH_ERR_MISSING;
  if ((a->be.block.kind & 0xff0) != (b->be.block.kind & 0xff0)) return ENH_ERR_ELEMENT_KIND;
  return ENH_OK;
}

// The source's samples to read and the other block's area to write, or
// -2 when that area lies outside the other block and `clip` is off.
struct Plan {
  AvdRect from, to;
  const uint8_t* samples = nullptr;  // the source's sample at from's corner
  AvdPoint origin;                   // the other block's corner
};

int32_t MakePlan(const AvdChannelBlock& src, const AvdChannelBlock& dst, const AvdRect& to, int32_t clip, Plan* plan) {
  plan->from = Extent(src);
  plan->to = to;
  if (clip) {
    plan->from = Meet(plan->from, Picture(src));
    plan->to = Meet(Meet(to, Picture(dst)), Extent(dst));
  } else if (!Inside(to, Extent(dst))) {
    return ENH_ERR_ARGUMENT;
  }
  const AvdRect whole = Extent(src);
  if (Empty(plan->from)) return ENH_OK;
  plan->samples = src.be.block.data + static_cast<ptrdiff_t>(plan->from.top - whole.top) * src.be.block.pitch +
                  (plan->from.left - whole.left);
  plan->origin = {Extent(dst).left, Extent(dst).top};
  return ENH_OK;
}

}  // namespace

int32_t avdCB_Reduce(MHandle hMem, const AvdChannelBlock* src, AvdChannelBlock* dst, int32_t clip) {
  if (int32_t r = CheckPair(src, dst)) return r;
  // The coarse samples whose centres lie on the valid area: (x + 1) / 2 of its edges.
  const AvdRect v = Valid(*src);
  Plan p;
  if (int32_t r = MakePlan(*src, *dst, {(v.left + 1) >> 1, (v.top + 1) >> 1, (v.right + 1) >> 1, (v.bottom + 1) >> 1},
                           clip, &p))
    return r;
  if (Empty(p.from) || Empty(p.to)) return ENH_OK;
  return avdReduceRect(hMem, p.samples, &p.from, src->be.block.pitch, &p.to, dst->be.block.data, &p.origin,
                       dst->be.block.pitch, src->be.block.kind);
}

int32_t avdCB_Expand(AvdChannelBlock* dst, const AvdChannelBlock* src, int32_t clip) {
  if (int32_t r = CheckPair(src, dst)) return r;
  const AvdRect v = Valid(*src);
  Plan p;
  if (int32_t r = MakePlan(*src, *dst, {2 * v.left, 2 * v.top, 2 * v.right, 2 * v.bottom}, clip, &p)) return r;
  if (Empty(p.from) || Empty(p.to)) return ENH_OK;
  return avdExpandRect(dst->be.block.data, &p.to, &p.origin, dst->be.block.pitch, p.samples, &p.from,
                       src->be.block.pitch, src->be.block.kind);
}

// Red eye: the flash seen back through the pupils. Red-dominant patches are
// found as 4-connected runs; a pupil is one that is small against the
// picture, about round, not part of more red around it, and has a partner
// of its size beside it (the other eye). Their red is brought down to the
// mean of green and blue, which leaves a dark pupil with its highlight.
#include <algorithm>
#include <cmath>
#include <vector>

#include "img/Operations.h"

namespace img {

namespace {

// At most this many runs of red pixels are looked at: a picture holding
// more is red texture, not eyes, and stays as it is.
constexpr size_t kMaxRuns = size_t(1) << 20;
// At most this many round red patches: more is a pattern (dots on cloth).
constexpr size_t kMaxRound = 32;

// A pixel whose red stands well above green and blue (B, G, R bytes).
inline bool IsRed(const uint8_t* px) {
  const int r = px[2], top = std::max(px[0], px[1]);
  return r >= 70 && r - top >= 40 && r * 4 >= top * 7;
}

struct Run {
  int32_t y, x0, x1;  // [x0, x1) on row y
  uint32_t node;
};

struct Patch {
  uint32_t parent;
  int64_t area = 0;
  int32_t left = 0, top = 0, right = 0, bottom = 0;  // [left, right) x [top, bottom)
  bool pupil = false;
};

uint32_t Find(std::vector<Patch>& p, uint32_t i) {
  while (p[i].parent != i) {
    p[i].parent = p[p[i].parent].parent;
    i = p[i].parent;
  }
  return i;
}

void Unite(std::vector<Patch>& p, uint32_t a, uint32_t b) {
  a = Find(p, a);
  b = Find(p, b);
  if (a == b) return;
  if (p[a].area < p[b].area) std::swap(a, b);
  p[b].parent = a;
  p[a].area += p[b].area;
  p[a].left = std::min(p[a].left, p[b].left);
  p[a].top = std::min(p[a].top, p[b].top);
  p[a].right = std::max(p[a].right, p[b].right);
  p[a].bottom = std::max(p[a].bottom, p[b].bottom);
}

// Red pixels in [l, r) x [t, b), clipped to the picture.
int64_t RedIn(const Bitmap& pict, int32_t l, int32_t t, int32_t r, int32_t b) {
  l = std::max(l, 0);
  t = std::max(t, 0);
  r = std::min(r, pict.width());
  b = std::min(b, pict.height());
  int64_t n = 0;
  for (int32_t y = t; y < b; ++y) {
    const uint8_t* row = pict.row(y);
    for (int32_t x = l; x < r; ++x) n += IsRed(row + size_t(x) * 3) ? 1 : 0;
  }
  return n;
}

// Small against the picture, about round, and alone in its surroundings.
bool RoundAndAlone(const Bitmap& pict, const Patch& p) {
  const int32_t w = p.right - p.left, h = p.bottom - p.top;
  const int32_t largest = std::max<int32_t>(3, std::min(pict.width(), pict.height()) / 8);
  if (w < 3 || h < 3 || w > largest || h > largest) return false;
  if (std::max(w, h) * 4 > std::min(w, h) * 7) return false;  // aspect within 7 : 4
  if (p.area * 2 < int64_t(w) * h) return false;              // a disc fills 0.79 of its box
  // A ring half its size around it: a pupil has iris and white there, not red.
  const int32_t mx = std::max(2, w / 2), my = std::max(2, h / 2);
  const int64_t around = RedIn(pict, p.left - mx, p.top - my, p.right + mx, p.bottom + my) - p.area;
  const int64_t ring = int64_t(w + 2 * mx) * (h + 2 * my) - int64_t(w) * h;
  return around * 10 <= ring;
}

// Two eyes: about the same size, side by side (no steeper than 1 in 2),
// two to twelve pupil widths apart.
bool Partners(const Patch& a, const Patch& b) {
  const int64_t small = std::min(a.area, b.area), large = std::max(a.area, b.area);
  if (large > small * 3) return false;
  const double ax = (a.left + a.right) / 2.0, ay = (a.top + a.bottom) / 2.0;
  const double bx = (b.left + b.right) / 2.0, by = (b.top + b.bottom) / 2.0;
  const double dx = std::fabs(ax - bx), dy = std::fabs(ay - by);
  const double size = (a.right - a.left + b.right - b.left) / 2.0;
  const double apart = std::hypot(dx, dy);
  return dy * 2 <= dx && apart >= 2 * size && apart <= 12 * size;
}

}  // namespace

int32_t ReduceRedEye(Bitmap& pict) {
  if (pict.empty()) return 0;
  const int32_t width = pict.width(), height = pict.height();
  std::vector<Run> runs;
  std::vector<Patch> patches;
  size_t previous = 0, current = 0;  // the runs of the row above start at `previous`
  for (int32_t y = 0; y < height; ++y) {
    current = runs.size();
    const uint8_t* row = pict.row(y);
    for (int32_t x = 0; x < width;) {
      if (!IsRed(row + size_t(x) * 3)) {
        ++x;
        continue;
      }
      const int32_t x0 = x;
      while (x < width && IsRed(row + size_t(x) * 3)) ++x;
      if (runs.size() >= kMaxRuns) return 0;
      const auto node = uint32_t(patches.size());
      Patch p;
      p.parent = node;
      p.area = x - x0;
      p.left = x0, p.right = x, p.top = y, p.bottom = y + 1;
      patches.push_back(p);
      runs.push_back(Run{y, x0, x, node});
      // Runs of the row above that touch this one (they are in order).
      for (size_t i = previous; i < current; ++i) {
        if (runs[i].x1 <= x0) continue;
        if (runs[i].x0 >= x) break;
        Unite(patches, runs[i].node, node);
      }
    }
    previous = current;
  }

  std::vector<uint32_t> round;
  for (uint32_t i = 0; i < patches.size(); ++i) {
    if (Find(patches, i) != i || !RoundAndAlone(pict, patches[i])) continue;
    round.push_back(i);
    if (round.size() > kMaxRound) return 0;
  }
  int32_t pupils = 0;
  for (size_t i = 0; i < round.size(); ++i) {
    for (size_t j = i + 1; j < round.size(); ++j) {
      if (!Partners(patches[round[i]], patches[round[j]])) continue;
      for (uint32_t k : {round[i], round[j]}) {
        if (!patches[k].pupil) ++pupils;
        patches[k].pupil = true;
      }
    }
  }
  if (pupils == 0) return 0;
  for (const Run& r : runs) {
    if (!patches[Find(patches, r.node)].pupil) continue;
    uint8_t* px = pict.mutable_row(r.y) + size_t(r.x0) * 3;
    for (int32_t x = r.x0; x < r.x1; ++x, px += 3) px[2] = uint8_t((px[0] + px[1]) / 2);
  }
  return pupils;
}

}  // namespace img

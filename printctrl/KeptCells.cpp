// What the user made of the photos' cells — swaps, turns, flips, fill,
// zoom and pan, photos left out, copies added or taken away — kept when the
// pages are laid out again for another layout, paper, printer or number of
// copies. Each cell's record holds its photo and edits in page order; the
// cell the photo lands in gets them back. The user's turn is what the cell
// shows beyond the turn the layout gives every photo to suit its cell, so
// a photo moving into a cell of the other orientation is turned to suit it
// and keeps the user's turn on top; the pan is kept as the point of the
// photo at the middle of the part shown.
#include <algorithm>
#include <cmath>
#include <map>

#include "PictureFunctions.h"
#include "PrintPage.h"
#include "PrintProject.h"

namespace {

// A turn or mirror of a picture, as a matrix on points relative to its
// middle in fractions of its sides (x to the right, y down).
struct Orient {
  int a = 1, b = 0, c = 0, d = 1;
  Orient operator*(const Orient& o) const {
    return {a * o.a + b * o.c, a * o.b + b * o.d, c * o.a + d * o.c, c * o.b + d * o.d};
  }
  bool operator==(const Orient& o) const { return a == o.a && b == o.b && c == o.c && d == o.d; }
  Orient Inverse() const { return {a, c, b, d}; }  // turns and mirrors are orthogonal
  bool Mirrors() const { return a * d - b * c < 0; }
  void Apply(double& x, double& y) const {
    const double u = a * x + b * y, v = c * x + d * y;
    x = u, y = v;
  }
};

const Orient kMirrorLeftRight{-1, 0, 0, 1}, kMirrorTopBottom{1, 0, 0, -1};

// A turn as CPrintCell::DoRotate and the image list's display picture make
// it: a quarter turn takes (x, y) to (y, -x).
Orient Turn(long degrees) {
  Orient r;
  for (long k = ((degrees % 360) + 360) % 360 / 90; k > 0; --k) r = Orient{0, 1, -1, 0} * r;
  return r;
}

// What the cell's turns and flips do to its entry's picture.
Orient Of(const CPrintCell& c) {
  Orient m;
  for (const CPrintCell::NODE1& n : c.history) {
    m = (n.kind == 0 ? Turn(n.value) : n.value == 1 ? kMirrorLeftRight : kMirrorTopBottom) * m;
  }
  return m;
}

bool Whole(const CPrintCell& c) {
  return c.picRect.left <= 0 && c.picRect.top <= 0 && c.picRect.right >= c.picWidth && c.picRect.bottom >= c.picHeight;
}

// Pans closer than this (a fraction of the photo) are the same.
constexpr double kSamePan = 0.005;

}  // namespace

bool CTmpCellInfo::SameEdits(const CTmpCellInfo& o) const {
  if (flip != o.flip || rotation != o.rotation || excluded != o.excluded || autoCrop != o.autoCrop) return false;
  if (!autoCrop && zoom != o.zoom) return false;
  if (panned != o.panned) return false;
  return !panned || (std::fabs(panX - o.panX) < kSamePan && std::fabs(panY - o.panY) < kSamePan);
}

CTmpCellInfo CPrintProject::_KeepCell(const CPrintCell& c) const {
  CTmpCellInfo r;
  if (c.isText || c.resIndex < 0) return r;
  r.picIndex = c.resIndex;
  r.fileName = m_pImageList->GetFileName(c.resIndex);
  r.autoCrop = c.autoCrop;
  r.zoom = c.zoom;
  r.excluded = c.excluded;
  // The history is the layout's turn followed by the user's edits.
  const Orient shown = Of(c);
  const Orient user = shown * Turn(c.autoTurn).Inverse();
  r.flip = user.Mirrors();
  const Orient turn = r.flip ? user * kMirrorLeftRight : user;
  for (int32_t a : {90, 180, 270}) {
    if (Turn(a) == turn) r.rotation = a;
  }
  if (c.picWidth > 0 && c.picHeight > 0 && !Whole(c)) {
    double x = (double(c.picRect.left) + c.picRect.right) / (2.0 * c.picWidth) - 0.5;
    double y = (double(c.picRect.top) + c.picRect.bottom) / (2.0 * c.picHeight) - 0.5;
    (shown * Turn(m_pImageList->GetOrgDispPiclAngle(c.resIndex))).Inverse().Apply(x, y);
    r.panned = true;
    r.panX = x + 0.5, r.panY = y + 0.5;
  }
  return r;
}

void CPrintProject::_GiveKeptEdits(CPrintCell& c, const CTmpCellInfo& r) const {
  if (c.isText || c.resIndex < 0) return;
  if (r.flip) c.DoFlip(true);
  if (r.rotation) c.DoRotate(r.rotation);
  c.excluded = r.excluded;
  if (r.autoCrop) c.DoAutoCrop(true);
  else if (!c._SetZoom(r.zoom)) c.DoZoom(0);
  if (!r.panned || Whole(c) || c.picWidth <= 0 || c.picHeight <= 0) return;
  // The same point of the photo in the middle of the part shown.
  double x = r.panX - 0.5, y = r.panY - 0.5;
  (Of(c) * Turn(m_pImageList->GetOrgDispPiclAngle(c.resIndex))).Apply(x, y);
  const SRect32 pr = c.picRect;
  // Twice the wanted middle, so that an even shift keeps it exact.
  const int64_t twiceX = std::llround((x + 0.5) * 2.0 * c.picWidth), twiceY = std::llround((y + 0.5) * 2.0 * c.picHeight);
  const int32_t dx = int32_t((twiceX - (int64_t(pr.left) + pr.right)) / 2);
  const int32_t dy = int32_t((twiceY - (int64_t(pr.top) + pr.bottom)) / 2);
  SRect32 moved{pr.left + dx, pr.top + dy, pr.right + dx, pr.bottom + dy};
  SRect32 bound{0, 0, c.picWidth, c.picHeight};
  HoldDispRect(&moved, &bound);
  c.SetPicRect(moved);
}

std::vector<CTmpCellInfo> CPrintProject::_KeepCells() const {
  std::vector<CTmpCellInfo> out;
  // A host that provides the pictures itself rebuilds from its own list.
  if (m_openProc) return out;
  for (const CPrintPage* p : m_pages) {
    if (p->IsFreeLayout()) break;
    for (long i = 0; i < p->GetCellCount(); ++i) {
      const CPrintCell* c = p->GetCell(unsigned(i));
      if (!c->isText) out.push_back(_KeepCell(*c));
    }
  }
  return out;
}

bool CPrintProject::_IsUntouched(const CTmpCellInfo& r) const {
  if (r.picIndex < 0 || r.flip || r.rotation || r.excluded || r.autoCrop != (m_nParam[0] != 0)) return false;
  if (!r.autoCrop) return r.zoom == 1.0;
  // A filled cell shows the middle of the photo until the user pans it.
  return !r.panned || (std::fabs(r.panX - 0.5) < 0.01 && std::fabs(r.panY - 0.5) < 0.01);
}

void CPrintProject::_KeepCopies(std::vector<CTmpCellInfo>& cells, int32_t copies,
                                std::vector<std::u16string>* lost) const {
  const int32_t delta = copies - m_nAllCopies;
  if (delta == 0) return;
  std::map<int32_t, std::vector<size_t>> of;  // each photo's records, in page order
  for (size_t i = 0; i < cells.size(); ++i) {
    if (cells[i].picIndex >= 0) of[cells[i].picIndex].push_back(i);
  }
  std::vector<bool> drop(cells.size(), false);
  std::vector<std::vector<CTmpCellInfo>> added(cells.size());
  for (const auto& photo : of) {
    const std::vector<size_t>& at = photo.second;  // a plain name: lambdas below take it
    const long have = long(at.size()), want = std::max<long>(1, have + delta);
    if (want > have) {
      // Like the photo as the user left it: its first copy that prints.
      size_t like = at.front();
      for (size_t i : at) {
        if (!cells[i].excluded) {
          like = i;
          break;
        }
      }
      added[at.back()].assign(size_t(want - have), cells[like]);
      continue;
    }
    long go = have - want;
    const auto repeated = [&](size_t i) {
      return std::any_of(at.begin(), at.end(), [&](size_t j) { return j != i && !drop[j] && cells[j].SameEdits(cells[i]); });
    };
    for (auto it = at.rbegin(); it != at.rend() && go > 0; ++it) {
      if (cells[*it].excluded || _IsUntouched(cells[*it]) || repeated(*it)) drop[*it] = true, --go;
    }
    if (go > 0 && lost) lost->emplace_back(cells[at.front()].fileName.c_str());
    for (auto it = at.rbegin(); it != at.rend() && go > 0; ++it) {
      if (!drop[*it]) drop[*it] = true, --go;
    }
  }
  std::vector<CTmpCellInfo> out;
  for (size_t i = 0; i < cells.size(); ++i) {
    if (!drop[i]) out.push_back(cells[i]);
    out.insert(out.end(), added[i].begin(), added[i].end());
  }
  cells = std::move(out);
}

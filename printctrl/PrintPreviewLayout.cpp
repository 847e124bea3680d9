// Where the preview puts things: the rulers along the top and left, the
// paper fitted or zoomed, scroll bars when it does not fit, and the mapping
// between page pixels and the window.
#include <algorithm>
#include <cmath>

#include "PreviewScrollBar.h"
#include "PreviewView.h"
#include "PrintPage.h"
#include "PrintPreview.h"
#include "PrintProject.h"
#include "img/Bitmap.h"

namespace {

constexpr int32_t kPad = 12;  // dark border round the paper
constexpr int32_t kBar = CPreviewScrollBar::kThickness;

int32_t Round(double x) { return int32_t(std::floor(x + 0.5)); }
int32_t W(const SRect32& r) { return r.right - r.left; }
int32_t H(const SRect32& r) { return r.bottom - r.top; }
bool In(const SRect32& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

// An element placed at a window rectangle inside its parent.
void Place(qel::Element* e, const SRect32& parent, const SRect32& r) {
  const SRect32 m = e->Margin();
  if (m.left != r.left - parent.left || m.top != r.top - parent.top) {
    e->SetMargin(SRect32{r.left - parent.left, r.top - parent.top, 0, 0});
  }
  const SIZE s = e->FrameSize();
  if (s.cx != W(r) || s.cy != H(r)) e->SetFrameSize(SIZE{W(r), H(r)});
}

}  // namespace

int CPrintPreview::OnLayout() {
  if (!m_pView) return 0;
  SIZE paper{0, 0};
  if (m_pPage) paper = m_pPage->GetPaperSize();
  if ((paper.cx <= 0 || paper.cy <= 0) && m_pProject) m_pProject->GetPrintPaperSize(paper);
  const SRect32 view = m_pView->Bounds();
  m_bRulers = m_pProject && m_pProject->GetBParam(4) != 0 && W(view) > 3 * kRuler && H(view) > 3 * kRuler;
  const int32_t ruler = m_bRulers ? kRuler : 0;
  const SIZE avail{W(view) - ruler, H(view) - ruler};
  SIZE shown{0, 0};
  if (paper.cx > 0 && paper.cy > 0 && avail.cx > 2 * kPad && avail.cy > 2 * kPad) {
    if (m_bFitZoom) {
      const double k = std::min(double(avail.cx - 2 * kPad) / paper.cx, double(avail.cy - 2 * kPad) / paper.cy);
      shown = SIZE{std::max(Round(paper.cx * k), 1), std::max(Round(paper.cy * k), 1)};
      m_dZoom = double(shown.cx) / paper.cx;
    } else {
      // Held to what a picture can be (the zoom may be any value above 0).
      const double most = double(img::kMaxSide);
      shown = SIZE{int32_t(std::clamp(std::floor(paper.cx * m_dZoom + 0.5), 1.0, most)),
                   int32_t(std::clamp(std::floor(paper.cy * m_dZoom + 0.5), 1.0, most))};
    }
  }
  if (shown.cx != m_szShown.cx || shown.cy != m_szShown.cy || paper.cx != m_szPaper.cx || paper.cy != m_szPaper.cy) {
    m_bDirty = true;
  }
  m_szShown = shown;
  m_szPaper = paper;
  bool barH = false, barV = false;
  LayoutBars(view, avail, barH, barV);
  m_rcContent = SRect32{view.left + ruler, view.top + ruler, view.right - (barV ? kBar : 0),
                        view.bottom - (barH ? kBar : 0)};
  ScrollBy(0, 0);  // keeps the offsets in range and the bars in step
  _LayoutCopyBtns();
  return 1;
}

// Bars only for a zoomed paper that does not fit: one bar takes room the
// other direction may then miss, so that one gets its bar too.
void CPrintPreview::LayoutBars(const SRect32& view, SIZE avail, bool& barH, bool& barV) {
  if (!m_bFitZoom && m_szShown.cx > 0) {
    const int32_t w = m_szShown.cx + 2 * kPad, h = m_szShown.cy + 2 * kPad;
    barV = h > avail.cy;
    barH = w > avail.cx || (barV && w > avail.cx - kBar);
    if (barH && !barV) barV = h > avail.cy - kBar;
  }
  const SRect32 inner{view.right - avail.cx, view.bottom - avail.cy, view.right, view.bottom};
  if (barV) Place(m_pScrollV, view, SRect32{inner.right - kBar, inner.top, inner.right, inner.bottom - (barH ? kBar : 0)});
  if (barH) Place(m_pScrollH, view, SRect32{inner.left, inner.bottom - kBar, inner.right - (barV ? kBar : 0), inner.bottom});
  if (m_pScrollV->Visible() != barV) m_pScrollV->Show(barV);
  if (m_pScrollH->Visible() != barH) m_pScrollH->Show(barH);
}

void CPrintPreview::ScrollBy(int32_t dx, int32_t dy) {
  const int32_t maxX = std::max(m_szShown.cx + 2 * kPad - W(m_rcContent), 0);
  const int32_t maxY = std::max(m_szShown.cy + 2 * kPad - H(m_rcContent), 0);
  const int32_t x = std::clamp(m_nScrollX + dx, 0, maxX), y = std::clamp(m_nScrollY + dy, 0, maxY);
  if (m_pScrollH->Visible()) m_pScrollH->SetInfo(m_szShown.cx + 2 * kPad, W(m_rcContent), x);
  if (m_pScrollV->Visible()) m_pScrollV->SetInfo(m_szShown.cy + 2 * kPad, H(m_rcContent), y);
  if (x == m_nScrollX && y == m_nScrollY) return;
  m_nScrollX = x, m_nScrollY = y;
  _LayoutCopyBtns();
  Invalidate();
}

bool CPrintPreview::NeedScroll() const {
  return !m_bFitZoom && m_szShown.cx > 0 &&
         (m_szShown.cx + 2 * kPad > W(m_rcContent) || m_szShown.cy + 2 * kPad > H(m_rcContent));
}

SRect32 CPrintPreview::PaperRect() const {
  if (!m_pView || m_szShown.cx < 1) return SRect32{0, 0, 0, 0};
  const SRect32& c = m_rcContent;
  const int32_t x = m_szShown.cx + 2 * kPad <= W(c) ? c.left + (W(c) - m_szShown.cx) / 2 : c.left + kPad - m_nScrollX;
  const int32_t y = m_szShown.cy + 2 * kPad <= H(c) ? c.top + (H(c) - m_szShown.cy) / 2 : c.top + kPad - m_nScrollY;
  return SRect32{x, y, x + m_szShown.cx, y + m_szShown.cy};
}

// The same mapping the page renderer draws with: page pixels plus the
// printer's offset, scaled from the paper to the picture's size.
SRect32 CPrintPreview::PageToWindow(const SRect32& r) const {
  const SRect32 p = PaperRect();
  if (m_szPaper.cx < 1 || m_szPaper.cy < 1 || p.right <= p.left) return SRect32{0, 0, 0, 0};
  int32_t dx = 0, dy = 0;
  if (m_pProject) m_pProject->GetPrinterMargin(&dx, &dy);
  const double kx = double(m_szShown.cx) / m_szPaper.cx, ky = double(m_szShown.cy) / m_szPaper.cy;
  return SRect32{p.left + Round((r.left + dx) * kx), p.top + Round((r.top + dy) * ky),
                 p.left + Round((r.right + dx) * kx), p.top + Round((r.bottom + dy) * ky)};
}

SRect32 CPrintPreview::WindowToPage(const SRect32& r) const {
  const SRect32 p = PaperRect();
  if (m_szShown.cx < 1 || m_szShown.cy < 1) return SRect32{0, 0, 0, 0};
  int32_t dx = 0, dy = 0;
  if (m_pProject) m_pProject->GetPrinterMargin(&dx, &dy);
  const double kx = double(m_szPaper.cx) / m_szShown.cx, ky = double(m_szPaper.cy) / m_szShown.cy;
  return SRect32{Round((r.left - p.left) * kx) - dx, Round((r.top - p.top) * ky) - dy,
                 Round((r.right - p.left) * kx) - dx, Round((r.bottom - p.top) * ky) - dy};
}

SRect32 CPrintPreview::CellRect(long cell) const {
  const CPrintCell* c = m_pPage ? m_pPage->GetCell(cell) : nullptr;
  if (!c) return SRect32{0, 0, 0, 0};
  if (!c->isText || !m_pProject) return PageToWindow(c->cellRect);
  // A text is as large as it is drawn, from the cell's corner.
  const SIZE s = m_pProject->TextCellSize(*c);
  const SRect32& r = c->cellRect;
  return PageToWindow(SRect32{r.left, r.top, r.left + s.cx, r.top + s.cy});
}

SRect32 CPrintPreview::PictureRect(long cell) const {
  const CPrintCell* c = m_pPage ? m_pPage->GetCell(cell) : nullptr;
  if (!c || c->isText) return CellRect(cell);
  SRect32 show;
  c->GetPicShowRect(show);
  return PageToWindow(show);
}

long CPrintPreview::CellAt(POINT p) const {
  if (!m_pPage || !In(m_rcContent, p)) return -1;
  long best = -1;
  int32_t bestZ = -1;
  for (long i = 0; i < m_pPage->GetCellCount(); ++i) {
    const CPrintCell* c = m_pPage->GetCell(i);
    if (!In(CellRect(i), p)) continue;
    if (c->zOrder > bestZ) best = i, bestZ = c->zOrder;
  }
  return best;
}

int32_t CPrintPreview::MouseSpot(long cell, POINT p) const {
  const CPrintCell* c = m_pPage ? m_pPage->GetCell(cell) : nullptr;
  if (!c || (!c->isText && c->resIndex < 0)) return CPreviewDrag::kNowhere;
  if (!m_pPage->IsFreeLayout() || c->isText) return In(CellRect(cell), p) ? CPreviewDrag::kBody : CPreviewDrag::kNowhere;
  // Over the copy buttons nothing is dragged.
  for (const CopySide& s : m_copy) {
    for (qel::Element* e : {s.panel, s.badge}) {
      if (e && e->EffectivelyVisible() && In(e->Bounds(), p)) return CPreviewDrag::kNowhere;
    }
  }
  return CPreviewDrag::SpotOf(CellRect(cell), p);
}

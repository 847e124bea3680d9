// The keyboard in the preview: Tab or a press gives it the keys (it then
// rings the chosen cell); the arrows choose the nearest cell that way,
// Shift+F10 and the menu key ask the host for the chosen cell's menu where
// the cell is, and Escape drops a drag.
#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "PreviewDrawing.h"
#include "PreviewView.h"
#include "PrintPage.h"
#include "PrintPreview.h"
#include "PrintProject.h"
#include "qel/QelCore.h"
#include "qel/QelInput.h"
#include "qel/QelMessage.h"
#include "qel/QelWindow.h"

namespace {

constexpr uint32_t kEscape = 27, kLeft = 28, kRight = 29, kUp = 30, kDown = 31;
constexpr uint32_t kAccent = 0x3584e4;
constexpr int32_t kRingInset = 4;  // the focus ring inside the cell's edge

bool Empty(const SRect32& r) { return r.right <= r.left || r.bottom <= r.top; }

}  // namespace

bool CPrintPreview::HasKeys() const {
  return m_pView && Qel0GetGValue(2) == reinterpret_cast<intptr_t>(m_pView->Handle());
}

bool CPrintPreview::OnKey(uint32_t key, bool down) {
  if (!down) return false;
  if (m_drag.kind() != CPreviewDrag::kNone) {
    if (key != kEscape) return false;
    m_drag.Cancel();
    return true;
  }
  if (!m_pPage || !m_pProject || !m_bInteractive) return false;
  switch (key) {
    case kLeft: return ChooseToward(-1, 0);
    case kRight: return ChooseToward(1, 0);
    case kUp: return ChooseToward(0, -1);
    case kDown: return ChooseToward(0, 1);
    case QEL_KEY_MENU: return AskCellMenu();
    case QEL_KEY_F10: return (qel::input::Modifiers() & qel::PointerInput::kShift) && AskCellMenu();
    default: return false;
  }
}

bool CPrintPreview::ChooseToward(int32_t dx, int32_t dy) {
  const long n = m_pPage->GetCellCount();
  if (n == 0) return false;
  long best = m_nActiveCell >= 0 && m_nActiveCell < n ? -1 : 0;
  if (best < 0) {
    // The nearest cell whose middle lies that way, sideways distance counting double.
    const SRect32& from = m_pPage->GetCell(m_nActiveCell)->cellRect;
    const double fx = (from.left + from.right) / 2.0, fy = (from.top + from.bottom) / 2.0;
    double bestScore = 0;
    for (long i = 0; i < n; ++i) {
      const SRect32& r = m_pPage->GetCell(i)->cellRect;
      if (i == m_nActiveCell || Empty(r)) continue;
      const double x = (r.left + r.right) / 2.0 - fx, y = (r.top + r.bottom) / 2.0 - fy;
      const double along = x * dx + y * dy, across = std::fabs(x * dy - y * dx);
      if (along <= 0) continue;
      const double score = along + 2 * across;
      if (best < 0 || score < bestScore) best = i, bestScore = score;
    }
    if (best < 0) return true;  // none that way: the key is still the preview's
  }
  m_pProject->Interface(3, 20, reinterpret_cast<const void*>((intptr_t(m_pProject->GetPageIndex(m_pPage)) << 16) | best));
  ScrollIntoView(CellRect(best));
  return true;
}

void CPrintPreview::ScrollIntoView(const SRect32& r) {
  if (Empty(r) || !NeedScroll()) return;
  const SRect32& c = m_rcContent;
  int32_t dx = 0, dy = 0;
  if (r.right > c.right) dx = r.right - c.right;
  if (r.left - dx < c.left) dx = r.left - c.left;
  if (r.bottom > c.bottom) dy = r.bottom - c.bottom;
  if (r.top - dy < c.top) dy = r.top - c.top;
  if (dx || dy) ScrollBy(dx, dy);
}

bool CPrintPreview::AskCellMenu() {
  const CPrintCell* c = m_pPage->GetCell(m_nActiveCell);
  if (!c || (!c->isText && c->resIndex < 0)) return true;
  // Where the cell shows, inside what is seen of it, on the screen.
  const SRect32 r = CellRect(m_nActiveCell);
  POINT at{std::clamp((r.left + r.right) / 2, m_rcContent.left, m_rcContent.right - 1),
           std::clamp((r.top + r.bottom) / 2, m_rcContent.top, m_rcContent.bottom - 1)};
  if (CQelWindow* w = m_pView->HostWindow()) {
    SRect32 wr;
    w->GetWindowRect(&wr);
    at.x += wr.left, at.y += wr.top;
  }
  tagCELLMENUINFO info{at, m_pProject->_GetActionBtnState()};
  m_pProject->_PostMessage(PRTC_CELLMENU, reinterpret_cast<intptr_t>(&info));
  return true;
}

// The chosen cell, ringed while the preview has the keys: a dashed accent
// line on a white one just inside its edge, seen on any photo and never
// over a neighbour.
void CPrintPreview::PaintFocusRing(cairo_t* cr) {
  if (!HasKeys() || !m_bInteractive || m_drag.kind() != CPreviewDrag::kNone) return;
  const SRect32 r = CellRect(m_nActiveCell);
  if (r.right - r.left < 12 || r.bottom - r.top < 12) return;
  const SRect32 ring{r.left + kRingInset, r.top + kRingInset, r.right - kRingInset, r.bottom - kRingInset};
  pvdraw::Rgb(cr, 0xffffff, 0.9);
  cairo_set_line_width(cr, 3);
  pvdraw::Box(cr, ring, 0);
  cairo_stroke(cr);
  pvdraw::DashedBox(cr, SRect32{ring.left - 1, ring.top - 1, ring.right + 1, ring.bottom + 1}, 4, 2, kAccent, 2);
}

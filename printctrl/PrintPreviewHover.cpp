// The pointer over the preview with no button held: the host hears each
// move first (notification 2127); then the cells show their frames, the
// picture under the pointer its copy buttons, and the cursor says what a
// press there would drag. A timer looks every 0.1 s whether the pointer
// has left the paper, and takes all of it away then.
#include "PreviewView.h"
#include "PrintPage.h"
#include "PrintPreview.h"
#include "PrintProject.h"
#include "qel/QelTimer.h"
#include "qel/QelWindow.h"

namespace {

constexpr uint32_t kHoverTimer = 1;

bool In(const SRect32& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

}  // namespace

bool CPrintPreview::OnHover(POINT at) {
  if (!m_pProject) return false;
  m_bPointerIn = true;
  UpdateAttentionTip(&at);
  // The open copy buttons stay while the pointer is on them.
  if (CopyBtnsHeld(at)) {
    SetCursor(kArrow);
    return true;
  }
  const long c = CellAt(at);
  if (c >= 0) {
    // Over a cell, as its picture reports a move.
    if (m_pProject->NotifyMouseMsg(kCellMove)) return true;
    if (!m_pPage) return true;
    if (IsPictureCell(c) && c != m_nCopyCell) {
      m_nCopyCell = c;
      _LayoutCopyBtns();
    }
    _MouseMoveOnCell(at);
    return true;
  }
  if (m_pProject->NotifyMouseMsg(kPaperMove)) return true;
  OnMouseMessage(kPaperMove, at);
  return true;
}

void CPrintPreview::OnMouseMessage(int32_t code, POINT at) {
  if (!m_pProject) return;
  if (!m_pPage || m_pPage->GetCellCount() == 0) {
    if (!m_pPage && code == kPaperRightDown) {
      CPrintPage* first = m_pProject->GetPage(0);
      if (first && first->IsFreeLayout()) m_pProject->OnRbtnDown(-1);
    }
    return;
  }
  switch (code) {
    case kPaperDouble:
      m_pProject->OnLbtnDblClicked(1);
      break;
    case kPaperMove:
      if (!(m_dZoom > 1.0) && m_bInteractive) _MouseMoveOnCell(at);
      break;
    case kPaperRightDown:
      if (m_bInteractive) m_pProject->OnRbtnDown(-1);
      break;
    case kPaperEnter:
      if (!m_bInteractive) break;
      if (IsPictureCell(m_nActiveCell) && m_pProject->GetBParam(13)) {
        _SetCopyNumtext();
        _ShowCopyBtns(true);
      }
      _ShowNorFrame(true);
      break;
    case kPaperLeave:
      if (!m_bInteractive) break;
      if (_IsMouseInPaper()) {
        _MouseMoveOnCell(at);
      } else {
        _ShowCopyBtns(false);
        _ShowNorFrame(false);
        SetCursor(kArrow);
      }
      break;
    default:
      break;
  }
}

void CPrintPreview::_MouseMoveOnCell(POINT at) {
  _ShowNorFrame(true);
  if (!m_pPage || !m_pProject) return;
  if (m_drag.kind() != CPreviewDrag::kNone) return;  // a button is held
  if (IsPictureCell(m_nCopyCell) && m_pProject->GetBParam(13)) {
    _SetCopyNumtext();
    _ShowCopyBtns(true);
  }
  const long c = CellAt(at);
  const int32_t s = c >= 0 ? MouseSpot(c, at) : int32_t(CPreviewDrag::kNowhere);
  const bool scroll = NeedScroll() && In(m_rcContent, at);
  int32_t cursor = kArrow;
  if (s >= CPreviewDrag::kTopLeft && s <= CPreviewDrag::kBottomRight) {
    cursor = kArrow;
  } else if (s == CPreviewDrag::kBody) {
    const bool drags = m_pPage->IsFreeLayout() || m_pProject->GetBParam(11) || m_pProject->GetBParam(12);
    cursor = drags || scroll ? kOpenHand : kArrow;
  } else {
    // Nothing there moves, but the paper scrolls under a drag.
    cursor = scroll ? kOpenHand : kArrow;
  }
  SetCursor(cursor);
}

std::optional<POINT> CPrintPreview::AttentionAt(long cell) const {
  const CPrintCell* c = m_pPage ? m_pPage->GetCell(cell) : nullptr;
  if (!c || !m_pProject || !m_pProject->GetBParam(23) || !m_pProject->IsCellLowDpi(c, nullptr, nullptr)) {
    return std::nullopt;
  }
  const SRect32 s = PictureRect(cell);
  if (s.right <= s.left || s.bottom <= s.top) return std::nullopt;
  return POINT{s.right - 12, s.bottom - 12};
}

void CPrintPreview::UpdateAttentionTip(const POINT* at) {
  if (!m_pView) return;
  std::u16string tip;
  for (long i = 0; at && m_pPage && i < m_pPage->GetCellCount(); ++i) {
    const std::optional<POINT> mark = AttentionAt(i);
    const double dx = mark ? at->x - mark->x : 0, dy = mark ? at->y - mark->y : 0;
    if (mark && dx * dx + dy * dy <= kAttentionRadius * kAttentionRadius) tip = m_pProject->GetAttentionTip();
  }
  if (tip == m_pView->Tips()) return;
  m_pView->SetTips(tip);
  m_pView->Invalidate();  // the window asks for the tip under the pointer again
}

void CPrintPreview::_ShowNorFrame(bool show) {
  if (!m_pPage) return;
  if (show) {
    KillTimer();
    SetTimer();
  }
  if (show == m_bFramesShown) return;
  m_bFramesShown = show;
  Invalidate();
}

bool CPrintPreview::_IsMouseInPaper() const {
  if (!m_bPointerIn || !m_pElement) return false;
  CQelWindow* w = m_pElement->HostWindow();
  if (!w) return false;
  POINT p{0, 0};
  QelGetCursorPos(&p);
  SRect32 r;
  w->GetWindowRect(&r);
  return In(m_pElement->Bounds(), POINT{p.x - r.left, p.y - r.top});
}

void CPrintPreview::SetCursor(int32_t id) {
  m_nCursor = id;
  if (m_pView) m_pView->SetCursorId(id);
}

int32_t CPrintPreview::Cursor() const { return m_nCursor; }

// ---- the hover timer ----

void CPrintPreview::SetTimer() { QelInstallTimer(this, kHoverTimer, kHoverMs, kHoverMs, &s_Timer, nullptr); }

void CPrintPreview::KillTimer() { QelRemoveTimer(this, kHoverTimer); }

bool CPrintPreview::HoverTimerRunning() const { return QelIsTimerInstalled(const_cast<CPrintPreview*>(this), kHoverTimer); }

void CPrintPreview::s_Timer(void* owner, uint32_t, void*) { static_cast<CPrintPreview*>(owner)->OnTimer(); }

void CPrintPreview::OnTimer() {
  if (_IsMouseInPaper()) return;
  KillTimer();
  _ShowCopyBtns(false);
  SetCursor(kArrow);
  UpdateAttentionTip(nullptr);
  _ShowNorFrame(false);
}

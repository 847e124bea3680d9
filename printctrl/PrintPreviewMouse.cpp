// Pointer input on the preview: the host hears each press first (2127);
// a press on a cell selects it and starts the drag its kind of cell and the
// settings ask for, one on the bare paper scrolls it; double presses and
// right presses go to the host (2128, 2116).
#include "PrintPage.h"
#include "PrintPreview.h"
#include "PrintProject.h"
#include "PreviewView.h"

bool CPrintPreview::OnPointer(const qel::PointerInput& in) {
  using qel::PointerInput;
  switch (in.kind) {
    case PointerInput::kMove:
      m_drag.Move(in.at);
      return true;
    case PointerInput::kUp: {
      m_drag.End(in.at);
      const bool onCell = m_bPressOnCell;
      m_bPressOnCell = false;
      // The cell's picture reports its button going up.
      if (onCell && in.button == 1 && m_pProject) m_pProject->NotifyMouseMsg(kCellUp);
      // What is under the pointer now decides the cursor.
      if (m_pPage && m_bInteractive) _MouseMoveOnCell(in.at);
      return true;
    }
    case PointerInput::kCancel:
      m_bPressOnCell = false;
      m_drag.Cancel();
      SetCursor(kArrow);
      return true;
    case PointerInput::kWheel:
      // With Control the wheel zooms: that is the host window's.
      if (m_bFitZoom || in.wheel == 0.0 || (in.modifiers & PointerInput::kControl)) return false;
      if (in.modifiers & PointerInput::kShift) ScrollBy(int32_t(in.wheel * 48), 0);
      else ScrollBy(0, int32_t(in.wheel * 48));
      return true;
    case PointerInput::kDown:
    case PointerInput::kDouble:
      break;
  }
  if (in.button != 1 && in.button != 3) return false;
  m_drag.Cancel();
  m_bPressOnCell = false;
  if (m_pView) Qel0SetGValue(2, reinterpret_cast<intptr_t>(m_pView->Handle()));  // Escape comes here
  CPrintPage* page = m_pPage;
  if (!m_pProject) return true;
  const bool dbl = in.kind == PointerInput::kDouble;
  const long c = page ? CellAt(in.at) : -1;
  const CPrintCell* cell = page ? page->GetCell(c) : nullptr;
  if (c < 0 || !cell) {
    // The paper beside the cells.
    const int32_t code = in.button == 3 ? kPaperRightDown : dbl ? kPaperDouble : kPaperDown;
    if (m_pProject->NotifyMouseMsg(code)) return true;
    if (code == kPaperDown) {
      if (m_drag.Begin(CPreviewDrag::kPaper, -1, in.at)) SetCursor(kClosedHand);
    } else {
      OnMouseMessage(code, in.at);
    }
    return true;
  }
  const int32_t code = in.button == 3 ? kCellRightDown : dbl ? kCellDouble : kCellDown;
  if (m_pProject->NotifyMouseMsg(code)) return true;
  if (!m_bInteractive) return true;
  m_bPressOnCell = in.button == 1;
  const bool empty = !cell->isText && cell->resIndex < 0;
  if (!empty && (page->IsFreeLayout() || cell->isText || cell->zoom > 1.0)) _ShowCopyBtns(false);
  if (c != m_nActiveCell) {
    page->SetActiveCell(c);
    SetActive(c);
  }
  if (empty) {
    if (in.button == 3) m_pProject->OnRbtnDown(1);
    else if (dbl) m_pProject->OnLbtnDblClicked(1);
    else if (m_drag.Begin(CPreviewDrag::kPaper, -1, in.at)) SetCursor(kClosedHand);
    return true;
  }
  if (in.button == 3) {
    m_pProject->OnRbtnDown(0);
    return true;
  }
  if (dbl) m_pProject->OnLbtnDblClicked(cell->isText ? 3 : 2);
  if (m_pPage != page || page->GetCell(c) != cell) return true;  // the host changed the page meanwhile
  CPreviewDrag::Kind kind;
  const bool swap = m_pProject->GetBParam(11) != 0;
  if (cell->isText || page->IsFreeLayout()) kind = CPreviewDrag::kFree;
  else if (cell->zoom > 1.0) kind = m_pProject->GetBParam(12) ? CPreviewDrag::kPan : swap ? CPreviewDrag::kSwap : CPreviewDrag::kPaper;
  else kind = swap ? CPreviewDrag::kSwap : CPreviewDrag::kPaper;
  m_drag.Begin(kind, kind == CPreviewDrag::kPaper ? -1 : c, in.at);
  return true;
}

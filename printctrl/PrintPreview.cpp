// The preview: construction, the page shown, zoom, selection and the
// callbacks of its elements.
#include "PrintPreview.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "PreviewScrollBar.h"
#include "PreviewView.h"
#include "PrintPage.h"
#include "PrintProject.h"
#include "qel/QelLayout.h"
#include "qel/QelTimer.h"
#include "qel/QelWideText.h"
#include "qel/QelWindow.h"

const double CPrintPreview::s_zoomValues[] = {1.0 / 20, 1.0 / 15, 1.0 / 12, 1.0 / 10, 1.0 / 9, 1.0 / 8, 1.0 / 7,
                                              1.0 / 6,  1.0 / 5,  1.0 / 4,  1.0 / 3,  1.0 / 2, 1.0};
const int CPrintPreview::s_zoomNum = 13;

CPrintPreview::CPrintPreview(CPrintProject* project, qel::Element* element)
    : m_pProject(project), m_pElement(element), m_drag(this) {
  if (!m_pElement) return;
  // A plain element of that name (a copied control, or a host's layout)
  // gives way to the one that draws.
  if (qel::Element* old = m_pElement->FindByName("cata_printpreview1", false)) old->PutInside(nullptr, nullptr);
  m_pView = new CPreviewView;
  m_pView->Attach(this);
  m_pView->SetCallback(&CPrintPreview::s_CallBack, this);  // the pointer entering and leaving
  auto* sheet = new CPreviewSheet(m_pView);
  sheet->PutInside(m_pView, nullptr);
  sheet->Release();
  for (bool horizontal : {true, false}) {
    auto* bar = new CPreviewScrollBar(horizontal);
    bar->SetCallback(&CPrintPreview::s_CallBack, this);
    bar->PutInside(m_pView, nullptr);
    (horizontal ? m_pScrollH : m_pScrollV) = bar;
  }
  m_pView->PutInside(m_pElement, nullptr);
}

CPrintPreview::~CPrintPreview() {
  // The element tree may be going down around the preview: nothing here
  // lays it out or asks its geometry.
  KillTimer();
  m_drag.Forget();
  ClearRendering();
  ClearPanFog();
  ClearCopyBtns();
  if (m_pView) {
    // The toolkit may still hold the view (a press in progress): it then
    // finds no preview and does nothing.
    m_pView->Attach(nullptr);
    m_pView->SetCallback(nullptr, nullptr);
    m_pView->SetCursorId(kArrow);
    if (Qel0GetGValue(2) == reinterpret_cast<intptr_t>(m_pView->Handle())) Qel0SetGValue(2, 0);
    for (CPreviewScrollBar* bar : {m_pScrollH, m_pScrollV}) {
      bar->SetCallback(nullptr, nullptr);
      bar->Release();
    }
    m_pView->PutInside(nullptr, nullptr);
    m_pView->Release();
  }
}

qel::Element* CPrintPreview::View() const { return m_pView; }

void CPrintPreview::InitSubUIs(const std::u16string& folder) {
  if (!m_pView || folder.empty()) return;
  ClearCopyBtns();
  // The copy buttons are optional: without their layout there are none.
  const std::u16string path = folder + u"copy_btns.aui";
  std::error_code ec;
  if (!std::filesystem::exists(QelToUTF8(path), ec)) return;
  QelObject root = QelCreateLayoutW(path.c_str());
  InitCopyBtns(qel::Element::From(root));
  if (root) Qel0Release(root);
  UpdateCopyBtn();
}

// ---- the page ----

void CPrintPreview::ShowPage(CPrintPage* page) {
  m_drag.Cancel();
  m_pPage = page;
  m_nCopyCell = -1;
  if (!page) {
    m_nActiveCell = -2;
    PageChanged();
    // The host's word on low-resolution cells follows the page shown.
    if (m_pProject) m_pProject->UpdateActionBtnState(), m_pProject->UpdateLowDpiCellsNum();
    return;
  }
  int32_t pictures = 0;
  for (long i = 0; i < page->GetCellCount(); ++i) pictures += IsPictureCell(i) ? 1 : 0;
  if (m_pProject) m_pProject->TellProviderShowing(3, pictures);
  m_nActiveCell = -1;
  OnLayout();
  SetActive(page->GetActiveCell());
  PageChanged();
  if (m_pProject) m_pProject->TellProviderShowing(4, 0), m_pProject->UpdateLowDpiCellsNum();
}

void CPrintPreview::PageChanged() {
  m_bDirty = true;
  if (m_pPage && m_nActiveCell >= m_pPage->GetCellCount()) m_nActiveCell = m_pPage->GetActiveCell();
  OnLayout();
  UpdateCopyBtn();
  Invalidate();
}

void CPrintPreview::Invalidate() {
  if (m_pView) m_pView->Invalidate();
}

void CPrintPreview::ShowRuler(int show) {
  if (m_bRulers == (show != 0)) return;
  OnLayout();
  Invalidate();
}

// ---- zoom ----

int CPrintPreview::_SetZoom(double z) {
  if (!(z >= s_zoomValues[0]) || z > s_zoomValues[s_zoomNum - 1]) return 0;
  m_bFitZoom = false;
  m_dZoom = z;
  PageChanged();
  return 1;
}

int CPrintPreview::SetZoom(double z) {
  if (!(z >= 0.00001) || !std::isfinite(z)) return 0;
  m_bFitZoom = false;
  m_dZoom = z;
  PageChanged();
  return 1;
}

void CPrintPreview::GetZoomState(bool& canZoomIn, bool& canZoomOut, bool& notFit) const {
  canZoomIn = m_dZoom < s_zoomValues[s_zoomNum - 1];
  canZoomOut = m_dZoom > s_zoomValues[0];
  notFit = !m_bFitZoom;
}

int CPrintPreview::DoZoom(long direction, const POINT* anchor) {
  // The spot of the paper under the anchor, as fractions of the paper.
  const SRect32 before = PaperRect();
  const bool anchored = anchor && before.right > before.left && before.bottom > before.top &&
                        anchor->x >= m_rcContent.left && anchor->x < m_rcContent.right &&
                        anchor->y >= m_rcContent.top && anchor->y < m_rcContent.bottom;
  const double fx = anchored ? double(anchor->x - before.left) / (before.right - before.left) : 0;
  const double fy = anchored ? double(anchor->y - before.top) / (before.bottom - before.top) : 0;
  const double* first = s_zoomValues;
  const double* last = s_zoomValues + s_zoomNum;
  switch (direction) {
    case 0:
      if (m_bFitZoom) return 0;
      m_bFitZoom = true;
      break;
    case 1:
      if (m_dZoom >= last[-1]) return 0;
      m_dZoom = *std::upper_bound(first, last, m_dZoom);
      m_bFitZoom = false;
      break;
    case -1:
      if (m_dZoom <= first[0]) return 0;
      m_dZoom = *(std::lower_bound(first, last, m_dZoom) - 1);
      m_bFitZoom = false;
      break;
    default:
      return 0;
  }
  PageChanged();
  if (anchored) {
    // Scrolled so that the spot is under the anchor again (a paper that
    // fits is centred and does not scroll).
    const SRect32 now = PaperRect();
    const int32_t left = anchor->x - int32_t(std::lround(fx * (now.right - now.left)));
    const int32_t top = anchor->y - int32_t(std::lround(fy * (now.bottom - now.top)));
    ScrollBy(now.left - left, now.top - top);
  }
  return 1;
}

// ---- selection ----

void CPrintPreview::SetActive(long cell) {
  if (!m_bInteractive) {
    m_nActiveCell = -1;
    return;
  }
  m_nActiveCell = cell;
  // A text cell takes the copy buttons away: they belong to pictures.
  if (m_pPage && m_pPage->IsTextCell(cell)) _ShowCopyBtns(false);
  UpdateCopyBtn();
  Invalidate();
  if (m_pProject) m_pProject->UpdateActionBtnState();
}

// ---- element callbacks ----

int32_t CPrintPreview::s_CallBack(QelObject element, int32_t event, QELLPARAM data, void* preview) {
  auto* p = static_cast<CPrintPreview*>(preview);
  return p ? p->CallBack(qel::Element::From(element), event, data) : 0;
}

int32_t CPrintPreview::CallBack(qel::Element* element, int32_t event, QELLPARAM data) {
  if (!element) return 0;
  if (element == m_pScrollH || element == m_pScrollV) {
    if (event == CPreviewScrollBar::kEventPosition || event == 1021) {
      if (element == m_pScrollH) ScrollBy(int32_t(data) - m_nScrollX, 0);
      else ScrollBy(0, int32_t(data) - m_nScrollY);
    }
    return 0;
  }
  if (element == m_pView) {
    // The pointer entering or leaving the paper: the host hears it first.
    if (event != kPaperEnter && event != kPaperLeave) return 0;
    if (event == kPaperLeave) m_bPointerIn = false;
    if (m_pProject && m_pProject->NotifyMouseMsg(event)) return 0;
    POINT at{0, 0};
    QelGetCursorPos(&at);
    if (CQelWindow* w = m_pView->HostWindow()) {
      SRect32 r;
      w->GetWindowRect(&r);
      at.x -= r.left, at.y -= r.top;
    }
    OnMouseMessage(event, at);
    return 0;
  }
  if (event != QEL_EV_CLICK || !m_pPage || !m_pProject || m_nCopyCell < 0) return 0;
  const long cell = m_nCopyCell;
  for (const CopySide& s : m_copy) {
    if (element == s.add) m_pProject->Interface(3, 15, reinterpret_cast<const void*>(intptr_t(cell)));
    else if (element == s.sub) m_pProject->Interface(3, 16, reinterpret_cast<const void*>(intptr_t(cell)));
  }
  UpdateCopyBtn();
  return 0;
}

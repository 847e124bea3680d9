// Copy buttons: the picture under the pointer shows a small badge with its
// number of copies at its bottom-left corner (bottom-right when the paper
// ends there), clear of the mark of too low a resolution; the pointer on the
// badge opens it into the number with one copy fewer and one more. They
// serve the cell the pointer last rested on.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "PictureFunctions.h"
#include "PreviewView.h"
#include "PrintImageList.h"
#include "PrintPage.h"
#include "PrintPreview.h"
#include "PrintProject.h"
#include "qel/QelWindow.h"

namespace {

bool In(const SRect32& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

// Where the number sits in its panel, from the panel's flow.
POINT OffsetIn(qel::Element* panel, qel::Element* child) {
  int32_t x = 0;
  for (qel::Element* c : panel->Children()) {
    const SRect32 m = c->Margin();
    if (c == child) return POINT{x + m.left, m.top};
    x += m.left + c->FrameSize().cx + m.right;
  }
  return POINT{0, 0};
}

// The window point the pointer was last seen at.
POINT PointerNow(qel::Element* e) {
  POINT p{0, 0};
  QelGetCursorPos(&p);
  if (CQelWindow* w = e ? e->HostWindow() : nullptr) {
    SRect32 r;
    w->GetWindowRect(&r);
    p.x -= r.left, p.y -= r.top;
  }
  return p;
}

void Place(qel::Element* e, const SRect32& parent, int32_t x, int32_t y) {
  const SRect32 m = e->Margin();
  if (m.left != x - parent.left || m.top != y - parent.top) e->SetMargin(SRect32{x - parent.left, y - parent.top, 0, 0});
}

void ShowIf(qel::Element* e, bool on) {
  if (e && e->Visible() != on) e->Show(on);
}

}  // namespace

bool CPrintPreview::IsPictureCell(long cell) const {
  const CPrintCell* c = m_pPage ? m_pPage->GetCell(cell) : nullptr;
  return c && !c->isText && c->resIndex >= 0 && m_pProject && !m_pProject->GetImageList()->IsNodeEmpty(c->resIndex);
}

void CPrintPreview::InitCopyBtns(qel::Element* root) {
  if (!root || !m_pView) return;
  static const char* const kNames[2][4] = {{"cata_left", "butn_22", "butn_211", "butn_212"},
                                           {"cata_right", "butn_23", "butn_213", "butn_21211"}};
  for (int side = 0; side < 2; ++side) {
    qel::Element* panel = root->FindByName(kNames[side][0], true);
    if (!panel) continue;
    CopySide& s = m_copy[side];
    s.panel = panel;
    s.add = panel->FindByName(kNames[side][1], true);
    s.sub = panel->FindByName(kNames[side][2], true);
    s.num = panel->FindByName(kNames[side][3], true);
    panel->PutInside(m_pView, nullptr);  // above the sheet and the bars
    panel->Show(false);
    for (qel::Element* b : {s.add, s.sub}) {
      if (b) b->SetCallback(&CPrintPreview::s_CallBack, this);
    }
    if (s.num) {
      // The badge: the number alone, on the strip's colour.
      s.badge = static_cast<qel::Element*>(s.num->Copy());
      s.badge->SetName(std::string(kNames[side][3]) + "_badge");
      s.badge->SetBackground(panel->Background());
      const SIZE b = s.badge->FrameSize();
      s.badge->SetShape({SRect32{1, 0, b.cx - 1, b.cy}, SRect32{0, 1, b.cx, b.cy - 1}});  // softened corners
      s.badge->PutInside(m_pView, nullptr);
      s.badge->Release();
      s.badge->Show(false);
    }
  }
}

void CPrintPreview::ClearCopyBtns() {
  for (CopySide& s : m_copy) {
    for (qel::Element* b : {s.add, s.sub}) {
      if (b) b->SetCallback(nullptr, nullptr);
    }
    if (s.panel) s.panel->PutInside(nullptr, nullptr);
    if (s.badge) s.badge->PutInside(nullptr, nullptr);
    s = CopySide{};
  }
  m_bCopyPanelOpen = false;
}

void CPrintPreview::UpdateCopyBtn() {
  if (!m_copy[0].badge && !m_copy[1].badge) return;
  if (m_pPage && m_nCopyCell >= m_pPage->GetCellCount()) m_nCopyCell = m_pPage->GetCellCount() - 1;
  if (!IsPictureCell(m_nCopyCell) || m_drag.kind() != CPreviewDrag::kNone) {
    _ShowCopyBtns(false);
    return;
  }
  _SetCopyNumtext();
  _LayoutCopyBtns();
}

void CPrintPreview::_SetCopyNumtext() {
  if (!m_pProject || !m_pPage) return;
  const CPrintCell* c = m_pPage->GetCell(m_nCopyCell);
  CPrintImageList* list = m_pProject->GetImageList();
  const long copies = c && c->resIndex >= 0 ? list->GetCopies(c->resIndex) : 0;
  char text[16];
  std::snprintf(text, sizeof text, "%ld", copies);
  bool add = uint32_t(copies) < m_pProject->m_nCopiesOfOne &&
             m_pProject->m_nPrintedPictures > uint32_t(list->GetPrintPicNum());
  if (m_pPage->IsFreeLayout() && uint32_t(m_pPage->GetCellCount()) >= m_pProject->m_nFreePageCells) add = false;
  for (CopySide& s : m_copy) {
    for (qel::Element* n : {s.num, s.badge}) {
      if (n && n->Text() != qel::ToU16(text)) n->SetText(qel::ToU16(text));
    }
    if (s.add) s.add->Enable(add);
    if (s.sub) s.sub->Enable(copies > 1);
  }
}

void CPrintPreview::_ShowCopyBtns(bool show) {
  const bool usable = show && m_pProject && m_pProject->GetBParam(13) && m_bInteractive &&
                      m_drag.kind() == CPreviewDrag::kNone && IsPictureCell(m_nCopyCell);
  const int side = m_bCopyOnLeft ? 0 : 1;
  if (!usable || !m_copy[side].badge) {
    for (CopySide& s : m_copy) ShowIf(s.panel, false), ShowIf(s.badge, false);
    m_bCopyPanelOpen = false;
    return;
  }
  CopySide& mine = m_copy[side];
  CopySide& other = m_copy[1 - side];
  ShowIf(other.panel, false);
  ShowIf(other.badge, false);
  // The badge opens while the pointer is on it (or on the open strip).
  const POINT p = PointerNow(m_pView);
  const bool open = mine.panel && (In(mine.badge->Bounds(), p) || (m_bCopyPanelOpen && In(mine.panel->Bounds(), p)));
  m_bCopyPanelOpen = open;
  ShowIf(mine.panel, open);
  ShowIf(mine.badge, !open);
}

// The mark of a picture of too low a resolution sits in its bottom right
// corner: the strip (and the badge in it) goes beside it, or else above it,
// while the picture has room for that.
void CPrintPreview::ClearOfMark(const SRect32& picture, SRect32* strip) const {
  const std::optional<POINT> mark = AttentionAt(m_nCopyCell);
  if (!mark) return;
  const int32_t reach = int32_t(std::ceil(kAttentionRadius)) + 2;
  const SRect32 disc{mark->x - reach, mark->y - reach, mark->x + reach + 1, mark->y + reach + 1};
  auto clear = [&](const SRect32& r) {
    return r.right <= disc.left || disc.right <= r.left || r.bottom <= disc.top || disc.bottom <= r.top;
  };
  if (clear(*strip)) return;
  const int32_t w = strip->right - strip->left, h = strip->bottom - strip->top;
  const SRect32 beside{disc.left - w, strip->top, disc.left, strip->bottom};
  const SRect32 above{strip->left, disc.top - h, strip->right, disc.top};
  // No further out of the picture than where it was (a strip may be wider
  // than a narrow picture).
  const int32_t left = std::min(picture.left, strip->left), top = std::min(picture.top, strip->top);
  for (const SRect32& r : {beside, above}) {
    if (r.left >= left && r.top >= top && clear(r)) {
      *strip = r;
      return;
    }
  }
}

bool CPrintPreview::CopyBtnsHeld(POINT at) const {
  if (!m_bCopyPanelOpen) return false;
  const CopySide& s = m_copy[m_bCopyOnLeft ? 0 : 1];
  return s.panel && s.panel->EffectivelyVisible() && In(s.panel->Bounds(), at);
}

void CPrintPreview::_LayoutCopyBtns() {
  if (!m_pView || !m_pPage || (!m_copy[0].badge && !m_copy[1].badge)) return;
  if (!IsPictureCell(m_nCopyCell)) {
    long first = -1;
    for (long i = 0; i < m_pPage->GetCellCount() && first < 0; ++i) {
      if (IsPictureCell(i)) first = i;
    }
    if (first < 0) {
      _ShowCopyBtns(false);
      return;
    }
    m_nCopyCell = first;
    _SetCopyNumtext();
  }
  const SRect32 view = m_pView->Bounds();
  const SRect32 V = PictureRect(m_nCopyCell), paper = PaperRect();
  // The left corner of the picture, or its right one where the strip would
  // leave the paper.
  const CopySide& left = m_copy[0];
  const SIZE lsize = left.panel ? left.panel->FrameSize() : SIZE{0, 0};
  m_bCopyOnLeft = left.panel && V.left + 2 + lsize.cx <= paper.right;
  const CopySide& s = m_copy[m_bCopyOnLeft ? 0 : 1];
  if (!s.panel || !s.badge) return;
  const SIZE size = s.panel->FrameSize();
  SRect32 r{0, 0, size.cx, size.cy};
  r.left = m_bCopyOnLeft ? V.left + 2 : V.right - size.cx - 2;
  r.top = V.bottom - size.cy - 2;
  r.right = r.left + size.cx, r.bottom = r.top + size.cy;
  ClearOfMark(V, &r);
  // Kept on the print area as it is seen.
  SRect32 area{0, 0, 0, 0};
  if (m_pProject->GetPrintArea(area)) {
    int32_t dx = 0, dy = 0;
    m_pProject->GetPrinterMargin(&dx, &dy);
    SRect32 z = PageToWindow(SRect32{area.left - dx, area.top - dy, area.right - dx, area.bottom - dy});
    z = SRect32{std::max(z.left, m_rcContent.left), std::max(z.top, m_rcContent.top),
                std::min(z.right, m_rcContent.right), std::min(z.bottom, m_rcContent.bottom)};
    if (z.right - z.left >= size.cx && z.bottom - z.top >= size.cy) HoldDispRect(&r, &z);
  }
  Place(s.panel, view, r.left, r.top);
  const POINT at = OffsetIn(s.panel, s.num);
  Place(s.badge, view, r.left + at.x, r.top + at.y);
  bool shown = false;
  for (const CopySide& any : m_copy) shown = shown || (any.panel && any.panel->Visible()) || (any.badge && any.badge->Visible());
  if (shown) _ShowCopyBtns(true);  // on the side they belong to now
}

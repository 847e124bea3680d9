// The page strip: an album of page thumbnails kept in step with the pages.
#include "PageBin.h"

#include <algorithm>
#include <cstdio>

#include "PrintProject.h"
#include "qel/QelImageControl.h"

namespace {

// A null panel gives null, so each lookup below may run whether or not the thumbnail currently has
// a panel; every caller checks the result before using it.
qel::Element* Find(qel::Element* panel, const char* name) { return panel ? panel->FindByName(name, true) : nullptr; }

}  // namespace

// ---- one thumbnail ----

CPageThumbNail::~CPageThumbNail() { SetPanel(nullptr, nullptr, nullptr); }

// A null picture keeps the stored one, so the album's show and hide events can pass null without
// losing the page's picture; the size, when given, becomes thumbSize. Passing a null panel
// detaches the thumbnail, which the destructor, DeletePict and the hide event rely on.
void CPageThumbNail::SetPanel(qel::Element* p, qel::Picture* picture, const SIZE* size) {
  if (picture) pict = picture;
  if (p != panel) {
    // The old image control is emptied before its panel is released, so it stops showing this
    // page's picture, which the thumbnail does not own.
    if (auto* old = qel::ImageControl::From(imgCtrl ? imgCtrl->Handle() : nullptr)) old->SetPict(nullptr);
    imgCtrl = nullptr;
    // Release and retain run only when the panel really changes, so passing the same panel again
    // neither drops nor adds a reference.
    if (panel) panel->Release();
    panel = p;
    if (panel) panel->Retain();
  }
  if (size) thumbSize = *size;
  // With no panel, pict and thumbSize are still stored, so the next SetPanel shows them.
  if (!panel) return;
  imgCtrl = Find(panel, "imgc_cont");
  if (auto* ic = qel::ImageControl::From(imgCtrl ? imgCtrl->Handle() : nullptr)) {
    ic->SetPict(pict);
    ic->SetFitMode(true);
  }
  RefreshPictSize(nullptr);
  if (imgCtrl) imgCtrl->Invalidate();
}

// The frame is the picture's fitted size plus 3 pixels on each side, centred where the image
// control puts the picture. For example, an area of 100 x 80 and a picture of 400 x 200 give k =
// min(0.25, 0.4) = 0.25 and a shown size of 100 x 50. The frame's margin is then the control's
// margin plus (0 - 3, 15 - 3), and the frame is 106 x 56.
void CPageThumbNail::RefreshPictSize(const SIZE* size) {
  if (!panel || !imgCtrl) return;
  if (size) thumbSize = *size;
  qel::Element* frame = Find(panel, "PanelThumb");
  if (!frame || !pict) return;
  // The frame hugs the picture as the image control fits it into the cell.
  const SIZE area = imgCtrl->FrameSize(), ps = pict->Size();
  // Empty sizes stop here, before the divisions below.
  if (area.cx < 1 || area.cy < 1 || ps.cx < 1 || ps.cy < 1) return;
  const double k = std::min(double(area.cx) / ps.cx, double(area.cy) / ps.cy);
  const SIZE shown{std::max(int32_t(ps.cx * k + 0.5), 1), std::max(int32_t(ps.cy * k + 0.5), 1)};
  const SRect32 at = imgCtrl->Margin();
  frame->SetMargin(SRect32{at.left + (area.cx - shown.cx) / 2 - 3, at.top + (area.cy - shown.cy) / 2 - 3, 0, 0});
  frame->SetFrameSize(SIZE{shown.cx + 6, shown.cy + 6});
}

// Unlike SetPanel, a null picture is stored here too; without an image control only pict changes.
void CPageThumbNail::Update(qel::Picture* picture) {
  pict = picture;
  if (auto* ic = qel::ImageControl::From(imgCtrl ? imgCtrl->Handle() : nullptr)) {
    ic->SetPict(picture);
    ic->Invalidate();
  }
  RefreshPictSize(nullptr);
}

// Exactly one of the two marks is shown. The result is 0, with nothing changed, when the panel or
// either mark is missing.
int CPageThumbNail::RefreshSelect() {
  qel::Element* sel = Find(panel, "Select");
  qel::Element* unsel = Find(panel, "Unselect");
  if (!panel || !sel || !unsel) return 0;
  sel->Show(selected != 0);
  unsel->Show(selected == 0);
  return 1;
}

// On the page's picture in its frame, where the frame stands in the item
// (above the page number), not on the rest of the item.
bool CPageThumbNail::IsPtInThumb(POINT p) const {
  // The hit area is the frame's margin and size as RefreshPictSize last set them, right and bottom
  // edges excluded.
  qel::Element* frame = Find(panel, "PanelThumb");
  if (!frame) return false;
  const SIZE s = frame->FrameSize();
  const SRect32 at = frame->Margin();
  return p.x >= at.left && p.x < at.left + s.cx && p.y >= at.top && p.y < at.top + s.cy;
}

// A hidden label is left as it is; callers pass the 1-based page number.
void CPageThumbNail::SetPageNumber(long number) {
  qel::Element* v = Find(panel, "view_pagenum");
  if (!v || !v->Visible()) return;
  char buf[16];
  std::snprintf(buf, sizeof buf, "%ld", number);
  v->SetText(qel::ToU16(buf));
}

// ---- the strip ----

CPageBin::CPageBin(qel::Element* p, qel::Album* a, CPrintProject* pr) : album(a), panel(p), project(pr) {
  ImageCtrlInit();
  if (!album) return;
  album->Retain();
  album->SetHorizontal(false);  // one row that scrolls sideways
  album->SetSingleSelect(true);
  album->SetLayoutRange(1, 1);
  album->SetImageMode(1);
  // The album hands `this` back to AlbumCBK; the destructor clears the callback before the strip
  // goes.
  album->SetCallback(&CPageBin::AlbumCBK, this);
  // No button is enabled at the start.
  if (project) project->UpdatePageBinBtnState(0);
}

CPageBin::~CPageBin() {
  // The album may be part of a tree being destroyed: it is neither laid out
  // nor asked anything; its items go with it (ClearPicts first for an album
  // that stays).
  if (album) album->SetCallback(nullptr, nullptr);
  // Each thumbnail's destructor detaches its panel and releases that reference before the album
  // itself is released.
  for (CPageThumbNail* t : thumbs) delete t;
  thumbs.clear();
  if (album) album->Release();
}

int CPageBin::AddPict(qel::Picture* picture) {
  if (!album) return 0;
  auto* t = new CPageThumbNail;
  t->pict = picture;
  thumbs.push_back(t);  // before the album shows it (event 2053 may come at once)
  // Index -1 appends. A failed insert undoes the push_back, so thumbs keeps one entry per album
  // item.
  if (album->Insert(-1, t) < 0) {
    thumbs.pop_back();
    delete t;
    return 0;
  }
  ReportState();
  return 1;
}

int CPageBin::DeletePict(int index, int report) {
  if (!album || !Valid(index)) return 0;
  CPageThumbNail* t = thumbs[size_t(index)];
  // The thumbnail leaves thumbs before album->Delete, so any event raised during the delete
  // indexes a vector that already matches the shortened album.
  t->SetPanel(nullptr, nullptr, nullptr);
  thumbs.erase(thumbs.begin() + index);
  delete t;
  // Selection moves in the album meanwhile; the project's page stays.
  deleting = 1;
  album->Delete(index);
  deleting = 0;
  if (report && project) ReportState();
  // Items after the deleted one move down by one, so they are renumbered from its index.
  RefreshPicPageNum(index);
  return 1;
}

void CPageBin::ClearPicts(int report) {
  // Deleting from the back keeps every remaining index valid and leaves nothing after each deleted
  // item to renumber.
  for (int i = int(thumbs.size()) - 1; i >= 0; --i) DeletePict(i, 0);
  thumbs.clear();
  if (report && project) ReportState();
}

void CPageBin::Update(unsigned long index, qel::Picture* picture) {
  // The picture is stored even while the item is not shown; SetPanel keeps it and shows it once
  // the item appears.
  if (index >= thumbs.size()) return;
  thumbs[index]->pict = picture;
  if (thumbs[index]->panel) thumbs[index]->Update(picture);
}

void CPageBin::ScrollTo(int index) {
  if (!album) return;
  // The scroll offset is the item's column times the cell width: item 3 with 120-pixel cells
  // scrolls to 360. Negative indexes count as 0.
  POINT cr = album->CellOf(std::max(index, 0));
  album->SetScrollOffset(cr.x * album->CellSize().cx);
  album->SyncNow();
}

void CPageBin::SetCurrent(int index) {
  if (!album || !Valid(index)) return;
  album->Select(index, true, true);
  album->SetCurrent(index);
  album->ScrollToItem(index);
  album->SyncNow();
  ReportState();
}

void CPageBin::MakeItemVisible(long index) {
  if (!album || !Valid(index)) return;
  POINT first{-1, -1}, last{-1, -1};
  album->VisibleCells(&first, &last);
  // With one row, x is the item index, so an item between the first and last visible cells is left
  // where it is.
  if (index >= first.x && index <= last.x) return;
  album->ScrollToItem(int32_t(index));
  album->SyncNow();
  ReportState();
}

void CPageBin::DoLScroll() {
  const int p = GetFirstIndex();
  // Scrolls by one item from the first one that starts in view. The state is reported even when
  // nothing moved.
  if (p - 1 >= 0) ScrollTo(p - 1);
  if (project) ReportState();
}

void CPageBin::DoRScroll() {
  const int p = GetFirstIndex();
  // A move to the right needs both a next item and room left to scroll.
  if (p + 1 < int(thumbs.size()) && CanRScroll()) ScrollTo(p + 1);
  if (project) ReportState();
}

int CPageBin::GetFirstIndex(POINT* where) {
  if (!album || thumbs.empty()) return 0;
  // The first item whose cell starts at or after the left edge.
  const int32_t w = std::max(album->CellSize().cx, 1);
  // Rounds up. Cells 100 wide at offset 250 give (250 + 99) / 100 = 3: item 3 starts 50 pixels
  // into the view, so `where` is (50, half the height). An offset of 200 gives item 2 at x 0. The
  // result is clamped to the last item.
  const int32_t first = (album->ScrollOffset() + w - 1) / w;
  if (where) *where = POINT{first * w - album->ScrollOffset(), album->LaidOutSize().cy / 2};
  return std::min(first, int32_t(thumbs.size()) - 1);
}

bool CPageBin::CanRScroll() { return album && album->ScrollOffset() < album->MaxScrollOffset(); }

void CPageBin::RefreshPicPageNum(int from) {
  for (size_t i = size_t(std::max(from, 0)); i < thumbs.size(); ++i) {
    // Items without a panel are skipped; they get their number when the album shows them.
    if (!thumbs[i]->panel) continue;
    thumbs[i]->SetPageNumber(long(i) + 1);
  }
}

uint32_t CPageBin::GetButtonState() {
  if (!album) return 0;
  uint32_t bits = 0;
  if (album->ScrollOffset() > 0) bits |= kCanScrollLeft;
  if (CanRScroll()) bits |= kCanScrollRight;
  // Delete needs a valid current item and the project's consent.
  if (Valid(album->Current()) && project && project->CanDeletePage()) bits |= kCanDelete;
  return bits;
}

void CPageBin::ReportState() {
  if (project) project->UpdatePageBinBtnState(GetButtonState());
}

int32_t CPageBin::AlbumCBK(QelObject, int32_t event, QELLPARAM data, void* strip) {
  // A null context gives -1, and no event reaches a strip.
  if (!strip) return -1;
  return static_cast<CPageBin*>(strip)->OnAlbum(event, data);
}

int32_t CPageBin::OnAlbum(int32_t event, QELLPARAM data) {
  const auto* n = reinterpret_cast<const QelAlbumItemNotify*>(data);
  switch (event) {
    case QEL_EV_LAYOUT_CHANGED:
      ReportState();
      return 0;
    case qel::kAlbumItemShown:
      if (!n || !Valid(n->index)) return 0;
      // A non-zero flag means the item is now shown: it takes the album's panel, the cell size,
      // the album's selection and its 1-based number. A zero flag means it is hidden, so its panel
      // reference is dropped.
      if (n->flag) {
        CPageThumbNail* t = thumbs[size_t(n->index)];
        const SIZE cell = album->CellSize();
        t->SetPanel(album->ItemPanel(n->index), nullptr, &cell);
        t->selected = album->IsSelected(n->index) ? 1 : 0;
        t->RefreshSelect();
        t->SetPageNumber(n->index + 1);
      } else {
        thumbs[size_t(n->index)]->SetPanel(nullptr, nullptr, nullptr);
      }
      return 0;
    case qel::kAlbumSelectChanged:
      if (!n) return 0;
      for (size_t i = 0; i < thumbs.size(); ++i) {
        // A negative index refreshes every item; otherwise only that one is refreshed.
        if (n->index >= 0 && size_t(n->index) != i) continue;
        thumbs[i]->selected = album->IsSelected(int32_t(i)) ? 1 : 0;
        thumbs[i]->RefreshSelect();
      }
      return 0;
    case qel::kAlbumHitTest: {
      auto* hit = reinterpret_cast<QelAlbumHitTest*>(data);
      if (!hit || !Valid(hit->index)) return 0;
      const CPageThumbNail* t = thumbs[size_t(hit->index)];
      // Only the picture frame of an enabled, shown item counts as a hit. Returning 1 tells the
      // album the answer has been filled in.
      hit->answer = t->panel && t->panel->Enabled() && t->IsPtInThumb(hit->point) ? 1 : 0;
      return 1;
    }
    case qel::kAlbumCurrentChanged:
      if (!n || !Valid(n->index) || !n->flag) return 0;
      // The project switches pages only when the page really changes and no delete is under way,
      // so setting a page the project is already on does not call it again.
      if (project && !deleting && n->index != project->GetCurrentPage()) project->Interface(7, n->index + 1, nullptr);
      ReportState();
      return 0;
  }
  return 0;
}

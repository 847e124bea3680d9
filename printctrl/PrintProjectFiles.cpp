// Adding, removing and refreshing picture files; making, deleting and
// searching pages; the cell clipboard, kept texts and cell masks.
#include <algorithm>
#include <optional>

#include "ORVWaitCursor.h"
#include "PageBin.h"
#include "PictureFunctions.h"
#include "PictureHandles.h"
#include "PrintPage.h"
#include "PrintPreview.h"
#include "PrintProject.h"
#include "ZylRect.h"
#include "qel/QelCore.h"
#include "qel/QelWideText.h"

namespace {

// CreateNewPage refuses once the page count reaches this value.
constexpr long kMaxPages = 65534;
constexpr size_t kMaxPath = 1024;

// Counts up to the terminator but stops once it has passed kMaxPath, so it returns at most
// kMaxPath + 1. A null string gives 0.
size_t Length(const WCHAR* s) {
  size_t n = 0;
  while (s && s[n] && n <= kMaxPath) ++n;
  return n;
}

}  // namespace

// Puts a file into a cell, or into a new free cell when m_nParam[6] is set. Returns the page's
// result from DoAddCell, and 0 for each refusal.
int CPrintProject::_AddFile(const WCHAR* path, long page, long cell, bool flag, long* index, bool lastPageOnly,
                            SIZE* size) {
  const size_t len = Length(path);
  if (len == 0 || len >= kMaxPath) return 0;
  // m_nPrintedPictures caps the number of pictures to print.
  if (uint32_t(m_pImageList->GetPrintPicNum()) >= m_nPrintedPictures) return 0;
  // With m_nParam[30] set, a file is never treated as already present, so m_nParam[28] cannot
  // refuse it.
  const bool present = !m_nParam[30] && m_pImageList->IsFileExisted(path);
  if (present && m_nParam[28]) return 0;
  // With m_nParam[6] set, all cells live on page 0 and are capped by m_nFreePageCells.
  if (m_nParam[6] && !m_pages.empty() && uint32_t(m_pages[0]->GetCellCount()) >= m_nFreePageCells) return 0;
  // The target is checked before the file joins the list, so a refusal
  // leaves no entry behind.
  if (page < 0 || cell < 0) {
    // A negative page or cell asks for the first empty cell. That search may create a page, and
    // finding none refuses the file.
    _GetFirstEmptyCell(page, cell, true, lastPageOnly);
    if (page < 0) return 0;
  }
  CPrintPage* target = GetPage(page);
  if (!target) return 0;
  // The cell index is checked against page 0's cell count.
  if (!m_nParam[6] && (cell < 0 || cell >= m_pages[0]->GetCellCount())) return 0;
  const long entry = m_pImageList->AddFile(path, flag, size);
  if (index) *index = entry;
  if (entry < 0) return 0;

  int added = 0;
  if (m_nParam[6]) {
    CPrintCell c = _NewFreeCell(entry);
    added = target->DoAddCell(0, &c, false, false);
  } else {
    // A copy of the cell keeps its frame and settings. Its history is cleared so undo does not
    // span the new picture.
    CPrintCell c(*target->GetCell(unsigned(cell)));
    c.ClearHistory();
    // The entry is turned to fit the cell's shape only when the file is new to the list.
    if (m_nParam[21] && !present && !m_nParam[27] && !m_nParam[30]) {
      m_pImageList->DoAutoRotate(entry, c.cellRect.right - c.cellRect.left, c.cellRect.bottom - c.cellRect.top);
    }
    c.SetResourceIndex(int(entry), m_pImageList->GetDispSize(entry), false);
    if (m_nParam[21]) c.DoAutoRotate(0);
    // m_nParam[0] chooses between auto-crop and plain zoom.
    if (m_nParam[0]) c.DoAutoCrop(true);
    else c.DoZoom(0);
    added = target->DoAddCell(cell, &c, false, false);
  }
  if (!added) {
    // Nothing shows the entry: drop it again unless another cell uses it.
    if (m_pImageList->GetCopies(entry) == 0 && !(m_pClipCell && m_pClipCell->resIndex == entry)) {
      m_pImageList->_Remove(entry);
    }
    return 0;
  }
  // With a strip of pages the page just filled is the one shown, and the
  // strip scrolls to it.
  if (m_pPageBin) m_nCurPage = page;
  else if (m_nCurPage < 0 || m_nCurPage >= long(m_pages.size())) m_nCurPage = 0;
  // With m_nParam[6] set, the page thumbnail is refreshed here.
  if (m_nParam[6]) _PageThumbChanged(page);
  _PostMessage(PRTC_PAGES, 0);
  UpdateActionBtnState();
  if (m_pPageBin) m_pPageBin->MakeItemVisible(page);
  return added;
}

// Drops a file onto a given template cell. Anything it cannot place there falls through to
// _AddFile's first empty cell.
int CPrintProject::_DoAddFile(const WCHAR* path, long page, long cell) {
  if ((!m_pTemplate && !m_nParam[6]) || !path) return 0;
  CPrintPage* target = GetPage(page);
  if (target && !m_nParam[6] && m_pTemplate && cell >= 0 && cell < m_pTemplate->GetCellCount() &&
      cell < target->GetCellCount()) {
    const bool present = m_pImageList->IsFileExisted(path);
    const long entry = m_pImageList->AddFile(path, false, nullptr);
    if (entry < 0) return 0;
    CPrintCell* old = target->GetCell(unsigned(cell));
    // The same file dropped back onto a cell that excluded it is simply included again.
    if (!old->isText && old->excluded && old->resIndex == entry) {
      old->excluded = false;
      UpdateActionBtnState();
      return 1;
    }
    CPrintCell c(*old);
    c.ClearHistory();
    if (m_nParam[21] && !present && !m_nParam[27] && !m_nParam[30]) {
      m_pImageList->DoAutoRotate(entry, c.cellRect.right - c.cellRect.left, c.cellRect.bottom - c.cellRect.top);
    }
    c.SetResourceIndex(int(entry), m_pImageList->GetDispSize(entry), false);
    if (m_nParam[21]) c.DoAutoRotate(0);
    if (m_nParam[0]) c.DoAutoCrop(true);
    else c.DoZoom(0);
    const int added = target->DoAddCell(cell, &c, false, false);
    if (!added) {
      // Here the entry is dropped only when the file was new to the list.
      if (m_pImageList->GetCopies(entry) == 0 && !present) m_pImageList->_Remove(entry);
      return 0;
    }
    m_nCurPage = page;
    _PostMessage(PRTC_PAGES, 0);
    if (m_pPageBin) m_pPageBin->MakeItemVisible(page);
    SetNeedSave(1);
    return added;
  }
  return _AddFile(path, -1, -1, false, nullptr, false, nullptr);
}

// Returns 1 in every case. Cells are deleted from last to first so the indices still to be visited
// stay valid.
int CPrintProject::_RemoveFile(const WCHAR* path) {
  if (!path) return 1;
  const long entry = m_pImageList->_FindFile(path, -1);
  if (entry < 0 || m_pImageList->GetCopies(entry) < 1) return 1;
  for (CPrintPage* p : m_pages) {
    bool lost = false;
    for (long i = p->GetCellCount() - 1; i >= 0; --i) {
      const CPrintCell* c = p->GetCell(unsigned(i));
      if (!c->isText && c->resIndex == entry) lost = p->DoDeleteCell(i) || lost;
    }
    if (lost) p->ClearUndoRedo();
  }
  // The copy count is zeroed and the clipboard is let go if it holds the entry. Then unused
  // entries are freed and empty pages removed.
  m_pImageList->SetCopies(entry, 0);
  if (m_pClipCell && m_pClipCell->resIndex == entry) SetCellClipBoard(nullptr);
  _FreeNoneUsedImg();
  UpdateActionBtnState();
  _AutoDelLastNullPage();
  return 1;
}

// Reloads an entry, optionally from a new path. If the reloaded original has no size, every cell
// showing it is deleted. Returns 0 when the index is not a picture or there are no pages.
int CPrintProject::_RefreshImage(long index, const WCHAR* path, bool edited) {
  if (!m_pImageList->IsPic(index)) return 0;
  m_pImageList->RefreshFile(index, path);
  // Only a new file given by the host is the project's to delete later:
  // without one the entry still names the user's original photo.
  m_pImageList->SetTmp2(index, edited && path);
  SIZE org{0, 0};
  m_pImageList->GetOrgSize(index, &org);
  const bool lost = org.cx == 0 || org.cy == 0;
  if (m_pages.empty()) return 0;
  const SIZE disp = m_pImageList->GetDispSize(index);
  // With m_nParam[6] set, each cell is resized around its centre to the new picture, as command 12
  // does.
  if (m_nParam[6]) {
    CPrintPage* p = m_pages[0];
    for (long i = p->GetCellCount() - 1; i >= 0; --i) {
      CPrintCell* c = p->GetCell(unsigned(i));
      if (c->isText || c->resIndex != index) continue;
      c->ClearHistory();
      if (lost) {
        p->DoDeleteCell(i);
        continue;
      }
      c->SetResourceIndex(int(index), disp, false);
      const SIZE s = _CalculateCellSize(org, 3);
      const int32_t cx = (c->cellRect.left + c->cellRect.right) / 2, cy = (c->cellRect.top + c->cellRect.bottom) / 2;
      SRect32 r{cx - s.cx / 2, cy - s.cy / 2, cx - s.cx / 2 + s.cx, cy - s.cy / 2 + s.cy};
      SRect32 area{0, 0, 0, 0};
      if (GetPrintArea(area)) HoldDispRect(&r, &area);
      c->cellRect = r;
      c->DoZoom(0);
    }
    p->ClearUndoRedo();
    _PageThumbChanged(0);
  } else {
    for (long pi = 0; pi < long(m_pages.size()); ++pi) {
      CPrintPage* p = m_pages[size_t(pi)];
      bool had = false;
      for (long i = p->GetCellCount() - 1; i >= 0; --i) {
        CPrintCell* c = p->GetCell(unsigned(i));
        if (c->isText || c->resIndex != index) continue;
        had = true;
        if (lost) {
          p->DoDeleteCell(i);
          continue;
        }
        c->ClearHistory();
        c->SetResourceIndex(int(index), disp, false);
        // With m_nParam[21] set, the cell turns by the list's angle for the entry.
        if (m_nParam[21]) c->DoAutoRotate(m_pImageList->GetOrgDispPiclAngle(index));
        c->DoZoom(0);
      }
      // Undo is cleared on any page whose history names the entry, even if no cell shows it now.
      if (had || p->IsImgInUndoList(unsigned(index))) p->ClearUndoRedo();
      if (had) _PageThumbChanged(pi);
    }
  }
  UpdateActionBtnState();
  SetNeedSave(1);
  _FreeNoneUsedImg();
  return 1;
}

// Removes picture entries with no copies, except the one the clipboard cell uses.
void CPrintProject::_FreeNoneUsedImg() {
  for (long i = 0; i < m_pImageList->GetCount(); ++i) {
    if (!m_pImageList->IsPic(i) || m_pImageList->GetCopies(i) > 0) continue;
    if (m_pClipCell && m_pClipCell->resIndex == i) continue;
    m_pImageList->_Remove(i);
  }
}

// Takes ownership of cell and deletes the previous one. The old cell's picture is removed when no
// page copy is left. A new picture cell has its display picture loaded at once.
void CPrintProject::SetCellClipBoard(CPrintCell* cell) {
  if (m_pClipCell) {
    const long res = m_pClipCell->resIndex;
    const bool picture = !m_pClipCell->isText && res >= 0;
    delete m_pClipCell;
    m_pClipCell = nullptr;
    if (picture && m_pImageList->GetCopies(res) == 0) m_pImageList->_Remove(res);  // its last holder
  }
  m_pClipCell = cell;
  if (cell) {
    UpdateActionBtnState();
    if (cell->resIndex >= 0) m_pImageList->GetDispPic(cell->resIndex);
  }
}

// ---- pages ----

int CPrintProject::CreateNewPage() {
  if (long(m_pages.size()) > kMaxPages - 1) return 0;
  auto* p = new CPrintPage(this, m_nParam[6]);
  if (m_nParam[6]) {
    // This default paper size is used when there is no print manager.
    int w = 1000, h = 2000;
    if (m_pPrintMgr) m_pPrintMgr->GetPaperSize(&w, &h);
    p->SetPaperSize(SIZE{w, h});
  } else {
    p->SetTemplate(m_pTemplate);
  }
  _AppendPage(p);
  // The current page is clamped into range after the append.
  if (m_nCurPage < 0) m_nCurPage = 0;
  else if (m_nCurPage >= long(m_pages.size())) m_nCurPage = long(m_pages.size()) - 1;
  _PostMessage(PRTC_PAGES, 0);
  return 1;
}

void CPrintProject::_AppendPage(CPrintPage* page) {
  m_pages.push_back(page);
  _PageBinAdded(long(m_pages.size()) - 1);
}

int CPrintProject::DeletePage(long page) {
  // -1 deletes every page. Each text entry that has copies loses one, and picture copy counts are
  // left as they are.
  if (page == -1) {
    // No current page while the preview lets go of the page: what it tells
    // the host then is of no page.
    m_nCurPage = -1;
    _PageBinDeleted(-1);
    for (CPrintPage* p : m_pages) delete p;
    m_pages.clear();
    for (long i = m_pImageList->GetCount() - 1; i >= 0; --i) {
      if (m_pImageList->IsText(i) && m_pImageList->GetCopies(i) > 0) m_pImageList->CopyDecrease(i, false);
    }
    m_pImageList->ClearDirty(true);
  } else if (CPrintPage* p = GetPage(page)) {
    // Each resource on the page loses one copy and is removed once unused, unless the clipboard
    // holds it.
    for (long i = p->GetCellCount() - 1; i >= 0; --i) {
      const long res = p->GetCellResourceIndex(i);
      if (res < 0) continue;
      ImgCopiesDecrease(res, false);
      if (m_pImageList->GetCopies(res) == 0 && !(m_pClipCell && m_pClipCell->resIndex == res)) {
        m_pImageList->_Remove(res);
      }
    }
    _PageBinDeleted(page);
    delete p;
    m_pages.erase(m_pages.begin() + page);
  }
  // The clipboard is let go if its entry is out of range or empty.
  if (m_pClipCell && (m_pClipCell->resIndex < 0 || m_pClipCell->resIndex >= m_pImageList->GetCount() ||
                      m_pImageList->IsNodeEmpty(m_pClipCell->resIndex))) {
    SetCellClipBoard(nullptr);
  }
  return 1;
}

int CPrintProject::CanDeletePage() const {
  // Returns 0 only when the sole page is current and empty.
  return m_pages.size() == 1 && m_nCurPage == 0 && m_pages[0]->IsPageEmpty() ? 0 : 1;
}

// Deletes every page without resources, scanning from the last page. m_nCurPage is moved to follow
// its page; for example, current 3 with empty page 1 deleted becomes 2.
int CPrintProject::_AutoDelLastNullPage() {
  bool deleted = false, currentGone = false;
  for (long i = long(m_pages.size()) - 1; i >= 0; --i) {
    CPrintPage* p = m_pages[size_t(i)];
    bool keep = false;
    // A page with any resource stays, a text as much as a picture.
    for (long c = 0; c < p->GetCellCount() && !keep; ++c) keep = p->GetCellResourceIndex(c) >= 0;
    if (keep) continue;
    if (i == m_nCurPage) currentGone = true;
    else if (i < m_nCurPage) --m_nCurPage;
    DeletePage(i);
    deleted = true;
  }
  if (!currentGone && m_nCurPage >= 0 && m_nCurPage < long(m_pages.size())) {
    if (deleted) _PostMessage(PRTC_PAGES, 0);
    return 1;
  }
  // If every page went, one new page is made.
  if (m_pages.empty() && !CreateNewPage()) return 1;
  if (m_nCurPage < 0) m_nCurPage = 0;
  if (m_nCurPage >= long(m_pages.size())) m_nCurPage = long(m_pages.size()) - 1;
  _PostMessage(PRTC_PAGES, 0);
  if (m_pPreview) {
    std::optional<CORVWaitCursor> busy;
    if (m_nParam[30]) busy.emplace();  // pictures are read as the page shows
    m_pPreview->ShowPage(GetPage(m_nCurPage));
  }
  return 1;
}

// Finds the first cell without a resource or whose node is empty. lastPageOnly starts at the last
// page. With m_nParam[6] set, the answer is page 0 cell 0 whenever a page exists. Always returns
// 1; page stays -1 on failure.
int CPrintProject::_GetFirstEmptyCell(long& page, long& cell, bool create, bool lastPageOnly) {
  page = cell = -1;
  if (!m_nParam[6]) {
    const long from = lastPageOnly && m_pages.size() > 1 ? long(m_pages.size()) - 1 : 0;
    for (long p = from; p < long(m_pages.size()) && page < 0; ++p) {
      for (long c = 0; c < m_pages[size_t(p)]->GetCellCount(); ++c) {
        const long res = m_pages[size_t(p)]->GetCellResourceIndex(c);
        if (res < 0 || m_pImageList->IsNodeEmpty(res)) {
          page = p, cell = c;
          break;
        }
      }
    }
  } else if (!m_pages.empty()) {
    page = 0, cell = 0;
  }
  if (page >= 0 || !create) return 1;
  // A new page is used only if it has cells or m_nParam[6] is set.
  if (CreateNewPage() && (m_nParam[6] || m_pages.back()->GetCellCount() > 0)) {
    page = long(m_pages.size()) - 1, cell = 0;
  }
  return 1;
}

// ---- kept texts and cell masks ----

void CPrintProject::_CreateTmpPagesTexts() {
  // Appends one list per page, so index i holds page i's text cells and their nodes.
  // _ClearTmpPagesTexts must run between uses.
  for (CPrintPage* p : m_pages) {
    std::list<CPrintCell> cells;
    std::list<FILENODE> nodes;
    for (long i = 0; i < p->GetCellCount(); ++i) {
      const CPrintCell* c = p->GetCell(unsigned(i));
      FILENODE n;
      if (c->isText && m_pImageList->GetNode(c->resIndex, n)) {
        cells.push_back(*c);
        nodes.push_back(n);
      }
    }
    m_tmpPageTexts.push_back(std::move(cells));
    m_tmpPageTextNodes.push_back(std::move(nodes));
  }
}

void CPrintProject::_ClearTmpPagesTexts() {
  m_tmpPageTexts.clear();
  m_tmpPageTextNodes.clear();
}

bool CPrintProject::_TextInTmp() const {
  return std::any_of(m_tmpPageTexts.begin(), m_tmpPageTexts.end(), [](const auto& l) { return !l.empty(); });
}

// Builds one entry per template cell, possibly null. Cells naming the same mask, compared
// case-insensitively, share one retained picture.
void CPrintProject::_CreateCellMaskPics() {
  _ClearCellMaskPics();
  if (!m_pTemplate) return;
  for (int i = 0; i < m_pTemplate->GetCellCount(); ++i) {
    const WCHAR* name = m_pTemplate->GetCell(i)->szMask;
    PubImage::QelPicture* pic = nullptr;
    if (name && *name) {
      for (int j = 0; j < i && !pic; ++j) {
        const WCHAR* other = m_pTemplate->GetCell(j)->szMask;
        if (other && qel_wcscmpi(other, name) == 0 && m_cellMaskPics[size_t(j)]) {
          pic = m_cellMaskPics[size_t(j)];
          pic->Retain();
        }
      }
      if (!pic) {
        pic = OpenImgFile(name, true, nullptr, nullptr);
        // The mask file's layer 1 is swapped for a new layer built from it. A file with no layer 1
        // gives no mask.
        qel::Picture* p = pichandle::Pict(pic);
        qel::Layer* mask = p ? p->LayerAt(1) : nullptr;
        if (mask) {
          SRect32 r{0, 0, mask->Pixels().width(), mask->Pixels().height()};
          PubImage::QelLayer* white = CreateLayerObj(&r);
          if (white) {
            qel::Layer* old = p->Remove(1);
            pichandle::Lyr(white)->Inter(QEL_IF_LAYER, 28, 0, reinterpret_cast<QELLPARAM>(old->Handle()));
            old->Release();
            p->Insert(1, pichandle::Lyr(white));
            white->Release();
          } else {
            pic->Release();
            pic = nullptr;
          }
        } else if (pic) {
          pic->Release();
          pic = nullptr;
        }
      }
    }
    m_cellMaskPics.push_back(pic);
  }
}

void CPrintProject::_ClearCellMaskPics() {
  // Pictures are released in reverse order.
  for (auto it = m_cellMaskPics.rbegin(); it != m_cellMaskPics.rend(); ++it) {
    if (*it) (*it)->Release();
  }
  m_cellMaskPics.clear();
}

// Marks are off for m_nParam[6], perforated paper or roll paper, and on for a generic brand.
// Otherwise every cell must have the same size and well-separated edges, and the grid's bounds
// widened by half a centimetre must not cover the print area.
void CPrintProject::_UpdateCropMarkFlag() {
  m_bCropMark = false;
  if (m_nParam[6] || !m_pTemplate || !m_pPrintMgr || GetPerforated() == 1 || m_pTemplate->GetRollPaper()) {
    return;
  }
  if (m_pPrintMgr->IsGenericBrand(m_brand.c_str())) {
    m_bCropMark = true;
    return;
  }
  const int n = m_pTemplate->GetCellCount();
  if (n == 0) return;
  const SRect32 first = m_pTemplate->GetCell(0)->rc;
  std::vector<int32_t> xs, ys;
  SRect32 bound{88888, 88888, -88888, -88888};
  for (int i = 0; i < n; ++i) {
    const SRect32 r = m_pTemplate->GetCell(i)->rc;
    if (r.right - r.left != first.right - first.left || r.bottom - r.top != first.bottom - first.top) return;
    xs.push_back(r.left), xs.push_back(r.right), ys.push_back(r.top), ys.push_back(r.bottom);
    bound.left = std::min(bound.left, r.left), bound.top = std::min(bound.top, r.top);
    bound.right = std::max(bound.right, r.right), bound.bottom = std::max(bound.bottom, r.bottom);
  }
  for (auto* v : {&xs, &ys}) {
    std::sort(v->begin(), v->end());
    std::vector<int32_t> merged;
    for (int32_t x : *v) {
      if (!merged.empty() && merged.back() == x) continue;
      // Equal edges merge, but distinct edges closer than 2 units give no marks. An odd edge count
      // also gives none: edges 0, 100, 100, 200 merge to three.
      if (!merged.empty() && x - merged.back() < 2) return;
      merged.push_back(x);
    }
    if (merged.size() % 2) return;
  }
  SIZE paper{0, 0};
  double cmW = 0, cmH = 0;
  if (!GetPrintPaperSize(paper) || !GetPaperSize(cmW, cmH, false, false) || cmW <= 0) return;
  // p is dots per centimetre and d half of that. For example, 4960 dots over 21 cm gives p of 236
  // and d of 118.
  const int32_t p = int32_t(paper.cx / cmW + 0.5);
  const int32_t d = int32_t(p * 0.5 + 0.5);
  Zyl_InflateRect(&bound, d, d);
  int mx = 0, my = 0;
  GetPrinterMargin(&mx, &my);
  Zyl_OffsetRect(&bound, mx, my);
  SRect32 area{0, 0, 0, 0};
  GetPrintArea(area);
  if (bound.left <= area.left && bound.top <= area.top && bound.right >= area.right && bound.bottom >= area.bottom) {
    return;
  }
  m_bCropMark = true;
}

int CPrintProject::GetCropMark() const {
  // m_nParam[33] forces marks whenever there are a manager and a template. Otherwise marks need
  // m_nParam[2] and m_nParam[6] clear.
  if (m_nParam[33] && m_pPrintMgr && m_pTemplate) return 1;
  if (!m_nParam[2] || m_nParam[6] || !m_pPrintMgr || !m_pTemplate) return 0;
  return m_bCropMark ? 1 : 0;
}

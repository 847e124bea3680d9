// The command interface the host drives the control through (element
// message class 53, commands 0 to 36).
#include <algorithm>
#include <cstring>
#include <map>

#include "ORVWaitCursor.h"
#include "FunctionImgCtrl.h"
#include "PictureFunctions.h"
#include "PrintPage.h"
#include "PrintPreview.h"
#include "PrintProject.h"
#include "qel/QelCore.h"
#include "qel/QelImage.h"

namespace {

// page<<16 | cell, each half a signed 16-bit number.
long PageOf(intptr_t packed) { return int16_t(uint32_t(packed) >> 16); }
// Low half, sign-extended like the high half: a packed value of 0x0002FFFF gives page 2 and cell
// -1.
long CellOf(intptr_t packed) { return int16_t(uint32_t(packed) & 0xFFFF); }

// Lets a handler write its result through the host's const out-pointer l (or w) by casting the
// const away.
template <typename T>
T* Out(const void* p) {
  return static_cast<T*>(const_cast<void*>(p));
}

}  // namespace

// Returns a command-specific value, and 0 for any command it refuses; w and l are read differently
// by each command, often as pointers or as packed page and cell numbers.
intptr_t CPrintProject::Interface(uint32_t command, intptr_t w, const void* l) {
  if (command == 30) {
    m_bReady = w ? 1 : 0;
    return 1;
  }
  if (command == 31) return m_bReady;
  // Commands 30 and 31, handled above, work before the control is ready. Every other command needs
  // m_bReady, and numbers above 36 are refused.
  if (!m_bReady || command > 36) return 0;
  // While a job runs (the host hears of it from inside command 13) the
  // pages must stay as they are: only questions are answered.
  static const uint32_t kWhilePrinting[] = {6, 15, 16, 18, 26};
  // While m_bPrinting is set, any command outside this list returns 0 with no effect.
  if (m_bPrinting && std::find(std::begin(kWhilePrinting), std::end(kWhilePrinting), command) == std::end(kWhilePrinting))
    return 0;
  switch (command) {
    // w is the print manager. A null manager is stored and 1 is returned at once. The margin is
    // cached so command 29 can tell later whether it changed. The preview is turned on only when l
    // is null and a resource folder was found.
    case 0:
      // Both arguments go to SetPageBin, and the result is 0 whatever it does.
      SetPrintManager(reinterpret_cast<CZylPrintManager*>(w));
      if (!m_pPrintMgr) return 1;
      m_pPrintMgr->GetMargin(&m_margin.x, &m_margin.y, 1);
      if (m_resFolder.empty()) m_resFolder = BundleResourceFolder();
      if (!m_resFolder.empty() && !l) SetPreview(1);
      if (!m_resFolder.empty()) _LoadRes();
      m_pPrintMgr->SetHeadTailHeight(0, 0);
      return 1;
    case 1:
      SetPageBin(reinterpret_cast<const void*>(w), l);
      return 0;
    case 2: {
      // Only settings that change the layout mark the project modified;
      // those of the view, limits and values kept for the host do not.
      static const long kLayout[] = {0, 1, 2, 6, 7, 8, 21, 26, 27, 29, 30};
      // The modified mark is set before _SetParam runs, so it is set even if the value is then
      // refused.
      if (std::find(std::begin(kLayout), std::end(kLayout), long(w)) != std::end(kLayout)) SetNeedSave(1);
      const intptr_t r = _SetParam(long(w), l);
      if (m_pPreview) m_pPreview->PageChanged();  // frames, buttons and marks follow the settings
      return r;
    }
    case 3:
      // Sub-actions 26, 27, 28 and 30 zoom the preview; every other number is handed to the cell
      // action handler.
      if (w == 26 || w == 27 || w == 28 || w == 30) return _PreviewZoom(long(w), l);
      return _DoCellAction(long(w), l);
    case 4:
      _SetTemplate(0);
      return 1;
    case 5: {
      const auto& files = m_pImageList->GetOutFileVect();
      // w receives pointers to the elements of the image list's output vector, not copies of them.
      if (w) {
        auto* v = reinterpret_cast<std::vector<tagPRINTFileINFO*>*>(w);
        v->clear();
        for (const auto& f : files) v->push_back(const_cast<tagPRINTFileINFO*>(&f));
      }
      if (!l) return 1;
      int32_t* out = Out<int32_t>(l);
      *out = -1;
      const CPrintCell* c = _GetActiveCell();
      if (!c || c->isText || c->resIndex < 0) return 0;
      const CQelStringW name = m_pImageList->GetFileName(c->resIndex);
      for (size_t i = 0; i < files.size(); ++i) {
        if (files[i].path == name) *out = int32_t(i);
      }
      return 1;
    }
    case 6:
      // The page is reported 1-based, so a current page of -1 is reported as 0. The return value
      // is the page count.
      if (l) *Out<int32_t>(l) = int32_t(m_nCurPage + 1);
      return long(m_pages.size());
    case 7:
      // w is 1-based. Out-of-range values and the page already current change nothing, and 0 is
      // returned either way.
      if (w >= 1 && w <= long(m_pages.size()) && w - 1 != m_nCurPage) {
        m_nCurPage = long(w) - 1;
        _PostMessage(PRTC_PAGES, 0);
        // With a preview, the button state is left to the preview's own update.
        if (!m_pPreview) UpdateActionBtnState();
      }
      return 0;
    case 8: {
      CPrintPage* p = GetPage(long(w));
      if (!p) return 0;
      SIZE s{0, 0};
      if (l) s = *static_cast<const SIZE*>(l);
      else GetPrintPaperSize(s);
      // The size comes from l or else from the paper. A size below 1 in either direction returns
      // 0; otherwise the picture pointer is returned as an integer.
      if (s.cx < 1 || s.cy < 1) return 0;
      return reinterpret_cast<intptr_t>(p->GetPagePic(s, true, false, nullptr, nullptr));
    }
    case 9:
      return 0;
    case 10:
      // l equal to -1 starts a new project.
      if (reinterpret_cast<intptr_t>(l) == -1) {
        _NewProject();
      } else if (w && (l == nullptr || reinterpret_cast<intptr_t>(l) == 1)) {
        CORVWaitCursor busy;  // a project file is not read here: nothing else happens
      }
      return 0;
    case 11:
      if (_SetTemplate(0)) {
        SetNeedSave(1);
        return 1;
      }
      return 0;
    case 12: {
      // w packs the picture index in its low 16 bits (not sign-extended) and an edited flag in the
      // high 16. For example, 0x00010004 means picture 4, edited.
      const long pic = long(w & 0xFFFF);
      const bool edited = ((uint32_t(w) >> 16) & 0xFFFF) != 0;
      const auto& files = m_pImageList->GetOutFileVect();
      if (pic < 0 || pic >= long(files.size())) return 0;
      const long res = m_pImageList->PicIndex2ResIndex(pic);
      const WCHAR* path = static_cast<const WCHAR*>(l);
      // Without a path, the entry is refreshed from the file it already names.
      if (!path) return _RefreshImage(res, nullptr, edited);
      const long existing = m_pImageList->_FindFile(path, -1);
      // A path already in the list refreshes that entry rather than adding a second one.
      if (existing >= 0) return _RefreshImage(existing, path, edited);
      CPrintCell* active = _GetActiveCell();
      if (!active) return 0;
      // An entry shown only once is replaced in place.
      if (m_pImageList->GetCopies(res) == 1) return _RefreshImage(res, path, edited);
      // With m_nParam[6] set, the active cell gets a new entry and is resized around its old
      // centre; the old entry keeps its other copies.
      if (m_nParam[6]) {
        const long fresh = m_pImageList->AddFile(path, false, nullptr);
        if (fresh < 0) return 0;
        m_pImageList->SetTmp2(fresh, edited);
        active->SetResourceIndex(int(fresh), m_pImageList->GetDispSize(fresh), false);
        SIZE org{0, 0};
        m_pImageList->GetOrgSize(fresh, &org);
        const SIZE s = _CalculateCellSize(org, 3);
        const SRect32 o = active->cellRect;
        // Centred on the old cell. For example, an old cell spanning 100 to 300 with s.cx of 150
        // gets left 125 and right 275.
        SRect32 r{(o.left + o.right) / 2 - s.cx / 2, (o.top + o.bottom) / 2 - s.cy / 2, 0, 0};
        r.right = r.left + s.cx, r.bottom = r.top + s.cy;
        SRect32 area{0, 0, 0, 0};
        if (GetPrintArea(area)) HoldDispRect(&r, &area);
        active->cellRect = r;
        active->DoZoom(0);
        // One copy moves from the old entry to the new one, then entries left without copies are
        // freed.
        m_pImageList->CopyDecrease(res, false);
        m_pImageList->CopyAdd(fresh);
        _PageThumbChanged(0);
        if (!m_pages.empty()) m_pages[0]->ClearUndoRedo();
        UpdateActionBtnState();
        _FreeNoneUsedImg();
        SetNeedSave(1);
        return 1;
      }
      // Otherwise the file goes into the current page's active cell through _AddFile. With no
      // active cell, 1 is returned and nothing changes.
      CPrintPage* page = GetPage(m_nCurPage);
      if (!page || page->GetActiveCell() < 0) return 1;
      long fresh = -1;
      const int r = _AddFile(path, m_nCurPage, page->GetActiveCell(), false, &fresh, false, nullptr);
      if (!r) return r;
      m_pImageList->SetTmp2(fresh, edited);
      if (CPrintCell* c = page->GetActiveCellPt()) c->DoZoom(0);
      _PageThumbChanged(m_nCurPage);
      return r;
    }
    case 13:
      if (!m_pHostElement || !w || !l) return 0;
      *Out<int32_t*>(l) = &m_nCancel;
      m_nCancel = 0;
      return _DoPrint(reinterpret_cast<const tagDOPRINTINFO*>(w));
    case 14:
      // w is a picture index, turned into a resource index before the lookup.
      if (l) *Out<PubImage::QelPicture*>(l) = m_pImageList->GetOrgWithAct(m_pImageList->PicIndex2ResIndex(long(w)));
      return 0;
    case 15:
      // The host's buffer holds 1024 units; the label is at most 1023 long.
      if (w) {
        WCHAR* out = reinterpret_cast<WCHAR*>(w);
        const size_t n = std::min<size_t>(m_label.size(), 1023);
        std::copy(m_label.begin(), m_label.begin() + long(n), out);
        out[n] = 0;
      }
      return 0;
    case 16:
      // w receives the action button state and l the option bits; either may be null.
      if (w) *reinterpret_cast<int32_t*>(w) = int32_t(_GetActionBtnState());
      if (l) *Out<int32_t>(l) = int32_t(OptionBits());
      return 0;
    case 17:
      // l packs the target as page<<16 | cell.
      return _DoAddFile(reinterpret_cast<const WCHAR*>(w), PageOf(reinterpret_cast<intptr_t>(l)),
                        CellOf(reinterpret_cast<intptr_t>(l)));
    case 18:
      return GetParam(long(w), l);
    case 19: {
      CPrintPage* p = GetPage(long(w));
      const long cell = long(reinterpret_cast<intptr_t>(l));
      if (!p || cell < 0 || cell >= p->GetCellCount()) return 0;
      const CPrintCell* c = p->GetCell(unsigned(cell));
      // 1 only for a picture cell with no resource, that is an empty slot.
      return !c->isText && c->resIndex < 0 ? 1 : 0;
    }
    case 20: {
      CPrintPage* p = GetPage(long(w));
      if (!p) return 0;
      // The stored thumbnail size is used when l gives none.
      const SIZE s = l ? *static_cast<const SIZE*>(l) : m_thumbSize;
      return reinterpret_cast<intptr_t>(p->GetThumb2(s.cx, s.cy));
    }
    case 21:
      return reinterpret_cast<intptr_t>(CellPictureCopy(long(w), long(reinterpret_cast<intptr_t>(l))));
    case 22:
      if (!m_pPreview) return 0;
      m_pPreview->ShowPage(GetPage(m_nCurPage));
      return 1;
    case 23:
      return _RemoveFile(reinterpret_cast<const WCHAR*>(w));
    case 24: {
      if (!l) return 0;
      SIZE* out = Out<SIZE>(l);
      *out = SIZE{0, 0};
      CPrintPage* p = GetPage(PageOf(w));
      const CPrintCell* c = p ? p->GetCell(unsigned(CellOf(w))) : nullptr;
      if (!c || CellOf(w) < 0 || c->isText || c->resIndex < 0) return 0;
      m_pImageList->GetOrgSize(c->resIndex, out);
      long angle;
      int fa, fb;
      c->GetImgState(angle, fa, fb);
      // An odd number of quarter turns (90, 270, -90) swaps the reported size. For example, a
      // 4000x3000 photo at 90 degrees is reported as 3000x4000.
      if (angle % 90 == 0 && angle % 180 != 0) std::swap(out->cx, out->cy);
      return 1;
    }
    case 25: {
      CPrintPage* p = GetPage(PageOf(w));
      const CPrintCell* c = p && CellOf(w) >= 0 ? p->GetCell(unsigned(CellOf(w))) : nullptr;
      if (!c || c->isText || c->resIndex < 0) return 0;
      const CQelStringW name = m_pImageList->GetFileName(c->resIndex);
      if (l) {
        // The host's buffer holds 1024 units.
        WCHAR* out = Out<WCHAR>(l);
        const int n = std::min(name.GetLength(), 1023);
        std::copy(name.c_str(), name.c_str() + n, out);
        out[n] = 0;
      }
      // The full name length is returned, which may exceed the 1023 units copied.
      return name.GetLength();
    }
    case 27:
      return l ? GetCellInfo(PageOf(w), CellOf(w), Out<tagCELLINFO>(l)) : 0;
    case 26: {
      CPrintPage* p = GetPage(long(w));
      return p ? p->GetCellCount() : 0;
    }
    case 28: {
      CPrintPage* p = GetPage(m_nCurPage);
      if (!p) return 0;
      long n = 0;
      // Counts the current page's cells that IsCellLowDpi reports.
      for (long i = 0; i < p->GetCellCount(); ++i) n += IsCellLowDpi(p->GetCell(unsigned(i)), nullptr, nullptr) ? 1 : 0;
      return n;
    }
    case 29: {
      if (!m_pPrintMgr) return 0;
      POINT m{0, 0};
      m_pPrintMgr->GetMargin(&m.x, &m.y, 1);
      // Only a changed margin marks every page's thumbnail as changed, from the last page to the
      // first.
      if (m.x != m_margin.x || m.y != m_margin.y) {
        m_margin = m;
        for (long p = long(m_pages.size()) - 1; p >= 0; --p) _PageThumbChanged(p);
      }
      return 0;
    }
    case 32: {
      CPrintPage* p = GetPage(PageOf(w));
      const CPrintCell* c = p && CellOf(w) >= 0 ? p->GetCell(unsigned(CellOf(w))) : nullptr;
      if (!c || !l) return 0;
      *Out<int32_t>(l) = c->excluded ? 1 : 0;
      return 1;
    }
    case 33: {
      // Installs a picture-open callback and its context, and passes both to the image list. The
      // previous callback is returned as an integer.
      const intptr_t previous = reinterpret_cast<intptr_t>(m_openProc);
      m_openProc = reinterpret_cast<PICOPENPROC>(w);
      m_openContext = const_cast<void*>(l);
      m_pImageList->SetPicProvider(m_openProc, m_openContext);
      return previous;
    }
    case 34: {
      // w is the new copy count, 1 to 100. With no pictures to print, 1 is returned and nothing
      // changes.
      if (w < 1 || w > 100) return 0;
      if (m_pImageList->GetPrintPicNum() == 0) return 1;
      // With m_nParam[6] clear, the cells' contents are kept so they can be placed again after the
      // rebuild. With it set, the list is empty and each picture simply gets w copies.
      std::vector<CTmpCellInfo> cells = m_nParam[6] ? std::vector<CTmpCellInfo>() : _KeepCells();
      if (l) {
        // Only asked what the change would take away.
        auto* lost = Out<std::vector<std::u16string>>(l);
        lost->clear();
        _KeepCopies(cells, int32_t(w), lost);
        return 1;
      }
      // With l, only the names that would be lost are listed; the pages are not rebuilt.
      _KeepCopies(cells, int32_t(w), nullptr);
      // The guard is held for the whole rebuild. The kept texts saved by _CreateTmpPagesTexts must
      // outlive DeletePage(-1) and are cleared only after _RefreshImg has used them.
      m_bRebuildGuard = true;
      const long current = m_nCurPage;
      _CreateTmpPagesTexts();
      DeletePage(-1);
      if (cells.empty()) {
        for (long i = 0; i < m_pImageList->GetCount(); ++i) {
          if (m_pImageList->IsPic(i) && m_pImageList->GetCopies(i) >= 1) m_pImageList->SetCopies(i, int32_t(w));
        }
      } else {
        // Each photo is printed as often as cells show it.
        std::map<long, int32_t> shown;
        for (const CTmpCellInfo& r : cells) {
          // Counts how many kept cells name each entry. For example, a photo in three cells gets 3
          // copies. Entries that cannot be found (-1) are skipped.
          if (r.picIndex >= 0) ++shown[m_pImageList->_FindFile(r.fileName.c_str(), r.picIndex)];
        }
        for (const auto& [entry, n] : shown) {
          if (entry >= 0) m_pImageList->SetCopies(entry, n);
        }
      }
      m_nAllCopies = int32_t(w);
      _RefreshImg(0, current, cells.empty() ? nullptr : &cells);
      _ClearTmpPagesTexts();
      m_bRebuildGuard = false;
      _PostMessage(PRTC_PAGES, 0);
      SetNeedSave(1);
      UpdateActionBtnState();
      return 1;
    }
    case 35:
      // Needs an open callback. The pictures are cleared, then the preview and every thumbnail are
      // redrawn.
      if (!m_openProc) return 0;
      if (m_pImageList->GetPrintPicNum() == 0) return 1;
      m_pImageList->ClearAllPic();
      if (m_pPreview) m_pPreview->ShowPage(GetPage(m_nCurPage));
      if (m_pPageBin)
        for (long p = 0; p < long(m_pages.size()); ++p) _PageThumbChanged(p);
      SetNeedSave(1);
      UpdateActionBtnState();
      return 1;
    case 36:
      // Goes into the first empty cell, searching only the last page when m_nParam[30] is 1. l is
      // an optional size passed on to the image list.
      return _AddFile(reinterpret_cast<const WCHAR*>(w), -1, -1, false, nullptr, m_nParam[30] == 1,
                      static_cast<SIZE*>(const_cast<void*>(l)));
    default:
      return 0;
  }
}

// Prefers the cell's print picture and falls back to its display picture. The picture obtained
// from the page is released after copying, and the cell's original picture is freed, so only the
// copy is returned.
PubImage::QelPicture* CPrintProject::CellPictureCopy(long page, long cell) {
  CPrintPage* p = GetPage(page);
  if (!p || cell < 0 || cell >= p->GetCellCount()) return nullptr;
  PubImage::QelPicture* pic = p->GetCellPrintPic(cell);
  if (!pic) pic = p->GetCellDispPic(cell);
  if (!pic) return nullptr;
  QelObject copy = Qel0CopyObject(pic);
  pic->Release();
  m_pImageList->FreeOrgPic(p->GetCellResourceIndex(cell));
  return reinterpret_cast<PubImage::QelPicture*>(copy);
}

int CPrintProject::GetCellInfo(long page, long cell, tagCELLINFO* info) {
  CPrintPage* p = GetPage(page);
  if (!info || !p || cell < 0 || cell >= p->GetCellCount()) return 0;
  const CPrintCell* c = p->GetCell(unsigned(cell));
  // kind is 0 for a picture, 1 for text and 2 for an empty cell. All outputs are reset first, so
  // an empty cell returns only its cellRect.
  info->kind = c->isText ? 1 : c->resIndex >= 0 ? 0 : 2;
  info->printPic = info->dispPic = nullptr;
  info->fileName[0] = 0;
  info->dispSize = info->orgSize = SIZE{0, 0};
  info->picRect = SRect32{0, 0, 0, 0};
  info->cellRect = c->cellRect;
  info->rotation = 0, info->flip = 0, info->zoom = 1.0;
  if (info->kind == 2) return 1;
  info->dispSize = SIZE{c->picWidth, c->picHeight};
  long angle;
  int fa, fb;
  c->GetImgState(angle, fa, fb);
  info->rotation = int32_t(angle), info->flip = fa;
  info->zoom = c->zoom;
  info->picRect = c->picRect;
  m_pImageList->GetOrgSize(c->resIndex, &info->orgSize);
  // Only 90 and 270 give a remainder of 90 here. The image list's own angle flag swaps again on
  // its own, so when both apply the two swaps cancel.
  if (angle % 180 == 90) std::swap(info->orgSize.cx, info->orgSize.cy);
  if (m_pImageList->GetOrgDispPiclAngle(c->resIndex)) std::swap(info->orgSize.cx, info->orgSize.cy);
  // The request bits choose the extras: 1 asks for the file name, 4 for a display picture copy
  // turned to match the cell, and 2 for a print picture copy.
  if (info->request & 1) {
    const CQelStringW name = m_pImageList->GetFileName(c->resIndex);
    const int n = std::min(name.GetLength(), 1023);
    std::copy(name.c_str(), name.c_str() + n, info->fileName);
    info->fileName[n] = 0;
  }
  if (info->request & 4) {
    if (PubImage::QelPicture* d = m_pImageList->GetDispPic(c->resIndex)) {
      info->dispPic = reinterpret_cast<PubImage::QelPicture*>(Qel0CopyObject(d));
      CFunctionImgCtrl* f = g_lpImgFunc;
      if (info->dispPic && f) {
        // The flip is applied before the rotation.
        if (info->flip) f->FlipPic(info->dispPic, true);
        if (info->rotation) f->RotatePic(info->dispPic, info->rotation);
      }
    }
  }
  if (info->request & 2) info->printPic = CellPictureCopy(page, cell);
  return 1;
}

/*
 * Keeps one FILENODE per picture file or text in a vector and hands pictures out by index. Adding
 * a file first finds its size: from the host's provider (request kind 1), from the caller's known
 * size, or from the file itself. It then works out a reduced display size and, unless loading is
 * deferred, opens a display picture and a thumbnail at once. Otherwise GetDispPic and GetOrgPic
 * open pictures on first use, through the provider when one is set or from the file under the
 * optional lock. Entries are emptied in place (_Remove, ClearDirty without erase), so indexes stay
 * valid and a later AddFile of the same file refills the same index. printPicNum follows copy
 * changes made through CopyAdd, CopyDecrease, SetCopies and RefreshFile.
 */
#include "PrintImageList.h"

#include <algorithm>
#include <cmath>
#include <system_error>

#include "FunctionImgCtrl.h"
#include "PictureFunctions.h"
#include "PictureHandles.h"
#include "qel/QelElement.h"

namespace fs = std::filesystem;

namespace {

// Paths name the same file when they are equal once made absolute and
// resolved (a Linux file system tells letter case apart).
std::string PathKey(const WCHAR* path) {
  // Errors are swallowed through ec. weakly_canonical resolves only the existing leading part of
  // the path, so a file that does not exist yet still gets a key.
  std::error_code ec;
  fs::path p = fs::weakly_canonical(fs::absolute(FileBytes(path), ec), ec);
  return p.lexically_normal().string();
}

// A picture's own turned copy is the display picture: turning is done in
// place by the shared image-function object.
bool Turn(PubImage::QelPicture* pic, int32_t angle) {
  // Any multiple of 360, including 0, needs no turn and counts as success even when there is no
  // image-function object.
  if (angle % 360 == 0) return true;
  CFunctionImgCtrl* f = g_lpImgFunc;
  return f && f->RotatePic(pic, angle);
}

// Drops the reference and nulls the pointer, so a second call on the same field does nothing.
void Release(PubImage::QelPicture*& p) {
  if (p) p->Release();
  p = nullptr;
}

SIZE PicSize(PubImage::QelPicture* p) {
  SIZE s{0, 0};
  if (p) p->GetSize(&s);
  return s;
}

// The display picture no larger than `bound` (formats without reduced
// decoding arrive at full size).
PubImage::QelPicture* Bounded(PubImage::QelPicture* pic, SIZE bound) {
  SIZE s = PicSize(pic);
  // The input comes back unchanged when it is null, already fits, or the bound has a side below 1.
  if (!pic || (s.cx <= bound.cx && s.cy <= bound.cy) || bound.cx < 1 || bound.cy < 1) return pic;
  // The resampled copy replaces the input: the input's reference is released, and the caller owns
  // only the result.
  PubImage::QelPicture* small = ResamplePic(pic, unsigned(bound.cx), unsigned(bound.cy), 1);
  pic->Release();
  return small;
}

}  // namespace

// lock may be null; every Lock/Unlock below checks it first.
CPrintImageList::CPrintImageList(CQelLock* lock) : lock(lock) {}

CPrintImageList::~CPrintImageList() { Clear(); }

void CPrintImageList::SetTempFolder(const fs::path& folder) {
  std::error_code ec;
  // Canonical, so the element-by-element prefix test in _DeleteOwnFile compares like with like. An
  // empty folder disables deletion.
  tempFolder = folder.empty() ? fs::path() : fs::weakly_canonical(folder, ec);
}

void CPrintImageList::SetDisMaxWH(int w, int h) {
  // The height limit is the smaller of w and h. For example, (1200, 900) gives 1200 x 900, while
  // (600, 900) gives 600 x 600.
  dispMaxW = std::clamp(w, 10, 99999);
  dispMaxH = std::clamp(std::min(w, h), 10, 99999);
}

void CPrintImageList::SetThumbMaxWH(int w, int h) {
  // Thumbnail limits may be 0, which turns thumbnails off (_Fill needs both to be at least 1).
  thumbMaxW = std::clamp(w, 0, 1024);
  thumbMaxH = std::clamp(std::min(w, h), 0, 1024);
}

void CPrintImageList::GetDispMaxWH(int* w, int* h) const {
  if (w) *w = dispMaxW;
  if (h) *h = dispMaxH;
}

void CPrintImageList::GetThumbMaxWH(int* w, int* h) const {
  if (w) *w = thumbMaxW;
  if (h) *h = thumbMaxH;
}

void CPrintImageList::SetProjectValue(int setting, int32_t value) {
  // Other setting numbers are ignored, and GetProjectValue returns 0 for them.
  if (setting == 7) value7 = value;
  else if (setting == 8) value8 = value;
  else if (setting == 29) value29 = value;
}

int32_t CPrintImageList::GetProjectValue(int setting) const {
  return setting == 7 ? value7 : setting == 8 ? value8 : setting == 29 ? value29 : 0;
}

long CPrintImageList::_FindFile(const WCHAR* name, long hint) const {
  if (!name || !*name) return -1;
  const std::string key = PathKey(name);
  // Text entries and unnamed entries never match. Emptied entries keep their name, so they still
  // match.
  auto match = [&](long i) {
    return !nodes[size_t(i)].isText && !nodes[size_t(i)].fileName.IsEmpty() &&
           PathKey(nodes[size_t(i)].fileName.c_str()) == key;
  };
  const long n = long(nodes.size());
  // The hint is tried first, then the entries below it going down, then upward from the hint. With
  // n = 5 and hint 3 the order is 3, 2, 1, 0, 3, 4. A hint of -1 skips the downward loop and scans
  // from 0.
  if (hint >= 0 && hint < n && match(hint)) return hint;
  for (long i = std::min(hint, n) - 1; i >= 0; --i) {
    if (match(i)) return i;
  }
  for (long i = std::max(hint, 0L); i < n; ++i) {
    if (match(i)) return i;
  }
  return -1;
}

SIZE CPrintImageList::_DisplaySizeFor(SIZE pic) const {
  long w = pic.cx, h = pic.cy;
  // A picture within both limits keeps its own size.
  if (w > dispMaxW || h > dispMaxH) {
    GetHalfFitInSize(dispMaxW, dispMaxH, pic.cx, pic.cy, w, h);
    if (fastScale) {
      // With fastScale the fitted width is replaced by the largest exact fraction cx/div that
      // still reaches it. Only the first divisor that reaches it is tried. For a 6000 x 4000
      // picture fitted to width 800: 6000/8 = 750 is too small, and 6000/4 = 1500 gives height
      // 1000. That is accepted because 1500 <= 1600 and 1000 <= 1600 when the limits are 800.
      for (int div : {32, 16, 8, 4, 2}) {
        long snapped = pic.cx / div;
        if (snapped >= w) {
          // A sliver of a picture keeps its fitted size: snapped, one of its
          // sides would go far past the limits.
          const long snappedH = std::max(long(std::floor(double(snapped) * pic.cy / pic.cx + 0.5)), 1L);
          if (snapped <= 2L * dispMaxW && snappedH <= 2L * dispMaxH) w = snapped, h = snappedH;
          break;
        }
      }
    }
  }
  return SIZE{int32_t(w), int32_t(h)};
}

PubImage::QelPicture* CPrintImageList::_OpenDisplay(const FILENODE& n) {
  // The file's own orientation, turned afterwards like the entry.
  SIZE want = n.dispSize;
  // dispSize is in turned orientation. For 90 and 270 it is swapped back so the file is decoded
  // upright.
  if (n.dispAngle == 90 || n.dispAngle == 270) std::swap(want.cx, want.cy);
  if (lock) lock->Lock();
  PubImage::QelPicture* pic = Bounded(OpenImgFileThumb(n.fileName.c_str(), want), want);
  if (lock) lock->Unlock();
  // A picture that cannot be turned is released, and null is returned.
  if (pic && !Turn(pic, n.dispAngle)) Release(pic);
  return pic;
}

bool CPrintImageList::_Fill(FILENODE& n, const WCHAR* path, SIZE* knownSize) {
  // The picture's size: from the provider, from the caller, or from the file.
  SIZE size{0, 0};
  // With a provider, knownSize is ignored, and a zero return means there is no size, so the fill
  // fails.
  if (openProc) {
    tagPICOPENINFO req;
    req.kind = 1;
    req.path = path;
    req.picSize = &size;
    if (!openProc(&req, openContext)) size = SIZE{0, 0};
  } else if (knownSize && knownSize->cx > 0 && knownSize->cy > 0) {
    size = *knownSize;
  } else {
    size = GetImgFileDimension(path);
  }
  if (size.cx <= 0 || size.cy <= 0) return false;
  n.orgSize = size;
  n.dispSize = _DisplaySizeFor(size);
  n.dispAngle = 0;
  // Only the sizes are set here; GetDispPic loads the picture later.
  if (openProc || noPreload) return true;  // loaded when first shown
  if (lock) lock->Lock();
  SIZE want = n.dispSize;
  PubImage::QelPicture* disp = Bounded(OpenImgFileThumb(path, want), want);
  if (lock) lock->Unlock();
  if (!disp) return false;
  n.dispPic = disp;
  // The decoded picture may differ from the requested size, so its real size wins.
  n.dispSize = PicSize(disp);
  if (thumbMaxW >= 1 && thumbMaxH >= 1) {
    if (n.dispSize.cx > thumbMaxW || n.dispSize.cy > thumbMaxH) {
      long tw = 0, th = 0;
      GetHalfFitInSize(thumbMaxW, thumbMaxH, n.dispSize.cx, n.dispSize.cy, tw, th);
      n.thumbPic = ResamplePic(disp, unsigned(tw), unsigned(th), 1);
    }
    // When the display picture already fits the thumbnail limits, or resampling gave nothing, the
    // thumbnail is the display picture with an extra reference. This way ReleasePics releasing
    // both stays balanced.
    if (!n.thumbPic) {
      disp->Retain();
      n.thumbPic = disp;
    }
  }
  return true;
}

int32_t CPrintImageList::AddFile(const WCHAR* path, bool tmp, SIZE* knownSize) {
  if (!path || !*path) return -1;
  long at = -1;
  // With preloading, a filled entry of the same file is returned as is, and its tmp mark is left
  // unchanged. With noPreload every call appends, so duplicates are allowed.
  if (!noPreload) {
    at = _FindFile(path, -1);
    if (at >= 0 && nodes[size_t(at)].orgSize.cx > 0) return int32_t(at);
  }
  FILENODE fresh;
  // A failed fill returns -1 and leaves the list untouched.
  if (!_Fill(fresh, path, knownSize)) return -1;
  if (at < 0) {
    nodes.push_back(FILENODE());
    at = long(nodes.size()) - 1;
  }
  // An emptied entry of the same file is filled again at its index.
  FILENODE& n = nodes[size_t(at)];
  ReleasePics(n);
  n.fileName = path;
  n.dispPic = fresh.dispPic, n.thumbPic = fresh.thumbPic;
  n.orgSize = fresh.orgSize, n.dispSize = fresh.dispSize, n.dispAngle = 0;
  // A new or refilled entry starts with no copies; CopyAdd or SetCopies must follow.
  n.copies = 0;
  n.tmp = tmp;
  return int32_t(at);
}

namespace {

// A text's size as it prints (device pixels at `pixels` per inch), and
// where its shadow lies; 1 x 1 when it cannot be drawn (no resolution yet).
void MeasureText(FILENODE& n, int pixels) {
  // Without a resolution (pixels <= 0) the text stays 1 x 1, but its shadow offset is still
  // computed.
  n.orgSize = SIZE{1, 1};
  n.shadowOffset = TextShadowOffset(n.textInfo.font, pixels);
  if (PubImage::QelLayer* l = pixels > 0 ? Text2Layer(n.textInfo, _QELDIV{1, 1}, pixels, true) : nullptr) {
    GetLayerSize(l, n.orgSize);
    l->Release();
  }
  n.dispSize = n.orgSize;
}

}  // namespace

int32_t CPrintImageList::AddText(const CMyTextInfo& text, int pixels) {
  FILENODE n;
  n.isText = true;
  n.textInfo = text;
  MeasureText(n, pixels);
  nodes.push_back(n);
  return int32_t(nodes.size() - 1);
}

int32_t CPrintImageList::AppendNode(const FILENODE& node) {
  nodes.push_back(node);
  return int32_t(nodes.size() - 1);
}

// The copied picture pointers carry no added reference and stay usable only while the entry keeps
// its pictures.
int CPrintImageList::GetNode(long i, FILENODE& out) const {
  if (!Valid(i)) return 0;
  out = nodes[size_t(i)];
  return 1;
}

int CPrintImageList::RefreshFile(long i, const WCHAR* newPath) {
  if (!Valid(i)) return 0;
  if (!newPath) nodes[size_t(i)].tmp = false;
  // Copies are set aside while the entry is emptied, and tmp ends up false either way. If
  // refilling fails, the count drops by the saved copies: with 3 copies, printPicNum falls by 3
  // and the entry stays empty with 0 copies.
  const int32_t copies = nodes[size_t(i)].copies;
  nodes[size_t(i)].copies = 0;
  _Remove(i);
  if (newPath) nodes[size_t(i)].fileName = newPath;
  // Filled at this very index, even when another entry names the same file.
  FILENODE fresh;
  const CQelStringW path = nodes[size_t(i)].fileName;
  if (path.IsEmpty() || !_Fill(fresh, path.c_str(), nullptr)) {
    printPicNum -= copies;
    return 0;
  }
  FILENODE& n = nodes[size_t(i)];
  n.dispPic = fresh.dispPic, n.thumbPic = fresh.thumbPic;
  n.orgSize = fresh.orgSize, n.dispSize = fresh.dispSize, n.dispAngle = 0;
  n.copies = copies;
  return 1;
}

int CPrintImageList::CopyAdd(long i) {
  if (!Valid(i)) return 0;
  FILENODE& n = nodes[size_t(i)];
  // A text entry is either used once or not at all, and it never enters printPicNum.
  if (n.isText) {
    n.copies = 1;
  } else {
    ++n.copies;
    ++printPicNum;
  }
  return 1;
}

int CPrintImageList::CopyDecrease(long i, bool drop) {
  if (!Valid(i)) return 0;
  FILENODE& n = nodes[size_t(i)];
  // Copies never go below 0. With drop, reaching 0 empties the entry but keeps its index.
  if (n.copies > 0) {
    --n.copies;
    if (!n.isText) --printPicNum;
    if (n.copies == 0 && drop) _Remove(i);
  }
  return 1;
}

int CPrintImageList::SetCopies(long i, int32_t c) {
  if (!Valid(i)) return 0;
  // The count moves by the difference, for example 2 to 5 adds 3. This is done for text entries
  // too, and c is not range-checked.
  printPicNum += c - nodes[size_t(i)].copies;
  nodes[size_t(i)].copies = c;
  return 1;
}

int32_t CPrintImageList::GetCopies(long i) const { return Valid(i) ? nodes[size_t(i)].copies : 0; }

int CPrintImageList::GetOrgSize(long i, SIZE* out) const {
  if (!Valid(i) || !out) return 0;
  *out = nodes[size_t(i)].orgSize;
  return 1;
}

SIZE CPrintImageList::GetDispSize(long i) const { return Valid(i) ? nodes[size_t(i)].dispSize : SIZE{0, 0}; }
int32_t CPrintImageList::GetOrgDispPiclAngle(long i) const { return Valid(i) ? nodes[size_t(i)].dispAngle : 0; }
PubImage::QelPicture* CPrintImageList::GetThumbPic(long i) const {
  return Valid(i) ? nodes[size_t(i)].thumbPic : nullptr;
}

PubImage::QelPicture* CPrintImageList::GetDispPic(long i) {
  if (!Valid(i)) return nullptr;
  FILENODE& n = nodes[size_t(i)];
  // Texts, unnamed entries, entries without a display size and already loaded pictures return what
  // is stored, which may be null.
  if (n.isText || n.dispPic || n.fileName.IsEmpty() || n.dispSize.cx <= 0) return n.dispPic;
  if (openProc) {
    SIZE want = n.dispSize;
    // Stored angles are 0, 90 or 270, so any turn swaps the size back to the file's orientation.
    if (n.dispAngle) std::swap(want.cx, want.cy);
    PubImage::QelPicture* pic = nullptr;
    tagPICOPENINFO req;
    req.kind = 2;
    req.path = n.fileName.c_str();
    req.picSize = &want;
    req.picture = &pic;
    // On failure dispPic stays null, so the next call tries again.
    if (openProc(&req, openContext) && pic) {
      if (Turn(pic, n.dispAngle)) n.dispPic = pic;
      else pic->Release();
    }
  } else {
    n.dispPic = _OpenDisplay(n);
  }
  return n.dispPic;
}

PubImage::QelPicture* CPrintImageList::_GetPictObject(const WCHAR* path) {
  if (!path || !*path) return nullptr;
  if (openProc) {
    PubImage::QelPicture* pic = nullptr;
    tagPICOPENINFO req;
    req.kind = 2;
    req.path = path;
    // picSize is left null, which asks the provider for the full-size picture. The caller owns
    // what comes back.
    req.picture = &pic;
    return openProc(&req, openContext) ? pic : nullptr;
  }
  if (lock) lock->Lock();
  PubImage::QelPicture* pic = OpenImgFile(path, false, nullptr, nullptr);
  if (lock) lock->Unlock();
  return pic;
}

PubImage::QelPicture* CPrintImageList::GetOrgPic(long i) {
  if (!Valid(i)) return nullptr;
  FILENODE& n = nodes[size_t(i)];
  if (n.orgPic) return n.orgPic;
  // A text has no file; its display picture stands in.
  if (n.isText) return n.dispPic;
  n.orgPic = _GetPictObject(n.fileName.c_str());
  // Failure falls back to the display picture, and the next call retries the original.
  return n.orgPic ? n.orgPic : n.dispPic;
}

PubImage::QelPicture* CPrintImageList::GetOrgWithAct(long i) {
  // The previous result of this method is released here, so callers must not keep it across calls.
  Release(actPic);
  if (!Valid(i)) return nullptr;
  FILENODE& n = nodes[size_t(i)];
  // A picture smaller than the display limits on both sides was never reduced, so the display
  // picture already has full resolution.
  if (n.orgSize.cx < dispMaxW && n.orgSize.cy < dispMaxH) {
    if (PubImage::QelPicture* d = GetDispPic(i)) return d;
  }
  actPic = _GetPictObject(n.fileName.c_str());
  return actPic;
}

void CPrintImageList::ReleasePics(FILENODE& n) {
  Release(n.dispPic);
  Release(n.thumbPic);
  Release(n.orgPic);
}

void CPrintImageList::FreeDispPic(long i) {
  if (!Valid(i)) return;
  // The original is kept. GetDispPic reloads the display picture on demand, but nothing reloads
  // the thumbnail.
  Release(nodes[size_t(i)].dispPic);
  Release(nodes[size_t(i)].thumbPic);
}

void CPrintImageList::FreeOrgPic(long i) {
  if (Valid(i)) Release(nodes[size_t(i)].orgPic);
}

void CPrintImageList::ClearOrgPics() {
  for (FILENODE& n : nodes) Release(n.orgPic);
}

void CPrintImageList::ClearAllPic() {
  for (FILENODE& n : nodes) ReleasePics(n);
}

bool CPrintImageList::IsText(long i) const { return Valid(i) && nodes[size_t(i)].isText; }
bool CPrintImageList::IsPic(long i) const { return Valid(i) && !nodes[size_t(i)].isText; }

bool CPrintImageList::IsNodeEmpty(long i) const {
  // A dropped picture (no original size) is as empty as a dropped text.
  return !Valid(i) || nodes[size_t(i)].orgSize.cx == 0;
}

bool CPrintImageList::CanEdit() const {
  return std::any_of(nodes.begin(), nodes.end(), [](const FILENODE& n) { return !n.isText && n.copies > 0; });
}

bool CPrintImageList::IsFileExisted(const WCHAR* path) const {
  long i = _FindFile(path, -1);
  // An emptied entry with no copies counts as absent. Only the first matching entry is checked.
  return i >= 0 && (nodes[size_t(i)].copies > 0 || nodes[size_t(i)].orgSize.cx != 0);
}

long CPrintImageList::PicIndex2ResIndex(long n) const {
  // n indexes the vector built by the last GetOutFileVect call and is stale until it is called
  // again.
  if (n < 0 || n >= long(outFiles.size())) return -1;
  return _FindFile(outFiles[size_t(n)].path.c_str(), -1);
}

void CPrintImageList::SetTmp2(long i, bool on) {
  if (Valid(i)) nodes[size_t(i)].tmp2 = on;
}
bool CPrintImageList::GetTmp2(long i) const { return Valid(i) && nodes[size_t(i)].tmp2; }
void CPrintImageList::SetShotTime(long i, const WCHAR* t) {
  if (Valid(i)) nodes[size_t(i)].shotTime = t ? t : u"";
}
void CPrintImageList::SetOtherInfo(long i, const WCHAR* t) {
  if (Valid(i)) nodes[size_t(i)].otherInfo = t ? t : u"";
}
CQelStringW CPrintImageList::GetShotTime(long i) const { return Valid(i) ? nodes[size_t(i)].shotTime : CQelStringW(); }
CQelStringW CPrintImageList::GetOtherInfo(long i) const {
  return Valid(i) ? nodes[size_t(i)].otherInfo : CQelStringW();
}
CQelStringW CPrintImageList::GetFileName(long i) const { return Valid(i) ? nodes[size_t(i)].fileName : CQelStringW(); }

int CPrintImageList::GetTextInfo(long i, CMyTextInfo& out) const {
  if (!Valid(i) || !nodes[size_t(i)].isText) return 0;
  out = nodes[size_t(i)].textInfo;
  return 1;
}

int CPrintImageList::GetTextInfo(long i, CMyTextInfo* out) const { return out ? GetTextInfo(i, *out) : 0; }

int CPrintImageList::UpdateText(long i, const CMyTextInfo& t, POINT* oldShadow, int pixels) {
  if (!Valid(i)) return 0;
  FILENODE& n = nodes[size_t(i)];
  // Returns 0 for a picture entry or an unchanged text. Otherwise oldShadow receives the offset
  // from before the new measure.
  if (!n.isText || n.textInfo == t) return 0;
  if (oldShadow) *oldShadow = n.shadowOffset;
  n.textInfo = t;
  MeasureText(n, pixels);
  return 1;
}

int CPrintImageList::GetTextShadowOffset(long i, POINT& out) const {
  if (!Valid(i)) return 0;
  out = nodes[size_t(i)].shadowOffset;
  return 1;
}

int CPrintImageList::DoAutoRotate(long i, long cellW, long cellH) {
  if (!Valid(i)) return 0;
  FILENODE& n = nodes[size_t(i)];
  // Needs a loaded display picture; a deferred entry is not turned.
  if (n.isText || !n.dispPic || n.dispSize.cy == 0 || cellW <= 0 || cellH <= 0) return 0;
  long w = n.dispSize.cx, h = n.dispSize.cy;
  // w and h are brought back to the file's orientation, so p is the file's aspect ratio and a
  // square counts as neither orientation.
  if (n.dispAngle == 90 || n.dispAngle == 270) std::swap(w, h);
  if (w <= 0 || h <= 0) return 0;
  const double p = double(w) / h, c = double(cellW) / cellH;
  const bool differ = (p > 1 && c < 1) || (p < 1 && c > 1);
  int32_t turn;
  // For example, a 400 x 300 file in a 200 x 300 cell with angle 0 turns by autoRotateAngle (270
  // by default) and becomes 300 x 400. Put back into a landscape cell, it turns by 90 to angle 0.
  if (differ && n.dispAngle == 0) turn = autoRotateAngle;
  else if (!differ && n.dispAngle != 0) turn = 360 - n.dispAngle;
  else return 0;
  bool ok = Turn(n.dispPic, turn);
  // A shared thumbnail is the display picture itself and was already turned.
  if (ok && n.thumbPic && n.thumbPic != n.dispPic) ok = Turn(n.thumbPic, turn);
  if (!ok) {
    // On failure the sizes and angle stay as they were, and RotateFailed reports it.
    rotateFailed = true;
    return 0;
  }
  rotateFailed = false;
  if (differ) n.dispSize = SIZE{int32_t(h), int32_t(w)}, n.dispAngle = autoRotateAngle;
  else n.dispSize = SIZE{int32_t(w), int32_t(h)}, n.dispAngle = 0;
  return 1;
}

const std::vector<tagPRINTFileINFO>& CPrintImageList::GetOutFileVect() {
  // Rebuilt on each call, from picture entries with at least one copy, in entry order.
  outFiles.clear();
  for (const FILENODE& n : nodes) {
    if (n.isText || n.copies < 1) continue;
    tagPRINTFileINFO r;
    r.path = n.fileName;
    r.thumbnail = n.thumbPic;
    r.display = n.dispPic;
    r.copies = n.copies;
    // Any turn is 90 or 270, so the original's sides are swapped to match the display.
    r.width = n.dispAngle ? n.orgSize.cy : n.orgSize.cx;
    r.height = n.dispAngle ? n.orgSize.cx : n.orgSize.cy;
    std::copy(std::begin(n.userData), std::end(n.userData), std::begin(r.userData));
    outFiles.push_back(r);
  }
  return outFiles;
}

void CPrintImageList::_Remove(long i) {
  if (!Valid(i)) return;
  FILENODE& n = nodes[size_t(i)];
  // The name, copies, text and flags other than tmp stay, so _FindFile and AddFile can reuse the
  // index.
  n.orgSize = n.dispSize = SIZE{0, 0};
  ReleasePics(n);
  n.tmp = false;
}

void CPrintImageList::_DeleteOwnFile(const FILENODE& n) const {
  if (n.fileName.IsEmpty() || tempFolder.empty()) return;
  std::error_code ec;
  fs::path p = fs::weakly_canonical(FileBytes(n.fileName.c_str()), ec);
  if (ec) return;
  // Only a file directly below the project's temporary folder is its own.
  auto [end, _] = std::mismatch(tempFolder.begin(), tempFolder.end(), p.begin(), p.end());
  // The whole folder must prefix the file's path element by element, and the folder itself is
  // never removed. For a folder /t/p, the file /t/p/a/b.jpg passes, but /t/pp/b.jpg stops at pp.
  // Removal errors are ignored.
  if (end != tempFolder.end() || p == tempFolder) return;
  fs::remove(p, ec);
}

void CPrintImageList::ClearDirty(bool erase) {
  // Walking backwards lets erase remove entries without shifting ones not yet visited. With erase,
  // later entries move down one index.
  for (long i = long(nodes.size()) - 1; i >= 0; --i) {
    FILENODE& n = nodes[size_t(i)];
    if (n.copies != 0) continue;
    ReleasePics(n);
    if (n.tmp || n.tmp2) {
      _DeleteOwnFile(n);
      // tmp is cleared but tmp2 stays set.
      n.tmp = false;
    }
    n.orgSize = n.dispSize = SIZE{0, 0};
    if (erase) nodes.erase(nodes.begin() + i);
  }
}

void CPrintImageList::Clear() {
  // Every temporary entry's file is deleted here whatever its copies. Limits, settings and the
  // provider survive Clear.
  for (FILENODE& n : nodes) {
    ReleasePics(n);
    if (n.tmp || n.tmp2) _DeleteOwnFile(n);
  }
  nodes.clear();
  outFiles.clear();
  Release(actPic);
  printPicNum = 0;
}

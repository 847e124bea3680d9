/*
 * Holds the viewer's free helper functions behind CGlobalFun's static members. Two pieces of
 * file-level state are shared: the loaded string-table object and an atomic beep counter.
 * LoadResourceObject must set the table before LoadQelmarString or FormatTwoIntegers can return
 * any text. FormatTwoIntegers checks the table's format against the two integers it passes and
 * uses the caller's fallback otherwise. Picture questions go by extension or through
 * GetPictureReader, and screen questions read the current backend's screen bounds and work area.
 */
#include "GlobalFun.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include "qel/QelBackend.h"
#include "qel/QelCore.h"
#include "qel/QelInput.h"
#include "qel/QelLayout.h"
#include "qel/QelPath.h"
#include "qel/QelWideText.h"

namespace {

// Set by LoadResourceObject and released and nulled by FreeResource; null means no string table is
// loaded, and the string functions then do nothing.
QelObject g_pAuiRes = nullptr;  // "VistrelRes.aui"; main thread only
// Atomic, so MessageBeep's increments and BeepCount's reads do not race when they come from
// different threads.
std::atomic<int> g_beeps{0};

// Extensions of the pictures the image library reads, with their dot.
constexpr const char16_t* kPictureExtensions[] = {u".jpg", u".jpeg", u".jpe", u".png", u".bmp"};

// True when `format` has exactly two integer conversions and no other
// conversion (literal "%%" aside): anything else would read arguments that
// were never passed.
bool HasTwoIntegerConversions(const WCHAR* format) {
  int integers = 0;
  for (const WCHAR* p = format; *p; ++p) {
    if (*p != u'%') continue;
    // Steps past the '%'. A '%' at the very end leaves p on the terminator, which the checks below
    // reject as a non-integer conversion, so the loop never runs past the end.
    ++p;
    if (*p == u'%') continue;
    // Only an optional 'l' is accepted before the letter. Flags, widths and other lengths fail the
    // next check, so "%5d" or "%s" makes the whole format refused.
    if (*p == u'l') ++p;
    if (*p != u'd' && *p != u'u') return false;
    ++integers;
  }
  // For example, "%d x %d" counts 2 and passes, while "%d" alone counts 1 and fails.
  return integers == 2;
}

}  // namespace

void CGlobalFun::LoadResourceObject(const std::string& bundleContents) {
  // Any table loaded earlier is released first, so a second call does not leave the old object
  // alive.
  FreeResource();
  // If loading fails this stores null, and the string functions then leave their buffers as they
  // were.
  g_pAuiRes = QelCreateAUI((bundleContents + "/UI/VistrelRes.aui").c_str());
}

void CGlobalFun::FreeResource() {
  if (g_pAuiRes) Qel0Release(g_pAuiRes);
  g_pAuiRes = nullptr;
}

void CGlobalFun::LoadQelmarString(uint32_t id, WCHAR* buffer, int32_t length) {
  if (!g_pAuiRes || !buffer || length <= 0) return;
  // Asks the table object for string id through its AUI interface; the text is copied out at once
  // rather than kept.
  auto text = reinterpret_cast<const WCHAR*>(Qel0Inter(g_pAuiRes, QEL_IF_AUI, 2, static_cast<QELWPARAM>(id), 0));
  if (!text) return;
  // Keeps one unit for the terminator: with length 4 and a 10-unit string, 3 units are copied and
  // buffer[3] is set to 0.
  size_t n = std::min<size_t>(qel_wcslen(text), size_t(length) - 1);
  std::memcpy(buffer, text, n * sizeof(WCHAR));
  buffer[n] = 0;
}

std::u16string CGlobalFun::FormatTwoIntegers(uint32_t id, const WCHAR* fallback, int32_t a, int32_t b) {
  // Zero-filled, so a string that could not be loaded leaves format[0] at 0, and the fallback is
  // chosen below.
  std::vector<WCHAR> format(1024, 0);
  LoadQelmarString(id, format.data(), static_cast<int32_t>(format.size()));
  // The table's text is used only when it has exactly the two integer conversions that a and b
  // fill; otherwise the caller's fallback format is used.
  const WCHAR* use = (format[0] && HasTwoIntegerConversions(format.data())) ? format.data() : fallback;
  std::vector<WCHAR> out(1024, 0);
  qel_swprintf(out.data(), out.size(), use, a, b);
  return std::u16string(out.data());
}

int32_t CGlobalFun::RegisterTool(const void* panel, int32_t toolClass) {
  // The object exists only to receive panel and ADDEleEnd through its element interface. It is
  // released straight after, and the call's answer is returned.
  QelObject tool = Qel0CreateObj(static_cast<uint32_t>(toolClass));
  if (!tool) return 0;
  auto answer = static_cast<int32_t>(Qel0Inter(tool, QEL_IF_ELEMENT, 11, reinterpret_cast<QELWPARAM>(panel),
                                               reinterpret_cast<QELLPARAM>(ADDEleEnd)));
  Qel0Release(tool);
  return answer;
}

void CGlobalFun::SetImageCtrlBackground(PubQelmar::QelElement* imageControl) {
  if (!imageControl || Qel0GetType(imageControl) != QEL_KIND_IMAGECTRL) return;
  constexpr int32_t kSide = 128;
  // 128 x 128 pixels at 3 bytes each, all zero: 49152 bytes of black.
  std::vector<uint8_t> black(size_t(kSide) * kSide * 3, 0);
  struct {
    int32_t nType;
    void* pData;
    SRect32 rect;
    int32_t nDepth;
    int32_t nRowBytes;
    int32_t reserved[3];
  } buffer{1, black.data(), {0, 0, kSide, kSide}, 24, kSide * 3, {0, 0, 0}};
  Qel0Inter(imageControl, QEL_IF_IMAGECTRL, 31, 0, reinterpret_cast<QELLPARAM>(&buffer));
}

int32_t CGlobalFun::IsFileExist(const WCHAR* path) { return path && QelPathFileExists(path) ? 1 : 0; }

int32_t CGlobalFun::IsSupportedImageFile(const WCHAR* path) {
  if (!path) return 0;
  const WCHAR* ext = QelPathFindExtension(path);
  for (const char16_t* known : kPictureExtensions) {
    // Compared without regard to case, so "PHOTO.JPG" matches ".jpg".
    if (qel_wcscmpi(ext, known) == 0) return 1;
  }
  return 0;
}

int32_t CGlobalFun::IsSupportImage(const WCHAR*) { return 1; }

void CGlobalFun::GetImageSize(const WCHAR* path, int32_t& width, int32_t& height) {
  // Zeroed first, so a null path or an unreadable header reports 0 x 0.
  width = height = 0;
  SIZE size{0, 0};
  if (!path || !GetPictureReader()->ReadSize(path, size)) return;
  width = size.cx;
  height = size.cy;
}

PubImage::QelPicture* CGlobalFun::OpenImgFileThumb(const WCHAR* path, SIZE& si, ImgAbortProc fAbort, void* pExtra,
                                                   int32_t, int32_t, SIZE* fullSize) {
  if (!path) return nullptr;
  return GetPictureReader()->OpenThumb(path, si, fAbort, pExtra, fullSize);
}

void CGlobalFun::GetScreenSize(SIZE& size) {
  SRect32 r = qel::CurrentBackend().ScreenBounds();
  // The right and bottom edges are taken as the width and height, which treats the screen bounds
  // as starting at 0,0.
  size = SIZE{r.right, r.bottom};
}

void CGlobalFun::GetScreenWorkArea(SIZE& size) {
  SRect32 r = qel::CurrentBackend().WorkArea();
  size = SIZE{r.right - r.left, r.bottom - r.top};
}

void CGlobalFun::GetScreenWorkArea(SRect32& area) { area = qel::CurrentBackend().WorkArea(); }

void CGlobalFun::MessageBeep() {
  ++g_beeps;
  qel::CurrentBackend().Beep();
}

int CGlobalFun::BeepCount() { return g_beeps.load(); }

bool CGlobalFun::IsCloseKey(uint32_t key) {
  const bool letter = key == u'w' || key == u'W' || key == u'q' || key == u'Q';
  // W or Q in either case counts only while Control is held; the letter alone is not a close key.
  return letter && (qel::input::Modifiers() & qel::PointerInput::kControl) != 0;
}

int32_t CGlobalFun::IsKeyDown(uint32_t key) {
  // 256 is the Command key of the original keyboard, Control here.
  if (key == 256) return (qel::input::Modifiers() & qel::PointerInput::kControl) ? 1 : 0;
  // Every other key reports 0, whether it is held or not.
  return 0;
}

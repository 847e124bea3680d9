/*
 * Bridges old-style file specifications, colours and version numbers to the filesystem library,
 * GLib and the desktop backend. Specifications are built from stat and a canonical parent folder,
 * and are turned back into paths. The folder and picture choices each run a CNavDialog to the end,
 * read its reply and release it.
 */
#include "NavFunctions.h"

#include <glib.h>
#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <filesystem>

#include "NavDialog.h"
#include "ORVWaitCursor.h"
#include "qel/QelBackend.h"
#include "qel/QelWideText.h"
#include "qel/QelWindow.h"

namespace fs = std::filesystem;

int32_t Mac_GetFileByPath(const char* utf8Path, FSSpec* out) {
  if (!utf8Path || !*utf8Path || !out) return 0;
  std::error_code ec;
  fs::path path = fs::absolute(fs::path(utf8Path), ec);
  struct stat st;
  if (ec || ::stat(path.c_str(), &st) != 0) return 0;
  // stat follows symbolic links, so the volume is the target's. Only the parent folder is
  // resolved; the name is kept as given.
  fs::path parent = fs::canonical(path.parent_path(), ec);
  if (ec) return 0;
  FSSpec spec;
  spec.volume = uint64_t(st.st_dev);
  spec.parent = parent.string();
  spec.name = path.filename().string();
  if (spec.name.empty()) return 0;  // a path ending in a separator names no item
  *out = spec;
  return 1;
}

int32_t Mac_GetFileByPath(const WCHAR* path, FSSpec* out) {
  if (!path) return 0;
  return Mac_GetFileByPath(QelToUTF8(path).c_str(), out);
}

int32_t Mac_GetPathByFile(const FSSpec* spec, char* out, size_t size) {
  if (!spec || !out || spec->name.empty() || spec->parent.empty()) return 0;
  std::string path = (fs::path(spec->parent) / spec->name).string();
  // The copy includes the closing NUL, so the buffer needs one byte more than the path: a 10-byte
  // path needs a size of 11.
  if (path.size() + 1 > size) return 0;
  std::memcpy(out, path.c_str(), path.size() + 1);
  return 1;
}

bool Mac_CompareFSSpec(const FSSpec& a, const FSSpec& b) {
  return a.volume == b.volume && a.parent == b.parent && a.name == b.name;
}

int32_t Mac_GetCacheFolderPath(const FSRef* defaultFolder, FSRef* out) {
  if (!out) return 0;
  CNavDialog dialog;
  dialog.InitNavDialog(nullptr, nullptr, kNavDefaultFlags);
  dialog.RunNavDialog(NAV_FOLDER, defaultFolder);
  NavReplyRecord reply;
  // A cancelled or empty answer gives 0 and leaves out unchanged.
  int32_t chosen = dialog.GetNavReply(reply) ? CNavDialog::GetFSRefFromNavReply(reply, out) : 0;
  dialog.ReleaseNavDialog();
  return chosen;
}

void Mac_SendMouseEventToWindow(CQelWindow* window) {
  if (window) qel::CurrentBackend().RefreshPointer(window);
}

// Runs one pass of GLib's default main context without blocking, so it returns at once when
// nothing is pending.
void Mac_ProcessEvent(CQelWindow*) { g_main_context_iteration(nullptr, FALSE); }

void RGB2RGBColor(uint32_t packed, RGBColor* out) {
  if (!out) return;
  // Each 8-bit component moves to the high byte: 0xff becomes 0xff00, and RGBColor2RGB takes the
  // high byte back as 0xff.
  out->red = uint16_t((packed & 0xffu) * 256u);
  out->green = uint16_t(((packed >> 8) & 0xffu) * 256u);
  out->blue = uint16_t(((packed >> 16) & 0xffu) * 256u);
}

uint32_t RGBColor2RGB(const RGBColor& color) {
  return uint32_t(color.red >> 8) | (uint32_t(color.green >> 8) << 8) | (uint32_t(color.blue >> 8) << 16);
}

void NavFitInRect(Rect* rect, int32_t width, int32_t height, bool enlarge) {
  if (!rect || width <= 0 || height <= 0) return;
  const double boxW = double(rect->right - rect->left), boxH = double(rect->bottom - rect->top);
  // A 200 x 100 box and a 400 x 100 picture give a scale of 0.5, so the picture becomes 200 x 50
  // and sits 25 below the top. Without enlarge, a smaller picture keeps its size.
  double scale = std::min(boxW / width, boxH / height);
  if (!enlarge) scale = std::min(scale, 1.0);
  const auto w = int32_t(width * scale), h = int32_t(height * scale);
  const int32_t left = rect->left + int32_t((boxW - w) / 2), top = rect->top + int32_t((boxH - h) / 2);
  *rect = Rect{top, left, top + h, left + w};
}

int32_t NavGetPicturePath(CQelWindow* parent, CQelStringW& path) {
  static const tagNavFormat kJpeg[] = {{u"JPEG (*.JPG, *.JPEG)", u".JPG|.JPEG"}};
  CNavDialog dialog;
  dialog.ResetNavFormat(kJpeg, 1, 0);
  FSRef location;
  std::string current = path.ToUTF8();
  // An empty path leaves the location null, so the chooser starts in its own folder.
  if (!current.empty()) location.path = current;
  dialog.InitNavDialog(parent, nullptr, kNavAllowPreviews | kNavAllowStationery | kNavDontAddTranslateItems);
  dialog.RunNavDialog(NAV_OPEN, current.empty() ? nullptr : &location);
  // Called whatever the answer, since the chooser has just closed over the window.
  Mac_SendMouseEventToWindow(parent);
  NavReplyRecord reply;
  if (dialog.GetNavReply(reply) && reply.validRecord) {
    CORVWaitCursor wait;
    FSRef first;
    if (CNavDialog::GetFSRefFromNavReply(reply, &first)) path = CQelStringW(QelFromUTF8(first.path).c_str());
  }
  dialog.ReleaseNavDialog();
  return 1;
}

namespace {

// One "%d" of a scanf format: blanks, a sign, digits, in 32 bits; the text
// after it, or null when there is no such number.
const char* ScanInt(const char* at, const char* end, int32_t* value) {
  while (at != end && g_ascii_isspace(*at)) ++at;
  // from_chars rejects a leading '+', which scanf accepts, so it is skipped here. A number past 32
  // bits fails as unreadable.
  if (at != end && *at == '+') ++at;
  const auto [next, ec] = std::from_chars(at, end, *value);
  return ec == std::errc() ? next : nullptr;
}

}  // namespace

int32_t HIToolboxVersionFromString(const char* version) {
  if (!version) return 0;
  const char* at = version;
  const char* end = version + std::strlen(version);
  int32_t field[3] = {0, 0, 0};
  for (int i = 0; i < 3; ++i) {
    // The dot is consumed before the next field is read. "3" gives {3, 0, 0} = 0x300, "3.x" stops
    // at the bad field with the same result, and an unreadable first field gives 0.
    if (i > 0 && (at == end || *at++ != '.')) break;
    const char* next = ScanInt(at, end, &field[i]);
    if (!next) {
      if (i == 0) return 0;
      break;
    }
    at = next;
  }
  // In 32 bits, as the fields are packed: a field past 15 runs into the one before.
  return int32_t((uint32_t(field[0]) << 8) + (uint32_t(field[1]) << 4) + uint32_t(field[2]));
}

int32_t GetHIToolboxVersion() {
  // A function-local static, so the backend is asked on the first call only.
  static const int32_t version = HIToolboxVersionFromString(qel::CurrentBackend().ToolkitVersion().c_str());
  return version;
}

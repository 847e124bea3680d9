/*
 * Maps Win32-style text, path, file, window, key and message calls onto UTF-8/UTF-16 conversion,
 * POSIX file calls, the glib main loop and the qel window layer. Text crosses between the two
 * forms through ToUtf8 and QelFromUTF8, and every call that fills a caller's buffer goes through
 * CopyBounded, which writes either the whole terminated text or an empty one. Paths are split by
 * SplitExisting and joined by MakePath, both on '/' separators. MacQueueEvent appends to a queue
 * and wakes the glib loop. GetMessage runs that loop until an event arrives or MacEndMessageWait
 * ends the wait, and EventToMSG turns the event into a tagMSG that DispatchMessage sends on. The
 * queue, the wait depth and the capture window are file-level globals with no locking.
 */
#include "MacPiece.h"

#include <cairo.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>

#include "ORVPubTools.h"
#include "os/Bundle.h"
#include "qel/QelBackend.h"
#include "qel/QelElement.h"
#include "qel/QelInput.h"
#include "qel/QelWideText.h"
#include "qel/QelWindow.h"

namespace {

// Length in UTF-16 units up to the terminator; 0 for null.
size_t Units(const WCHAR* text) { return text ? std::char_traits<char16_t>::length(text) : 0; }

// Copies text with its terminator into out of size units, or leaves out
// empty when it does not fit.
template <typename C>
bool CopyBounded(C* out, const std::basic_string<C>& text, size_t size) {
  // A zero size has no room even for the terminator, so nothing is written.
  if (!out || size == 0) return false;
  // A 5-unit text needs size 6; with size 5, out becomes an empty text and false is returned.
  if (text.size() + 1 > size) {
    out[0] = 0;
    return false;
  }
  std::memcpy(out, text.c_str(), (text.size() + 1) * sizeof(C));
  return true;
}

// Null converts to an empty string, so callers need no null check before converting.
std::string ToUtf8(const WCHAR* text) { return text ? QelToUTF8(std::u16string_view(text, Units(text))) : ""; }

}  // namespace

// --- text ---

char* unichar_to_utf8(const WCHAR* text, char* buffer, size_t size) {
  if (!text || !buffer) return nullptr;
  return CopyBounded(buffer, ToUtf8(text), size) ? buffer : nullptr;
}

WCHAR* utf8_to_unichar(const char* text, WCHAR* buffer, size_t size) {
  // The length -1 makes validation read up to the terminator; invalid UTF-8 returns null and
  // leaves buffer untouched.
  if (!text || !buffer || !g_utf8_validate(text, -1, nullptr)) return nullptr;
  return CopyBounded(buffer, QelFromUTF8(text), size) ? buffer : nullptr;
}

char* W2ACopy(const WCHAR* text) {
  if (!text) return nullptr;
  // Three bytes a unit at most (a surrogate pair is two units, four bytes).
  size_t bytes = std::max<size_t>(2049, 3 * Units(text) + 1);
  char* copy = static_cast<char*>(std::malloc(bytes));
  if (!copy) return nullptr;
  std::string utf8 = ToUtf8(text);
  std::memcpy(copy, utf8.c_str(), utf8.size() + 1);
  return copy;
}

WCHAR* A2WCopy(const char* text) {
  if (!text) return nullptr;
  std::u16string wide = QelFromUTF8(text);
  // Never more units than bytes.
  WCHAR* copy = static_cast<WCHAR*>(std::malloc((std::strlen(text) + 1) * sizeof(WCHAR)));
  if (!copy) return nullptr;
  std::memcpy(copy, wide.c_str(), (wide.size() + 1) * sizeof(WCHAR));
  return copy;
}

// --- files and paths ---

int GetModuleFileName(const plat::Bundle* bundle, WCHAR* buffer, size_t size) {
  if (!bundle || !buffer || bundle->path().empty()) return 0;
  return CopyBounded(buffer, QelFromUTF8(bundle->path()), size) ? 1 : 0;
}

// Only null is tested; the size is ignored.
int IsBadReadPtr(const void* pointer, size_t) { return pointer ? 1 : 0; }
int IsBadWritePtr(void* pointer, size_t) { return pointer ? 1 : 0; }

void RemoveBacksplash(WCHAR* path) {
  if (path) QelPathRemoveSlash(path);
}

void RemoveBacksplash(CQelStringW& path) {
  int n = path.GetLength();
  // The length must be above 1, so a lone "/" stays as the root.
  if (n > 1 && path[n - 1] == QEL_PATH_SEPARATOR) path = path.Left(n - 1);
}

void PathAddBackslash(WCHAR* path, size_t size) {
  if (path) QelPathAddSlash(path, size);
}

void PathAddBackslash(CQelStringW& path) {
  int n = path.GetLength();
  // An empty path stays empty.
  if (n > 0 && path[n - 1] != QEL_PATH_SEPARATOR) path += u"/";
}

CQelStringW MakeFullPath(const WCHAR* folder, const WCHAR* name) {
  std::u16string a = folder ? folder : u"";
  std::u16string b = name ? name : u"";
  if (a.empty()) return CQelStringW(b.c_str());
  if (b.empty()) return CQelStringW(a.c_str());
  while (a.size() > 1 && a.back() == u'/') a.pop_back();
  size_t skip = b.find_first_not_of(u'/');
  b = skip == std::u16string::npos ? u"" : b.substr(skip);
  if (a.back() != u'/') a += u'/';
  return CQelStringW((a + b).c_str());
}

int DeleteFile(const WCHAR* path) {
  if (!path || !*path) return 0;
  std::string p = ToUtf8(path);
  struct stat st;
  // lstat removes a symbolic link itself rather than its target; folders go through rmdir, which
  // fails unless they are empty.
  if (lstat(p.c_str(), &st) != 0) return 0;
  return (S_ISDIR(st.st_mode) ? rmdir(p.c_str()) : unlink(p.c_str())) == 0 ? 1 : 0;
}

int PathFileExists(const WCHAR* path) {
  if (!path || !*path) return 0;
  struct stat st;
  return stat(ToUtf8(path).c_str(), &st) == 0 ? 1 : 0;
}

int PathToSpec(const WCHAR* path, FSSpec* spec) {
  if (!path || !spec) return 0;
  std::string p = ToUtf8(path);
  // For an existing path the file layer fills the record directly.
  if (Mac_GetFileByPath(p.c_str(), spec)) return 1;
  size_t cut = p.find_last_of('/');
  if (cut == std::string::npos) return 0;
  size_t run = cut;
  while (run > 0 && p[run - 1] == '/') --run;  // a run of separators counts as one
  std::string folder = run == 0 ? "/" : p.substr(0, run);
  std::string leaf = p.substr(cut + 1);
  FSSpec parent;
  if (!Mac_GetFileByPath(folder.c_str(), &parent)) return 0;
  struct stat st;
  // Rebuilds the folder's path from its record; a record with an empty name stands for its parent
  // path itself.
  std::string resolved = parent.parent == "/" ? "/" + parent.name : parent.parent + "/" + parent.name;
  if (parent.name.empty()) resolved = parent.parent;
  if (stat(resolved.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return 0;
  spec->volume = parent.volume;
  spec->parent = resolved;
  spec->name = leaf;
  // Returns 0 even with the record filled, because the leaf itself does not exist.
  return 0;
}

namespace {

struct SplitParts {
  std::string folder, name, extension;
};

bool SplitExisting(const char* path, SplitParts* parts) {
  if (!path || !*path) return false;
  struct stat st;
  // Only existing paths are split; stat follows links.
  if (stat(path, &st) != 0) return false;
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  size_t cut = p.find_last_of('/');
  std::string leaf = cut == std::string::npos ? p : p.substr(cut + 1);
  // A path with no separator lies in the current folder, and a leaf directly under the root gets
  // "/".
  std::string folder = cut == std::string::npos ? "." : (cut == 0 ? "/" : p.substr(0, cut));
  // realpath resolves links and relative parts of the folder only; the leaf is kept as written.
  char* real = realpath(folder.c_str(), nullptr);
  if (!real) return false;
  parts->folder = real;
  std::free(real);
  if (parts->folder.size() > 1 && parts->folder.back() == '/') parts->folder.pop_back();
  parts->name = leaf;
  if (!S_ISDIR(st.st_mode)) {
    // The last dot splits the leaf: "photo.tar.gz" gives "photo.tar" and ".gz", and ".profile"
    // gives an empty name.
    size_t dot = leaf.find_last_of('.');
    if (dot != std::string::npos) {
      parts->extension = leaf.substr(dot);
      parts->name = leaf.substr(0, dot);
    }
  }
  return true;
}

}  // namespace

void splitpath(const char* path, char* drive, char* folder, char* name, char* extension) {
  SplitParts parts;
  // On failure every buffer keeps its earlier content.
  if (!SplitExisting(path, &parts)) return;
  if (drive) drive[0] = 0;
  if (extension) extension[0] = 0;
  if (folder) CopyBounded(folder, parts.folder, QEL_MAX_PATH);
  if (name) {
    CopyBounded(name, parts.name, QEL_MAX_PATH);
    // With name null, extension keeps only the empty text written above.
    if (extension) CopyBounded(extension, parts.extension, QEL_MAX_PATH);
  }
}

void _splitpath(const WCHAR* path, WCHAR* drive, WCHAR* folder, WCHAR* name, WCHAR* extension) {
  SplitParts parts;
  bool ok = path && SplitExisting(ToUtf8(path).c_str(), &parts);
  // A failed split is reset, so every requested buffer gets an empty text.
  if (!ok) parts = SplitParts{};
  if (drive) drive[0] = 0;
  if (folder) CopyBounded(folder, QelFromUTF8(parts.folder), QEL_MAX_PATH);
  if (name) CopyBounded(name, QelFromUTF8(parts.name), QEL_MAX_PATH);
  if (extension) CopyBounded(extension, QelFromUTF8(parts.extension), QEL_MAX_PATH);
}

namespace {

template <typename C>
std::basic_string<C> MakePath(const C* drive, const C* folder, const C* name, const C* extension) {
  std::basic_string<C> out;
  if (drive) out = drive;
  if (folder && *folder) {
    // A separator joins drive and folder unless either already starts with one: drive "" and
    // folder "tmp" give "/tmp".
    if ((out.empty() || out[0] != C('/')) && folder[0] != C('/')) out += C('/');
    out += folder;
  }
  bool hasName = name && *name;
  bool hasExt = extension && *extension;
  if (hasName || hasExt) {
    out += C('/');
    if (name) out += name;
    // Any non-null extension adds the dot: "/tmp", "a" and "png" give "/tmp/a.png".
    if (extension) {
      out += C('.');
      out += extension;
    }
  }
  return out;
}

}  // namespace

void makepath(char* out, const char* drive, const char* folder, const char* name, const char* extension,
              size_t size) {
  CopyBounded(out, MakePath<char>(drive, folder, name, extension), size);
}

WCHAR* _tmakepath(WCHAR* out, const WCHAR* drive, const WCHAR* folder, const WCHAR* name, const WCHAR* extension,
                  size_t size) {
  // Name and extension always count as given, as empty texts at least.
  CopyBounded(out, MakePath<WCHAR>(drive ? drive : u"", folder ? folder : u"", name ? name : u"",
                                   extension ? extension : u""),
              size);
  return out;
}

// --- windows and points ---

int IsWindowEnabled(WindowRef window) {
  CQelWindow* w = window ? CQelWindow::FetchQelWindow(window) : nullptr;
  if (!w) return 0;
  // With no modal window in front every known window is enabled; otherwise only a modal window in
  // its modal run is.
  if (!QelIsModalInFront()) return 1;
  auto* modal = dynamic_cast<CQelModalWnd*>(w);
  return modal && modal->InModal() ? 1 : 0;
}

int ScreenToClient(WindowRef window, POINT* point) { return CORVPubTools::ScreenToClient(window, point); }
int ClientToScreen(WindowRef window, POINT* point) { return CORVPubTools::ClientToScreen(window, point); }

namespace {
// Only stored and read back in this file.
WindowRef g_capture = nullptr;
}

int SetCapture(WindowRef window) {
  g_capture = window;
  // The previous capture is not reported.
  return 0;
}

void ReleaseCapture() { g_capture = nullptr; }
WindowRef GetCapture() { return g_capture; }

void* GetDC(WindowRef window) {
  CQelWindow* w = window ? CQelWindow::FetchQelWindow(window) : nullptr;
  // The context comes from the current backend and goes back through ReleaseDC with the same
  // window.
  return w ? qel::CurrentBackend().BeginWindowContext(w) : nullptr;
}

int ReleaseDC(WindowRef window, void* context) {
  CQelWindow* w = window ? CQelWindow::FetchQelWindow(window) : nullptr;
  if (!w || !context) return 0;
  return qel::CurrentBackend().EndWindowContext(w, static_cast<cairo_t*>(context)) ? 1 : 0;
}

int16_t GetKeyState(int32_t key) {
  // -1 has every bit set, so callers testing the high bit see the key as held.
  if (key == 256) return (qel::input::Modifiers() & qel::PointerInput::kControl) ? -1 : 0;
  if (key == 512) return (qel::input::Modifiers() & qel::PointerInput::kShift) ? -1 : 0;
  // Zero and negative key numbers read as not held.
  return key > 0 && qel::input::KeyHeld(uint32_t(key)) ? -1 : 0;
}

// --- messages ---

int EventToMSG(std::shared_ptr<const MacEvent> event, tagMSG* msg, int keep, WindowRef window) {
  if (!event || !msg) return 0;
  *msg = tagMSG{};
  // Seconds become rounded 1/60 s ticks, clamped to the uint32_t range: 2.5 s gives 150.5, stored
  // as 150.
  double ticks = event->time * 60.0 + 0.5;
  msg->time = ticks <= 0 ? 0u : ticks >= 4294967295.0 ? 4294967295u : uint32_t(ticks);
  if (keep) msg->event = event;
  WindowRef target = event->window;
  // An event window unknown to qel falls back to the caller's window.
  if (!target || !CQelWindow::FetchQelWindow(target)) target = window;
  msg->hwnd = target;
  switch (event->eventClass) {
    case kMacEventClassWindow:
      msg->pt = event->where;
      // Two window kinds are renumbered; every other kind passes through unchanged.
      msg->message = event->kind == 40 ? 32 : event->kind == 201 ? 533 : event->kind;
      break;
    case kMacEventClassKeyboard:
      if (event->kind == 1 || event->kind == 2) {
        msg->message = QEL_WM_KEYDOWN;
        // The int8_t cast turns characters above 127 into negative values before they widen into
        // wParam.
        msg->wParam = event->character == QEL_KEY_ENTER ? QELWPARAM(QEL_KEY_RETURN) : QELWPARAM(int8_t(event->character));
      }
      break;
    case kMacEventClassMouse: {
      msg->pt = event->where;
      SRect32 bounds{0, 0, 0, 0};
      CORVPubTools::GetWindowRect(target, &bounds);
      // Coordinates are taken relative to the window and cut to 16 bits, x low and y high: screen
      // (300,200) in a window at (100,50) gives lParam 0x009600C8.
      uint32_t x = uint16_t(event->where.x - bounds.left);
      uint32_t y = uint16_t(event->where.y - bounds.top);
      msg->lParam = QELLPARAM(x | (y << 16));
      switch (event->kind) {
        // A press with bit 0 set is a left press and any other press a right one; every release is
        // reported as a left release.
        case 1: msg->message = (event->buttons & 1) ? QEL_WM_LBUTTONDOWN : QEL_WM_RBUTTONDOWN; break;
        case 2: msg->message = QEL_WM_LBUTTONUP; break;
        case 5:
        case 6: msg->message = QEL_WM_MOUSEMOVE; break;
        case 10:
          msg->message = QEL_WM_MOUSEWHEEL;
          // The wheel delta goes into the high word of wParam, cut to 16 bits.
          msg->wParam = QELWPARAM(uint32_t(uint16_t(event->wheelDelta)) << 16);
          break;
        default: break;
      }
      break;
    }
    case kMacEventClassMessage:
      msg->message = event->kind;
      msg->wParam = event->wParam;
      msg->lParam = event->lParam;
      if (event->window) msg->hwnd = event->window;
      break;
    default: break;
  }
  return 1;
}

namespace {
// Events are shared so that a message with keep set holds its event after it leaves the queue.
std::deque<std::shared_ptr<const MacEvent>> g_events;
int g_waiting = 0;
bool g_endWait = false;
}  // namespace

void MacQueueEvent(const MacEvent& event) {
  g_events.push_back(std::make_shared<const MacEvent>(event));
  // The wakeup makes a blocked iteration in GetMessage return and look at the queue again.
  g_main_context_wakeup(nullptr);
}

int MacMessageLoopDepth() { return g_waiting; }

void MacEndMessageWait() {
  // A request outside any wait is dropped so that it cannot end a later GetMessage.
  if (g_waiting == 0) return;  // only a wait that runs now ends
  g_endWait = true;
  g_main_context_wakeup(nullptr);
}

int GetMessage(tagMSG* msg, WindowRef window, uint32_t, uint32_t) {
  if (!msg) return 0;
  ++g_waiting;
  while (g_events.empty() && !g_endWait) g_main_context_iteration(nullptr, TRUE);
  --g_waiting;
  // The flag clears only when the outermost wait leaves, so one MacEndMessageWait ends every
  // nested wait.
  if (g_waiting == 0) g_endWait = false;
  // A queued event still comes back after an end request; 0 only when the queue is empty.
  if (g_events.empty()) return 0;
  std::shared_ptr<const MacEvent> event = g_events.front();
  g_events.pop_front();
  return EventToMSG(std::move(event), msg, 1, window);
}

int TranslateMessage(const tagMSG*) { return 1; }

intptr_t DispatchMessage(const tagMSG* msg) {
  if (msg && msg->hwnd && msg->message) SendMessage(msg->hwnd, msg->message, msg->wParam, msg->lParam);
  // Returns -1 whatever the send returns; a message with no window or number 0 is not sent.
  return -1;
}

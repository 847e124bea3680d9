#pragma once
// What a backend hands in when the user acts on a window: a click at a
// window point goes to the deepest visible element there; keys go to the
// window as messages 256 / 257 with the key code in wParam (a key pressed
// with Alt held: 260, system key down).
#include <cstdint>
#include <string>
#include <vector>

#include "qel/QelWindow.h"

namespace qel::input {

// The element hit, after its click ran; null when nothing took the click
// (no element there, or it is disabled).
QEL_API Element* ClickAt(CQelWindow* window, POINT p);
// Key down or up; answers whether the window handled it. A key the window
// leaves unhandled goes to the element of the window that holds the
// keyboard focus (global value 2), when it takes keys. lParam of the key
// message: kKeyRepeat when the key was already down (auto-repeat), kKeyAlt
// when Alt was held; a key down with kKeyAlt is message 260 instead of 256
// (its release stays 257, so a window that watches releases sees each).
QEL_API bool Key(CQelWindow* window, uint32_t key, bool down, QELLPARAM lparam = 0);
inline constexpr QELLPARAM kKeyRepeat = QELLPARAM(1) << 30;
inline constexpr QELLPARAM kKeyAlt = QELLPARAM(1) << 29;
// The keys held: every key event a backend sees is noted (also those a
// focused control takes); ReleaseKeys forgets them all (the window lost
// the keyboard, their releases go elsewhere). Key codes as in Key.
QEL_API void NoteKey(uint32_t key, bool down);
QEL_API bool KeyHeld(uint32_t key);
QEL_API void ReleaseKeys();
// The modifier keys (PointerInput::kShift | kControl) held at the last key
// or pointer event a backend handed in.
QEL_API void SetModifiers(uint32_t modifiers);
QEL_API uint32_t Modifiers();
// Pointer input: presses, releases, double presses and moves are first
// offered to the window as mouse messages (QEL_WM_MOUSEMOVE ...
// QEL_WM_MBUTTONDBLCLK), which may mark them handled; then to the elements
// under the point, deepest first (moves and the release go to the element
// that took the press). True when the window or an element took it. The
// pointer position is recorded as for clicks. A wheel step no element takes
// goes to the window as message 522 with the signed delta (120 a step,
// positive away from the user) in wParam's high 16 bits. A move while no
// element holds the pointer is offered to the elements under it
// (Element::TakeHover), deepest first.
QEL_API bool Pointer(CQelWindow* window, const PointerInput& input);
// The element holding the pointer (it took a press not yet released) hears
// kCancel and lets go. The window calls it when it is deactivated.
QEL_API void CancelPointer();
// A press of the first button held on an element that takes no pointer of
// its own (a button held down, no click yet). BeginHold: an enabled,
// visible element hears QEL_EV_PRESS (the window point in the parameter,
// x in the low and y in the high 16 bits) and global value 1 names it;
// HoldOver: the pointer moved, on the element or off it (global value 1
// names it only while on it); EndHold: the button went up, global value 1
// is 0 again. CancelHold ends whatever hold there is (the window lost the
// focus; its release may go elsewhere).
QEL_API void BeginHold(Element* element, POINT at);
QEL_API void HoldOver(Element* element, bool over);
QEL_API void EndHold(Element* element);
QEL_API void CancelHold();
// Files dropped on a window at a window point: a window that takes files
// (QEL_WINDOW_ACCEPTS_FILES) hears them as QEL_WM_DROPFILES. False when it
// does not take them, or there are none.
QEL_API bool DropFiles(CQelWindow* window, POINT at, std::vector<std::u16string> paths);
// The local files of a dropped "text/uri-list" (RFC 2483: one URI a line,
// '#' lines are comments): "file:" URIs of this machine, decoded into
// absolute UTF-8 paths. A drop names files only: false, and nothing taken,
// for any other URI, a malformed one, a list over kMaxDropBytes or with
// more than kMaxDropFiles names, or one naming none.
inline constexpr size_t kMaxDropBytes = size_t(4) << 20;
inline constexpr size_t kMaxDropFiles = 10000;
QEL_API bool FilesFromUriList(const char* data, size_t size, std::vector<std::u16string>* paths);
// One local path (its bytes, any of them) as a "file://" URI: every byte
// but the unreserved ones and '/' written as %XX.
QEL_API std::string FileUriOf(const std::string& path);
// The absolute path (its bytes) a "file:" URI of this machine names; empty
// for any other URI or a malformed one.
QEL_API std::string PathOfFileUri(const std::string& uri);
// Hands any event to an element's callback (event code and parameter).
QEL_API int32_t FireEvent(Element* element, int32_t event, QELLPARAM param);
// The pointer moved to a window point; kept in screen coordinates for
// QelGetCursorPos. Clicks record their point too.
QEL_API void PointerAt(CQelWindow* window, POINT p);

}  // namespace qel::input

#pragma once
// The seam between the backend-independent toolkit (elements, windows,
// messages, timers, modal loops) and a backend that paints, takes input and
// hosts windows. The headless backend is built in; a display backend
// registers a factory and is chosen when a display is present.
#include <functional>
#include <memory>
#include <string>

#include "qel/QelFileChooser.h"
#include "qel/QelTypes.h"

class CQelWindow;
typedef struct _cairo cairo_t;

namespace qel {

class QEL_API Backend {
 public:
  virtual ~Backend();
  virtual const char* Name() const = 0;

  // Window hosting; bounds and visibility live in CQelWindow.
  virtual void WindowCreated(CQelWindow* w) = 0;
  virtual void WindowDestroyed(CQelWindow* w) = 0;
  virtual void WindowShown(CQelWindow* w, int32_t show_cmd) = 0;
  virtual void WindowBoundsChanged(CQelWindow* w) = 0;
  virtual void WindowTitleChanged(CQelWindow* w) = 0;
  virtual void Invalidate(CQelWindow* w) = 0;
  // Only a part of the window (window coordinates) needs drawing again.
  virtual void InvalidateRect(CQelWindow* w, const SRect32& r) { Invalidate(w); }
  // An element of w asks for another cursor: show it now (the program may
  // be busy and not come back to its loop for a while).
  virtual void CursorChanged(CQelWindow* w) {}
  // A drawing context on the window's own surface, in window coordinates,
  // or null; ended with EndWindowContext (true when it was one of w's).
  virtual cairo_t* BeginWindowContext(CQelWindow* w) { return nullptr; }
  virtual bool EndWindowContext(CQelWindow* w, cairo_t* cr) { return false; }

  // Frame controls (drag = 3, resize = 4) pressed.
  virtual void BeginFrameAction(CQelWindow* w, int32_t kind) {}

  // A modal loop starts for w (after it is shown) / has ended.
  virtual void ModalStarted(CQelWindow* w) {}
  virtual void ModalEnded(CQelWindow* w) {}
  // Whether anyone can answer the next modal window: not a program without
  // a display, where only a test's scripted answer ends one. A window that
  // would only tell something is then better said on standard error.
  virtual bool CanAnswerModal() const { return true; }

  // Screen and work area (without menu bar / panels) in screen pixels.
  virtual SRect32 ScreenBounds() = 0;
  virtual SRect32 WorkArea() = 0;

  // The window's menu bar was set or changed.
  virtual void WindowMenuBarChanged(CQelWindow* w) {}

  // The version of the desktop toolkit the backend shows windows with, as
  // "major.minor.micro" (empty: none).
  virtual std::string ToolkitVersion() const { return {}; }

  // Runs a file or folder chooser until the user answers (qel/QelFileChooser.h).
  virtual FileChooserResult RunFileChooser(const FileChooserRequest& request) { return {}; }

  // Paints the window's pending changes now, without handling input
  // (an animation drawn frame by frame on the main thread).
  virtual void PaintNow(CQelWindow* w) {}

  // The pointer's place over w as it is now, handed to w as a move (the
  // elements under it hear it, its tool tip and cursor follow); outside w the
  // move is at w's top-left corner. For after a window that is none of the
  // toolkit's (a file chooser) stood over w and closed.
  virtual void RefreshPointer(CQelWindow* w) {}

  // The warning sound of the desktop (nothing without a display).
  virtual void Beep() {}

  // Moves the desktop's pointer to a screen point (nothing without a display).
  virtual void WarpPointer(POINT screen) {}

  // Animations finish in one turn of the loop (no display to watch them).
  virtual bool AnimationsEndAtOnce() const { return false; }
};

using BackendFactory = std::function<std::unique_ptr<Backend>()>;
// A display backend registers here (name "gtk").
QEL_API void RegisterBackendFactory(const std::string& name, BackendFactory f);
// The backend in use: QEL_BACKEND=headless, or no DISPLAY / WAYLAND_DISPLAY,
// or no display backend registered gives the headless one.
QEL_API Backend& CurrentBackend();
QEL_API bool IsHeadless();

// The display named (DISPLAY, else WAYLAND_DISPLAY) that the display
// backend could not open, the headless one standing in; empty when none
// failed. Makes the backend if it is not made yet.
QEL_API std::string UnopenedDisplay();
// A program asked for windows that cannot be shown says so rather than run
// unseen: false (and "<programName>: cannot open display: <name>" on
// standard error) when the named display could not be opened.
QEL_API bool DisplayOpens(const char* programName);

}  // namespace qel

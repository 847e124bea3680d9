/*
 * Drives headless windows for tests. It finds elements by name, acts on them as a user would, and
 * queues scripted answers for modal loops and file choosers, which the backend takes one at a time
 * in first-in order. It also reads back element state and cursor history, renders a window to PNG,
 * and pumps the GLib main context, optionally on a manual clock. When no window is given, name
 * lookups search from the last window of QelWindows back to the first, so later windows win.
 */
#include <cairo.h>
#include <glib.h>

#include "HeadlessBackend.h"
#include "qel/QelHeadless.h"
#include "qel/QelPaint.h"
#include "qel/QelTimer.h"

namespace qel {
intptr_t DispatchWindowMessage(CQelWindow* w, uint32_t msg, QELWPARAM wp, QELLPARAM lp);
}

namespace qel::headless {

// Picks the last visible window in QelWindows order. If none is visible it picks the last window
// of any kind, and it returns null only when there are no windows.
CQelWindow* FrontWindow() {
  std::vector<CQelWindow*> ws = QelWindows();
  for (auto it = ws.rbegin(); it != ws.rend(); ++it) {
    if ((*it)->IsWindowVisible()) return *it;
  }
  return ws.empty() ? nullptr : ws.back();
}

// With a null window, searches each window's tree from the last window back and returns the first
// match. A root whose own name matches is returned before its descendants are searched. A null
// name finds nothing.
Element* FindElement(CQelWindow* window, const char* name) {
  if (!name) return nullptr;
  auto look = [name](CQelWindow* w) -> Element* {
    Element* root = w ? w->Root() : nullptr;
    if (!root) return nullptr;
    return NamesEqual(root->Name(), name) ? root : root->FindByName(name, true);
  };
  if (window) return look(window);
  std::vector<CQelWindow*> ws = QelWindows();
  for (auto it = ws.rbegin(); it != ws.rend(); ++it) {
    if (Element* e = look(*it)) return e;
  }
  return nullptr;
}

bool Click(CQelWindow* window, const char* name) {
  Element* e = FindElement(window, name);
  return e && e->Click();
}

bool TypeText(CQelWindow* window, const char* name, const std::u16string& text) {
  Element* e = FindElement(window, name);
  return e && e->TypeText(text);
}

bool SelectItem(CQelWindow* window, const char* name, int32_t index) {
  Element* e = FindElement(window, name);
  return e && e->UserSelect(index);
}

bool MoveSlider(CQelWindow* window, const char* name, int32_t pos) {
  Element* e = FindElement(window, name);
  return e && e->UserScroll(pos);
}

// Sends key down, then key up, to the given or front window. The up is skipped if handling the
// down destroyed the window, which FetchQelWindow checks again. Returns true once the down was
// sent.
bool PressKey(CQelWindow* window, uint32_t key) {
  CQelWindow* w = window ? window : FrontWindow();
  if (!CQelWindow::FetchQelWindow(w)) return false;
  DispatchWindowMessage(w, QEL_WM_KEYDOWN, key, 0);
  if (CQelWindow::FetchQelWindow(w)) DispatchWindowMessage(w, QEL_WM_KEYUP, key, 0);
  return true;
}

void AnswerNextModal(const char* button_name) {
  ModalAnswer a;
  a.kind = ModalAnswer::kButton;
  a.button = button_name ? button_name : "";
  ModalAnswers().push_back(a);
}

void AnswerNextModalKey(uint32_t key) {
  ModalAnswer a;
  a.kind = ModalAnswer::kKey;
  a.key = key;
  ModalAnswers().push_back(a);
}

void AnswerNextModalWith(int32_t result) {
  ModalAnswer a;
  a.kind = ModalAnswer::kResult;
  a.result = result;
  ModalAnswers().push_back(a);
}

// When the modal starts, the action runs first. The named button is then clicked only if the modal
// is still running and not ending; an empty name skips the click.
void AnswerNextModalBy(std::function<void(CQelWindow*)> action, const char* button_name) {
  ModalAnswer a;
  a.kind = ModalAnswer::kAction;
  a.action = std::move(action);
  a.button = button_name ? button_name : "";
  ModalAnswers().push_back(a);
}

size_t PendingModalAnswers() { return ModalAnswers().size(); }

void ClearModalAnswers() { ModalAnswers().clear(); }

void AnswerNextFileChooser(const std::vector<std::string>& paths, int32_t filter) {
  FileChooserResult r;
  r.chosen = true;
  r.paths = paths;
  r.filter = filter;
  FileChooserAnswers().push_back(r);
}

// Queues a default result, the same value RunFileChooser returns when nothing is queued.
void CancelNextFileChooser() { FileChooserAnswers().push_back(FileChooserResult{}); }

// Returns a copy of the log; the backend clears each request's callbacks before logging it.
std::vector<FileChooserRequest> FileChooserRequests() { return FileChooserLog(); }

// Keeps the log's order for one window; the backend already skips a cursor equal to that window's
// previous entry.
std::vector<int32_t> CursorsShown(CQelWindow* window) {
  std::vector<int32_t> shown;
  for (const auto& [w, cursor] : CursorLog())
    if (w == window) shown.push_back(cursor);
  return shown;
}

void ClearCursorsShown() { CursorLog().clear(); }

void ClearFileChoosers() {
  FileChooserAnswers().clear();
  FileChooserLog().clear();
}

// An unmatched name leaves found false and every other field at its default.
ElementState Read(CQelWindow* window, const char* name) {
  ElementState s;
  Element* e = FindElement(window, name);
  if (!e) return s;
  s.found = true;
  s.visible = e->EffectivelyVisible();
  s.enabled = e->EffectivelyEnabled();
  s.text = e->Text();
  s.check = e->Check();
  s.selection = e->Selection();
  s.scroll_pos = e->Scroll().pos;
  return s;
}

// Paints at the root's laid-out size into a new ARGB32 surface. The context is destroyed before
// the write, and the surface is released whether or not the write succeeds. A zero or negative
// size fails before any file is written.
bool RenderPng(CQelWindow* window, const std::string& path) {
  if (!window || !window->Root()) return false;
  SIZE size = window->Root()->LaidOutSize();
  if (size.cx <= 0 || size.cy <= 0) return false;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size.cx, size.cy);
  cairo_t* cr = cairo_create(s);
  PaintWindow(cr, window->Root());
  cairo_destroy(cr);
  bool ok = cairo_surface_write_to_png(s, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(s);
  return ok;
}

// Runs at most 100000 non-blocking iterations. With a manual clock, each round first advances by
// zero ms so that timers already due can fire. When an iteration dispatches nothing, one more zero
// advance is tried, and the loop ends only if that leaves nothing pending. Without a manual clock,
// the first idle iteration ends it.
void PumpUntilIdle() {
  GMainContext* ctx = g_main_context_default();
  for (int rounds = 0; rounds < 100000; ++rounds) {
    if (ManualClock()) AdvanceClock(0);
    if (!g_main_context_iteration(ctx, FALSE)) {
      if (!ManualClock()) break;
      AdvanceClock(0);
      if (!g_main_context_pending(ctx)) break;
    }
  }
}

void UseManualClock(bool on) { qel::UseManualClock(on); }

// Moves the clock forward, then pumps so that timers now due, and whatever they queue, run before
// returning.
void Advance(uint32_t ms) {
  qel::AdvanceClock(ms);
  PumpUntilIdle();
}

}  // namespace qel::headless

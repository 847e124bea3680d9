/*
 * Manages top-level windows: creating them from a layout panel, their bounds and show states,
 * frame buttons, timers, properties and a shared front-to-back list. CreateFromPanel retains the
 * root element and runs the PreCreateWind and PreCreate hooks, which may edit cs_. It then settles
 * the bounds, registers the window so FetchQelWindow finds it, and brings it to the front. Destroy
 * undoes the registration and removes the window from the list. Close lets AskForClose veto, ends
 * a running modal loop instead of closing when asked to, and otherwise runs WillClose, Destroy and
 * DidClose in that order. Moves and resizes of a created window go through SetBoundsInternal,
 * which keeps the minimum size and sends QEL_WM_SIZE and QEL_WM_MOVE.
 */
#include <algorithm>
#include <functional>
#include <mutex>

#include "qel/QelApp.h"
#include "qel/QelBackend.h"
#include "qel/QelFileChooser.h"
#include "qel/QelInput.h"
#include "qel/QelLayout.h"
#include "qel/QelTimer.h"
#include "qel/QelWindow.h"

namespace qel {

void RegisterWindow(WindowRef w);
void UnregisterWindow(WindowRef w);
bool IsWindowAlive(WindowRef w);

namespace {
// A window appears here at most once, because BringToFront removes any earlier entry before
// appending and Destroy and the destructor erase it. QelWindows and QelIsModalInFront read this
// list.
std::vector<CQelWindow*> g_order;  // main thread only; front-most last

// Repeated calls keep a single entry and only move it to the end; for example, [A, B, C] with B
// gives [A, C, B].
void BringToFront(CQelWindow* w) {
  g_order.erase(std::remove(g_order.begin(), g_order.end(), w), g_order.end());
  g_order.push_back(w);
}
}  // namespace

// These helpers do nothing for a null or uncreated window, so an element whose host was destroyed
// can still call them.
void InvalidateHostWindow(CQelWindow* w) {
  if (w && w->IsCreated()) CurrentBackend().Invalidate(w);
}

void InvalidateHostRect(CQelWindow* w, const SRect32& r) {
  if (w && w->IsCreated()) CurrentBackend().InvalidateRect(w, r);
}

void HostCursorChanged(CQelWindow* w) {
  if (w && w->IsCreated()) CurrentBackend().CursorChanged(w);
}

// The handler may destroy the window while it runs, so the Close fallback runs only when
// QEL_WM_CLOSE went unhandled and the window is still registered. Close still consults
// AskForClose.
intptr_t DispatchWindowMessage(CQelWindow* w, uint32_t msg, QELWPARAM wp, QELLPARAM lp) {
  // A window that loses the focus ends any press held in it.
  if (msg == QEL_WM_ACTIVATE && wp == 0) {
    // The pointer owner gets a kCancel, any hold ends, and the keys held are forgotten. Otherwise
    // a press begun in this window would stay captured after it loses the focus.
    input::CancelPointer();
    input::CancelHold();
    input::ReleaseKeys();  // their releases go to the window in front now
  }
  bool handled = false;
  intptr_t r = w->ProcessMessage(msg, wp, lp, handled);
  if (!handled && msg == QEL_WM_CLOSE && IsWindowAlive(w)) return w->Close();
  return r;
}

}  // namespace qel

// Returns a copy, so a caller can walk it while windows are created or destroyed.
std::vector<CQelWindow*> QelWindows() { return qel::g_order; }

// Class 6 and full opacity are the defaults. PreCreateWind may change them, as the modal window
// does by setting class 4.
CQelWindow::CQelWindow() {
  cs_.windowClass = 6;
  cs_.alpha = 1.0;
}

// Destroy runs first so the backend and the registry drop the window. Only then is the root
// detached from this host and its reference released.
CQelWindow::~CQelWindow() {
  if (created_) Destroy();
  DetachCallBacks();
  if (root_) {
    root_->SetHostWindow(nullptr);
    root_->Release();
  }
  qel::g_order.erase(std::remove(qel::g_order.begin(), qel::g_order.end(), this), qel::g_order.end());
}

void CQelWindow::RegisterCallBacks() {}

intptr_t CQelWindow::ProcessMessage(uint32_t msg, QELWPARAM wp, QELLPARAM lp, bool& handled) {
  return DispatchMapped(msg, wp, lp, handled);
}

// A null layout gives 0; otherwise the wide text is converted to UTF-8 and passed on.
int32_t CQelWindow::Create(const WCHAR* layout, SRect32* rect, WindowRef parent) {
  if (!layout) return 0;
  return Create(qel::ToU8(layout).c_str(), rect, parent);
}

// Returns 0 when the window already exists, the layout is null or the layout cannot be built. The
// layout's own reference is released because CreateFromPanel retains the root itself.
int32_t CQelWindow::Create(const char* layout, SRect32* rect, WindowRef parent) {
  if (created_ || !layout) return 0;
  QelObject root = QelCreateLayout(layout);
  if (!root) return 0;
  int32_t ok = CreateFromPanel(root, rect, parent);
  Qel0Release(root);
  return ok;
}

// The new root is retained before the old one is released, so passing the current root again does
// not free it. Without a rect, the bounds are the root's frame size at the origin.
int32_t CQelWindow::CreateFromPanel(QelObject panel, SRect32* rect, WindowRef parent) {
  qel::Element* root = qel::Element::From(panel);
  if (created_ || !root) return 0;
  root->Retain();
  if (root_) root_->Release();
  root_ = root;
  cs_.parent = parent;
  cs_.bounds = rect ? *rect : SRect32{0, 0, root->FrameSize().cx, root->FrameSize().cy};
  PreCreateWind(&cs_);
  PreCreate();
  SRect32 b = cs_.bounds;
  // Empty or inverted bounds, from the caller or a hook, keep their top-left and take the frame
  // size. For example, {10, 20, 10, 20} with a 300x200 frame gives {10, 20, 310, 220}.
  if (b.right <= b.left || b.bottom <= b.top) {
    b = SRect32{b.left, b.top, b.left + root->FrameSize().cx, b.top + root->FrameSize().cy};
  }
  bounds_ = b;
  root_->SetFrameSize(SIZE{b.right - b.left, b.bottom - b.top});
  root_->SetHostWindow(this);
  created_ = true;
  // Registration comes before the backend notice, the callbacks and DidCreate, so FetchQelWindow
  // already reports the window alive inside them.
  qel::RegisterWindow(GetWindowRef());
  qel::BringToFront(this);
  qel::CurrentBackend().WindowCreated(this);
  RegisterCallBacks();
  AttachCallBacks(root_->Handle());
  DidCreate();
  return 1;
}

// The kind must lie between QEL_FRAME_CLOSE and QEL_FRAME_RESIZE. Naming the same element again
// replaces its kind. Clicks on it reach FrameProc with this window as the data.
int32_t CQelWindow::SetDefaultCallBackName(const char* name, int32_t kind) {
  if (!name || kind < QEL_FRAME_CLOSE || kind > QEL_FRAME_RESIZE) return QEL_E_INVALIDARG;
  frame_names_[name] = kind;
  RegisterCallBack(name, QEL_EV_CLICK, &CQelWindow::FrameProc, static_cast<CQelWindow*>(this));
  return QEL_S_OK;
}

// The clicked element's name is matched with NamesEqual, and the first match acts. The callback
// always returns 0.
int32_t CQelWindow::FrameProc(QelObject element, int32_t, QELLPARAM, void* data) {
  auto* w = static_cast<CQelWindow*>(data);
  qel::Element* e = qel::Element::From(element);
  if (!w || !e) return 0;
  for (auto& [name, kind] : w->frame_names_) {
    if (qel::NamesEqual(name, e->Name())) {
      w->DoFrameAction(kind);
      break;
    }
  }
  return 0;
}

// Close, minimize and the maximize toggle are handled here: a maximized window gets 9 (restore),
// any other gets 3. Every other kind goes to the backend's BeginFrameAction.
void CQelWindow::DoFrameAction(int32_t kind) {
  switch (kind) {
    case QEL_FRAME_CLOSE:
      Close();
      break;
    case QEL_FRAME_MINIMIZE:
      ShowWindow(6);
      break;
    case QEL_FRAME_MAXIMIZE:
      ShowWindow(maximized_ ? 9 : 3);
      break;
    default:
      qel::CurrentBackend().BeginFrameAction(this, kind);
      break;
  }
}

// Returns -1 for a null element or a name that is not registered.
int32_t CQelWindow::FrameKindOf(const qel::Element* e) const {
  if (!e) return -1;
  for (auto& [name, kind] : frame_names_) {
    if (qel::NamesEqual(name, e->Name())) return kind;
  }
  return -1;
}

bool CQelWindow::HasFrameAction(int32_t kind) const {
  for (auto& [name, k] : frame_names_) {
    if (k == kind) return true;
  }
  return false;
}

// These are the default hooks. An AskForClose of 1 lets Close go ahead, and a
// QuitAppAfterDestroyed of 0 keeps the application running.
int32_t CQelWindow::PreCreateWind(QelCreateStruct*) { return QEL_S_OK; }
int32_t CQelWindow::PreCreate() { return QEL_S_OK; }
int32_t CQelWindow::DidCreate() { return QEL_S_OK; }
int32_t CQelWindow::AskForClose() { return 1; }
void CQelWindow::WillClose() {}
void CQelWindow::DidClose() {}
int32_t CQelWindow::QuitAppAfterDestroyed() { return 0; }

// Checks the registry, so a reference to a destroyed window yields null and is not cast.
CQelWindow* CQelWindow::FetchQelWindow(WindowRef w) {
  return qel::IsWindowAlive(w) ? static_cast<CQelWindow*>(w) : nullptr;
}

// A nonzero deep searches the whole tree rather than only the top level.
QelObject CQelWindow::GetElementByName(const char* name, int deep) {
  if (!root_ || !name) return nullptr;
  qel::Element* e = root_->FindByName(name, deep != 0);
  return e ? e->Handle() : nullptr;
}

// AskForClose may veto with 0.
int32_t CQelWindow::Close() {
  if (!created_) return 0;
  if (AskForClose() == 0) return 0;
  // The cast is taken only when EndModalLoopOnClose reports true. A window in its modal loop is
  // closed by DoModal after the loop ends, so closing it here as well would destroy it twice.
  if (EndModalLoopOnClose()) {
    auto* modal = static_cast<CQelModalWnd*>(this);
    if (modal->InModal()) {
      modal->EndModal(CQelModalWnd::kResultCancel);  // DoModal finishes the close
      return 1;
    }
  }
  WillClose();
  Destroy();
  DidClose();
  if (QuitAppAfterDestroyed()) {
    if (CQelApp* app = CQelApp::GetApp()) app->Quit(0);
  }
  return 1;
}

// Timers go first so none fires on a destroyed window. created_ is cleared before the backend is
// told, so any Destroy, Close or ShowWindow reached from there returns at once. The root element
// is kept until the destructor.
void CQelWindow::Destroy() {
  if (!created_) return;
  QelRemoveTimersOf(this);
  visible_ = false;
  created_ = false;
  qel::CurrentBackend().WindowDestroyed(this);
  qel::UnregisterWindow(GetWindowRef());
  qel::g_order.erase(std::remove(qel::g_order.begin(), qel::g_order.end(), this), qel::g_order.end());
  DetachCallBacks();
}

// Command 0 hides the window. Commands 2 and 6 minimize it without changing visibility, 3
// maximizes it to the work area, and 9 restores it. Any other command shows it. A window visible
// afterwards is moved to the front, and the backend hears every command.
int32_t CQelWindow::ShowWindow(int32_t cmd) {
  if (!created_) return 0;
  switch (cmd) {
    case 0:
      visible_ = false;
      break;
    case 2:
    case 6:
      minimized_ = true;
      break;
    case 3:
      // Saving only on the first maximize keeps the pre-maximize bounds through repeated maximize
      // commands.
      if (!maximized_) restore_bounds_ = bounds_;
      maximized_ = true;
      minimized_ = false;
      visible_ = true;
      SetBoundsInternal(qel::CurrentBackend().WorkArea());
      break;
    case 9:
      minimized_ = false;
      if (maximized_) {
        maximized_ = false;
        SetBoundsInternal(restore_bounds_);
      }
      visible_ = true;
      break;
    default:
      visible_ = true;
      minimized_ = false;
      break;
  }
  if (visible_) qel::BringToFront(this);
  qel::CurrentBackend().WindowShown(this, cmd);
  return 1;
}

// Negative values become 0. Reapplying the current bounds grows a created window that is now below
// the minimum.
void CQelWindow::SetMinSize(int32_t w, int32_t h) {
  min_size_ = SIZE{std::max(w, 0), std::max(h, 0)};
  if (created_) SetBoundsInternal(bounds_);
}

// The minimum size is applied first, then inverted edges are collapsed. For example, a minimum of
// 200x100 turns {0, 0, 150, 300} into {0, 0, 200, 300}. The root frame follows even before
// creation, but the backend and the messages follow only afterwards.
void CQelWindow::SetBoundsInternal(SRect32 r) {
  if (r.right - r.left < min_size_.cx) r.right = r.left + min_size_.cx;
  if (r.bottom - r.top < min_size_.cy) r.bottom = r.top + min_size_.cy;
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  SRect32 old = bounds_;
  bounds_ = r;
  bool resized = (old.right - old.left) != (r.right - r.left) || (old.bottom - old.top) != (r.bottom - r.top);
  bool moved = old.left != r.left || old.top != r.top;
  // A result equal to the old bounds sends nothing.
  if (!resized && !moved) return;
  if (root_) root_->SetFrameSize(SIZE{r.right - r.left, r.bottom - r.top});
  if (!created_) return;
  qel::CurrentBackend().WindowBoundsChanged(this);
  bool handled = false;
  ProcessMessage(QEL_WM_SIZE, 0, 0, handled);
  // The QEL_WM_SIZE handler may have destroyed the window, so QEL_WM_MOVE is sent only if it is
  // still registered.
  if (moved && qel::IsWindowAlive(this)) {
    handled = false;
    ProcessMessage(QEL_WM_MOVE, 0, 0, handled);
  }
}

int32_t CQelWindow::MoveWindow(const SRect32* b) {
  if (!b) return QEL_E_POINTER;
  SetBoundsInternal(*b);
  return QEL_S_OK;
}

void CQelWindow::GetWindowRect(SRect32* out) const {
  if (out) *out = bounds_;
}

// Centres the window on the work area, or for kind 1 on its parent if that parent is still alive.
// For example, an area of {0, 0, 1000, 800} and a 400x300 window give x 300 and y 250. The minimum
// size still applies.
int32_t CQelWindow::RepositionWindow(int32_t kind) {
  SRect32 area = qel::CurrentBackend().WorkArea();
  if (kind == 1) {
    if (CQelWindow* p = FetchQelWindow(cs_.parent)) area = p->Bounds();
  }
  int32_t w = bounds_.right - bounds_.left, h = bounds_.bottom - bounds_.top;
  int32_t x = area.left + ((area.right - area.left) - w) / 2;
  int32_t y = area.top + ((area.bottom - area.top) - h) / 2;
  SetBoundsInternal(SRect32{x, y, x + w, y + h});
  return QEL_S_OK;
}

// Returns the first non-empty text or ctxt element inside a drag-bar element, checking the bars in
// the order frame_names_ iterates. It returns empty text when there is none.
std::u16string CQelWindow::HeadingText() const {
  if (!root_) return {};
  // Depth first, as the bar reads: the heading comes before its buttons.
  std::function<const qel::Element*(const qel::Element*)> textIn = [&](const qel::Element* e) -> const qel::Element* {
    const std::string kind = e->ClassName();
    if ((kind == "text" || kind == "ctxt") && !e->Text().empty()) return e;
    for (const qel::Element* child : e->Children())
      if (const qel::Element* found = textIn(child)) return found;
    return nullptr;
  };
  for (const auto& [name, kind] : frame_names_) {
    if (kind != QEL_FRAME_DRAG) continue;
    const qel::Element* bar = root_->FindByName(name, true);
    if (const qel::Element* heading = bar ? textIn(bar) : nullptr) return heading->Text();
  }
  return {};
}

void CQelWindow::SetTitle(const WCHAR* title) {
  // A null title becomes empty text.
  title_ = title ? title : u"";
  if (created_) qel::CurrentBackend().WindowTitleChanged(this);
}

// The creator fills the high 32 bits of the key and the tag the low ones; for example, creator 1
// and tag 2 give 0x100000002. A stored null reads the same as a missing entry.
void CQelWindow::SetProperty(uint32_t creator, uint32_t tag, void* value) {
  properties_[(uint64_t(creator) << 32) | tag] = value;
}

void* CQelWindow::GetProperty(uint32_t creator, uint32_t tag) const {
  auto it = properties_.find((uint64_t(creator) << 32) | tag);
  return it == properties_.end() ? nullptr : it->second;
}

// The owner is the window, and the timer id arrives as the message's wparam.
void CQelWindow::TimerProc(void* owner, uint32_t id, void*) {
  auto* w = static_cast<CQelWindow*>(owner);
  bool handled = false;
  w->ProcessMessage(QEL_WM_TIMER, id, 0, handled);
}

// Only a created window takes timers, and Destroy removes all of them.
int32_t CQelWindow::SetTimer(uint32_t id, uint32_t first_ms, uint32_t interval_ms) {
  if (!created_) return QEL_E_FAIL;
  return QelInstallTimer(this, id, first_ms, interval_ms, &CQelWindow::TimerProc, nullptr);
}

bool CQelWindow::KillTimer(uint32_t id) { return QelRemoveTimer(this, id); }

int32_t CQelWindow::PostMessage(uint32_t msg, QELWPARAM wp, QELLPARAM lp) {
  return ::PostMessage(GetWindowRef(), msg, wp, lp);
}

intptr_t CQelWindow::SendMessage(uint32_t msg, QELWPARAM wp, QELLPARAM lp) {
  return ::SendMessage(GetWindowRef(), msg, wp, lp);
}

void CQelWindow::Invalidate() {
  if (created_) qel::CurrentBackend().Invalidate(this);
}

// Paints at once only when the window is created and visible. Invalidate needs only creation.
void CQelWindow::UpdateWindow() {
  if (created_ && visible_) qel::CurrentBackend().PaintNow(this);
}

// An open file chooser always counts. Otherwise the front-most visible window decides: it counts
// if it is in a modal loop or its class is below 5, as the movable modal's class 4 is. Hidden
// windows are skipped, and no visible window gives false.
bool QelIsModalInFront() {
  if (qel::FileChooserOpen()) return true;
  for (auto it = qel::g_order.rbegin(); it != qel::g_order.rend(); ++it) {
    CQelWindow* w = *it;
    if (!w->IsWindowVisible()) continue;
    if (auto* m = dynamic_cast<CQelModalWnd*>(w); m && m->InModal()) return true;
    return w->GetWindowClass() < 5;
  }
  return false;
}

#include "XUser.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

#include "LoopWait.h"
#include "PrivateDisplay.h"
#include "QelGtk.h"
#include "qel/QelElement.h"
#include "qel/QelWideText.h"

// Xlib's macros (None, Bool, ...) last.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/shape.h>
#include <gdk/gdkx.h>

namespace testenv {

namespace {

bool WindowManagerRunning(Display* d) {
  Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  bool found = XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, XA_WINDOW, &type, &format, &count,
                                  &after, &data) == Success &&
               count == 1;
  if (data) XFree(data);
  return found;
}

bool InShape(Display* d, unsigned long xid, POINT p) {
  int count = 0, ordering = 0;
  XRectangle* rects = XShapeGetRectangles(d, xid, ShapeBounding, &count, &ordering);
  bool in = false;
  for (int i = 0; i < count; ++i) {
    const XRectangle& r = rects[i];
    in = in || (p.x >= r.x && p.x < r.x + r.width && p.y >= r.y && p.y < r.y + r.height);
  }
  if (rects) XFree(rects);
  return in;
}

// A point of a window (`local`, from its top-left corner) on the screen,
// where the X server has the window now: GTK learns of a window manager's
// move (a dialog placed over its parent) only a little later. None while
// the window is not on screen.
std::optional<POINT> OnScreen(Display* d, unsigned long xid, POINT local) {
  XWindowAttributes attributes{};
  int rx = 0, ry = 0;
  Window child = 0;
  if (!XGetWindowAttributes(d, xid, &attributes) || attributes.map_state != IsViewable ||
      local.x < 0 || local.y < 0 || local.x >= attributes.width || local.y >= attributes.height ||
      !XTranslateCoordinates(d, xid, DefaultRootWindow(d), local.x, local.y, &rx, &ry, &child))
    return std::nullopt;
  return POINT{rx, ry};
}

// Why a window is not on screen: its own map state, and the window
// manager's word on it (WM_STATE) when it has one.
std::string NotOnScreen(Display* d, unsigned long xid) {
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(d, xid, &attributes)) return "the window is gone from the X server";
  if (attributes.map_state == IsViewable)
    return "the window is smaller on the X server (" + std::to_string(attributes.width) + " x " +
           std::to_string(attributes.height) + "): a new size is on its way";
  std::string state = attributes.map_state == IsUnmapped ? "not mapped" : "mapped, but inside a window that is not";
  Atom wm_state = XInternAtom(d, "WM_STATE", True);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (wm_state && XGetWindowProperty(d, xid, wm_state, 0, 2, False, AnyPropertyType, &type, &format, &count, &after,
                                     &data) == Success &&
      data && count >= 1 && format == 32) {
    const long value = reinterpret_cast<long*>(data)[0];
    state += value == 0 ? "; the window manager calls it withdrawn"
             : value == 1 ? "; the window manager calls it shown"
             : value == 3 ? "; the window manager calls it iconified"
                          : "; the window manager gives it state " + std::to_string(value);
  } else {
    state += "; the window manager has not taken it on yet";
  }
  if (data) XFree(data);
  return "the window is not on the X server's screen (" + state + ")";
}

bool IsWithin(Display* d, Window w, Window ancestor) {
  for (int depth = 0; w && depth < 16; ++depth) {
    if (w == ancestor) return true;
    Window root = 0, parent = 0, *kids = nullptr;
    unsigned count = 0;
    if (!XQueryTree(d, w, &root, &parent, &kids, &count)) return false;
    if (kids) XFree(kids);
    if (parent == root) return false;
    w = parent;
  }
  return false;
}

// The window of the root's children that takes a click at `p` (the top one
// there, its shape counted), or 0.
Window TopWindowAt(Display* d, POINT p) {
  Window root = 0, parent = 0, *kids = nullptr;
  unsigned count = 0;
  if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &kids, &count)) return 0;
  Window found = 0;
  for (unsigned i = count; i-- > 0 && !found;) {  // the top of the stack comes last
    XWindowAttributes a{};
    if (!XGetWindowAttributes(d, kids[i], &a) || a.map_state != IsViewable) continue;
    const int w = a.width + 2 * a.border_width, h = a.height + 2 * a.border_width;
    if (p.x < a.x || p.y < a.y || p.x >= a.x + w || p.y >= a.y + h) continue;
    int shaped = 0, dummy = 0;
    unsigned udummy = 0;
    XShapeQueryExtents(d, kids[i], &shaped, &dummy, &dummy, &udummy, &udummy, &dummy, &dummy, &dummy, &udummy,
                       &udummy);
    if (shaped && !InShape(d, kids[i], POINT{p.x - a.x, p.y - a.y})) continue;
    found = kids[i];
  }
  if (kids) XFree(kids);
  return found;
}

std::string TitleOf(Display* d, Window xid) {
  // A window manager's frame holds the window that has the name.
  for (int depth = 0; xid && depth < 4; ++depth) {
    char* name = nullptr;
    if (XFetchName(d, xid, &name) && name) {
      std::string out = name;
      XFree(name);
      return "\"" + out + "\"";
    }
    Window root = 0, parent = 0, *kids = nullptr;
    unsigned count = 0;
    if (!XQueryTree(d, xid, &root, &parent, &kids, &count) || count == 0) {
      if (kids) XFree(kids);
      break;
    }
    xid = kids[count - 1];
    XFree(kids);
  }
  return "without a name";
}

// A point of a window on the screen where a click reaches it: the window on
// screen there and no other over it (a dialog still closing, a menu, a tip).
// None, saying why, otherwise.
std::optional<POINT> Clickable(Display* d, unsigned long xid, POINT local, std::string* why) {
  const std::optional<POINT> at = OnScreen(d, xid, local);
  if (!at) {
    if (why) *why = NotOnScreen(d, xid);
    return std::nullopt;
  }
  const Window top = TopWindowAt(d, *at);
  if (!top || !IsWithin(d, xid, top)) {
    if (why) *why = top ? "another window covers it: " + TitleOf(d, top) : "no window is there";
    return std::nullopt;
  }
  return at;
}

pid_t g_window_manager = 0;

bool StartOpenbox() {
  if (!StartPrivateDisplay()) return false;
  Display* d = XOpenDisplay(nullptr);
  if (!d) return false;
  pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    int devnull = open("/dev/null", O_RDWR);
    if (devnull >= 0) {
      dup2(devnull, 1);
      dup2(devnull, 2);
    }
    execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
    _exit(127);
  }
  if (pid > 0) g_window_manager = pid;
  bool running = false;
  for (int i = 0; pid > 0 && i < 400 && !running; ++i) {
    running = WindowManagerRunning(d);
    if (!running) usleep(50000);
  }
  // openbox names itself before it has finished starting, and a window
  // mapped in between is never taken on (the map request is lost). Ready is
  // when it takes on a window of ours: mapped again until it does.
  if (running) {
    XSetWindowAttributes attributes{};
    attributes.override_redirect = False;
    Window probe = XCreateWindow(d, DefaultRootWindow(d), 0, 0, 8, 8, 0, CopyFromParent, InputOutput, CopyFromParent,
                                 CWOverrideRedirect, &attributes);
    running = false;
    for (int i = 0; i < 400 && !running; ++i) {
      if (i % 10 == 0) XMapWindow(d, probe);
      XSync(d, False);
      XWindowAttributes a{};
      running = XGetWindowAttributes(d, probe, &a) && a.map_state == IsViewable;
      if (!running) usleep(50000);
    }
    XDestroyWindow(d, probe);
    XSync(d, False);
  }
  XCloseDisplay(d);
  return running;
}

std::string WithoutMnemonic(const char* label) {
  std::string out;
  for (const char* p = label ? label : ""; *p; ++p) {
    if (*p == '_' && p[1] != '\0') ++p;
    out += *p;
  }
  return out;
}

// A toolkit menu item's label: its text without the key after a tab.
std::string ItemLabel(const std::u16string& text) {
  return WithoutMnemonic(QelToUTF8(text.substr(0, text.find(u'\t'))).c_str());
}

// The centre of a widget on the screen, in device pixels.
std::optional<POINT> WidgetCentre(GtkWidget* w) {
  if (!w || !gtk_widget_is_drawable(w)) return std::nullopt;
  GtkWidget* top = gtk_widget_get_toplevel(w);
  GdkWindow* gw = top ? gtk_widget_get_window(top) : nullptr;
  if (!gw) return std::nullopt;
  GtkAllocation a;
  gtk_widget_get_allocation(w, &a);
  int x = 0, y = 0, ox = 0, oy = 0;
  if (!gtk_widget_translate_coordinates(w, top, a.width / 2, a.height / 2, &x, &y)) return std::nullopt;
  gdk_window_get_origin(gw, &ox, &oy);
  int scale = gdk_window_get_scale_factor(gw);
  return POINT{(ox + x) * scale, (oy + y) * scale};
}

void CollectMenuItems(GtkWidget* w, std::vector<GtkWidget*>* out) {
  if (GTK_IS_MENU_ITEM(w)) out->push_back(w);
  if (GTK_IS_CONTAINER(w)) {
    GList* kids = gtk_container_get_children(GTK_CONTAINER(w));
    for (GList* k = kids; k; k = k->next) CollectMenuItems(GTK_WIDGET(k->data), out);
    g_list_free(kids);
  }
}

// The items of the pop-up menus on screen, the most recent menu first.
std::vector<GtkWidget*> OpenMenuWidgets() {
  std::vector<GtkWidget*> items;
  GList* tops = gtk_window_list_toplevels();
  for (GList* t = g_list_last(tops); t; t = t->prev) {
    auto* top = GTK_WIDGET(t->data);
    if (!gtk_widget_get_mapped(top) || gtk_window_get_window_type(GTK_WINDOW(top)) != GTK_WINDOW_POPUP) continue;
    std::vector<GtkWidget*> found;
    CollectMenuItems(top, &found);
    for (GtkWidget* item : found) {
      if (gtk_widget_get_visible(item) && !GTK_IS_SEPARATOR_MENU_ITEM(item)) items.push_back(item);
    }
  }
  g_list_free(tops);
  return items;
}

GtkWidget* OpenMenuItem(const std::string& label) {
  for (GtkWidget* item : OpenMenuWidgets()) {
    if (WithoutMnemonic(gtk_menu_item_get_label(GTK_MENU_ITEM(item))) == label) return item;
  }
  return nullptr;
}

// The items of the toolkit's own pop-up menus on screen (windows of "mece"
// elements), with their windows.
void CollectToolkitItems(qel::Element* e, CQelWindow* w, std::vector<std::pair<CQelWindow*, qel::Element*>>* out) {
  if (e->ClassName() == "mece" && e->EffectivelyVisible()) out->push_back({w, e});
  for (qel::Element* c : e->Children()) CollectToolkitItems(c, w, out);
}

std::vector<std::pair<CQelWindow*, qel::Element*>> ToolkitMenuItems() {
  std::vector<std::pair<CQelWindow*, qel::Element*>> items;
  for (CQelWindow* w : QelWindows()) {
    auto* modal = dynamic_cast<CQelModalWnd*>(w);
    GtkWidget* top = qel::gtk::NativeWindow(w);
    if (modal && modal->InModal() && w->Root() && top && gtk_widget_get_mapped(top)) {
      CollectToolkitItems(w->Root(), w, &items);
    }
  }
  return items;
}

GtkWidget* FindMenuBar(GtkWidget* w) {
  if (GTK_IS_MENU_BAR(w)) return w;
  GtkWidget* found = nullptr;
  if (GTK_IS_CONTAINER(w)) {
    GList* kids = gtk_container_get_children(GTK_CONTAINER(w));
    for (GList* k = kids; k && !found; k = k->next) found = FindMenuBar(GTK_WIDGET(k->data));
    g_list_free(kids);
  }
  return found;
}

// Xlib's shifted keys: the key and whether Shift is needed for it.
bool KeyFor(Display* d, KeySym sym, KeyCode* code, bool* shift) {
  *code = XKeysymToKeycode(d, sym);
  if (!*code) return false;
  *shift = XkbKeycodeToKeysym(d, *code, 0, 0) != sym && XkbKeycodeToKeysym(d, *code, 0, 1) == sym;
  return true;
}

}  // namespace

GtkWidget* ShownToplevel(GType type) {
  GtkWidget* found = nullptr;
  GList* all = gtk_window_list_toplevels();
  for (GList* l = all; l; l = l->next) {
    GtkWidget* w = GTK_WIDGET(l->data);
    if (type && G_TYPE_CHECK_INSTANCE_TYPE(w, type) && gtk_widget_get_mapped(w)) found = w;
  }
  g_list_free(all);
  return found;
}

GtkWidget* ShownToplevel(const char* typeName) { return ShownToplevel(g_type_from_name(typeName)); }

std::string ShownToolTip() {
  std::string text;
  GtkWidget* tip = ShownToplevel("GtkTooltipWindow");
  std::function<void(GtkWidget*)> find = [&](GtkWidget* c) {
    if (GTK_IS_LABEL(c) && gtk_widget_get_visible(c)) text = gtk_label_get_text(GTK_LABEL(c));
    if (GTK_IS_CONTAINER(c)) {
      GList* kids = gtk_container_get_children(GTK_CONTAINER(c));
      for (GList* k = kids; k; k = k->next) find(GTK_WIDGET(k->data));
      g_list_free(kids);
    }
  };
  if (tip) find(tip);
  return text;
}

bool NoTipHeldBack() {
  bool held = false;
  GList* all = gtk_window_list_toplevels();
  for (GList* l = all; l; l = l->next) {
    GtkWidget* w = GTK_WIDGET(l->data);
    // Shown once (realized) and hidden now: GTK keeps it until its browse
    // mode ends, then destroys it with the tip's state.
    held = held || (std::string(G_OBJECT_TYPE_NAME(w)) == "GtkTooltipWindow" && gtk_widget_get_realized(w) &&
                    !gtk_widget_get_mapped(w));
  }
  g_list_free(all);
  return !held;
}

bool AtItsOwnSize(CQelWindow* w) {
  GtkWidget* top = qel::gtk::NativeWindow(w);
  GtkWidget* content = qel::gtk::NativeContent(w);
  GdkWindow* gw = top ? gtk_widget_get_window(top) : nullptr;
  if (!gw || !content) return false;
  int x = 0, y = 0, width = 0, height = 0;
  gdk_window_get_geometry(gw, &x, &y, &width, &height);  // a round trip: the X server's answer
  const SRect32 b = w->Bounds();
  return width == b.right - b.left && height == b.bottom - b.top && gtk_widget_get_allocated_width(top) == width &&
         gtk_widget_get_allocated_height(top) == height && gtk_widget_get_allocated_width(content) == width &&
         gtk_widget_get_allocated_height(content) == height;
}

bool StartWindowManager() {
  static const bool started = StartOpenbox();
  return started;
}

pid_t WindowManagerProcess() { return g_window_manager; }

XUser::XUser() : gtk_thread_(std::this_thread::get_id()) {
  display_ = XOpenDisplay(nullptr);
  int event = 0, error = 0, major = 0, minor = 0;
  if (display_ && !XTestQueryExtension(display_, &event, &error, &major, &minor)) {
    XCloseDisplay(display_);
    display_ = nullptr;
  }
}

XUser::~XUser() {
  if (!display_) return;
  if (caps_locked_) CapsLock(false);
  if (num_locked_) NumLock(false);
  if (spare_keycode_) {
    KeySym none = NoSymbol;
    XChangeKeyboardMapping(display_, spare_keycode_, 1, &none, 1);
  }
  XCloseDisplay(display_);
}

void XUser::Flush() { XSync(display_, False); }

bool XUser::OnMain(const std::function<void()>& fn, int priority) {
  if (OnGtkThread()) {
    fn();
    return true;
  }
  if (priority != G_PRIORITY_DEFAULT && priority != G_PRIORITY_DEFAULT + 1) {
    ADD_FAILURE() << "no script calls at priority " << priority;
    return false;
  }
  MainThreadCalls& calls = priority == G_PRIORITY_DEFAULT ? calls_ : late_calls_;
  return calls.Call(fn, std::chrono::seconds(30));
}

std::string XUser::ToolTip() {
  std::string text;
  OnMain([&] { text = ShownToolTip(); });
  return text;
}

bool XUser::WaitFor(const std::function<bool()>& done, unsigned seconds) {
  if (OnGtkThread()) return testloop::PumpUntil(done, seconds);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    bool answer = false;
    OnMain([&] { answer = done(); });
    if (answer) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

void XUser::Settle() {
  if (display_) Flush();
  if (OnGtkThread()) {
    // A round trip of GTK's own connection: what we sent is in its queue
    // then; the loop takes it in.
    gdk_display_sync(gdk_display_get_default());
    for (int i = 0; i < 10000 && g_main_context_iteration(nullptr, FALSE); ++i) {
    }
    return;
  }
  // From a script the GTK thread's own loop takes it in (a nested turn of
  // the loop here could start a dialog's loop inside this call, which would
  // then wait for the script that waits for it). GDK hands over one event a
  // turn at the default priority: a call just below it comes once they are
  // all handled.
  OnMain([] { gdk_display_sync(gdk_display_get_default()); });
  OnMain([] {}, G_PRIORITY_DEFAULT + 1);
}

namespace {

// The toolkit's windows whose modal loops run now, innermost last.
std::vector<CQelWindow*> RunningModals() {
  std::vector<CQelWindow*> out;
  for (CQelWindow* w : QelWindows()) {
    auto* modal = dynamic_cast<CQelModalWnd*>(w);
    if (modal && modal->InModal()) out.push_back(w);
  }
  return out;
}

// GTK's own dialogs on screen (the file chooser, the print dialog).
std::vector<GtkWidget*> ShownDialogs() {
  std::vector<GtkWidget*> out;
  GList* all = gtk_window_list_toplevels();
  for (GList* l = all; l; l = l->next) {
    GtkWidget* w = GTK_WIDGET(l->data);
    if (GTK_IS_DIALOG(w) && gtk_widget_get_mapped(w)) out.push_back(w);
  }
  g_list_free(all);
  return out;
}

template <typename T>
std::vector<T> Added(const std::vector<T>& now, const std::vector<T>& before) {
  std::vector<T> out;
  for (T t : now)
    if (std::find(before.begin(), before.end(), t) == before.end()) out.push_back(t);
  return out;
}

int FailuresSoFar() {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  return info ? info->result()->total_part_count() : 0;
}

}  // namespace

void XUser::Run(const std::function<void()>& script) {
  const std::vector<CQelWindow*> modals = RunningModals();
  const std::vector<GtkWidget*> dialogs = ShownDialogs();
  std::atomic<bool> over{false};
  std::thread user([&] {
    const int failures = FailuresSoFar();
    script();
    // A failed step leaves its dialogs waiting for a user: they are closed
    // now, so the failure ends the test at once instead of its time-out.
    if (FailuresSoFar() > failures) {
      CloseWhatWasLeftOpen(modals, dialogs);
    } else if (!WaitFor([&] {
                 return Added(RunningModals(), modals).empty() && Added(ShownDialogs(), dialogs).empty();
               })) {
      ADD_FAILURE() << "the script left a dialog open";
      CloseWhatWasLeftOpen(modals, dialogs);
    }
    over = true;
    g_main_context_wakeup(nullptr);
  });
  // Every step of the script is bounded, so it ends.
  while (!over) g_main_context_iteration(nullptr, TRUE);
  user.join();
}

void XUser::CloseWhatWasLeftOpen(const std::vector<CQelWindow*>& modals, const std::vector<GtkWidget*>& dialogs) {
  auto left = [&] { return !Added(RunningModals(), modals).empty() || !Added(ShownDialogs(), dialogs).empty(); };
  for (int round = 0; round < 5; ++round) {
    bool open = false;
    OnMain([&] {
      open = left();
      if (!open) return;
      // Innermost first: GTK's dialogs, then the toolkit's windows as their
      // close button closes them (a job running in one is cancelled), then
      // their loops are ended.
      for (GtkWidget* d : Added(ShownDialogs(), dialogs)) gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_CANCEL);
      std::vector<CQelWindow*> added = Added(RunningModals(), modals);
      for (auto it = added.rbegin(); it != added.rend(); ++it) {
        auto* modal = dynamic_cast<CQelModalWnd*>(*it);
        if (!CQelWindow::FetchQelWindow(*it) || !modal->InModal() || modal->ModalEnding()) continue;
        if (round == 0) (*it)->Close();
        if (CQelWindow::FetchQelWindow(*it) && modal->InModal() && !modal->ModalEnding())
          modal->EndModal(CQelModalWnd::kResultCancel);
      }
    });
    if (!open || WaitFor([&] { return !left(); }, 5)) return;
  }
  ADD_FAILURE() << "the dialogs a failed script left open could not be closed";
}

std::optional<POINT> XUser::Where(CQelWindow* w, const std::string& element) {
  qel::Element* e = nullptr;
  OnMain([&] {
    if (CQelWindow::FetchQelWindow(w)) e = qel::Element::From(w->GetElementByName(element.c_str()));
  });
  return e ? Where(w, e) : std::nullopt;
}

std::optional<POINT> XUser::Where(CQelWindow* w, qel::Element* e) { return Locate(w, e, nullptr); }

std::optional<POINT> XUser::Locate(CQelWindow* w, qel::Element* e, std::string* why) {
  std::optional<POINT> at;
  unsigned long xid = 0;
  POINT local{0, 0};
  std::string reason = "the window's loop did not answer";
  SIZE top_size{0, 0};
  int scale = 1;
  OnMain([&] {
    if (!CQelWindow::FetchQelWindow(w)) {
      reason = "the window is closed";
      return;
    }
    const std::string name = e ? "\"" + e->Name() + "\"" : std::string("the element");
    GtkWidget* area = qel::gtk::NativeContent(w);
    GtkWidget* top = qel::gtk::NativeWindow(w);
    if (!e) {
      reason = "no such element";
      return;
    }
    if (!area || !top || !gtk_widget_is_drawable(area)) {
      reason = "the window is not shown";
      return;
    }
    if (!e->EffectivelyVisible()) {
      reason = name + " is hidden";
      return;
    }
    SRect32 r = e->Bounds();
    if (r.right <= r.left || r.bottom <= r.top) {
      reason = name + " has no size";
      return;
    }
    // Covered there by another element (or sliding under one), or outside the
    // window as the X server has it still (a resize on its way): not clickable.
    const POINT centre{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    if (centre.x >= gtk_widget_get_allocated_width(area) || centre.y >= gtk_widget_get_allocated_height(area)) {
      reason = name + " lies outside the window";
      return;
    }
    // The layout for the size the window has: a window just sized anew
    // (maximised, restored) is laid out again a moment later.
    const SRect32 laid = w->Root() ? w->Root()->Bounds() : SRect32{0, 0, 0, 0};
    if (laid.right - laid.left != gtk_widget_get_allocated_width(area) ||
        laid.bottom - laid.top != gtk_widget_get_allocated_height(area)) {
      reason = "the window is being laid out for a new size";
      return;
    }
    top_size = SIZE{gtk_widget_get_allocated_width(top), gtk_widget_get_allocated_height(top)};
    qel::Element* top_hit = w->Root() ? w->Root()->ElementAt(centre) : nullptr;
    qel::Element* hit = top_hit;
    while (hit && hit != e) hit = hit->Parent();
    if (!hit) {
      reason = name + " is covered by \"" + (top_hit ? top_hit->Name() : std::string()) + "\"";
      return;
    }
    GdkWindow* gw = gtk_widget_get_window(area);
    int ox = 0, oy = 0, tx = 0, ty = 0;
    gdk_window_get_origin(gw, &ox, &oy);
    gdk_window_get_origin(gtk_widget_get_window(top), &tx, &ty);
    scale = gdk_window_get_scale_factor(gw);
    at = POINT{(ox + centre.x) * scale, (oy + centre.y) * scale};
    local = POINT{at->x - tx * scale, at->y - ty * scale};
    xid = GDK_WINDOW_XID(gtk_widget_get_window(top));
  });
  if (!at) {
    if (why) *why = reason;
    return std::nullopt;
  }
  if (!display_) return at;
  // A window cut to a shape takes the pointer only inside it (a shape
  // follows a new size with the next frame).
  if (!InShape(display_, xid, local)) {
    if (why) *why = "the element lies outside the window's shape";
    return std::nullopt;
  }
  // GTK has taken in the size the X server gave the window.
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(display_, xid, &attributes) && attributes.map_state == IsViewable &&
      (attributes.width != top_size.cx * scale || attributes.height != top_size.cy * scale)) {
    if (why) *why = "the window is being sized anew";
    return std::nullopt;
  }
  return Clickable(display_, xid, local, why);
}

std::optional<POINT> XUser::Where(GtkWidget* widget) {
  return WidgetOnScreen([widget] { return widget; }, nullptr);
}

// The widget is found and measured in one go on the GTK thread: a menu that
// closes meanwhile takes its items with it.
std::optional<POINT> XUser::WidgetOnScreen(const std::function<GtkWidget*()>& find, std::string* why) {
  std::optional<POINT> at;
  unsigned long xid = 0;
  POINT local{0, 0};
  bool found = false;
  OnMain([&] {
    GtkWidget* widget = find();
    found = widget != nullptr;
    at = WidgetCentre(widget);
    GtkWidget* top = at ? gtk_widget_get_toplevel(widget) : nullptr;
    GdkWindow* gw = top ? gtk_widget_get_window(top) : nullptr;
    if (!gw) return;
    int tx = 0, ty = 0;
    gdk_window_get_origin(gw, &tx, &ty);
    const int scale = gdk_window_get_scale_factor(gw);
    local = POINT{at->x - tx * scale, at->y - ty * scale};
    xid = GDK_WINDOW_XID(gw);
  });
  if (!at || !xid || !display_) {
    if (why) *why = found ? "it is not shown" : "it is not there";
    return at && !xid ? std::nullopt : at;
  }
  return Clickable(display_, xid, local, why);
}

std::optional<POINT> XUser::WhereMenuItem(const std::string& label) {
  std::optional<POINT> at;
  OnMain([&] { at = WidgetCentre(OpenMenuItem(label)); });
  return at;
}

std::vector<std::string> XUser::OpenMenuItems() {
  std::vector<std::string> labels;
  OnMain([&] {
    for (GtkWidget* item : OpenMenuWidgets()) {
      labels.push_back(WithoutMnemonic(gtk_menu_item_get_label(GTK_MENU_ITEM(item))));
    }
    for (auto [w, e] : ToolkitMenuItems()) labels.push_back(ItemLabel(e->Text()));
  });
  return labels;
}

std::string XUser::OpenMenuItemTip(const std::string& label) {
  std::string tip;
  OnMain([&] {
    for (GtkWidget* item : OpenMenuWidgets()) {
      if (WithoutMnemonic(gtk_menu_item_get_label(GTK_MENU_ITEM(item))) != label) continue;
      gchar* text = gtk_widget_get_tooltip_text(item);
      if (text) tip = text;
      g_free(text);
    }
  });
  return tip;
}

// The server can take a fake button before the moves sent ahead of it on a
// busy machine, and then gives it the pointer's later place: each step waits
// until the server shows it done, as a hand moves, then presses.
// A window manager that takes clicks on windows with a synchronous grab
// (openbox, to focus and raise) holds the pointer until it lets the press
// through: a busy one can take seconds, and a step that went on before then
// would see its click arrive later, after the next step.
bool XUser::WaitForPointer(const std::function<bool(int x, int y, unsigned buttons)>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (;;) {
    Window root = 0, child = 0;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    if (!XQueryPointer(display_, DefaultRootWindow(display_), &root, &child, &rx, &ry, &wx, &wy, &mask)) return false;
    if (done(rx, ry, mask)) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

bool XUser::MoveTo(POINT at) {
  if (!display_) return false;
  XTestFakeMotionEvent(display_, -1, at.x, at.y, CurrentTime);
  Flush();
  // Off the screen the pointer stops at its edge.
  const int w = DisplayWidth(display_, DefaultScreen(display_)), h = DisplayHeight(display_, DefaultScreen(display_));
  const int x = std::clamp<int>(at.x, 0, w - 1), y = std::clamp<int>(at.y, 0, h - 1);
  return WaitForPointer([&](int px, int py, unsigned) { return px == x && py == y; });
}

bool XUser::Button(int button, bool press) {
  if (!display_) return false;
  XTestFakeButtonEvent(display_, unsigned(button), press ? True : False, CurrentTime);
  Flush();
  if (button >= 1 && button <= 3) {
    const unsigned bit = Button1Mask << (button - 1);
    return WaitForPointer([&](int, int, unsigned buttons) { return (buttons & bit) == (press ? bit : 0u); });
  }
  return true;
}

bool XUser::PressAt(POINT at, int button) { return MoveTo(at) && Button(button, true); }
bool XUser::ReleaseAt(POINT at, int button) { return MoveTo(at) && Button(button, false); }

bool XUser::ClickAt(POINT at, int button) {
  if (!MoveTo(at)) return false;
  // The pointer's arrival first: the program sees it enter, as with a hand.
  Settle();
  return Button(button, true) && Button(button, false);
}

bool XUser::Wheel(POINT at, int steps, bool control) {
  if (!MoveTo(at)) return false;
  Settle();
  bool ok = !control || SendKeySym(XK_Control_L, true);
  // Buttons 4 and 5 are the wheel's two ways.
  for (int i = 0; ok && i < std::abs(steps); ++i) ok = Button(steps < 0 ? 4 : 5, true) && Button(steps < 0 ? 4 : 5, false);
  if (control) ok = SendKeySym(XK_Control_L, false) && ok;
  return ok;
}

bool XUser::DoubleClickAt(POINT at) {
  if (!MoveTo(at)) return false;
  Settle();
  // The server stamps the four button events as it takes them: sent in one
  // go they lie well within the double-click time, however long this thread
  // waits for the processor on a loaded machine.
  for (bool press : {true, false, true, false}) XTestFakeButtonEvent(display_, 1, press ? True : False, CurrentTime);
  Flush();
  return true;
}

// As a user waits for a button to come up and to stop moving (a window
// growing, a strip sliding in): the same place on two looks, with what the
// X server and GTK had queued taken in between.
::testing::AssertionResult XUser::WaitUntilStill(const std::function<std::optional<POINT>(std::string*)>& look,
                                                 std::optional<POINT>* at, unsigned seconds) {
  std::string why;
  std::optional<POINT> before;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    *at = look(&why);
    if (*at && before && (*at)->x == before->x && (*at)->y == before->y) return ::testing::AssertionSuccess();
    if (*at && before) why = "it was still moving";
    before = *at;
    if (std::chrono::steady_clock::now() > until) break;
    Settle();
    if (OnGtkThread()) {
      testloop::PumpFor(10);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  return ::testing::AssertionFailure() << "not at rest on screen after " << seconds << " s: " << why;
}

::testing::AssertionResult XUser::Reach(CQelWindow* w, qel::Element* e, std::optional<POINT>* at) {
  return WaitUntilStill([&](std::string* why) { return Locate(w, e, why); }, at, 10);
}

::testing::AssertionResult XUser::WaitUntilOnScreen(CQelWindow* w, qel::Element* element, POINT* at) {
  std::optional<POINT> found;
  ::testing::AssertionResult reached = Reach(w, element, &found);
  if (reached) *at = *found;
  return reached;
}

::testing::AssertionResult XUser::WaitUntilOnScreen(CQelWindow* w, const std::string& element, POINT* at) {
  std::optional<POINT> found;
  ::testing::AssertionResult reached = ReachNamed(w, element, &found);
  if (reached) *at = *found;
  return reached;
}

// The element is looked up again each time: a layout may be made anew.
std::optional<POINT> XUser::LocateNamed(CQelWindow* w, const std::string& element, std::string* why) {
  qel::Element* e = nullptr;
  bool open = false;
  OnMain([&] {
    open = CQelWindow::FetchQelWindow(w) != nullptr;
    if (open) e = qel::Element::From(w->GetElementByName(element.c_str()));
  });
  if (!e) {
    *why = open ? "no such element in the window" : "the window is closed";
    return std::nullopt;
  }
  return Locate(w, e, why);
}

::testing::AssertionResult XUser::ReachNamed(CQelWindow* w, const std::string& element, std::optional<POINT>* at) {
  ::testing::AssertionResult reached =
      WaitUntilStill([&](std::string* why) { return LocateNamed(w, element, why); }, at, 10);
  if (reached) return reached;
  return reached << " (\"" << element << "\")";
}

::testing::AssertionResult XUser::Click(CQelWindow* w, const std::string& element, int button) {
  std::optional<POINT> at;
  ::testing::AssertionResult reached = ReachNamed(w, element, &at);
  if (!reached) return reached;
  if (!ClickAt(*at, button)) return ::testing::AssertionFailure() << "the X server took no click";
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult XUser::Click(CQelWindow* w, qel::Element* element, int button) {
  std::optional<POINT> at;
  ::testing::AssertionResult reached = Reach(w, element, &at);
  if (!reached) return reached;
  if (!ClickAt(*at, button)) return ::testing::AssertionFailure() << "the X server took no click";
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult XUser::DoubleClick(CQelWindow* w, const std::string& element) {
  std::optional<POINT> at;
  ::testing::AssertionResult reached = ReachNamed(w, element, &at);
  if (!reached) return reached;
  if (!DoubleClickAt(*at)) return ::testing::AssertionFailure() << "the X server took no click";
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult XUser::Click(GtkWidget* widget, int button) {
  // As for elements: a dialog the window manager is still placing moves.
  std::optional<POINT> at;
  ::testing::AssertionResult reached =
      WaitUntilStill([&](std::string* why) { return WidgetOnScreen([widget] { return widget; }, why); }, &at, 10);
  if (!reached) return reached << " (the widget)";
  if (!ClickAt(*at, button)) return ::testing::AssertionFailure() << "the X server took no click";
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult XUser::ClickMenuItem(const std::string& label) {
  CQelWindow* owner = nullptr;
  qel::Element* item = nullptr;
  // A menu that just opened may still be on its way to the screen.
  std::optional<POINT> at;
  ::testing::AssertionResult shown = WaitUntilStill(
      [&](std::string* why) -> std::optional<POINT> {
        OnMain([&] {
          if (OpenMenuItem(label)) return;
          for (auto [w, e] : ToolkitMenuItems()) {
            if (!item && ItemLabel(e->Text()) == label) {
              owner = w;
              item = e;
            }
          }
        });
        if (item) return POINT{0, 0};  // the toolkit's own menu: clicked as an element
        std::string where;
        std::optional<POINT> p = WidgetOnScreen([&] { return OpenMenuItem(label); }, &where);
        if (!p) {
          std::string open;
          for (const std::string& l : OpenMenuItems()) open += (open.empty() ? "" : ", ") + l;
          *why = "the item \"" + label + "\": " + where + " (open menus hold: " + (open.empty() ? "nothing" : open) + ")";
        }
        return p;
      },
      &at, 10);
  if (!shown) return shown;
  if (item) return Click(owner, item);
  if (!ClickAt(*at)) return ::testing::AssertionFailure() << "the X server took no click";
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult XUser::ClickMenu(CQelWindow* w, const std::vector<std::string>& path) {
  if (path.empty()) return ::testing::AssertionFailure() << "no menu named";
  // The menu bar comes with the window: waited for as a button is.
  std::optional<POINT> title;
  ::testing::AssertionResult shown = WaitUntilStill(
      [&](std::string* why) -> std::optional<POINT> {
        std::string where;
        std::optional<POINT> p = WidgetOnScreen(
            [&]() -> GtkWidget* {
              GtkWidget* top = CQelWindow::FetchQelWindow(w) ? qel::gtk::NativeWindow(w) : nullptr;
              GtkWidget* bar = top ? FindMenuBar(top) : nullptr;
              GtkWidget* widget = nullptr;
              if (!bar) return nullptr;
              GList* items = gtk_container_get_children(GTK_CONTAINER(bar));
              for (GList* i = items; i && !widget; i = i->next) {
                if (WithoutMnemonic(gtk_menu_item_get_label(GTK_MENU_ITEM(i->data))) == path[0])
                  widget = GTK_WIDGET(i->data);
              }
              g_list_free(items);
              return widget;
            },
            &where);
        if (!p) *why = "the menu \"" + path[0] + "\" of the menu bar: " + where;
        return p;
      },
      &title, 10);
  if (!shown) return shown;
  if (!ClickAt(*title)) return ::testing::AssertionFailure() << "the X server took no click";
  for (size_t i = 1; i < path.size(); ++i) {
    ::testing::AssertionResult clicked = ClickMenuItem(path[i]);
    if (!clicked) return clicked;
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult XUser::Focus(CQelWindow* w) {
  if (FocusToplevel([w] { return CQelWindow::FetchQelWindow(w) ? qel::gtk::NativeWindow(w) : nullptr; }))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "no keyboard focus after 20 s: " << FocusReport(w);
}

::testing::AssertionResult XUser::Focus(GtkWidget* toplevel) {
  if (!toplevel) return ::testing::AssertionFailure() << "no window to focus";
  g_object_ref(toplevel);
  const bool focused = FocusToplevel([toplevel] { return gtk_widget_get_visible(toplevel) ? toplevel : nullptr; });
  OnMain([toplevel] { g_object_unref(toplevel); });
  if (focused) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "no keyboard focus after 20 s on " << G_OBJECT_TYPE_NAME(toplevel);
}

bool XUser::FocusToplevel(const std::function<GtkWidget*()>& find) {
  GtkWidget* top = nullptr;
  // Asked with the server's time: a window manager may refuse a request
  // without one. Asked again now and then while it has not come.
  int polls = 0;
  auto present = [&] {
    top = find();
    if (!top || !gtk_widget_get_realized(top)) return;
    GdkWindow* gw = gtk_widget_get_window(top);
    gtk_window_present_with_time(GTK_WINDOW(top), gdk_x11_get_server_time(gw));
    // Asked more than once: the X server is told directly, as xdotool does.
    if (polls > 0 && display_ && gdk_window_is_viewable(gw)) {
      XSetInputFocus(display_, GDK_WINDOW_XID(gw), RevertToParent, CurrentTime);
      XFlush(display_);
    }
  };
  OnMain(present);
  return top && WaitFor([&] {
           top = find();
           if (!top) return false;
           if (gtk_window_is_active(GTK_WINDOW(top))) return true;
           if (++polls % 25 == 0) present();
           return false;
         }, 20);
}

namespace {

std::string WindowName(Display* d, Window xid) {
  if (!xid || xid == PointerRoot) return xid ? "the pointer's window" : "no window";
  char* name = nullptr;
  std::string out;
  if (XFetchName(d, xid, &name) && name) out = std::string("\"") + name + "\"";
  if (name) XFree(name);
  char hex[32];
  std::snprintf(hex, sizeof hex, "0x%lx", xid);
  return out.empty() ? std::string(hex) : out + " (" + hex + ")";
}

// The window the window manager calls active (_NET_ACTIVE_WINDOW), or 0.
Window ActiveWindow(Display* d) {
  Atom active = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  Window found = 0;
  if (XGetWindowProperty(d, DefaultRootWindow(d), active, 0, 1, False, XA_WINDOW, &type, &format, &count, &after,
                         &data) == Success &&
      count == 1 && data)
    found = *reinterpret_cast<Window*>(data);
  if (data) XFree(data);
  return found;
}

}  // namespace

// Where the keyboard is instead, as the toolkit, GTK, the X server and the
// window manager each have it.
std::string XUser::FocusReport(CQelWindow* w) {
  std::string report;
  unsigned long xid = 0;
  OnMain([&] {
    GtkWidget* top = CQelWindow::FetchQelWindow(w) ? qel::gtk::NativeWindow(w) : nullptr;
    if (!top) {
      report = "the window is closed";
      return;
    }
    if (!gtk_widget_get_realized(top)) {
      report = "the window was never shown";
      return;
    }
    GdkWindow* gw = gtk_widget_get_window(top);
    xid = GDK_WINDOW_XID(gw);
    report = std::string("GTK: ") + (gtk_widget_get_mapped(top) ? "mapped" : "not mapped") +
             (gdk_window_is_viewable(gw) ? ", viewable" : ", not viewable") +
             (gtk_window_is_active(GTK_WINDOW(top)) ? ", active" : ", not active");
  });
  if (!xid || !display_) return report;
  XWindowAttributes attributes{};
  XGetWindowAttributes(display_, xid, &attributes);
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(display_, &focus, &revert);
  report += std::string("; X server: ") + (attributes.map_state == IsViewable ? "viewable" : "not viewable") +
            ", keyboard on " + WindowName(display_, focus) + "; window manager's active window " +
            WindowName(display_, ActiveWindow(display_)) + "; this window " + WindowName(display_, xid);
  return report;
}

::testing::AssertionResult XUser::WaitUntilReady(CQelWindow* w, const std::string& element) {
  // The window manager may take a while to map and place a dialog that
  // opens at once on a loaded machine: a guard of time, not of tries.
  std::optional<POINT> at;
  ::testing::AssertionResult still =
      WaitUntilStill([&](std::string* why) { return LocateNamed(w, element, why); }, &at, 30);
  if (!still) return still << " (the window holding \"" << element << "\")";
  ::testing::AssertionResult focused = Focus(w);
  if (!focused) return focused << " (the window holding \"" << element << "\")";
  return ::testing::AssertionSuccess();
}

bool XUser::SendKeySym(unsigned long sym, bool press, bool fromSpare) {
  KeyCode code = 0;
  bool shift = false;
  if (fromSpare || !KeyFor(display_, sym, &code, &shift)) {
    // No key makes it: a spare key is given the symbol for as long as we live.
    if (!spare_keycode_) {
      int low = 0, high = 0;
      XDisplayKeycodes(display_, &low, &high);
      for (int k = high; k >= low && !spare_keycode_; --k) {
        int per = 0;
        ::KeySym* syms = XGetKeyboardMapping(display_, KeyCode(k), 1, &per);
        bool empty = true;
        for (int i = 0; i < per; ++i) empty = empty && syms[i] == NoSymbol;
        XFree(syms);
        if (empty) spare_keycode_ = k;
      }
      if (!spare_keycode_) return false;
    }
    ::KeySym pair[2] = {sym, sym};
    XChangeKeyboardMapping(display_, spare_keycode_, 2, pair, 1);
    Flush();
    Settle();  // GTK takes in the new map before the key comes
    code = KeyCode(spare_keycode_);
    shift = false;
  }
  KeyCode shift_code = XKeysymToKeycode(display_, XK_Shift_L);
  if (shift && press) XTestFakeKeyEvent(display_, shift_code, True, CurrentTime);
  XTestFakeKeyEvent(display_, code, press ? True : False, CurrentTime);
  if (shift && press) XTestFakeKeyEvent(display_, shift_code, False, CurrentTime);
  Flush();
  return true;
}

namespace {

// "ctrl+shift+a" as key symbols, modifiers first; empty when a name is unknown.
std::vector<::KeySym> KeySyms(const std::string& key) {
  std::vector<::KeySym> syms;
  size_t from = 0;
  for (;;) {
    size_t plus = key.find('+', from + 1);  // "+" alone is the plus key
    std::string part = key.substr(from, plus == std::string::npos ? std::string::npos : plus - from);
    ::KeySym sym = NoSymbol;
    if (part == "ctrl" || part == "control") sym = XK_Control_L;
    else if (part == "shift") sym = XK_Shift_L;
    else if (part == "alt") sym = XK_Alt_L;
    else if (part == "super") sym = XK_Super_L;
    else sym = XStringToKeysym(part.c_str());
    if (sym == NoSymbol) return {};
    syms.push_back(sym);
    if (plus == std::string::npos) break;
    from = plus + 1;
  }
  return syms;
}

}  // namespace

bool XUser::Key(const std::string& key) {
  if (!display_) return false;
  std::vector<::KeySym> syms = KeySyms(key);
  if (syms.empty()) return false;
  bool ok = true;
  for (::KeySym s : syms) ok = SendKeySym(s, true) && ok;
  for (auto it = syms.rbegin(); it != syms.rend(); ++it) ok = SendKeySym(*it, false) && ok;
  return ok;
}

namespace {

// The X server's key map as it is now: Xlib's own copy follows a change of
// layouts only once this connection has read the server's notice of it.
struct ServerKeyMap {
  explicit ServerKeyMap(Display* d) : desc(XkbGetMap(d, XkbKeyTypesMask | XkbKeySymsMask, XkbUseCoreKbd)) {}
  ~ServerKeyMap() {
    if (desc) XkbFreeKeyboard(desc, 0, True);
  }
  ServerKeyMap(const ServerKeyMap&) = delete;
  ServerKeyMap& operator=(const ServerKeyMap&) = delete;
  // The symbol of key `k` in `group` at `level`; none where the key has no such group.
  ::KeySym At(int k, int group, int level) const {
    if (!desc || k < desc->min_key_code || k > desc->max_key_code || group >= XkbKeyNumGroups(desc, k)) return NoSymbol;
    if (level >= XkbKeyGroupWidth(desc, k, group)) return NoSymbol;
    return XkbKeySymEntry(desc, k, level, group);
  }
  XkbDescPtr desc;
};

}  // namespace

bool XUser::KeyAt(const std::string& key, int group) {
  if (!display_) return false;
  if (group == kUsKeyboard) {
    RememberUsKeys();
    if (us_keys_.empty()) return false;
  }
  const ServerKeyMap map(display_);
  std::vector<KeyCode> codes;
  for (::KeySym s : KeySyms(key)) {
    KeyCode code = 0;
    if (!IsModifierKey(s) && group == kUsKeyboard) {
      for (const auto& [sym, k] : us_keys_) {
        if (sym == s && !code) code = KeyCode(k);
      }
    } else if (!IsModifierKey(s)) {
      int low = 0, high = 0;
      XDisplayKeycodes(display_, &low, &high);
      for (int k = low; k <= high && !code; ++k) {
        if (map.At(k, group, 0) == s) code = KeyCode(k);
      }
    }
    // Modifiers, and keys of one group for all (Escape, Return).
    if (!code) code = XKeysymToKeycode(display_, s);
    if (!code) return false;
    codes.push_back(code);
  }
  if (codes.empty()) return false;
  for (KeyCode c : codes) XTestFakeKeyEvent(display_, c, True, CurrentTime);
  for (auto it = codes.rbegin(); it != codes.rend(); ++it) XTestFakeKeyEvent(display_, *it, False, CurrentTime);
  Flush();
  return true;
}

bool XUser::Lock(unsigned long keysym, unsigned mask, bool on) {
  if (!display_ || !mask) return false;
  auto locked = [this, mask] {
    XkbStateRec state{};
    return XkbGetState(display_, XkbUseCoreKbd, &state) == Success && (state.locked_mods & mask) != 0;
  };
  // Each press of the key turns the lock over.
  if (locked() != on && XKeysymToKeycode(display_, keysym)) {
    SendKeySym(keysym, true);
    SendKeySym(keysym, false);
  }
  if (locked() != on) {
    XkbLockModifiers(display_, XkbUseCoreKbd, mask, on ? mask : 0);
    Flush();
  }
  return locked();
}

bool XUser::CapsLock(bool on) {
  if (!display_) return false;
  caps_locked_ = Lock(XK_Caps_Lock, LockMask, on);
  return caps_locked_ == on;
}

bool XUser::NumLock(bool on) {
  if (!display_) return false;
  num_locked_ = Lock(XK_Num_Lock, XkbKeysymToModifiers(display_, XK_Num_Lock), on);
  return num_locked_ == on;
}

bool XUser::ActiveGroup(int group) {
  if (!display_) return false;
  auto locked = [this] {
    XkbStateRec state{};
    return XkbGetState(display_, XkbUseCoreKbd, &state) == Success ? int(state.locked_group) : -1;
  };
  // As a user switches: a key that locks the next group, pressed through
  // XTest, whose keyboard carries its own state into the core one's.
  for (int i = 0; i < XkbNumKbdGroups && locked() != group; ++i) {
    if (!SendKeySym(XK_ISO_Next_Group, true, true) || !SendKeySym(XK_ISO_Next_Group, false, true)) return false;
  }
  return locked() == group;
}

namespace {

// What setxkbmap says, or nothing when it failed.
std::optional<std::string> SetXkbMap(std::vector<std::string> args) {
  args.insert(args.begin(), "setxkbmap");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  gchar* out = nullptr;
  gint status = 0;
  const bool ran = g_spawn_sync(nullptr, argv.data(), nullptr,
                                GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDERR_TO_DEV_NULL), nullptr, nullptr,
                                &out, nullptr, &status, nullptr) &&
                   g_spawn_check_wait_status(status, nullptr);
  std::string said = out ? out : "";
  g_free(out);
  if (!ran) return std::nullopt;
  return said;
}

// The key GTK's key map gives `sym` on, 0 for none.
guint KeyOf(guint sym) {
  GdkKeymap* keymap = gdk_keymap_get_for_display(gdk_display_get_default());
  GdkKeymapKey* keys = nullptr;
  gint count = 0;
  if (!gdk_keymap_get_entries_for_keyval(keymap, sym, &keys, &count) || count == 0) return 0;
  const guint code = keys[0].keycode;
  g_free(keys);
  return code;
}

// How many groups GTK's key map gives the key `code`.
int GroupsOfKey(guint code) {
  GdkKeymap* keymap = gdk_keymap_get_for_display(gdk_display_get_default());
  GdkKeymapKey* keys = nullptr;
  gint count = 0;
  if (!code || !gdk_keymap_get_entries_for_keycode(keymap, code, &keys, nullptr, &count)) return 0;
  int groups = 0;
  for (gint i = 0; i < count; ++i) groups = std::max(groups, keys[i].group + 1);
  g_free(keys);
  return groups;
}

}  // namespace

void XUser::RememberUsKeys() {
  if (!us_keys_.empty()) return;
  const std::optional<std::string> query = SetXkbMap({"-query"});
  const size_t at = query ? query->find("layout:") : std::string::npos;
  if (at == std::string::npos) return;
  const size_t from = query->find_first_not_of(' ', at + 7);
  if (query->substr(from, query->find('\n', from) - from) != "us") return;
  const ServerKeyMap map(display_);
  int low = 0, high = 0;
  XDisplayKeycodes(display_, &low, &high);
  for (int level : {0, 1}) {
    for (int k = low; k <= high; ++k) {
      const ::KeySym sym = map.At(k, 0, level);
      if (sym != NoSymbol) us_keys_.emplace_back(sym, k);
    }
  }
}

bool XUser::Layouts(const std::string& layouts, std::string* before) {
  if (!display_) return false;
  RememberUsKeys();  // while the X server still has the layout it started with
  if (before) {
    const std::optional<std::string> query = SetXkbMap({"-query"});
    const size_t at = query ? query->find("layout:") : std::string::npos;
    if (at == std::string::npos) return false;
    const size_t from = query->find_first_not_of(' ', at + 7);
    *before = query->substr(from, query->find('\n', from) - from);
  }
  guint key = 0;
  for (const auto& [sym, k] : us_keys_) {
    if (sym == XK_f && !key) key = guint(k);
  }
  if (!key) OnMain([&] { key = KeyOf(GDK_KEY_f); });
  if (!SetXkbMap({"-layout", layouts})) return false;
  Flush();
  const int groups = int(std::count(layouts.begin(), layouts.end(), ',')) + 1;
  // The F key of every layout, known under the one before (Hebrew alone
  // has no "f" on any key).
  return WaitFor([groups, key] { return GroupsOfKey(key) == groups; }, 10);
}

bool XUser::KeyFromSpare(const std::string& key) {
  if (!display_) return false;
  std::vector<::KeySym> syms = KeySyms(key);
  if (syms.size() != 1) return false;
  return SendKeySym(syms[0], true, true) && SendKeySym(syms[0], false, true);
}

bool XUser::Hold(const std::string& key, bool down) {
  if (!display_) return false;
  std::vector<::KeySym> syms = KeySyms(key);
  if (syms.empty()) return false;
  bool ok = true;
  if (down) {
    for (::KeySym s : syms) ok = SendKeySym(s, true) && ok;
  } else {
    for (auto it = syms.rbegin(); it != syms.rend(); ++it) ok = SendKeySym(*it, false) && ok;
  }
  return ok;
}

bool XUser::Type(const std::string& utf8) {
  if (!display_) return false;
  for (const char* p = utf8.c_str(); *p; p = g_utf8_next_char(p)) {
    gunichar c = g_utf8_get_char(p);
    ::KeySym sym = c == '\n' ? XK_Return : c == '\t' ? XK_Tab : (c < 0x100 ? c : 0x01000000 | c);
    if (!SendKeySym(sym, true) || !SendKeySym(sym, false)) return false;
  }
  return true;
}

}  // namespace testenv

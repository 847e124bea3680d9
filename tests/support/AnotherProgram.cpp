/*
 * Moves a full-screen window of this object's own X connection over a program window and back,
 * checking each move by the stacking order the X server reports. ComeUpOver makes that window on
 * its first call and keeps it in window_ until the object is destroyed. It waits until the window
 * is viewable, then asks the window manager to activate it; GoBackTo asks the same for the
 * program's window. Each then polls for up to 20 seconds until one window's frame sits above the
 * other's among the root's children.
 */
#include "AnotherProgram.h"

#include <chrono>
#include <thread>

#include "QelGtk.h"

// Xlib's macros last.
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

namespace testenv {

namespace {

// The child of the root window that holds `w`: the window manager's frame
// round it, or the window itself.
Window FrameOf(Display* d, Window w) {
  // Walks up one parent per query until the parent is the root: a client window inside a frame
  // inside the root gives the frame. A failed query, or window 0, gives 0.
  for (Window at = w; at;) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(d, at, &root, &parent, &children, &count)) return 0;
    if (children) XFree(children);
    if (parent == root) return at;
    at = parent;
  }
  return 0;
}

// The root's children are listed from the bottom of the stack up.
bool StackedAbove(Display* d, Window upper, Window lower) {
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  // A zero window, as FrameOf gives on failure, is never above anything, so WaitUntilAbove keeps
  // polling.
  if (!upper || !lower || !XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) return false;
  int up = -1, low = -1;
  for (unsigned i = 0; i < count; ++i) {
    if (children[i] == upper) up = int(i);
    if (children[i] == lower) low = int(i);
  }
  if (children) XFree(children);
  // Both must be found: with children [A, B, C], C is above A because index 2 > 0.
  return up >= 0 && low >= 0 && up > low;
}

unsigned long XidOf(XUser& user, CQelWindow* w) {
  unsigned long xid = 0;
  user.OnMain([&] {
    // A widget with no native window, or one not realized yet, leaves the id at 0, which both
    // callers report as a failure.
    GtkWidget* top = qel::gtk::NativeWindow(w);
    GdkWindow* gw = top ? gtk_widget_get_window(top) : nullptr;
    if (gw) xid = gdk_x11_window_get_xid(gw);
  });
  return xid;
}

}  // namespace

AnotherProgram::AnotherProgram() : display_(XOpenDisplay(nullptr)) {}

AnotherProgram::~AnotherProgram() {
  if (!display_) return;
  if (window_) XDestroyWindow(display_, window_);
  XCloseDisplay(display_);
}

void AnotherProgram::Activate(unsigned long xid) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = xid;
  // The request goes to the root window with the substructure masks because the window manager
  // acts on it, not the window.
  e.xclient.message_type = XInternAtom(display_, "_NET_ACTIVE_WINDOW", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = 2;  // from a pager: the user asked
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(display_, DefaultRootWindow(display_), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
  XFlush(display_);
}

bool AnotherProgram::WaitUntilAbove(XUser& user, unsigned long upper, unsigned long lower) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Frames are compared rather than the client windows, because under a window manager the root's
  // children are its frames.
  while (!StackedAbove(display_, FrameOf(display_, upper), FrameOf(display_, lower))) {
    if (std::chrono::steady_clock::now() > until) return false;
    user.Settle();  // the program takes in what the window manager did
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

::testing::AssertionResult AnotherProgram::ComeUpOver(XUser& user, CQelWindow* w) {
  if (!display_) return ::testing::AssertionFailure() << "no connection to the X server";
  const unsigned long under = XidOf(user, w);
  if (!under) return ::testing::AssertionFailure() << "the window is not on screen";
  // Only the first call creates the window; later calls reuse it, already mapped.
  if (!window_) {
    const int screen = DefaultScreen(display_);
    window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, unsigned(DisplayWidth(display_, screen)),
                                  unsigned(DisplayHeight(display_, screen)), 0, 0, 0x5e5c64);
    XStoreName(display_, window_, "Another program");
    XMapRaised(display_, window_);
    XSync(display_, False);
  }
  // Mapped, it may wait for the window manager before it can be activated.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (;;) {
    XWindowAttributes a{};
    if (XGetWindowAttributes(display_, window_, &a) && a.map_state == IsViewable) break;
    if (std::chrono::steady_clock::now() > until)
      return ::testing::AssertionFailure() << "the other program's window did not come on screen";
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  Activate(window_);
  if (!WaitUntilAbove(user, window_, under))
    return ::testing::AssertionFailure() << "the window manager left the other program's window under the window";
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult AnotherProgram::GoBackTo(XUser& user, CQelWindow* w) {
  const unsigned long xid = XidOf(user, w);
  if (!display_ || !window_ || !xid) return ::testing::AssertionFailure() << "no other program, or no window to go back to";
  Activate(xid);
  if (!WaitUntilAbove(user, xid, window_))
    return ::testing::AssertionFailure() << "the window manager did not bring the window back over the other program";
  return ::testing::AssertionSuccess();
}

}  // namespace testenv

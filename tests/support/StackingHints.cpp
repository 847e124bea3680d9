/*
 * Checks, from outside the program, the two X hints a window manager reads to keep a bar above its
 * owner. HintedToStayOver works on the GTK top-level windows of both elements, on the thread
 * `user.OnMain` runs it on. It first checks that the bar's WM_TRANSIENT_FOR names the owner's X
 * window. It then checks, through HasState, that the bar's _NET_WM_STATE atom list holds
 * _NET_WM_STATE_ABOVE. The result names the first hint found missing.
 */
#include "StackingHints.h"

#include "QelGtk.h"

// Xlib's macros last.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gdk/gdkx.h>

namespace testenv {

namespace {

bool HasState(Display* d, Window w, const char* state) {
  const Atom wanted = XInternAtom(d, state, False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // Reads at most 64 atoms of the list, so a state placed later would not be found. An absent
  // property or a failed read counts as the state not being there.
  if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_STATE", False), 0, 64, False, XA_ATOM, &type, &format, &count,
                         &after, &data) != Success || !data)
    return false;
  bool found = false;
  for (unsigned long i = 0; i < count; ++i) found = found || reinterpret_cast<Atom*>(data)[i] == wanted;
  XFree(data);
  return found;
}

}  // namespace

::testing::AssertionResult HintedToStayOver(XUser& user, CQelWindow* bar, CQelWindow* owner) {
  ::testing::AssertionResult result = ::testing::AssertionSuccess();
  // The lambda writes `result` by reference. It is only read after OnMain has returned.
  user.OnMain([&] {
    GtkWidget* barTop = qel::gtk::NativeWindow(bar);
    GtkWidget* ownerTop = qel::gtk::NativeWindow(owner);
    GdkWindow* barWindow = barTop ? gtk_widget_get_window(barTop) : nullptr;
    GdkWindow* ownerWindow = ownerTop ? gtk_widget_get_window(ownerTop) : nullptr;
    if (!barWindow || !ownerWindow) {
      result = ::testing::AssertionFailure() << "the bar or its owner is not on screen";
      return;
    }
    Display* d = GDK_WINDOW_XDISPLAY(barWindow);
    Window linked = 0;
    // A zero return means the bar has no hint at all. Either that or a hint naming another window
    // fails.
    if (!XGetTransientForHint(d, GDK_WINDOW_XID(barWindow), &linked) || linked != GDK_WINDOW_XID(ownerWindow)) {
      result = ::testing::AssertionFailure() << "the bar does not name its owner (WM_TRANSIENT_FOR)";
      return;
    }
    if (!HasState(d, GDK_WINDOW_XID(barWindow), "_NET_WM_STATE_ABOVE"))
      result = ::testing::AssertionFailure() << "the bar is not kept above (_NET_WM_STATE_ABOVE)";
  });
  return result;
}

}  // namespace testenv

/*
 * Reads the two titles a window carries on the X server for a toolkit window. XNamesOf finds the
 * element's GTK top-level window, then reads _NET_WM_NAME as raw UTF8_STRING bytes and WM_NAME
 * converted to UTF-8 by Xlib. A window not yet realized yields an empty result.
 */
#include "WindowTitles.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include "QelGtk.h"

namespace testenv {

namespace {

std::string Utf8Property(Display* d, Window w, const char* name) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // Asks for up to 4096 32-bit units (16 KB) of type UTF8_STRING. A property of another type or a
  // failed read gives an empty string.
  if (XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, 4096, False, XInternAtom(d, "UTF8_STRING", False),
                         &type, &format, &count, &after, &data) != Success || !data)
    return {};
  // Only 8-bit data is taken as text.
  std::string text = format == 8 ? std::string(reinterpret_cast<char*>(data), count) : std::string();
  XFree(data);
  return text;
}

// WM_NAME may be Latin-1 or compound text: Xlib turns either into UTF-8.
std::string WmName(Display* d, Window w) {
  XTextProperty property{};
  if (!XGetWMName(d, w, &property) || !property.value) return {};
  std::string text;
  char** list = nullptr;
  int count = 0;
  // The call returns Success, or a positive count of characters it could not convert, so a partly
  // converted title is still kept. Its pieces are joined with no separator.
  if (Xutf8TextPropertyToTextList(d, &property, &list, &count) >= Success && list) {
    for (int i = 0; i < count; ++i) text += list[i];
    XFreeStringList(list);
  }
  XFree(property.value);
  return text;
}

}  // namespace

XWindowNames XNamesOf(CQelWindow* w) {
  GtkWidget* top = qel::gtk::NativeWindow(w);
  GdkWindow* window = top ? gtk_widget_get_window(top) : nullptr;
  if (!window) return {};
  Display* d = GDK_WINDOW_XDISPLAY(window);
  // The braces fill the struct's members in their declared order.
  return {Utf8Property(d, GDK_WINDOW_XID(window), "_NET_WM_NAME"), WmName(d, GDK_WINDOW_XID(window))};
}

}  // namespace testenv

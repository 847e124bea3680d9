/*
 * Asks the X server, through XFixes over a display connection opened and closed on each call,
 * which named cursor it shows now.
 */
#include "XCursorName.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

namespace pvtest {

std::string XCursorName() {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return "?";
  std::string name = "?";
  int event = 0, error = 0;
  if (XFixesQueryExtension(d, &event, &error)) {
    if (XFixesCursorImage* img = XFixesGetCursorImage(d)) {
      name = img->name ? img->name : "";
      // The image is freed before the display closes, since it belongs to that connection.
      XFree(img);
    }
  }
  XCloseDisplay(d);
  return name;
}

}  // namespace pvtest

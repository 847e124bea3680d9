#pragma once
// Window titles as the programs set them: "<name> - <program>", the name set
// apart by the directional isolates (U+2068 ... U+2069) round it.
#include <cstdlib>
#include <cstring>
#include <string>

class CQelWindow;

namespace testenv {

// The names the X server holds for a toolkit window on the GTK backend, as
// a task switcher or a screen reader reads them: its _NET_WM_NAME (UTF-8)
// and its WM_NAME; "" where it has none. On the GTK thread, from the X user
// support library (WindowTitles.cpp).
struct XWindowNames {
  std::string net;
  std::string wm;
};
XWindowNames XNamesOf(CQelWindow* w);

// A regular expression (xdotool's) for the whole title `title`, written
// without the isolates: "a\\.mov - Dunsellow Playvane".
inline std::string TitleRegex(const std::string& title, const std::string& program) {
  const std::string tail = " - " + program;
  if (title.size() > tail.size() && title.compare(title.size() - tail.size(), tail.size(), tail) == 0)
    return "^\xe2\x81\xa8" + title.substr(0, title.size() - tail.size()) + "\xe2\x81\xa9" + tail + "$";
  return "^" + title + "$";
}

// A top-level window of the X server in DISPLAY titled "<name> - <program>"
// (xdotool reads titles as UTF-8, isolates and all).
inline bool XWindowOfName(const std::string& name, const std::string& program) {
  std::string literal;
  for (char c : name) {
    if (std::strchr(".[]()*+?^$\\|{}", c)) literal += '\\';
    literal += c;
  }
  std::string quoted = "'";
  for (char c : TitleRegex(literal + " - " + program, program))
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return std::system(("xdotool search --name " + quoted + "' >/dev/null 2>&1").c_str()) == 0;
}

}  // namespace testenv

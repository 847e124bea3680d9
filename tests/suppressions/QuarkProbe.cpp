// A process with the toolkit's library loaded that makes more quarks than
// GLib's first table holds (2048), as GTK's print dialogs nearly do, and
// fewer than its second; with "leak-table-sized" it also drops a block of
// ours of the first table's size.
//   quark_probe [leak-table-sized]
#include <glib.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "qel/QelVersion.h"

volatile char g_sink;

int main(int argc, char** argv) {
  // Anything of libqel's, so that the library stays loaded with its set-up.
  g_sink = QelVersionString()[0];
  for (int i = 0; i < 3000; ++i) g_quark_from_string(("probe-" + std::to_string(i)).c_str());
  if (argc == 2 && std::strcmp(argv[1], "leak-table-sized") == 0) {
    // On a thread of its own, so no stale pointer on the main stack keeps it.
    std::thread([] { g_sink = static_cast<char*>(g_malloc0(2048 * sizeof(char*)))[0]; }).join();
  }
  std::printf("%u quarks\n", g_quark_from_string("probe-last"));
  std::fflush(stdout);  // before the leak check ends the process
  return 0;
}

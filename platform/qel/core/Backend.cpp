#include "qel/QelBackend.h"
#include "qel/QelWideText.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

namespace qel {

std::unique_ptr<Backend> MakeHeadlessBackend();  // headless area

namespace {
std::mutex g_lock;
std::map<std::string, BackendFactory>& Factories() {
  static std::map<std::string, BackendFactory> f;
  return f;
}
std::unique_ptr<Backend> g_backend;
std::once_flag g_made;
std::string g_unopened;  // written once, inside g_made

// DISPLAY, else WAYLAND_DISPLAY; empty when neither names one.
std::string NamedDisplay() {
  const char* x = std::getenv("DISPLAY");
  if (x && *x) return x;
  const char* wl = std::getenv("WAYLAND_DISPLAY");
  return wl && *wl ? wl : "";
}
}  // namespace

Backend::~Backend() = default;

void RegisterBackendFactory(const std::string& name, BackendFactory f) {
  std::lock_guard<std::mutex> lock(g_lock);
  Factories()[name] = std::move(f);
}

Backend& CurrentBackend() {
  // The backend is made once, outside our lock: a toolkit's factory takes
  // the toolkit's own locks (GObject's type lock), and holding ours around
  // them would order the two against every later call made under the
  // toolkit's lock.
  std::call_once(g_made, [] {
    BackendFactory make;
    const char* want = std::getenv("QEL_BACKEND");
    const std::string display = NamedDisplay();
    bool headless = (want && std::strcmp(want, "headless") == 0) || display.empty();
    if (!headless) {
      std::string name = want && *want ? want : "gtk";
      if (name == "gtk3") name = "gtk";
      std::lock_guard<std::mutex> lock(g_lock);
      auto it = Factories().find(name);
      if (it != Factories().end()) make = it->second;
    }
    std::unique_ptr<Backend> made = make ? make() : nullptr;
    if (make && !made) g_unopened = display;
    g_backend = made ? std::move(made) : MakeHeadlessBackend();
  });
  return *g_backend;
}

std::string UnopenedDisplay() {
  CurrentBackend();
  return g_unopened;
}

bool DisplayOpens(const char* programName) {
  const std::string display = UnopenedDisplay();
  if (display.empty()) return true;
  std::fprintf(stderr, "%s: cannot open display: %s\n", programName, QelTerminalText(display).c_str());
  return false;
}

bool IsHeadless() { return std::strcmp(CurrentBackend().Name(), "headless") == 0; }

}  // namespace qel

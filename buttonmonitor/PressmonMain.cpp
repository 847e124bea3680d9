// The camera button monitor: runs in the background from login, polls the
// camera's buttons and hands their commands to the main program.
//
//   Pressmon [-debug YES]
// The preference "debug" (domain com.talvexa.pressmon) or the argument turns
// on the debug window. PRESSMON_FAKE_USB=<script file> runs on a scripted bus
// (see usb/FakeUsbBus.h) instead of the real one.
#include <glib-unix.h>
#include <glib.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "BMMainController.h"
#include "BMMainProgramLink.h"
#include "BMTimers.h"
#include "os/Bundle.h"
#include "os/CommandLineServer.h"
#include "os/Preferences.h"
#include "os/ProgramOptions.h"
#include "usb/FakeUsbBus.h"
#include "usb/LibusbBus.h"
#include "qel/QelWideText.h"

namespace {

constexpr char kPressmonIdentifier[] = "com.talvexa.pressmon";

bool IsYes(const char* text) {
  return std::strcmp(text, "YES") == 0 || std::strcmp(text, "yes") == 0 || std::strcmp(text, "1") == 0 ||
         std::strcmp(text, "true") == 0;
}

// The user default "debug", which a "-debug YES" argument overrides.
bool ReadDebugDefault(int argc, char** argv) {
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "-debug") == 0) return IsYes(argv[i + 1]);
  }
  return plat::Preferences::ForDomain(kPressmonIdentifier).GetBool("debug", false);
}

// The whole script, or false with the system's reason.
bool ReadScript(const char* path, std::string* text, std::string* error) {
  errno = 0;
  std::FILE* file = std::fopen(path, "re");
  if (!file) {
    *error = std::strerror(errno);
    return false;
  }
  constexpr size_t kMostBytes = 1 << 20;
  char buffer[4096];
  size_t n = 0;
  while (text->size() <= kMostBytes && (n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text->append(buffer, n);
  const bool failed = std::ferror(file) != 0;
  const int why = errno;
  std::fclose(file);
  if (failed) *error = std::strerror(why);
  else if (text->size() > kMostBytes) *error = "it is longer than 1 MB";
  return !failed && text->size() <= kMostBytes;
}

std::unique_ptr<plat::usb::Bus> OpenBus() {
  if (const char* script = std::getenv("PRESSMON_FAKE_USB")) {
    std::string error, text;
    std::unique_ptr<plat::usb::FakeUsbBus> bus;
    if (ReadScript(script, &text, &error)) bus = plat::usb::FakeUsbBus::FromScript(text, &error);
    if (!bus) std::fprintf(stderr, "Pressmon: cannot use the USB script %s: %s\n", QelTerminalText(script).c_str(),
                          QelTerminalText(error).c_str());
    return bus;
  }
  std::string error;
  auto bus = plat::usb::OpenLibusbBus(&error);
  if (!bus) std::fprintf(stderr, "Pressmon: USB is not available (%s); waiting without a camera\n",
                         QelTerminalText(error).c_str());
  return bus;
}

gboolean Quit(gpointer loop) {
  g_main_loop_quit(static_cast<GMainLoop*>(loop));
  return G_SOURCE_CONTINUE;
}

}  // namespace

int main(int argc, char** argv) {
  static constexpr plat::ProgramUsage kUsage{
      "Pressmon", "[-debug YES]",
      "Turns the document camera's buttons into commands for Dunsellow.\n"
      "It starts at login; -debug YES shows its debug window.\n"};
  if (std::optional<int> answered = plat::AnswerStandardOptions(argc, argv, kUsage)) return *answered;
  // Signals first: a SIGTERM that comes at once still ends the program cleanly.
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  guint term = g_unix_signal_add(SIGTERM, Quit, loop);
  guint intr = g_unix_signal_add(SIGINT, Quit, loop);

  // One monitor per user: a second would send every command twice.
  plat::CommandLineServer instance(kPressmonIdentifier);
  switch (instance.ClaimInstance()) {
    case plat::CommandLineServer::Claim::Secondary:
      std::fprintf(stderr, "Pressmon is already running\n");
      g_source_remove(term);
      g_source_remove(intr);
      g_main_loop_unref(loop);
      return 0;
    case plat::CommandLineServer::Claim::Failed:
      std::fprintf(stderr, "Pressmon: no private runtime folder; running without the single-instance check\n");
      break;
    case plat::CommandLineServer::Claim::Primary:
      break;
  }

  {
    std::unique_ptr<plat::usb::Bus> bus = OpenBus();
    BMGLibTimers timers;
    BMMainProgramLink program(plat::Bundle::ApplicationsFolder());
    BMMainController controller(timers, bus.get(), program);
    controller.applicationDidFinishLaunching(ReadDebugDefault(argc, argv));
    g_main_loop_run(loop);
  }
  g_source_remove(term);
  g_source_remove(intr);
  g_main_loop_unref(loop);
  return 0;
}

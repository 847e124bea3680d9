#include <cups/cups.h>

#include <cstdlib>
#include <mutex>

#include "print/PrintSystem.h"
#include "qel/QelBackend.h"

namespace print {

PrintSystem::~PrintSystem() = default;

std::vector<Media> BuiltinMedia() {
  // A quarter inch all round, as most desktop printers leave.
  const int32_t m = 635;
  return {
      {"na_letter_8.5x11in", "Letter", 21590, 27940, m, m, m, m},
      {"na_legal_8.5x14in", "Legal", 21590, 35560, m, m, m, m},
      {"iso_a4_210x297mm", "A4", 21000, 29700, m, m, m, m},
      {"iso_a5_148x210mm", "A5", 14800, 21000, m, m, m, m},
      {"na_index-4x6_4x6in", "4 x 6 in", 10160, 15240, m, m, m, m},
      {"na_5x7_5x7in", "5 x 7 in", 12700, 17780, m, m, m, m},
      {"na_govt-letter_8x10in", "8 x 10 in", 20320, 25400, m, m, m, m},
      {"om_small-photo_100x150mm", "10 x 15 cm", 10000, 15000, m, m, m, m},
  };
}

Media CustomMedia(double widthInches, double heightInches, const std::string& name) {
  Media media;
  media.name = name;
  media.width = int32_t(widthInches * 2540.0 + 0.5);
  media.height = int32_t(heightInches * 2540.0 + 0.5);
  // A name the size can be read back from: the scheduler turns it into the
  // queue's custom page size, and an IPP printer into its media size.
  char id[128];
  if (pwgFormatSizeName(id, sizeof id, "custom", nullptr, media.width, media.height, nullptr)) media.id = id;
  return media;
}

namespace {

// A print system without printers (headless runs without a fixture).
class NoPrinters : public PrintSystem {
 public:
  std::vector<Printer> Printers() override { return {}; }
  std::vector<Media> MediaOf(const std::string&) override { return {}; }
  JobResult Submit(const JobRequest&) override { return {false, 0, "no printer"}; }
};

// How long a question about printers waits before it takes what is known.
constexpr int kBackgroundWaitMs = 250;

std::mutex g_mutex;
std::shared_ptr<PrintSystem> g_system;
std::string g_fixture;  // what g_system was made from

}  // namespace

std::shared_ptr<PrintSystem> CurrentSystem() {
  std::lock_guard<std::mutex> lock(g_mutex);
  // A fixture named anew (the code may stay loaded between tests) is read anew.
  const char* fixture = std::getenv("DUNSELLOW_PRINT_FIXTURE");
  if (g_system && g_fixture != (fixture ? fixture : "")) g_system.reset();
  if (!g_system) {
    g_fixture = fixture ? fixture : "";
    bool held = false;
    if (fixture && *fixture) g_system = MakeFakeSystem(fixture, &held);
    if (!g_system && qel::IsHeadless()) g_system = std::make_shared<NoPrinters>();
    // A scheduler that starts on demand, or a network printer, can take many
    // seconds to answer: the dialogs never wait for it.
    if (!g_system) {
      g_system = MakeCupsSystem();
      held = true;
    }
    if (held) g_system = MakeBackgroundSystem(g_system, kBackgroundWaitMs);
  }
  return g_system;
}

void SetCurrentSystem(std::shared_ptr<PrintSystem> system) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_system = std::move(system);
  const char* fixture = std::getenv("DUNSELLOW_PRINT_FIXTURE");
  g_fixture = fixture ? fixture : "";
}

}  // namespace print

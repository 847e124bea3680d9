#pragma once
// Printers, their papers and job delivery. Backends: CUPS (the desktop's
// print queues, or given IPP addresses), and a fake print system read from
// a fixture file that keeps every job as a PDF in a spool folder.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace print {

// Lengths in 1/100 mm, as IPP and CUPS give them.
struct Media {
  std::string id;    // PWG media name ("na_letter_8.5x11in")
  std::string name;  // shown to the user ("Letter")
  int32_t width = 0, height = 0;
  int32_t left = 0, right = 0, top = 0, bottom = 0;  // margins the printer cannot print on
};

struct Printer {
  std::string name;  // queue name (or name/instance)
  std::string makeAndModel;
  bool isDefault = false;
  bool color = true;
  bool toFile = false;  // the "Print to File (PDF)" destination
};

struct JobRequest {
  std::string printer;
  std::string pdfPath;  // the finished document
  std::string title;
  int32_t copies = 1;
  std::string mediaId;
  bool color = true;
  // false: the print system leaves the colours as the document has them
  // (no colour management of its own; CUPS's "cm-calibration").
  bool colorManaged = true;
};

struct JobResult {
  bool ok = false;
  int32_t jobId = 0;
  std::string error;
};

// The destination that writes the PDF to a file the user chooses; always
// offered, so that printing works on a machine without a printer.
inline constexpr char kPrintToFileName[] = "Print to File (PDF)";

class PrintSystem {
 public:
  virtual ~PrintSystem();
  virtual std::vector<Printer> Printers() = 0;
  // The printer's papers; empty when it reports none.
  virtual std::vector<Media> MediaOf(const std::string& printer) = 0;
  virtual JobResult Submit(const JobRequest& job) = 0;
  // The printers are still being looked for, none found yet (a system that
  // answers later than it is asked).
  virtual bool Looking() { return false; }
  // How many late answers changed what was known (the listeners were told).
  virtual uint64_t Changes() { return 0; }
};

// Papers offered without a printer and by the file destination: Letter,
// Legal, A4, A5, 4 x 6 in, 5 x 7 in, 8 x 10 in, 10 x 15 cm.
std::vector<Media> BuiltinMedia();
// A paper of the user's own size, without margins. Its id is the PWG
// self-describing name of the size, in inches for sizes in quarter inches,
// else in millimetres ("custom_4x6in_4x6in", "custom_100x150mm_100x150mm").
Media CustomMedia(double widthInches, double heightInches, const std::string& name);

// The print system in use: the fake one when DUNSELLOW_PRINT_FIXTURE names
// a fixture file or the toolkit runs headless (without a fixture it has no
// printers), else CUPS. CUPS, and a fixture that holds its answers, are
// asked in the background (MakeBackgroundSystem).
std::shared_ptr<PrintSystem> CurrentSystem();
void SetCurrentSystem(std::shared_ptr<PrintSystem> system);

// CUPS. With addresses ("ipp://host:port/ipp/print") only those are
// offered; otherwise the local and network queues (network discovery takes
// at most a second; the scheduler itself may take longer to answer).
std::shared_ptr<PrintSystem> MakeCupsSystem(std::vector<std::string> addresses = {});
// Printers and papers asked of `inner` on threads of their own, so that no
// window waits on a slow print server or network printer: a question that
// has no answer within `waitMs` gets what an earlier answer said (nothing
// the first time), and an answer that comes later and says something new
// is told to the printers' listeners. Jobs go to `inner` as they come.
std::shared_ptr<PrintSystem> MakeBackgroundSystem(std::shared_ptr<PrintSystem> inner, int waitMs);
// Called on the main loop after a late answer changed the printers or a
// printer's papers; the number ends it.
int AddPrintersListener(std::function<void()> changed);
void RemovePrintersListener(int id);

// The fake print system of a fixture file; null when it cannot be read.
// Jobs go to the fixture's spool folder (DUNSELLOW_PRINT_SPOOL overrides)
// as "<n>-<title>.pdf" with "<n>-<title>.txt" beside it (printer, copies,
// media, colour, colour management). A fixture with `heldUntil="file"`
// answers questions about printers and papers only once that file (beside
// the fixture) exists, as a print server slow to answer; `held` says
// whether it does.
std::shared_ptr<PrintSystem> MakeFakeSystem(const std::string& fixturePath, bool* held = nullptr);

}  // namespace print

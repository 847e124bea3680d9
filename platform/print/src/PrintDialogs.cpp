/*
 * Runs the print and page set-up dialogs: GTK's native ones when GTK is built in and the run is
 * not headless, otherwise scripted answers. In scripted mode, each dialog call takes the next
 * answer queued for its kind by the headless functions and counts itself as shown. The two queues
 * and the counter share one mutex. TakePaperSize, used by both paths, maps a size in millimetres
 * onto the printer's papers or onto a custom size in inches.
 */
#include "print/PrintDialogs.h"

#include <cmath>
#include <deque>
#include <mutex>

#include "GtkPrintDialogs.h"
#include "qel/QelBackend.h"

namespace print {
namespace {

std::mutex g_mutex;
std::deque<headless::DialogAnswer> g_print_answers, g_setup_answers;
// Counts headless dialogs only, including those that found no queued answer.
int g_shown = 0;

int IndexOf(const std::vector<std::string>& names, const std::string& name) {
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) return int(i);
  return -1;
}

// A scripted answer applied to the state; unknown names are refused like a
// cancel, so a test cannot pass on a choice the dialog would not offer.
bool Apply(std::deque<headless::DialogAnswer>& queue, PrintDialogState& state, bool printDialog) {
  std::lock_guard<std::mutex> lock(g_mutex);
  ++g_shown;
  // An empty queue answers like a cancel.
  if (queue.empty()) return false;
  headless::DialogAnswer a = queue.front();
  queue.pop_front();
  if (!a.accept) return false;
  // The printer before the answer decides below whether an unlisted paper name can be accepted.
  const int printer = state.printer;
  if (printDialog && !a.printer.empty()) {
    int i = IndexOf(state.printers, a.printer);
    if (i < 0) return false;
    state.printer = i;
  }
  if (!a.paper.empty()) {
    int i = IndexOf(state.papers, a.paper);
    // Another printer's papers are not in the list: its name is checked then.
    if (i < 0 && state.printer == printer) return false;
    state.paper = i;
    state.paperName = a.paper;
  }
  // A size is applied after the paper name, so a matching size overrides it; an unmatched size
  // becomes a custom size.
  if (a.paperWidthMm > 0 && a.paperHeightMm > 0) TakePaperSize(state, a.paperWidthMm, a.paperHeightMm);
  // 0 keeps the orientation, 1 means portrait, and any other value means landscape.
  if (a.orientation) state.portrait = a.orientation == 1;
  if (printDialog) {
    // The page range is copied exactly as scripted.
    state.firstPage = a.firstPage;
    state.lastPage = a.lastPage;
    if (!a.outputFile.empty()) state.outputFile = a.outputFile;
  }
  return true;
}

}  // namespace

// Sizes within 1 mm match, and only pairs present in both lists are checked: 210.4 by 297.2 picks
// a paper of 210 by 297. With no match, 100 by 100 gives about 3.94 by 3.94 inches custom, leaving
// paper and paperName unchanged.
void TakePaperSize(PrintDialogState& state, double widthMm, double heightMm) {
  for (size_t i = 0; i < state.paperSizesMm.size() && i < state.papers.size(); ++i) {
    const auto [w, h] = state.paperSizesMm[i];
    if (std::fabs(w - widthMm) < 1.0 && std::fabs(h - heightMm) < 1.0) {
      state.paper = int(i);
      state.paperName = state.papers[i];
      return;
    }
  }
  state.customWidthInches = widthMm / 25.4;
  state.customHeightInches = heightMm / 25.4;
}

// Builds without GTK, and headless runs, always use the scripted answers.
bool RunPrintDialog(WindowRef parent, PrintDialogState& state) {
#ifdef DUNSELLOW_PRINT_GTK
  if (!qel::IsHeadless()) return RunGtkPrintDialog(parent, state);
#endif
  return Apply(g_print_answers, state, true);
}

bool RunPageSetupDialog(WindowRef parent, PrintDialogState& state) {
#ifdef DUNSELLOW_PRINT_GTK
  if (!qel::IsHeadless()) return RunGtkPageSetupDialog(parent, state);
#endif
  return Apply(g_setup_answers, state, false);
}

namespace headless {

// Answers are consumed first in, first out, one per dialog shown.
void AnswerNextPrintDialog(const DialogAnswer& answer) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_print_answers.push_back(answer);
}

void AnswerNextPageSetup(const DialogAnswer& answer) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_setup_answers.push_back(answer);
}

int DialogsShown() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_shown;
}

}  // namespace headless
}  // namespace print

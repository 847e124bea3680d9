// GTK's print dialog (page set-up embedded, no copies: the print layout
// control sets those) and page set-up dialog, mapped onto our printer and
// paper lists.
#include <gtk/gtk.h>
#include <gtk/gtkunixprint.h>

#include "GtkPrintDialogs.h"
#include "QelGtk.h"
#include "print/PrintSystem.h"

namespace print {
namespace {

// Gives no parent (nullptr) when the reference is null, is not a Qel window or has no native
// widget. The dialog then opens unparented.
GtkWindow* ParentOf(WindowRef parent) {
  CQelWindow* w = parent ? CQelWindow::FetchQelWindow(parent) : nullptr;
  GtkWidget* native = w ? qel::gtk::NativeWindow(w) : nullptr;
  return native ? GTK_WINDOW(native) : nullptr;
}

// When state.paper indexes paperSizesMm, the setup gets a custom paper size under that paper's
// name and its own width and height. Otherwise GTK's default paper stays. The orientation is set
// separately.
GtkPageSetup* SetupFor(const PrintDialogState& state) {
  GtkPageSetup* setup = gtk_page_setup_new();
  if (state.paper >= 0 && size_t(state.paper) < state.paperSizesMm.size()) {
    auto [w, h] = state.paperSizesMm[size_t(state.paper)];
    const std::string& name = state.papers[size_t(state.paper)];
    GtkPaperSize* size = gtk_paper_size_new_custom(name.c_str(), name.c_str(), w, h, GTK_UNIT_MM);
    gtk_page_setup_set_paper_size(setup, size);
    gtk_paper_size_free(size);
  }
  gtk_page_setup_set_orientation(setup, state.portrait ? GTK_PAGE_ORIENTATION_PORTRAIT : GTK_PAGE_ORIENTATION_LANDSCAPE);
  return setup;
}

// Reverse portrait counts as portrait. GTK reports width and height turned with the orientation,
// so landscape values are swapped back: A4 in landscape reads 297 by 210 and becomes 210 by 297,
// the paper's own size that TakePaperSize expects.
void TakeSetup(GtkPageSetup* setup, PrintDialogState& state) {
  GtkPageOrientation o = gtk_page_setup_get_orientation(setup);
  state.portrait = o == GTK_PAGE_ORIENTATION_PORTRAIT || o == GTK_PAGE_ORIENTATION_REVERSE_PORTRAIT;
  double w = gtk_page_setup_get_paper_width(setup, GTK_UNIT_MM);
  double h = gtk_page_setup_get_paper_height(setup, GTK_UNIT_MM);
  if (!state.portrait) std::swap(w, h);
  TakePaperSize(state, w, h);
}

}  // namespace

bool RunGtkPrintDialog(WindowRef parent, PrintDialogState& state) {
  GtkWidget* dialog = gtk_print_unix_dialog_new("Print", ParentOf(parent));
  GtkPrintUnixDialog* pd = GTK_PRINT_UNIX_DIALOG(dialog);
  gtk_print_unix_dialog_set_embed_page_setup(pd, TRUE);
  // These tell GTK the program itself handles page sets and PDF output.
  gtk_print_unix_dialog_set_manual_capabilities(
      pd, GtkPrintCapabilities(GTK_PRINT_CAPABILITY_PAGE_SET | GTK_PRINT_CAPABILITY_GENERATE_PDF));
  GtkPrintSettings* settings = gtk_print_settings_new();
  // The dialog starts on the state's printer only when the index is valid.
  if (state.printer >= 0 && size_t(state.printer) < state.printers.size()) {
    const std::string& name = state.printers[size_t(state.printer)];
    // GTK's own file destination stands for ours.
    gtk_print_settings_set_printer(settings, name == kPrintToFileName ? "Print to File" : name.c_str());
  }
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
  // The file destination starts at the previous output file, converted to a file URI; a path that
  // will not convert is left unset.
  if (!state.outputFile.empty()) {
    gchar* uri = g_filename_to_uri(state.outputFile.c_str(), nullptr, nullptr);
    if (uri) gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, uri);
    g_free(uri);
  }
  gtk_print_unix_dialog_set_settings(pd, settings);
  g_object_unref(settings);
  GtkPageSetup* setup = SetupFor(state);
  gtk_print_unix_dialog_set_page_setup(pd, setup);
  g_object_unref(setup);

  // gtk_dialog_run blocks in a nested loop until the dialog is answered.
  bool accepted = gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_OK;
  if (accepted) {
    GtkPrinter* printer = gtk_print_unix_dialog_get_selected_printer(pd);
    GtkPrintSettings* chosen = gtk_print_unix_dialog_get_settings(pd);
    std::string name = printer ? gtk_printer_get_name(printer) : "";
    // A virtual printer is mapped to our file destination, and its chosen URI becomes outputFile.
    // A missing or non-file URI leaves outputFile empty.
    if (printer && gtk_printer_is_virtual(printer)) {
      name = kPrintToFileName;
      const gchar* uri = gtk_print_settings_get(chosen, GTK_PRINT_SETTINGS_OUTPUT_URI);
      gchar* file = uri ? g_filename_from_uri(uri, nullptr, nullptr) : nullptr;
      state.outputFile = file ? file : "";
      g_free(file);
    }
    int index = -1;
    for (size_t i = 0; i < state.printers.size(); ++i)
      if (state.printers[i] == name) index = int(i);
    // A printer GTK offers that is not in state.printers is treated as a cancel.
    accepted = index >= 0;
    if (accepted) {
      state.printer = index;
      // The page range is reset to the widest, so when no range is chosen all pages print.
      state.firstPage = 1;
      state.lastPage = 0xFFFFFFFFu;
      if (gtk_print_settings_get_print_pages(chosen) == GTK_PRINT_PAGES_RANGES) {
        gint n = 0;
        GtkPageRange* ranges = gtk_print_settings_get_page_ranges(chosen, &n);
        if (n > 0) {
          // Only the first range is used. GTK counts pages from 0: "2-4" arrives as 1..3 and
          // becomes firstPage 2, lastPage 4.
          state.firstPage = uint32_t(ranges[0].start + 1);
          state.lastPage = uint32_t(ranges[0].end + 1);
        }
        g_free(ranges);
      }
      // The chosen paper and orientation are read back only when the printer was accepted.
      TakeSetup(gtk_print_unix_dialog_get_page_setup(pd), state);
    }
    // gtk_print_unix_dialog_get_settings hands back a new reference, released here.
    g_object_unref(chosen);
  }
  gtk_widget_destroy(dialog);
  return accepted;
}

bool RunGtkPageSetupDialog(WindowRef parent, PrintDialogState& state) {
  // The state changes only when the user presses OK; a cancel leaves it untouched.
  GtkWidget* dialog = gtk_page_setup_unix_dialog_new("Page Setup", ParentOf(parent));
  GtkPageSetup* setup = SetupFor(state);
  gtk_page_setup_unix_dialog_set_page_setup(GTK_PAGE_SETUP_UNIX_DIALOG(dialog), setup);
  g_object_unref(setup);
  bool accepted = gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_OK;
  if (accepted) TakeSetup(gtk_page_setup_unix_dialog_get_page_setup(GTK_PAGE_SETUP_UNIX_DIALOG(dialog)), state);
  gtk_widget_destroy(dialog);
  return accepted;
}

}  // namespace print

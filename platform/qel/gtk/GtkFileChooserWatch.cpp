/*
 * Connects to a file chooser dialog's signals, holding a reference to the dialog until the
 * destructor disconnects them and lets it go. Key presses and releases always pass through OnKey.
 * Show, filter and selection events reach the program only when the request has a told callback.
 * When the dialog shows, the program may answer with a filter index, and OnShow applies it while
 * the dialog carries a data mark. This watch and the chooser pane both read that mark, so neither
 * treats the change as the user's.
 */
#include "GtkFileChooserWatch.h"

#include "GtkFieldKeys.h"

namespace qel::gtk {

namespace {

// The answer keys' places on the keyboard, as X and Wayland number them
// (the kernel's key codes + 8), whatever the keyboard layout.
constexpr guint16 kReturnKey = 36;
constexpr guint16 kEscapeKey = 9;
constexpr guint16 kKeypadEnterKey = 104;

// Marks a chooser while the program sets its filter.
constexpr char kProgramSetsFilter[] = "qel-program-sets-filter";

}  // namespace

// The mark is set only for the duration of OnShow's set_filter call.
bool ChooserWatch::ProgramSetsFilter(gpointer chooser) {
  return chooser && g_object_get_data(G_OBJECT(chooser), kProgramSetsFilter) != nullptr;
}

ChooserWatch::ChooserWatch(const FileChooserRequest& request, std::vector<GtkFileFilter*> filters, GtkWidget* dialog)
    : request_(request), filters_(std::move(filters)) {
  // With no dialog nothing is connected and the destructor does nothing.
  if (!dialog) return;
  dialog_ = GTK_WIDGET(g_object_ref(dialog));
  // Before the dialog's own handling, which passes keys to its widgets.
  g_signal_connect(dialog, "key-press-event", G_CALLBACK(&ChooserWatch::OnKey), this);
  g_signal_connect(dialog, "key-release-event", G_CALLBACK(&ChooserWatch::OnKey), this);
  // Without a told callback only the key handling is connected.
  if (!request_.told) return;
  g_signal_connect(dialog, "show", G_CALLBACK(&ChooserWatch::OnShow), this);
  g_signal_connect(dialog, "notify::filter", G_CALLBACK(&ChooserWatch::OnFilter), this);
  g_signal_connect(dialog, "selection-changed", G_CALLBACK(&ChooserWatch::OnSelection), this);
}

ChooserWatch::~ChooserWatch() {
  if (!dialog_) return;
  g_signal_handlers_disconnect_by_data(dialog_, this);
  g_object_unref(dialog_);
}

void ChooserWatch::OnShow(GtkWidget* dialog, gpointer self) {
  auto* watch = static_cast<ChooserWatch*>(self);
  FileChooserEvent shown;
  shown.kind = FileChooserEvent::kShown;
  shown.filter = watch->FilterIndex();
  const int32_t before = shown.filter;
  // The callback may write another filter index into the event.
  watch->request_.told(shown);
  // A changed index is applied only if it is in range: with 3 filters, 5 or -1 is ignored.
  if (shown.filter != before && shown.filter >= 0 && size_t(shown.filter) < watch->filters_.size()) {
    // The program's own choice: told to nobody as the user's.
    g_object_set_data(G_OBJECT(dialog), kProgramSetsFilter, GINT_TO_POINTER(1));
    gtk_file_chooser_set_filter(GTK_FILE_CHOOSER(dialog), watch->filters_[size_t(shown.filter)]);
    // The mark is cleared straight away so that later filter changes by the user are reported
    // again.
    g_object_set_data(G_OBJECT(dialog), kProgramSetsFilter, nullptr);
  }
}

bool ChooserWatch::ForeignAnswerKey(const GdkEventKey* key) {
  switch (key->keyval) {
    case GDK_KEY_Return:
    case GDK_KEY_ISO_Enter:
      // Return or ISO Enter counts as foreign unless it comes from the physical Return key; the
      // keypad and Escape are checked the same way.
      return key->hardware_keycode != kReturnKey;
    case GDK_KEY_KP_Enter:
      return key->hardware_keycode != kKeypadEnterKey;
    case GDK_KEY_Escape:
      return key->hardware_keycode != kEscapeKey;
    default:
      return false;
  }
}

gboolean ChooserWatch::OnKey(GtkWidget* dialog, GdkEventKey* key, gpointer self) {
  // Returning TRUE stops the event, so an answer key's symbol from another key never reaches the
  // dialog when realAnswerKeysOnly is set.
  if (static_cast<ChooserWatch*>(self)->request_.realAnswerKeysOnly && ForeignAnswerKey(key)) return TRUE;
  return FieldKeyAsOnAUsKeyboard(gtk_window_get_focus(GTK_WINDOW(dialog)), key) ? TRUE : FALSE;
}

int32_t ChooserWatch::FilterIndex() const {
  GtkFileFilter* now = gtk_file_chooser_get_filter(GTK_FILE_CHOOSER(dialog_));
  for (size_t i = 0; i < filters_.size(); ++i) {
    if (filters_[i] == now) return int32_t(i);
  }
  // Returns -1 when the current filter is not in the list.
  return -1;
}

void ChooserWatch::OnFilter(GObject* chooser, GParamSpec*, gpointer self) {
  if (ProgramSetsFilter(chooser)) return;
  auto* watch = static_cast<ChooserWatch*>(self);
  FileChooserEvent e;
  e.kind = FileChooserEvent::kFilter;
  e.filter = watch->FilterIndex();
  // A filter that is not one of the request's is not reported.
  if (e.filter >= 0) watch->request_.told(e);
}

void ChooserWatch::OnSelection(GtkFileChooser* chooser, gpointer self) {
  FileChooserEvent e;
  e.kind = FileChooserEvent::kSelection;
  // With nothing selected the event's file stays empty.
  if (gchar* file = gtk_file_chooser_get_filename(chooser)) {
    e.file = file;
    g_free(file);
  }
  static_cast<ChooserWatch*>(self)->request_.told(e);
}

}  // namespace qel::gtk

// File and folder choosers: GtkFileChooserNative, which the desktop portal
// serves where one runs (a GTK dialog otherwise). Portals take only glob
// patterns, so each extension becomes a pattern that ignores case. A chooser
// with a pane of the program's own is GTK's dialog, as a portal shows no
// widgets of the program's.
#include <cctype>
#include <memory>
#include <string>

#include "GtkBackend.h"
#include "GtkFileChooserPane.h"
#include "GtkFileChooserWatch.h"
#include "qel/QelFileChooser.h"
#include "qel/QelWideText.h"

namespace qel::gtk {

namespace {

// ".jpg" -> "*.[jJ][pP][gG]"
std::string CaseFreePattern(const std::string& extension) {
  std::string pattern = "*";
  for (char c : extension) {
    unsigned char u = static_cast<unsigned char>(c);
    if (std::isalpha(u)) {
      pattern += '[';
      pattern += char(std::tolower(u));
      pattern += char(std::toupper(u));
      pattern += ']';
    } else if (c == '*' || c == '?' || c == '[' || c == ']') {
      pattern += '[';
      pattern += c;
      pattern += ']';
    } else {
      pattern += c;
    }
  }
  return pattern;
}

GtkFileChooserAction ActionOf(FileChooserRequest::Action a) {
  switch (a) {
    case FileChooserRequest::kSave:
      return GTK_FILE_CHOOSER_ACTION_SAVE;
    case FileChooserRequest::kSelectFolder:
      return GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER;
    default:
      return GTK_FILE_CHOOSER_ACTION_OPEN;
  }
}

const char* AcceptLabel(FileChooserRequest::Action a) {
  switch (a) {
    case FileChooserRequest::kSave:
      return "_Save";
    case FileChooserRequest::kSelectFolder:
      return "_Select";
    default:
      return "_Open";
  }
}

const char* DefaultTitle(FileChooserRequest::Action a) {
  switch (a) {
    case FileChooserRequest::kSave:
      return "Save";
    case FileChooserRequest::kSelectFolder:
      return "Choose a Folder";
    default:
      return "Open";
  }
}

// The dialog a GtkFileChooserNative made for itself (shown unless a portal
// stands in): the chooser dialog among the windows that were not there
// `before`. Null when none was made.
GtkWidget* NewChooserDialog(GList* before) {
  GtkWidget* found = nullptr;
  GList* now = gtk_window_list_toplevels();
  for (GList* l = now; l; l = l->next) {
    if (GTK_IS_FILE_CHOOSER_DIALOG(l->data) && !g_list_find(before, l->data)) found = GTK_WIDGET(l->data);
  }
  g_list_free(now);
  return found;
}

// The main screen's work area (the primary monitor's).
bool MainScreenArea(GtkWidget* widget, GdkRectangle* area) {
  GdkDisplay* display = gtk_widget_get_display(widget);
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (!monitor && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
  if (!monitor) return false;
  gdk_monitor_get_workarea(monitor, area);
  return true;
}

// In the middle of the main screen once realised, when it has taken the
// size it last had, before it is shown.
void CentreOnMainScreen(GtkWidget* dialog, gpointer) {
  GdkRectangle area{};
  if (!MainScreenArea(dialog, &area)) return;
  int width = 0, height = 0;
  gtk_window_get_size(GTK_WINDOW(dialog), &width, &height);
  gtk_window_move(GTK_WINDOW(dialog), area.x + (area.width - width) / 2, area.y + (area.height - height) / 2);
}

// Once on screen, the window manager's frame (its title bar) taken in: the
// whole window in the middle.
gboolean CentreFrameOnMainScreen(GtkWidget* dialog, GdkEvent*, gpointer) {
  g_signal_handlers_disconnect_by_func(dialog, reinterpret_cast<gpointer>(&CentreFrameOnMainScreen), nullptr);
  GdkRectangle area{}, frame{};
  if (!MainScreenArea(dialog, &area)) return FALSE;
  gdk_window_get_frame_extents(gtk_widget_get_window(dialog), &frame);
  const int dx = (area.x + area.width / 2) - (frame.x + frame.width / 2);
  const int dy = (area.y + area.height / 2) - (frame.y + frame.height / 2);
  if (dx || dy) gtk_window_move(GTK_WINDOW(dialog), frame.x + dx, frame.y + dy);
  return FALSE;
}

}  // namespace

FileChooserResult GtkBackend::RunFileChooser(const FileChooserRequest& request) {
  FileChooserResult result;
  GtkWindowHost* parent = request.parent ? HostOf(request.parent) : nullptr;
  std::string title = request.title.empty() ? DefaultTitle(request.action) : ToU8(request.title);
  GtkWindow* owner = parent ? GTK_WINDOW(parent->Toplevel()) : nullptr;
  GtkFileChooserNative* native = nullptr;
  GtkWidget* dialog = nullptr;
  if (request.pane) {
    dialog = gtk_file_chooser_dialog_new(title.c_str(), owner, ActionOf(request.action), "_Cancel", GTK_RESPONSE_CANCEL,
                                         AcceptLabel(request.action), GTK_RESPONSE_ACCEPT, nullptr);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  } else {
    GList* before = gtk_window_list_toplevels();
    native = gtk_file_chooser_native_new(title.c_str(), owner, ActionOf(request.action), nullptr, nullptr);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native), TRUE);
    dialog = NewChooserDialog(before);
    g_list_free(before);
  }
  // Centred over its window, or on the screen over none or when asked; a
  // portal places its own.
  if (dialog && request.onMainScreen) {
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_NONE);
    g_signal_connect_after(dialog, "realize", G_CALLBACK(&CentreOnMainScreen), nullptr);
    g_signal_connect(dialog, "map-event", G_CALLBACK(&CentreFrameOnMainScreen), nullptr);
  } else if (dialog) {
    gtk_window_set_position(GTK_WINDOW(dialog), owner ? GTK_WIN_POS_CENTER_ON_PARENT : GTK_WIN_POS_CENTER);
  }
  GtkFileChooser* chooser = native ? GTK_FILE_CHOOSER(native) : GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  if (!request.folder.empty()) gtk_file_chooser_set_current_folder(chooser, request.folder.c_str());

  std::vector<GtkFileFilter*> filters;
  if (request.action != FileChooserRequest::kSelectFolder) {
    for (const FileChooserFilter& f : request.filters) {
      GtkFileFilter* filter = gtk_file_filter_new();
      gtk_file_filter_set_name(filter, ToU8(f.name).c_str());
      for (const std::string& ext : f.extensions) gtk_file_filter_add_pattern(filter, CaseFreePattern(ext).c_str());
      if (f.extensions.empty()) gtk_file_filter_add_pattern(filter, "*");
      gtk_file_chooser_add_filter(chooser, filter);  // the chooser holds it
      filters.push_back(filter);
    }
    int32_t sel = request.selectedFilter;
    if (sel >= 0 && size_t(sel) < filters.size()) gtk_file_chooser_set_filter(chooser, filters[size_t(sel)]);
  }
  if (request.action == FileChooserRequest::kSave) {
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, request.confirmOverwrite);
    // Shown as it is read: an override in the name would turn its extension round in the field.
    if (!request.name.empty()) gtk_file_chooser_set_current_name(chooser, ToU8(QelDisplayName(request.name)).c_str());
  }
  if (request.action == FileChooserRequest::kOpen) gtk_file_chooser_set_select_multiple(chooser, request.multiple);

  std::unique_ptr<ChooserPane> pane;
  if (request.pane) {
    pane = std::make_unique<ChooserPane>(chooser, request.pane, filters, request.action == FileChooserRequest::kSave);
  }
  auto watch = std::make_unique<ChooserWatch>(request, filters, dialog);
  const int response = native ? gtk_native_dialog_run(GTK_NATIVE_DIALOG(native)) : gtk_dialog_run(GTK_DIALOG(dialog));
  if (response == GTK_RESPONSE_ACCEPT) {
    GSList* files = gtk_file_chooser_get_filenames(chooser);
    for (GSList* l = files; l; l = l->next) {
      result.paths.emplace_back(static_cast<char*>(l->data));
      g_free(l->data);
    }
    g_slist_free(files);
    result.chosen = !result.paths.empty();
    GtkFileFilter* used = gtk_file_chooser_get_filter(chooser);
    for (size_t i = 0; i < filters.size(); ++i) {
      if (filters[i] == used) result.filter = int32_t(i);
    }
    if (result.filter < 0 && !filters.empty()) result.filter = request.selectedFilter;
  }
  watch.reset();
  if (native) {
    gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(native));
    g_object_unref(native);
  } else {
    gtk_widget_destroy(dialog);
  }
  return result;
}

}  // namespace qel::gtk

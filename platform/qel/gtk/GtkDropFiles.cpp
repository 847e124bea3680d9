// Files dropped from the desktop on a window that takes them: a drag is
// welcome when it offers a list of URIs; the drop's list, read within its
// bounds, reaches the window as its drop message.
#include "GtkWindowHost.h"
#include "qel/QelInput.h"

namespace qel::gtk {

void GtkWindowHost::AcceptFiles() {
  static GtkTargetEntry uris[] = {{const_cast<gchar*>("text/uri-list"), 0, 0}};
  // Highlight and the welcome while moving are GTK's; the drop is ours, so
  // that a list refused is told to the source as refused.
  gtk_drag_dest_set(area_, GtkDestDefaults(GTK_DEST_DEFAULT_MOTION | GTK_DEST_DEFAULT_HIGHLIGHT), uris, 1,
                    GDK_ACTION_COPY);
  g_signal_connect(area_, "drag-drop", G_CALLBACK(&GtkWindowHost::OnDragDrop), this);
  g_signal_connect(area_, "drag-data-received", G_CALLBACK(&GtkWindowHost::OnDropData), this);
}

gboolean GtkWindowHost::OnDragDrop(GtkWidget* widget, GdkDragContext* context, gint, gint, guint time,
                                   gpointer self) {
  auto* h = static_cast<GtkWindowHost*>(self);
  GdkAtom target = gtk_drag_dest_find_target(widget, context, nullptr);
  if (!h->window_ || target == GDK_NONE) {
    gtk_drag_finish(context, FALSE, FALSE, time);
    return TRUE;
  }
  gtk_drag_get_data(widget, context, target, time);
  return TRUE;
}

void GtkWindowHost::OnDropData(GtkWidget*, GdkDragContext* context, gint x, gint y, GtkSelectionData* data,
                               guint, guint time, gpointer self) {
  auto* h = static_cast<GtkWindowHost*>(self);
  std::vector<std::u16string> paths;
  bool ok = false;
  if (h->window_ && data && gtk_selection_data_get_format(data) == 8) {
    const gint length = gtk_selection_data_get_length(data);
    const auto* bytes = reinterpret_cast<const char*>(gtk_selection_data_get_data(data));
    ok = length > 0 && bytes && input::FilesFromUriList(bytes, size_t(length), &paths);
  }
  // The source hears at once; the window may take a while with the files.
  gtk_drag_finish(context, ok, FALSE, time);
  if (ok) input::DropFiles(h->window_, POINT{x, y}, std::move(paths));
}

}  // namespace qel::gtk

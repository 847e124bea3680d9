#include "GtkDialogNames.h"

#include <gtk/gtk.h>

#include <string>

#include "qel/QelWideText.h"

namespace qel::gtk {

namespace {

std::string NameFor(GtkWindow* window) {
  if (GTK_IS_MESSAGE_DIALOG(window)) {
    gchar* text = nullptr;
    g_object_get(window, "text", &text, nullptr);
    std::string name = text ? text : "";
    g_free(text);
    // The message may hold a file name as it was typed.
    if (!name.empty()) return QelToUTF8(QelDisplayName(QelFromUTF8(name)));
  }
  if (GtkWindow* over = gtk_window_get_transient_for(window)) {
    const gchar* title = gtk_window_get_title(over);
    if (title && *title) return title;
  }
  const gchar* program = g_get_application_name();
  return program && *program ? program : "";
}

gboolean OnMap(GSignalInvocationHint*, guint count, const GValue* params, gpointer) {
  if (count < 1 || !G_VALUE_HOLDS_OBJECT(&params[0])) return TRUE;
  GObject* object = static_cast<GObject*>(g_value_get_object(&params[0]));
  // Only windows of their own on the screen: not menus, tips or pop-overs.
  if (!GTK_IS_WINDOW(object) || gtk_window_get_window_type(GTK_WINDOW(object)) != GTK_WINDOW_TOPLEVEL) return TRUE;
  GtkWindow* window = GTK_WINDOW(object);
  const gchar* title = gtk_window_get_title(window);
  if (title && *title) return TRUE;
  const std::string name = NameFor(window);
  if (!name.empty()) gtk_window_set_title(window, name.c_str());
  return TRUE;  // stays for every later window
}

}  // namespace

void NameUntitledGtkWindows() {
  static const gulong hook = [] {
    const guint map = g_signal_lookup("map", GTK_TYPE_WIDGET);
    return map ? g_signal_add_emission_hook(map, 0, &OnMap, nullptr, nullptr) : 0;
  }();
  (void)hook;
}

}  // namespace qel::gtk

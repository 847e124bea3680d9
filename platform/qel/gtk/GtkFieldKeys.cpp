/*
 * Runs select-all, cut, copy or paste on a focused entry or text view for Control with the key a
 * US keyboard has A, X, C or V on; any other key or widget returns false, so GTK handles it.
 */
#include "GtkFieldKeys.h"

#include "GtkKeyMap.h"

namespace qel::gtk {

bool FieldKeyAsOnAUsKeyboard(GtkWidget* focus, const GdkEventKey* event) {
  if (!focus || !event || event->type != GDK_KEY_PRESS) return false;
  const bool entry = GTK_IS_ENTRY(focus);
  if (!entry && !GTK_IS_TEXT_VIEW(focus)) return false;
  // Only Control alone counts: Control+Shift+C or Control+Alt+V fall through to GTK.
  if ((event->state & gtk_accelerator_get_default_mod_mask()) != GDK_CONTROL_MASK) return false;
  const char* signal = nullptr;
  switch (UsKeyvalWithoutLatinGroup(event)) {
    case GDK_KEY_a:
      if (entry) {
        // Entries select by region; text views take their own "select-all" signal, with TRUE
        // meaning select.
        gtk_editable_select_region(GTK_EDITABLE(focus), 0, -1);
      } else {
        g_signal_emit_by_name(focus, "select-all", TRUE);
      }
      return true;
    case GDK_KEY_x:
      signal = "cut-clipboard";
      break;
    case GDK_KEY_c:
      signal = "copy-clipboard";
      break;
    case GDK_KEY_v:
      signal = "paste-clipboard";
      break;
    default:
      return false;
  }
  g_signal_emit_by_name(focus, signal);
  return true;
}

}  // namespace qel::gtk

#pragma once
// Control keys in GTK's text fields where the layout has no Latin group.
#include <gtk/gtk.h>

namespace qel::gtk {

// GTK finds a field's Control+A, X, C and V by the keys that give those
// letters, which a layout with no Latin group ("il" or "bg" alone) has none
// of: there the key a US keyboard has the letter on selects all, cuts,
// copies or pastes in the focused field, as the suite's own shortcuts act.
// True when the key did so.
bool FieldKeyAsOnAUsKeyboard(GtkWidget* focus, const GdkEventKey* event);

}  // namespace qel::gtk

#pragma once
// The suite's dark look for the widgets GTK draws itself.
#include <gtk/gtk.h>

namespace qel::gtk {

// Once per process, after GTK is initialised (again: nothing); also takes
// the desktop's body text size for the painted text.
void ApplySuiteLook();

}  // namespace qel::gtk

#pragma once
// GDK key values to the toolkit's key codes (wParam of messages 256 / 257).
#include <cstdint>

#include "qel/QelTypes.h"

typedef struct _GdkEventKey GdkEventKey;

namespace qel::gtk {

// 0 for keys the toolkit has no code for.
QEL_API uint32_t KeyCodeFor(unsigned int keyval);

// The code of a key event: a letter key gives its lower-case letter, or the
// capital with Shift, whatever Caps Lock says, as GTK's own accelerators
// read keys; Shift still reaches the window as a modifier.
QEL_API uint32_t KeyCodeFor(const GdkEventKey* event);

}  // namespace qel::gtk

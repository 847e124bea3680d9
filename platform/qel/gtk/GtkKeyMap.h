#pragma once
// GDK key values to the toolkit's key codes (wParam of messages 256 / 257).
#include <cstdint>

#include "qel/QelTypes.h"

typedef struct _GdkEventKey GdkEventKey;

namespace qel::gtk {

// 0 for keys the toolkit has no code for.
QEL_API uint32_t KeyCodeFor(unsigned int keyval);

// The symbol of a key event as the program's keys read it: a letter key
// gives its lower-case letter, or the capital with Shift, whatever Caps Lock
// says, and a key whose group gives a letter of another script gives its
// Latin letter from the first group that has one, as GTK's own accelerators
// read keys.
QEL_API unsigned int KeyvalFor(const GdkEventKey* event);

// The code of KeyvalFor; Shift still reaches the window as a modifier.
QEL_API uint32_t KeyCodeFor(const GdkEventKey* event);

}  // namespace qel::gtk

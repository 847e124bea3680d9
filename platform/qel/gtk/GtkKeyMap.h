#pragma once
// GDK key values to the toolkit's key codes (wParam of messages 256 / 257).
#include <cstdint>

#include "qel/QelTypes.h"

typedef struct _GdkEventKey GdkEventKey;

namespace qel::gtk {

// 0 for keys the toolkit has no code for.
QEL_API uint32_t KeyCodeFor(unsigned int keyval);

// The symbols a key press matches shortcuts by, each as the key reads with
// its modifiers but Caps Lock off (a letter key gives its lower-case letter,
// the capital only with Shift), a key of the keypad as its twin of the main
// keys (KP_Left as Left, KP_Enter as Return): the active group's first; then, unless the active
// group is a Latin layout and its symbol has a code (a Latin layout's keys
// mean what they give), the key's symbol in the first group that is (a
// Russian user's "ru,us" gives Cyrillic, a Hebrew one's "il,us" gives "/"
// on the Q key), or without one what the key gives on a US keyboard ("il"
// alone), as GTK's own accelerators match a key in every group. With
// Control, a key that gives punctuation there but a Latin letter is that
// letter alone (Control and the Q key is Control+Q under "bg,us", where the
// key gives ","). `latin` is 0 when there is none, or it is the same.
struct KeySymbols {
  unsigned int active = 0;
  unsigned int latin = 0;
};
QEL_API KeySymbols ShortcutKeyvals(const GdkEventKey* event);

// What the key gives on a US keyboard, without Shift, where the layout has
// no Latin group at all ("il" or "bg" alone); 0 where it has one, or for a
// key a US keyboard has no character on.
QEL_API unsigned int UsKeyvalWithoutLatinGroup(const GdkEventKey* event);

// The symbol a window hears first: the active group's, or the Latin one
// where the active group's has no code (a letter of another script).
QEL_API unsigned int KeyvalFor(const GdkEventKey* event);

// The code of KeyvalFor; Shift still reaches the window as a modifier.
QEL_API uint32_t KeyCodeFor(const GdkEventKey* event);

}  // namespace qel::gtk

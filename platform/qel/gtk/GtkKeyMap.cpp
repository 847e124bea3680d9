#include "GtkKeyMap.h"

#include <gdk/gdk.h>

#include <iterator>

#include "qel/QelMessage.h"

namespace qel::gtk {

uint32_t KeyCodeFor(unsigned int keyval) {
  switch (keyval) {
    case GDK_KEY_Return:
    case GDK_KEY_ISO_Enter:
      return QEL_KEY_RETURN;
    case GDK_KEY_KP_Enter:
      return QEL_KEY_ENTER;
    case GDK_KEY_Escape:
      return QEL_KEY_ESCAPE;
    case GDK_KEY_BackSpace:
      return QEL_KEY_BACKSPACE;
    case GDK_KEY_Help:
    case GDK_KEY_F1:  // the help key of PC keyboards
      return QEL_KEY_HELP;
    case GDK_KEY_Menu:
      return QEL_KEY_MENU;
    case GDK_KEY_F10:
      return QEL_KEY_F10;
    case GDK_KEY_Tab:
    case GDK_KEY_ISO_Left_Tab:
      return 9;
    case GDK_KEY_Home:
      return 1;
    case GDK_KEY_End:
      return 4;
    case GDK_KEY_Page_Up:
      return 11;
    case GDK_KEY_Page_Down:
      return 12;
    case GDK_KEY_Left:
      return 28;
    case GDK_KEY_Right:
      return 29;
    case GDK_KEY_Up:
      return 30;
    case GDK_KEY_Down:
      return 31;
    case GDK_KEY_Delete:
      return 127;
    default:
      break;
  }
  uint32_t c = gdk_keyval_to_unicode(keyval);
  return c >= 0x20 && c < 0x7f ? c : 0;
}

namespace {

GdkKeymap* KeymapOf(const GdkEventKey* ev) {
  GdkDisplay* display = ev->window ? gdk_window_get_display(ev->window) : gdk_display_get_default();
  return display ? gdk_keymap_get_for_display(display) : nullptr;
}

// The symbol the key gives with the same modifiers but Caps Lock off.
unsigned int UnlockedKeyval(const GdkEventKey* ev, GdkKeymap* keymap) {
  if (!(ev->state & GDK_LOCK_MASK)) return ev->keyval;
  guint keyval = 0;
  if (keymap && ev->hardware_keycode &&
      gdk_keymap_translate_keyboard_state(keymap, ev->hardware_keycode, GdkModifierType(ev->state & ~GDK_LOCK_MASK),
                                          ev->group, &keyval, nullptr, nullptr, nullptr)) {
    return keyval;
  }
  // An event of no key on the keyboard: the lock changed a letter's case at most.
  return (ev->state & GDK_SHIFT_MASK) ? gdk_keyval_to_upper(ev->keyval) : gdk_keyval_to_lower(ev->keyval);
}

// A group of the layout that gives the Latin letters on its keys as they
// are ("us", "de", "fr"), unlike "ru", "gr" or "il", whose keys give
// another script and, on some keys, punctuation where a Latin layout has a
// letter (the Q key gives "/" under "il"). Read through the keys as they
// translate: a key the same in every group is kept once, in the first.
bool IsLatinGroup(GdkKeymap* keymap, gint group) {
  for (guint letter = GDK_KEY_a; letter <= GDK_KEY_z; ++letter) {
    GdkKeymapKey* keys = nullptr;
    gint count = 0;
    bool found = false;
    if (gdk_keymap_get_entries_for_keyval(keymap, letter, &keys, &count)) {
      for (gint i = 0; i < count && !found; ++i) {
        guint keyval = 0;
        found = gdk_keymap_translate_keyboard_state(keymap, keys[i].keycode, GdkModifierType(0), group, &keyval,
                                                    nullptr, nullptr, nullptr) &&
                keyval == letter;
      }
      g_free(keys);
    }
    if (!found) return false;
  }
  return true;
}

constexpr gint kMostGroups = 4;  // of an X keyboard layout

// What the key of a PC keyboard gives under US English, by its key code
// (the kernel's, as X and Wayland number them, plus 8): the character and
// the one with Shift. For a layout with no Latin group at all (Hebrew or
// Russian alone), so that its keys still reach the shortcuts.
struct UsKey {
  char plain, shifted;
};
constexpr guint16 kUsFirstCode = 10;
constexpr UsKey kUsKeys[] = {
    {'1', '!'},  {'2', '@'}, {'3', '#'}, {'4', '$'}, {'5', '%'}, {'6', '^'}, {'7', '&'}, {'8', '*'},   // 10-17
    {'9', '('},  {'0', ')'}, {'-', '_'}, {'=', '+'}, {0, 0},     {0, 0},     {'q', 'Q'}, {'w', 'W'},   // 18-25
    {'e', 'E'},  {'r', 'R'}, {'t', 'T'}, {'y', 'Y'}, {'u', 'U'}, {'i', 'I'}, {'o', 'O'}, {'p', 'P'},   // 26-33
    {'[', '{'},  {']', '}'}, {0, 0},     {0, 0},     {'a', 'A'}, {'s', 'S'}, {'d', 'D'}, {'f', 'F'},   // 34-41
    {'g', 'G'},  {'h', 'H'}, {'j', 'J'}, {'k', 'K'}, {'l', 'L'}, {';', ':'}, {'\'', '"'}, {'`', '~'}, // 42-49
    {0, 0},      {'\\', '|'}, {'z', 'Z'}, {'x', 'X'}, {'c', 'C'}, {'v', 'V'}, {'b', 'B'}, {'n', 'N'}, // 50-57
    {'m', 'M'},  {',', '<'}, {'.', '>'}, {'/', '?'},                                                   // 58-61
};

unsigned int UsKeyval(const GdkEventKey* ev) {
  const guint16 code = ev->hardware_keycode;
  if (code < kUsFirstCode || code >= kUsFirstCode + std::size(kUsKeys)) return 0;
  const UsKey& key = kUsKeys[code - kUsFirstCode];
  // ASCII's key values are its characters.
  return (unsigned char)((ev->state & GDK_SHIFT_MASK) ? key.shifted : key.plain);
}

// The key's symbol in the first Latin group of the layout, as the key reads
// with the same modifiers and Caps Lock off; without a Latin group, what it
// gives on a US keyboard.
unsigned int LatinKeyval(const GdkEventKey* ev, GdkKeymap* keymap) {
  if (!keymap || !ev->hardware_keycode) return 0;
  // Past a layout's last group the groups wrap round to its first.
  for (gint group = 0; group < kMostGroups; ++group) {
    if (!IsLatinGroup(keymap, group)) continue;
    guint keyval = 0;
    gdk_keymap_translate_keyboard_state(keymap, ev->hardware_keycode, GdkModifierType(ev->state & ~GDK_LOCK_MASK),
                                        group, &keyval, nullptr, nullptr, nullptr);
    return keyval;
  }
  return UsKeyval(ev);
}

// A key of the keypad with Num Lock off gives its own symbols (KP_Left);
// it acts as its twin of the main keys, and its Enter as Return (on the
// focused button, not the default one). With Num Lock on its digits and
// signs are characters already.
unsigned int MainKeyval(unsigned int keyval) {
  switch (keyval) {
    case GDK_KEY_KP_Left: return GDK_KEY_Left;
    case GDK_KEY_KP_Right: return GDK_KEY_Right;
    case GDK_KEY_KP_Up: return GDK_KEY_Up;
    case GDK_KEY_KP_Down: return GDK_KEY_Down;
    case GDK_KEY_KP_Home: return GDK_KEY_Home;
    case GDK_KEY_KP_End: return GDK_KEY_End;
    case GDK_KEY_KP_Page_Up: return GDK_KEY_Page_Up;
    case GDK_KEY_KP_Page_Down: return GDK_KEY_Page_Down;
    case GDK_KEY_KP_Delete: return GDK_KEY_Delete;
    case GDK_KEY_KP_Enter: return GDK_KEY_Return;
    default: return keyval;
  }
}

bool IsAsciiLetter(unsigned int keyval) {
  return (keyval >= GDK_KEY_a && keyval <= GDK_KEY_z) || (keyval >= GDK_KEY_A && keyval <= GDK_KEY_Z);
}

}  // namespace

KeySymbols ShortcutKeyvals(const GdkEventKey* event) {
  KeySymbols symbols;
  if (!event) return symbols;
  GdkKeymap* keymap = KeymapOf(event);
  symbols.active = MainKeyval(UnlockedKeyval(event, keymap));
  // Every symbol of a Latin group that has a code is the key's own meaning:
  // a French user's Z is not also the W a US keyboard has there, nor a
  // Dvorak user's "'" the Q.
  if (KeyCodeFor(symbols.active) && keymap && event->hardware_keycode && IsLatinGroup(keymap, event->group))
    return symbols;
  symbols.latin = MainKeyval(LatinKeyval(event, keymap));
  // With Control, a key that gives punctuation but a Latin letter is that
  // letter, as browsers take it: Control and the Q key under "bg,us" (it
  // gives ",") quits, not opens what Control+, opens.
  const gunichar active = gdk_keyval_to_unicode(symbols.active);
  if ((event->state & GDK_CONTROL_MASK) && IsAsciiLetter(symbols.latin) && !g_unichar_isalpha(active)) {
    symbols.active = symbols.latin;
  }
  if (symbols.latin == symbols.active) symbols.latin = 0;
  return symbols;
}

unsigned int UsKeyvalWithoutLatinGroup(const GdkEventKey* event) {
  GdkKeymap* keymap = event ? KeymapOf(event) : nullptr;
  if (!keymap || !event->hardware_keycode) return 0;
  for (gint group = 0; group < kMostGroups; ++group) {
    if (IsLatinGroup(keymap, group)) return 0;
  }
  GdkEventKey plain = *event;
  plain.state &= ~GDK_SHIFT_MASK;
  return UsKeyval(&plain);
}

unsigned int KeyvalFor(const GdkEventKey* event) {
  const KeySymbols symbols = ShortcutKeyvals(event);
  return !KeyCodeFor(symbols.active) && symbols.latin ? symbols.latin : symbols.active;
}

uint32_t KeyCodeFor(const GdkEventKey* event) { return event ? KeyCodeFor(KeyvalFor(event)) : 0; }

}  // namespace qel::gtk

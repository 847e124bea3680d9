#include "GtkKeyMap.h"

#include <gdk/gdk.h>

#include <algorithm>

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
// letter (the Q key gives "/" under "il").
bool IsLatinGroup(GdkKeymap* keymap, gint group) {
  for (guint letter = GDK_KEY_a; letter <= GDK_KEY_z; ++letter) {
    GdkKeymapKey* keys = nullptr;
    gint count = 0;
    bool found = false;
    if (gdk_keymap_get_entries_for_keyval(keymap, letter, &keys, &count)) {
      for (gint i = 0; i < count && !found; ++i) found = keys[i].group == group && keys[i].level == 0;
      g_free(keys);
    }
    if (!found) return false;
  }
  return true;
}

// The key's symbol in the first Latin group of the layout, as the key reads
// with the same modifiers and Caps Lock off; 0 when the layout has none.
unsigned int LatinKeyval(const GdkEventKey* ev, GdkKeymap* keymap) {
  if (!keymap || !ev->hardware_keycode) return 0;
  GdkKeymapKey* keys = nullptr;
  gint count = 0;
  if (!gdk_keymap_get_entries_for_keycode(keymap, ev->hardware_keycode, &keys, nullptr, &count)) return 0;
  gint groups = 0;
  for (gint i = 0; i < count; ++i) groups = std::max(groups, keys[i].group + 1);
  g_free(keys);
  for (gint group = 0; group < groups; ++group) {
    if (!IsLatinGroup(keymap, group)) continue;
    guint keyval = 0;
    gdk_keymap_translate_keyboard_state(keymap, ev->hardware_keycode, GdkModifierType(ev->state & ~GDK_LOCK_MASK),
                                        group, &keyval, nullptr, nullptr, nullptr);
    return keyval;
  }
  return 0;
}

}  // namespace

KeySymbols ShortcutKeyvals(const GdkEventKey* event) {
  KeySymbols symbols;
  if (!event) return symbols;
  GdkKeymap* keymap = KeymapOf(event);
  symbols.active = UnlockedKeyval(event, keymap);
  symbols.latin = LatinKeyval(event, keymap);
  if (symbols.latin == symbols.active) symbols.latin = 0;
  return symbols;
}

unsigned int KeyvalFor(const GdkEventKey* event) {
  const KeySymbols symbols = ShortcutKeyvals(event);
  return !KeyCodeFor(symbols.active) && symbols.latin ? symbols.latin : symbols.active;
}

uint32_t KeyCodeFor(const GdkEventKey* event) { return event ? KeyCodeFor(KeyvalFor(event)) : 0; }

}  // namespace qel::gtk

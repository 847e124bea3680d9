#include "GtkKeyMap.h"

#include <gdk/gdk.h>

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

bool IsLatinLetter(unsigned int keyval) {
  const uint32_t c = gdk_keyval_to_unicode(keyval);
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The Latin letter of the key in the first group of the layout that has one
// (a Russian user's "ru,us" gives Cyrillic in the first), as GTK matches
// its accelerators; 0 when no group has one.
unsigned int LatinKeyval(const GdkEventKey* ev, GdkKeymap* keymap) {
  if (!keymap || !ev->hardware_keycode) return 0;
  GdkKeymapKey* keys = nullptr;
  gint count = 0;
  if (!gdk_keymap_get_entries_for_keycode(keymap, ev->hardware_keycode, &keys, nullptr, &count)) return 0;
  gint first = -1;
  for (;;) {
    // The lowest group not tried yet.
    gint group = -1;
    for (gint i = 0; i < count; ++i) {
      if (keys[i].group > first && (group < 0 || keys[i].group < group)) group = keys[i].group;
    }
    if (group < 0) break;
    first = group;
    guint keyval = 0;
    if (gdk_keymap_translate_keyboard_state(keymap, ev->hardware_keycode,
                                            GdkModifierType(ev->state & ~GDK_LOCK_MASK), group, &keyval, nullptr,
                                            nullptr, nullptr) &&
        IsLatinLetter(keyval)) {
      g_free(keys);
      return keyval;
    }
  }
  g_free(keys);
  return 0;
}

}  // namespace

unsigned int KeyvalFor(const GdkEventKey* event) {
  if (!event) return 0;
  GdkKeymap* keymap = KeymapOf(event);
  const unsigned int keyval = UnlockedKeyval(event, keymap);
  // A letter of another script: the key's Latin letter, where the layout has one.
  const uint32_t c = gdk_keyval_to_unicode(keyval);
  if (c > 0x7E && !KeyCodeFor(keyval)) {
    if (const unsigned int latin = LatinKeyval(event, keymap)) return latin;
  }
  return keyval;
}

uint32_t KeyCodeFor(const GdkEventKey* event) { return event ? KeyCodeFor(KeyvalFor(event)) : 0; }

}  // namespace qel::gtk

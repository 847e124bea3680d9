#pragma once
// The suite's one palette, dark as current GNOME programs are when asked to
// be: every colour the painter chooses itself comes from here, and layouts
// name these colours ("dimmed", "accent", ...) instead of writing them out,
// so a layout that leaves a colour out still gets a readable one. Text and
// the colour under it keep at least 4.5 : 1 (WCAG AA for body text).
#include <cstdint>
#include <optional>
#include <string_view>

#include "qel/QelTypes.h"

namespace qel {

struct Theme {
  uint32_t window;      // a window's background
  uint32_t headerbar;   // title bars and tool bars
  uint32_t foreground;  // text and symbolic icons
  uint32_t dimmed;      // secondary text: group headings, captions
  uint32_t accent;      // the default button, checked boxes, sliders, selection
  uint32_t onAccent;    // text and marks on the accent
  uint32_t link;        // accent-coloured text on the window (links, info icons)
  uint32_t card;        // a group of settings rows
  uint32_t cardBorder;  // its outline and the lines between its rows
  uint32_t popup;       // menus and drop-down lists
  uint32_t popupBorder; // their outline, apart from what lies under them
  uint32_t hover;       // the item under the pointer (translucent)
  uint32_t destructive; // a button that deletes
};

inline constexpr Theme kTheme{
    0xff242424u, 0xff303030u, 0xffffffffu, 0xffc0bfbcu, 0xff1c71d8u, 0xffffffffu, 0xff78aeedu,
    0xff2e2e32u, 0xff3a3a3eu, 0xff383838u, 0xff5e5e64u, 0x1fffffffu, 0xffc01c28u,
};

// A colour a layout names: "window", "headerbar", "foreground", "dimmed",
// "accent", "on-accent", "link", "card", "card-border", "popup",
// "popup-border", "hover", "destructive". Nothing for any other name.
QEL_API std::optional<uint32_t> ThemeColour(std::string_view name);

// `top` (0xAARRGGBB, any alpha) painted over the opaque `bottom`.
QEL_API uint32_t Over(uint32_t top, uint32_t bottom);
// WCAG's contrast ratio of two opaque colours, 1 to 21.
QEL_API double ContrastRatio(uint32_t a, uint32_t b);

// Text sizes in layouts are pixels for a body text of 13 pixels; they are
// drawn scaled to the desktop's body text, which the display backend reads
// (11 pt, 14.67 pixels, when it cannot).
inline constexpr double kLayoutBodyPixels = 13.0;
QEL_API double BodyTextPixels();
QEL_API void SetBodyTextPixels(double px);
// The desktop's body text: its font size in points and text scaling factor.
QEL_API double BodyTextPixelsFor(double points, double scaling);

}  // namespace qel

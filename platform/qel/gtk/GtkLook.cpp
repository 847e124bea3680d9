// The suite is dark: what GTK draws itself (menu bars and their menus,
// drop-down lists, tool tips, the native entries, GTK's own dialogs such as
// the file chooser) follows it. The dark variant of the theme is asked for,
// and a style sheet holds the menus, entries and tips to the toolkit
// theme's colours whatever theme the desktop has.
#include "GtkLook.h"

#include <cstdio>
#include <string>
#include <utility>

#include "qel/QelTheme.h"

namespace qel::gtk {

namespace {

// Tool tips are opaque and square: without a compositor a rounded or
// translucent tip is drawn over black.
constexpr const char kSuiteCss[] = R"css(
menu, .menu, .context-menu, menu.background {
  background-color: @qel_popup;
  color: @qel_foreground;
  border: 1px solid @qel_popup_border;
}
menu menuitem, .menu menuitem { color: @qel_foreground; }
menu menuitem:hover, .menu menuitem:hover { background-color: alpha(@qel_foreground, 0.12); color: @qel_foreground; }
menu menuitem:disabled, menu menuitem:disabled label { color: alpha(@qel_foreground, 0.5); }
menu separator { background-color: @qel_card_border; }
menubar { background-color: transparent; color: @qel_foreground; box-shadow: none; border: none; }
menubar > menuitem { color: @qel_foreground; }
menubar > menuitem:hover { background-color: alpha(@qel_foreground, 0.1); box-shadow: none; }
entry {
  background-color: @qel_card;
  color: @qel_foreground;
  caret-color: @qel_foreground;
  border: 1px solid @qel_card_border;
}
entry:focus { border-color: @qel_accent; box-shadow: inset 0 0 0 1px @qel_accent; }
entry selection, entry selection:focus { background-color: @qel_accent; color: @qel_on_accent; }
tooltip, tooltip.background, tooltip.background.csd {
  background-color: @qel_headerbar;
  color: @qel_foreground;
  border-radius: 0;
  border: 1px solid @qel_card_border;
  box-shadow: none;
  padding: 4px 8px;
}
tooltip, tooltip * { color: @qel_foreground; text-shadow: none; -gtk-icon-shadow: none; }
tooltip * { background-color: transparent; }
)css";

// The theme's colours as the style sheet's named colours.
std::string ThemeColours() {
  const std::pair<const char*, uint32_t> named[] = {
      {"qel_popup", kTheme.popup},   {"qel_foreground", kTheme.foreground}, {"qel_card", kTheme.card},
      {"qel_card_border", kTheme.cardBorder}, {"qel_accent", kTheme.accent}, {"qel_on_accent", kTheme.onAccent},
      {"qel_headerbar", kTheme.headerbar}, {"qel_popup_border", kTheme.popupBorder},
  };
  std::string css;
  for (const auto& [name, argb] : named) {
    char line[64];
    std::snprintf(line, sizeof line, "@define-color %s #%06x;\n", name, unsigned(argb & 0xffffffu));
    css += line;
  }
  return css;
}

// The desktop's body text in pixels: GNOME's interface font and text scaling
// where GNOME's settings exist, else the font GTK was given; 0 when neither
// names a size.
double DesktopBodyPixels(GtkSettings* settings) {
  double points = 0, scaling = 1;
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  GSettingsSchema* schema =
      source ? g_settings_schema_source_lookup(source, "org.gnome.desktop.interface", TRUE) : nullptr;
  gchar* name = nullptr;
  if (schema) {
    GSettings* gnome = g_settings_new("org.gnome.desktop.interface");
    name = g_settings_get_string(gnome, "font-name");
    scaling = g_settings_get_double(gnome, "text-scaling-factor");
    g_object_unref(gnome);
    g_settings_schema_unref(schema);
  } else {
    g_object_get(settings, "gtk-font-name", &name, nullptr);
  }
  if (name) {
    PangoFontDescription* font = pango_font_description_from_string(name);
    const double size = double(pango_font_description_get_size(font)) / PANGO_SCALE;
    if (size > 0) {
      points = pango_font_description_get_size_is_absolute(font) ? size * 72.0 / 96.0 : size;
    }
    pango_font_description_free(font);
    g_free(name);
  }
  return points > 0 ? BodyTextPixelsFor(points, scaling) : 0;
}

}  // namespace

void ApplySuiteLook() {
  static bool applied = false;
  if (applied) return;
  GtkSettings* settings = gtk_settings_get_default();
  GdkScreen* screen = gdk_screen_get_default();
  if (!settings || !screen) return;
  applied = true;
  if (const double px = DesktopBodyPixels(settings)) SetBodyTextPixels(px);
  g_object_set(settings, "gtk-application-prefer-dark-theme", TRUE, nullptr);
  GtkCssProvider* css = gtk_css_provider_new();
  const std::string sheet = ThemeColours() + kSuiteCss;
  gtk_css_provider_load_from_data(css, sheet.c_str(), -1, nullptr);
  gtk_style_context_add_provider_for_screen(screen, GTK_STYLE_PROVIDER(css), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);
}

}  // namespace qel::gtk

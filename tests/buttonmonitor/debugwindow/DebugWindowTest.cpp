// The debug bundle as the monitor loads it: on a private X server its
// window follows the monitor's notifications and opens the about window;
// both are saved as PNG files in the build folder.
#include <cairo.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "BMNotificationCenter.h"
#include "PngColours.h"
#include "PrivateDisplay.h"
#include "TestEnvironment.h"
#include "VesperlEntry.h"
#include "XUser.h"
#include "qel/QelTheme.h"

namespace fs = std::filesystem;

namespace {

fs::path PressmonBundle() { return testenv::StageDir() / "Pressmon.app"; }

void PumpPending() {
  for (int i = 0; i < 10000 && g_main_context_iteration(nullptr, FALSE); ++i) {
  }
}

// The first widget under `root` (itself included) that `is` picks.
GtkWidget* Find(GtkWidget* root, const std::function<bool(GtkWidget*)>& is) {
  if (is(root)) return root;
  if (!GTK_IS_CONTAINER(root)) return nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(root));
  GtkWidget* found = nullptr;
  for (GList* c = children; c && !found; c = c->next) found = Find(GTK_WIDGET(c->data), is);
  g_list_free(children);
  return found;
}

GtkWidget* Named(GtkWidget* root, const char* name) {
  return Find(root, [&](GtkWidget* w) { return std::string(gtk_widget_get_name(w)) == name; });
}

// The label that shows `text`.
GtkWidget* Captioned(GtkWidget* root, const char* text) {
  return Find(root, [&](GtkWidget* w) { return GTK_IS_LABEL(w) && std::string(gtk_label_get_text(GTK_LABEL(w))) == text; });
}

GtkWidget* Toplevel(const char* name) {
  GList* tops = gtk_window_list_toplevels();
  GtkWidget* found = nullptr;
  for (GList* t = tops; t && !found; t = t->next) {
    if (std::string(gtk_widget_get_name(GTK_WIDGET(t->data))) == name) found = GTK_WIDGET(t->data);
  }
  g_list_free(tops);
  return found;
}

// What a title bar needs for the window's title: the title in bold, as a
// label of the desktop's font shows it, and the room of the bar's icon and
// three buttons.
int TitleWidth(GtkWidget* window) {
  GtkWidget* label = gtk_label_new(nullptr);
  g_object_ref_sink(label);
  char* markup = g_markup_printf_escaped("<b>%s</b>", gtk_window_get_title(GTK_WINDOW(window)));
  gtk_label_set_markup(GTK_LABEL(label), markup);
  g_free(markup);
  int natural = 0;
  gtk_widget_get_preferred_width(label, nullptr, &natural);
  g_object_unref(label);
  return natural + 4 * 24;
}

std::string Text(GtkWidget* window, const char* field) {
  GtkWidget* label = Named(window, field);
  return label ? gtk_label_get_text(GTK_LABEL(label)) : "<missing>";
}

// The window as a user sees it, its frame included, in a PNG under the build
// folder; the number of distinct colours in it.
size_t SaveScreenshot(testenv::XUser& user, GtkWidget* window, const std::string& name) {
  // Framed by the window manager, and painted since.
  GdkRectangle r{};
  user.WaitFor([&] {
    gdk_window_get_frame_extents(gtk_widget_get_window(window), &r);
    return r.height > gtk_widget_get_allocated_height(window);
  });
  bool painted = false;
  const gulong handler = g_signal_connect_after(window, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t*, bool* flag) {
                                                  *flag = true;
                                                  return FALSE;
                                                }),
                                                &painted);
  gtk_widget_queue_draw(window);
  user.WaitFor([&] { return painted; });
  g_signal_handler_disconnect(window, handler);
  user.Settle();
  fs::path dir = testenv::BuildDir() / "screenshots";
  fs::create_directories(dir);
  gdk_window_get_frame_extents(gtk_widget_get_window(window), &r);
  GdkPixbuf* shot = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), r.x, r.y, r.width, r.height);
  if (!shot) return 0;
  gdk_pixbuf_save(shot, (dir / name).c_str(), "png", nullptr, nullptr);
  g_object_unref(shot);
  return testpng::DistinctColours(dir / name);
}

bool SamePixels(GdkPixbuf* a, GdkPixbuf* b) {
  const int w = gdk_pixbuf_get_width(a), h = gdk_pixbuf_get_height(a), n = gdk_pixbuf_get_n_channels(a);
  if (w != gdk_pixbuf_get_width(b) || h != gdk_pixbuf_get_height(b) || n != gdk_pixbuf_get_n_channels(b)) return false;
  for (int y = 0; y < h; ++y)
    if (std::memcmp(gdk_pixbuf_get_pixels(a) + y * gdk_pixbuf_get_rowstride(a),
                    gdk_pixbuf_get_pixels(b) + y * gdk_pixbuf_get_rowstride(b), static_cast<size_t>(w) * n) != 0)
      return false;
  return true;
}

// 0xRRGGBB of a pixel of a screen grab.
uint32_t Rgb(GdkPixbuf* p, int x, int y) {
  const guchar* px = gdk_pixbuf_get_pixels(p) + y * gdk_pixbuf_get_rowstride(p) + x * gdk_pixbuf_get_n_channels(p);
  return 0xff000000u | (uint32_t(px[0]) << 16) | (uint32_t(px[1]) << 8) | px[2];
}

// The contrast of a label's text against what lies behind it, as drawn on
// the screen: its most common colour is the background, the text's colour
// the one that stands out most from it (a glyph's fully covered pixels).
double DrawnContrast(GtkWidget* label) {
  GtkAllocation a;
  gtk_widget_get_allocation(label, &a);
  int x = 0, y = 0;
  gdk_window_get_origin(gtk_widget_get_window(label), &x, &y);
  GdkPixbuf* shot = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), x + a.x, y + a.y, a.width, a.height);
  if (!shot) return 0;
  std::map<uint32_t, int> counts;
  for (int j = 0; j < a.height; ++j)
    for (int i = 0; i < a.width; ++i) counts[Rgb(shot, i, j)]++;
  uint32_t background = 0;
  int most = 0;
  for (auto [colour, n] : counts)
    if (n > most) most = n, background = colour;
  double best = 1;
  for (auto [colour, n] : counts) best = std::max(best, qel::ContrastRatio(colour, background));
  g_object_unref(shot);
  return best;
}

// Loaded as the monitor loads it, on a private X server with a window
// manager, and used with the pointer: the window follows the monitor's
// notifications, its captions read well on its background, it closes and
// comes back, and its About button opens the about window with the
// monitor's own icon, version and copyright.
TEST(DebugWindow, FollowsTheNotificationsAndShowsTheAboutWindow) {
  SKIP_WITHOUT_X(testenv::StartPrivateDisplay(), "no X server could be started");
  SKIP_WITHOUT_X(testenv::StartWindowManager(), "no window manager");
  setenv("GDK_BACKEND", "x11", 1);
  setenv("NO_AT_BRIDGE", "1", 1);
  setenv("GSETTINGS_BACKEND", "memory", 1);
  // The about window reads the monitor's own bundle.
  setenv("DUNSELLOW_BUNDLE", PressmonBundle().c_str(), 1);
  fs::path binary = PressmonBundle() / "Contents/Resources/Vesperl.bundle/Contents/MacOS/Vesperl.so";
  void* library = dlopen(binary.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  auto entry = reinterpret_cast<VesperlSharedInstanceFunction>(dlsym(library, kVesperlSharedInstanceSymbol));
  ASSERT_NE(entry, nullptr);

  BMNotificationCenter center;
  void* controller = entry(&center);
  ASSERT_NE(controller, nullptr);
  GtkWidget* window = Toplevel("BMDebugWindow");
  ASSERT_NE(window, nullptr);
  testenv::XUser user;
  ASSERT_TRUE(user.Ready()) << "the X server has no XTest";
  ASSERT_TRUE(user.WaitFor([&] { return gtk_widget_get_mapped(window); }));
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(window)), "Camera Button Monitor");
  // Before any notification: the values the monitor starts from.
  EXPECT_EQ(Text(window, "_webCamSystemStatusField"), "Dev <---> App");

  center.postNotificationName(kBMWebCamSystemStatusChange, 2);
  center.postNotificationName(kBMZoomBtnStateChange, 1);
  PumpPending();
  EXPECT_EQ(Text(window, "_webCamSystemStatusField"), "Waiting App");
  EXPECT_EQ(Text(window, "_webCamZoomStatus_ZoomInField"), "ON");
  EXPECT_EQ(Text(window, "_webCamZoomStatus_ZoomOutField"), "OFF");
  EXPECT_EQ(Text(window, "_webCamButtonStatus_RecordField"), "OFF");
  // The values are read, not typed in: no caret in them as the window
  // opens, after Tab, or after a click on one.
  const char* const fields[] = {"_webCamSystemStatusField", "_webCamZoomStatus_ZoomInField",
                                "_webCamZoomStatus_ZoomOutField", "_webCamButtonStatus_RecordField"};
  auto caretIn = [&]() -> std::string {
    for (const char* field : fields) {
      if (gtk_widget_has_focus(Named(window, field))) return field;
    }
    return "";
  };
  ASSERT_TRUE(user.WaitFor([&] { return gtk_window_is_active(GTK_WINDOW(window)); }));
  EXPECT_EQ(caretIn(), "");
  for (int i = 0; i < 6; ++i) {
    ASSERT_TRUE(user.Key("Tab"));
    user.Settle();
    EXPECT_EQ(caretIn(), "") << "after Tab " << i + 1;
  }
  ASSERT_TRUE(user.Click(Named(window, "_webCamSystemStatusField")));
  user.Settle();
  EXPECT_EQ(caretIn(), "") << "after a click";
  EXPECT_GE(SaveScreenshot(user, window, "pressmon-debug-window.png"), 4u);
  for (const char* caption : {"Connection", "Zoom in", "Zoom out", "Record"}) {
    GtkWidget* label = Captioned(window, caption);
    ASSERT_NE(label, nullptr) << caption;
    EXPECT_GE(DrawnContrast(label), 4.5) << caption;
  }
  // The title bar holds the whole title: the window is at least as wide.
  EXPECT_GE(gtk_widget_get_allocated_width(window), TitleWidth(window)) << "title cut";

  // Asking again while it is visible makes no second controller.
  EXPECT_EQ(entry(&center), controller);
  // Closed, it still follows; asked again, it comes back.
  ASSERT_TRUE(user.Click(Named(window, "cancelButton")));
  ASSERT_TRUE(user.WaitFor([&] { return !gtk_widget_get_visible(window); }));
  center.postNotificationName(kBMZoomBtnStateChange, 3);
  EXPECT_EQ(Text(window, "_webCamButtonStatus_RecordField"), "ON");
  entry(&center);
  GtkWidget* version = Named(window, "versionButton");
  ASSERT_TRUE(user.WaitFor([&] { return user.Where(version).has_value(); })) << "the window did not come back";
  ASSERT_TRUE(user.Click(version));
  GtkWidget* about = nullptr;
  ASSERT_TRUE(user.WaitFor([&] {
    about = Toplevel("BMAboutWindow");
    return about && gtk_widget_get_mapped(about);
  }));
  EXPECT_STREQ(gtk_about_dialog_get_version(GTK_ABOUT_DIALOG(about)), "Version 1.0.0 (1.0.0)");
  EXPECT_NE(std::string(gtk_about_dialog_get_copyright(GTK_ABOUT_DIALOG(about))).find("Copyright"), std::string::npos);
  // The monitor's own icon, not one of the desktop theme's.
  GdkPixbuf* logo = gtk_about_dialog_get_logo(GTK_ABOUT_DIALOG(about));
  GdkPixbuf* own = gdk_pixbuf_new_from_file((PressmonBundle() / "Contents/Resources/dunsellow.png").c_str(), nullptr);
  ASSERT_NE(own, nullptr);
  ASSERT_NE(logo, nullptr) << "a theme icon: " << (gtk_about_dialog_get_logo_icon_name(GTK_ABOUT_DIALOG(about)) ?: "");
  EXPECT_TRUE(SamePixels(logo, own));
  g_object_unref(own);
  EXPECT_GE(SaveScreenshot(user, about, "pressmon-about-window.png"), 4u);
  EXPECT_GE(gtk_widget_get_allocated_width(about), TitleWidth(about)) << "title cut";
}

}  // namespace

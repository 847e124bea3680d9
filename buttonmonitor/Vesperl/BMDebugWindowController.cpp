/*
 * Keeps one process-wide debug window that shows the connection status and the three button states
 * as texts. Notification observers update the held strings and call showFields, which writes them
 * into the labels or, with no display, prints them to stderr. The window is built on its first
 * showing, its close box and Close button only hide it, and About opens the about dialog.
 */
#include "BMDebugWindowController.h"

#include <gtk/gtk.h>

#include <cstdio>

#include "BMApplicationIcon.h"
#include "BMDebugTexts.h"
#include "BMNotificationCenter.h"

namespace {

constexpr char kWindowTitle[] = "Camera Button Monitor";

// Created on the first sharedInstance call and never deleted.
BMDebugWindowController* sharedDWC = nullptr;

// Puts a right-aligned caption in column 0 and a read-only value label in column 1 of the given
// row, and returns the value label for later updates.
GtkWidget* AddRow(GtkGrid* grid, int row, const char* caption, const char* fieldName) {
  GtkWidget* label = gtk_label_new(caption);
  gtk_widget_set_halign(label, GTK_ALIGN_END);
  GtkWidget* field = gtk_label_new("");
  gtk_widget_set_name(field, fieldName);
  gtk_widget_set_halign(field, GTK_ALIGN_START);
  gtk_label_set_selectable(GTK_LABEL(field), TRUE);
  // A value to read (and copy from its menu), not to type in: it never takes
  // the keyboard, so no text caret shows in it.
  gtk_widget_set_can_focus(field, FALSE);
  gtk_label_set_width_chars(GTK_LABEL(field), 16);  // the longest text, so the window never jumps
  gtk_label_set_xalign(GTK_LABEL(field), 0);
  gtk_grid_attach(grid, label, 0, row, 1, 1);
  gtk_grid_attach(grid, field, 1, row, 1, 1);
  return field;
}

// A window manager's title bar shows the title in bold beside the window's
// icon and its buttons, and cuts it short where the window is narrower.
int TitleBarWidth(GtkWidget* window) {
  constexpr int kTitleBarControls = 120;  // icon and three buttons, with their spacing
  // Measured with the window's own font, so the width follows the theme.
  PangoLayout* layout = gtk_widget_create_pango_layout(window, gtk_window_get_title(GTK_WINDOW(window)));
  PangoAttrList* bold = pango_attr_list_new();
  pango_attr_list_insert(bold, pango_attr_weight_new(PANGO_WEIGHT_BOLD));
  pango_layout_set_attributes(layout, bold);
  pango_attr_list_unref(bold);
  int width = 0, height = 0;
  pango_layout_get_pixel_size(layout, &width, &height);
  g_object_unref(layout);
  // E.g. a title 200 pixels wide in bold asks for a window at least 320 pixels wide.
  return width + kTitleBarControls;
}

}  // namespace

BMDebugWindowController* BMDebugWindowController::sharedInstance(BMNotificationCenter* center) {
  if (!sharedDWC) sharedDWC = new BMDebugWindowController(center);  // lives as long as the process
  // Every call shows the window, also when it already exists.
  sharedDWC->showDebugWindow();
  return sharedDWC;
}

BMDebugWindowController::BMDebugWindowController(BMNotificationCenter* center) {
  // Starts from the texts for status 0, so the fields have text before any notification.
  BMButtonTexts off = BMButtonStatusTexts(0);
  _systemStatus = BMSystemStatusText(0);
  _zoomIn = off.zoomIn;
  _zoomOut = off.zoomOut;
  _record = off.record;
  // Without a display the controller still works and routes every update to stderr.
  _hasDisplay = gtk_init_check(nullptr, nullptr);
  // Dark, as the suite's other windows are.
  if (_hasDisplay) g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", TRUE, nullptr);
  // With a null center the texts never change after construction.
  if (center) {
    center->addObserver(kBMZoomBtnStateChange, [this](int v) { zoomBtnStateChange(v); });
    center->addObserver(kBMWebCamSystemStatusChange, [this](int v) { webCamSystemStatusChange(v); });
  }
}

void BMDebugWindowController::loadWindow() {
  _window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_widget_set_name(_window, "BMDebugWindow");
  gtk_window_set_title(GTK_WINDOW(_window), kWindowTitle);
  gtk_window_set_resizable(GTK_WINDOW(_window), FALSE);
  if (GdkPixbuf* icon = BMApplicationIcon()) {
    gtk_window_set_icon(GTK_WINDOW(_window), icon);
    g_object_unref(icon);
  } else {
    gtk_window_set_icon_name(GTK_WINDOW(_window), kBMApplicationIconName);
  }
  // The close box hides the window; the controller and its observers stay.
  g_signal_connect(_window, "delete-event", G_CALLBACK(gtk_widget_hide_on_delete), nullptr);

  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 18);
  gtk_container_set_border_width(GTK_CONTAINER(box), 18);
  GtkWidget* heading = gtk_label_new(nullptr);
  gtk_label_set_markup(GTK_LABEL(heading), "<b>Camera buttons</b>");
  gtk_widget_set_halign(heading, GTK_ALIGN_START);
  gtk_box_pack_start(GTK_BOX(box), heading, FALSE, FALSE, 0);

  GtkWidget* grid = gtk_grid_new();
  gtk_grid_set_row_spacing(GTK_GRID(grid), 8);
  gtk_grid_set_column_spacing(GTK_GRID(grid), 16);
  _webCamSystemStatusField = AddRow(GTK_GRID(grid), 0, "Connection", "_webCamSystemStatusField");
  _webCamZoomStatus_ZoomInField = AddRow(GTK_GRID(grid), 1, "Zoom in", "_webCamZoomStatus_ZoomInField");
  _webCamZoomStatus_ZoomOutField = AddRow(GTK_GRID(grid), 2, "Zoom out", "_webCamZoomStatus_ZoomOutField");
  _webCamButtonStatus_RecordField = AddRow(GTK_GRID(grid), 3, "Record", "_webCamButtonStatus_RecordField");
  gtk_box_pack_start(GTK_BOX(box), grid, FALSE, FALSE, 0);

  GtkWidget* buttons = gtk_button_box_new(GTK_ORIENTATION_HORIZONTAL);
  gtk_button_box_set_layout(GTK_BUTTON_BOX(buttons), GTK_BUTTONBOX_EDGE);
  gtk_box_set_spacing(GTK_BOX(buttons), 8);
  GtkWidget* version = gtk_button_new_with_mnemonic("_About");
  gtk_widget_set_name(version, "versionButton");
  GtkWidget* cancel = gtk_button_new_with_mnemonic("_Close");
  gtk_widget_set_name(cancel, "cancelButton");
  // connect_swapped passes the controller as the callback's only argument; lambdas without
  // captures convert to plain function pointers.
  g_signal_connect_swapped(version, "clicked", G_CALLBACK(+[](BMDebugWindowController* c) { c->versionClicked(); }),
                           this);
  g_signal_connect_swapped(cancel, "clicked", G_CALLBACK(+[](BMDebugWindowController* c) { c->cancelClicked(); }),
                           this);
  gtk_container_add(GTK_CONTAINER(buttons), version);
  gtk_container_add(GTK_CONTAINER(buttons), cancel);
  gtk_box_pack_end(GTK_BOX(box), buttons, FALSE, FALSE, 0);

  gtk_container_add(GTK_CONTAINER(_window), box);
  // Only the contents are shown; the window itself stays hidden until showDebugWindow shows it.
  gtk_widget_show_all(box);
  // Wide enough for the whole title.
  gtk_widget_set_size_request(_window, TitleBarWidth(_window), -1);
  // Fills the new labels with whatever texts arrived before the window existed.
  showFields();
}

void BMDebugWindowController::showFields() {
  // Headless, each update prints one line.
  if (!_hasDisplay) {
    std::fprintf(stderr, "Pressmon debug: status=%s zoomin=%s zoomout=%s record=%s\n", _systemStatus.c_str(),
                 _zoomIn.c_str(), _zoomOut.c_str(), _record.c_str());
    return;
  }
  // Before the window is built only the held strings change; loadWindow writes them later.
  if (!_window) return;
  gtk_label_set_text(GTK_LABEL(_webCamSystemStatusField), _systemStatus.c_str());
  gtk_label_set_text(GTK_LABEL(_webCamZoomStatus_ZoomInField), _zoomIn.c_str());
  gtk_label_set_text(GTK_LABEL(_webCamZoomStatus_ZoomOutField), _zoomOut.c_str());
  gtk_label_set_text(GTK_LABEL(_webCamButtonStatus_RecordField), _record.c_str());
}

void BMDebugWindowController::showDebugWindow() {
  if (!_hasDisplay) {
    showFields();
    return;
  }
  if (!_window) loadWindow();
  // A window already visible is left as it is, not raised.
  if (gtk_widget_get_visible(_window)) return;
  gtk_widget_show(_window);
  gtk_window_set_title(GTK_WINDOW(_window), versionString().c_str());
}

std::string BMDebugWindowController::versionString() const {
  // Before the window exists this is the fixed title.
  return _window ? gtk_window_get_title(GTK_WINDOW(_window)) : kWindowTitle;
}

void BMDebugWindowController::closeDebugWindow() {
  // Hides only; the window and its labels are kept for the next showing.
  if (_window && gtk_widget_get_visible(_window)) gtk_widget_hide(_window);
}

void BMDebugWindowController::cancelClicked() { closeDebugWindow(); }

void BMDebugWindowController::versionClicked() {
  // The about dialog is only opened when GTK started.
  if (_hasDisplay) _aboutWindowController.showWindow();
}

void BMDebugWindowController::webCamSystemStatusChange(int value) {
  _systemStatus = BMSystemStatusText(value);
  showFields();
}

void BMDebugWindowController::zoomBtnStateChange(int value) {
  // One status value sets all three button texts together.
  BMButtonTexts texts = BMButtonStatusTexts(value);
  _zoomIn = texts.zoomIn;
  _zoomOut = texts.zoomOut;
  _record = texts.record;
  showFields();
}

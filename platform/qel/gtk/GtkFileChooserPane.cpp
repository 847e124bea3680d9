/*
 * Builds GTK widgets from a FileChooserPane's controls: the picture becomes the chooser's preview
 * widget, and the rest are packed into a vertical box that becomes the chooser's extra widget.
 * When the user toggles a check box or moves a slider, the handler writes the new value into the
 * pane's control and calls Tell. Tell reports the change with the current filter index through the
 * pane's changed callback, then runs Sync to redraw every widget from the controls. Sync sets
 * syncing_ while it works, so the widget signals its own updates fire are not taken for user
 * changes.
 */
#include "GtkFileChooserPane.h"

#include "GtkBackend.h"
#include "GtkFileChooserWatch.h"
#include "qel/QelWideText.h"

namespace qel::gtk {

namespace {

GtkWidget* MakeWidget(const FileChooserControl& c) {
  GtkWidget* w = nullptr;
  switch (c.kind) {
    case FileChooserControl::kRow:
      w = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
      break;
    case FileChooserControl::kCheck:
      w = gtk_check_button_new_with_label(ToU8(c.text).c_str());
      break;
    case FileChooserControl::kSlider:
      // A step or page of zero or less falls back to 1, so a slider given step 0 still moves by 1
      // per key press.
      w = gtk_scale_new_with_range(GTK_ORIENTATION_HORIZONTAL, c.min, c.max, c.step > 0 ? c.step : 1);
      gtk_scale_set_draw_value(GTK_SCALE(w), FALSE);
      gtk_range_set_increments(GTK_RANGE(w), c.step > 0 ? c.step : 1, c.page > 0 ? c.page : 1);
      gtk_widget_set_size_request(w, 180, -1);
      break;
    case FileChooserControl::kLabel:
      w = gtk_label_new(ToU8(c.text).c_str());
      break;
    case FileChooserControl::kPicture:
      w = gtk_image_new();
      gtk_widget_set_size_request(w, c.room.cx, c.room.cy);
      // Off the list on one side and the dialog's edge on the other.
      gtk_widget_set_margin_start(w, 8);
      gtk_widget_set_margin_end(w, 8);
      break;
  }
  // The widget's name is the control's name, which is how the toggle and value handlers find their
  // control again.
  gtk_widget_set_name(w, c.name.c_str());
  return w;
}

}  // namespace

ChooserPane::ChooserPane(GtkFileChooser* chooser, FileChooserPane* pane, std::vector<GtkFileFilter*> filters, bool save)
    : chooser_(chooser), pane_(pane), filters_(std::move(filters)), save_(save) {
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
  gtk_widget_set_name(box, pane->name.c_str());
  for (const FileChooserControl& c : pane->controls) {
    GtkWidget* w = MakeWidget(c);
    // A duplicate name replaces the earlier widget in the map. A row must come before the controls
    // that name it, because the lookup below only finds widgets already made.
    widgets_[c.name] = w;
    if (c.kind == FileChooserControl::kPicture) {
      preview_ = w;
      gtk_file_chooser_set_preview_widget(chooser_, w);
      gtk_file_chooser_set_use_preview_label(chooser_, FALSE);
      // The picture is not packed into the box and has no signal handler; only Sync and the
      // preview signal touch it.
      continue;
    }
    // An empty or unknown row name packs the control straight into the pane's box.
    auto row = c.row.empty() ? widgets_.end() : widgets_.find(c.row);
    // Only a slider expands, taking up the row's spare width.
    gtk_box_pack_start(GTK_BOX(row == widgets_.end() ? box : row->second), w, c.kind == FileChooserControl::kSlider,
                       TRUE, 0);
    if (c.kind == FileChooserControl::kCheck) g_signal_connect(w, "toggled", G_CALLBACK(&ChooserPane::OnToggled), this);
    if (c.kind == FileChooserControl::kSlider)
      g_signal_connect(w, "value-changed", G_CALLBACK(&ChooserPane::OnValue), this);
  }
  // Everything is shown here; Sync then hides the controls that are not visible.
  gtk_widget_show_all(box);
  gtk_file_chooser_set_extra_widget(chooser_, box);
  g_signal_connect(chooser_, "notify::filter", G_CALLBACK(&ChooserPane::OnFilter), this);
  g_signal_connect(chooser_, "selection-changed", G_CALLBACK(&ChooserPane::OnSelection), this);
  // The chooser makes its preview active anew for each file it previews.
  g_signal_connect(chooser_, "update-preview", G_CALLBACK(&ChooserPane::OnPreview), this);
  // Starting equal to the proposed name means the first Sync leaves the name field alone; only
  // later changes to proposedName reach the chooser.
  shown_name_ = pane_->proposedName;
  Sync();
}

void ChooserPane::OnToggled(GtkToggleButton* button, gpointer self) {
  auto* p = static_cast<ChooserPane*>(self);
  // Sync's own set_active emits toggled, and this guard keeps that from being reported.
  if (p->syncing_) return;
  const std::string name = gtk_widget_get_name(GTK_WIDGET(button));
  if (FileChooserControl* c = p->pane_->Find(name)) c->value = gtk_toggle_button_get_active(button) ? 1 : 0;
  p->Tell(FileChooserPane::kControl, name, {});
}

void ChooserPane::OnValue(GtkRange* range, gpointer self) {
  auto* p = static_cast<ChooserPane*>(self);
  if (p->syncing_) return;
  const std::string name = gtk_widget_get_name(GTK_WIDGET(range));
  // Rounds to the nearest whole number, so 3.6 becomes 4.
  if (FileChooserControl* c = p->pane_->Find(name)) c->value = int32_t(gtk_range_get_value(range) + 0.5);
  p->Tell(FileChooserPane::kControl, name, {});
}

void ChooserPane::OnFilter(GObject* chooser, GParamSpec*, gpointer self) {
  auto* p = static_cast<ChooserPane*>(self);
  // The program's own choice as the chooser shows: only what it changed shows.
  if (ChooserWatch::ProgramSetsFilter(chooser)) {
    p->Sync();
    return;
  }
  // A filter the user chose is reported with no control name and no file.
  p->Tell(FileChooserPane::kFilter, {}, {});
}

void ChooserPane::OnSelection(GtkFileChooser* chooser, gpointer self) {
  std::string first;
  // With nothing selected the filename is null and an empty file is reported.
  if (gchar* file = gtk_file_chooser_get_filename(chooser)) {
    first = file;
    g_free(file);
  }
  static_cast<ChooserPane*>(self)->Tell(FileChooserPane::kSelection, {}, first);
}

void ChooserPane::OnPreview(GtkFileChooser*, gpointer self) {
  auto* p = static_cast<ChooserPane*>(self);
  // Sync sets the preview's active state again after the chooser has reset it for the new file.
  if (!p->syncing_) p->Sync();
}

// Returns -1 when the current filter is not one of the request's, for example when no filter is
// set.
int32_t ChooserPane::FilterIndex() const {
  GtkFileFilter* now = gtk_file_chooser_get_filter(chooser_);
  for (size_t i = 0; i < filters_.size(); ++i) {
    if (filters_[i] == now) return int32_t(i);
  }
  return -1;
}

void ChooserPane::Tell(FileChooserPane::Change change, const std::string& control, const std::string& file) {
  // The callback may change the controls or proposedName, and the Sync that follows shows those
  // changes.
  if (pane_->changed) pane_->changed(*pane_, change, control, FilterIndex(), file);
  Sync();
}

void ChooserPane::Sync() {
  syncing_ = true;
  for (const FileChooserControl& c : pane_->controls) {
    auto it = widgets_.find(c.name);
    if (it == widgets_.end()) continue;
    GtkWidget* w = it->second;
    switch (c.kind) {
      case FileChooserControl::kCheck:
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w), c.value != 0);
        gtk_button_set_label(GTK_BUTTON(w), ToU8(c.text).c_str());
        break;
      case FileChooserControl::kSlider:
        gtk_range_set_value(GTK_RANGE(w), c.value);
        break;
      case FileChooserControl::kLabel:
        gtk_label_set_text(GTK_LABEL(w), ToU8(c.text).c_str());
        break;
      case FileChooserControl::kPicture:
        // Drawn only when the buffer holds at least width × height × 4 bytes (100×50 needs 20000);
        // otherwise the image is cleared.
        if (c.size.cx > 0 && c.size.cy > 0 && c.rgba.size() >= size_t(c.size.cx) * size_t(c.size.cy) * 4) {
          // g_bytes_new copies the pixels, so the pixbuf does not depend on rgba staying alive.
          GBytes* bytes = g_bytes_new(c.rgba.data(), size_t(c.size.cx) * size_t(c.size.cy) * 4);
          // Pixels are 8-bit RGBA with alpha, in rows exactly width × 4 bytes long.
          GdkPixbuf* picture = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, c.size.cx, c.size.cy,
                                                         c.size.cx * 4);
          g_bytes_unref(bytes);
          gtk_image_set_from_pixbuf(GTK_IMAGE(w), picture);
          g_object_unref(picture);
        } else {
          gtk_image_clear(GTK_IMAGE(w));
        }
        // The preview is active only when the control is visible and has a positive size, even
        // when the image was just cleared.
        gtk_file_chooser_set_preview_widget_active(chooser_, c.visible && c.size.cx > 0 && c.size.cy > 0);
        break;
      case FileChooserControl::kRow:
        break;
    }
    // The picture shows and hides through the preview's active state instead.
    if (c.kind != FileChooserControl::kPicture) gtk_widget_set_visible(w, c.visible);
  }
  if (save_ && pane_->proposedName != shown_name_) {
    shown_name_ = pane_->proposedName;
    // An empty proposed name is recorded but not put into the name field.
    if (!shown_name_.empty()) gtk_file_chooser_set_current_name(chooser_, ToU8(QelDisplayName(shown_name_)).c_str());
  }
  syncing_ = false;
}

}  // namespace qel::gtk

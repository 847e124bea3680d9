#pragma once
// The program's own pane in a GTK file chooser (qel/QelFileChooser.h): its
// rows of check boxes, sliders and labels become the chooser's extra widget
// and its picture the chooser's preview; the program hears what the user
// changes, and what the program changes shows at once.
#include <gtk/gtk.h>

#include <map>
#include <string>
#include <vector>

#include "qel/QelFileChooser.h"

namespace qel::gtk {

class ChooserPane {
 public:
  // `filters` in the order of the request's; the pane is set on the chooser.
  ChooserPane(GtkFileChooser* chooser, FileChooserPane* pane, std::vector<GtkFileFilter*> filters, bool save);
  ChooserPane(const ChooserPane&) = delete;
  ChooserPane& operator=(const ChooserPane&) = delete;

 private:
  static void OnToggled(GtkToggleButton* button, gpointer self);
  static void OnValue(GtkRange* range, gpointer self);
  static void OnFilter(GObject*, GParamSpec*, gpointer self);
  static void OnSelection(GtkFileChooser*, gpointer self);
  static void OnPreview(GtkFileChooser*, gpointer self);
  void Tell(FileChooserPane::Change change, const std::string& control, const std::string& file);
  int32_t FilterIndex() const;
  // The widgets as the controls are now.
  void Sync();

  GtkFileChooser* chooser_;
  FileChooserPane* pane_;
  std::vector<GtkFileFilter*> filters_;
  bool save_;
  std::map<std::string, GtkWidget*> widgets_;  // by control name; the chooser owns them
  GtkWidget* preview_ = nullptr;
  bool syncing_ = false;
  std::u16string shown_name_;
};

}  // namespace qel::gtk

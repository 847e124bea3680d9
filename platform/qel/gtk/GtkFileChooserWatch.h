#pragma once
// Watches the dialog of a GTK file chooser while it runs (its own, or the
// one behind a GtkFileChooserNative, which a portal may stand in for): tells
// the program when it shows, and of the filter and the files the user
// chooses, and, when asked, keeps Return, keypad Enter and Escape from other
// keys from answering it; its name field takes Control+A, X, C and V by the
// keys of a US keyboard where the layout has no Latin group.
#include <gtk/gtk.h>

#include <vector>

#include "qel/QelFileChooser.h"

namespace qel::gtk {

class ChooserWatch {
 public:
  // `filters` in the order of the request's; `dialog` null: nothing to watch.
  ChooserWatch(const FileChooserRequest& request, std::vector<GtkFileFilter*> filters, GtkWidget* dialog);
  ~ChooserWatch();
  ChooserWatch(const ChooserWatch&) = delete;
  ChooserWatch& operator=(const ChooserWatch&) = delete;

  // Whether a key event is an answer key's symbol from another key.
  static bool ForeignAnswerKey(const GdkEventKey* key);
  // Whether the filter of `chooser` changes now because the program set it
  // (as it shows), not because the user chose it.
  static bool ProgramSetsFilter(gpointer chooser);

 private:
  static void OnShow(GtkWidget* dialog, gpointer self);
  static gboolean OnKey(GtkWidget* dialog, GdkEventKey* key, gpointer self);
  static void OnFilter(GObject*, GParamSpec*, gpointer self);
  static void OnSelection(GtkFileChooser* chooser, gpointer self);
  int32_t FilterIndex() const;

  const FileChooserRequest& request_;
  std::vector<GtkFileFilter*> filters_;
  GtkWidget* dialog_ = nullptr;  // held while watched
};

}  // namespace qel::gtk

// Tool tips: asked for when GTK is about to show one, so a tip always says
// what the control under the pointer says now (a button that changed says
// its new text), covers only that control's area, and never shows while a
// button is held, a drop-down list or menu is open, or a dialog in front
// (ours or GTK's own) blocks the window.
#include "GtkBackend.h"
#include "GtkWindowHost.h"
#include "qel/QelMenuBar.h"

namespace qel::gtk {

gboolean GtkWindowHost::OnQueryTooltip(GtkWidget*, gint x, gint y, gboolean keyboard, GtkTooltip* tooltip,
                                       gpointer self) {
  auto* h = static_cast<GtkWindowHost*>(self);
  if (!h->window_ || !h->window_->Root() || h->pressed_ || h->sliding_ || h->pointer_taken_ || h->drag_armed_ ||
      QelIsPopupOpen()) {
    return FALSE;
  }
  // No tip of a window a dialog in front blocks: it would stand over the dialog.
  if (GtkBackend* backend = GtkBackend::Active(); backend && backend->InputBlocked(h->window_)) return FALSE;
  // Nor while one of GTK's own dialogs (page set-up, file chooser) runs modal.
  if (GtkWidget* grab = gtk_grab_get_current(); grab && gtk_widget_get_toplevel(grab) != h->toplevel_) return FALSE;
  Element* at = keyboard ? h->focus_ : h->window_->Root()->ElementAt(POINT{x, y});
  for (Element* e = at; e; e = e->Parent()) {
    if (e->Tips().empty()) continue;
    if (!e->EffectivelyVisible()) return FALSE;
    h->tip_ = e->Tips();
    gtk_label_set_text(GTK_LABEL(h->TipLabel()), ToU8(h->tip_).c_str());
    gtk_tooltip_set_custom(tooltip, h->TipLabel());
    // Leaving the control asks again (the next control has its own tip).
    const SRect32 b = e->Bounds();
    GdkRectangle area{b.left, b.top, b.right - b.left, b.bottom - b.top};
    gtk_tooltip_set_tip_area(tooltip, &area);
    return TRUE;
  }
  return FALSE;
}

GtkWidget* GtkWindowHost::TipLabel() {
  if (!tip_label_) {
    // GTK's own tip breaks lines only between words: a long file name
    // would run off the screen. As wide as GTK's, broken anywhere if need be.
    tip_label_ = GTK_WIDGET(g_object_ref_sink(gtk_label_new(nullptr)));
    gtk_label_set_line_wrap(GTK_LABEL(tip_label_), TRUE);
    gtk_label_set_line_wrap_mode(GTK_LABEL(tip_label_), PANGO_WRAP_WORD_CHAR);
    gtk_label_set_max_width_chars(GTK_LABEL(tip_label_), 70);
    gtk_label_set_xalign(GTK_LABEL(tip_label_), 0);
    // A hyphen at a break would read as part of the name.
    PangoAttrList* attributes = pango_attr_list_new();
    pango_attr_list_insert(attributes, pango_attr_insert_hyphens_new(FALSE));
    gtk_label_set_attributes(GTK_LABEL(tip_label_), attributes);
    pango_attr_list_unref(attributes);
    gtk_widget_show(tip_label_);
  }
  return tip_label_;
}

void GtkWindowHost::RefreshToolTip() {
  if (window_ && area_) gtk_widget_trigger_tooltip_query(area_);
}

void GtkWindowHost::RefreshChangedToolTip() {
  // Asking again restarts GTK's delay before a tip shows: only when the tip
  // under the pointer is not the one last given (a live picture repaints
  // its page all the time).
  const std::u16string* now = nullptr;
  for (Element* e : hover_) {
    if (!e->Tips().empty()) {
      now = &e->Tips();
      break;
    }
  }
  if (now ? *now != tip_ : !tip_.empty()) {
    tip_ = now ? *now : std::u16string();
    RefreshToolTip();
  }
}

}  // namespace qel::gtk

// Pointer and key input of the GTK backend reaches the elements.
#include "GtkTestSupport.h"
#include "QelGtk.h"
#include "qel/QelElement.h"

namespace gtktest {
namespace {

// The enabled and disabled buttons, the edit limited to 5 characters, the 0 to 100 slider and the
// two-item combo are each exercised by one of the tests below; the point 280,150 lies inside the
// 300 by 160 root but outside every element.
const char* kLayout = R"(<layout name="cata_root" w="300" h="160">
  <element type="butn" name="butn_Go" x="10" y="10" w="100" h="30" text="Go"/>
  <element type="butn" name="butn_Off" x="120" y="10" w="100" h="30" text="Off" enabled="0"/>
  <element type="cedt" name="cedt_Name" x="10" y="60" w="200" h="24" limit="5"/>
  <element type="scrl" name="scrl_Zoom" x="10" y="100" w="200" h="16" min="0" max="100"/>
  <element type="comb" name="comb_Size" x="220" y="60" w="70" h="24">
    <item text="Small"/><item text="Large"/>
  </element>
</layout>)";

// Counted with w.Count like the QEL_EV_ codes; the hover test expects one of each per crossing of
// an element's edge.
constexpr int32_t kEnter = 0x40000007;
constexpr int32_t kLeave = 0x40000008;

using GtkInputTest = GtkBackendTest;

TEST_F(GtkInputTest, PressAndReleaseOnAButtonClicksIt) {
  RecordingWindow w;
  ASSERT_TRUE(w.Open(kLayout, u"Input"));
  ClickAtPoint(&w, CentreOf(&w, "butn_Go"));
  EXPECT_EQ(w.Count("butn_Go", QEL_EV_CLICK), 1);

  // Released somewhere else: no click.
  Press(&w, CentreOf(&w, "butn_Go"));
  // Over the bare root, away from the button, so the press stays unmatched and the count stays at
  // 1.
  Release(&w, POINT{280, 150});
  EXPECT_EQ(w.Count("butn_Go", QEL_EV_CLICK), 1);

  // A disabled button does nothing.
  ClickAtPoint(&w, CentreOf(&w, "butn_Off"));
  EXPECT_EQ(w.Count("butn_Off", QEL_EV_CLICK), 0);
}

TEST_F(GtkInputTest, PointerEnteringAndLeavingIsReported) {
  RecordingWindow w;
  ASSERT_TRUE(w.Open(kLayout, u"Hover"));
  MoveTo(&w, CentreOf(&w, "butn_Go"));
  // Still within butn_Go's 10..110 by 10..40 box, so no leave and no second enter.
  MoveTo(&w, POINT{20, 20});  // still inside
  EXPECT_EQ(w.Count("butn_Go", kEnter), 1);
  EXPECT_EQ(w.Count("butn_Go", kLeave), 0);
  EXPECT_EQ(w.Count("cata_root", kEnter), 1);
  MoveTo(&w, POINT{280, 150});
  EXPECT_EQ(w.Count("butn_Go", kLeave), 1);
  // The pointer left only the button; the root spans the whole window, so it reports no leave.
  EXPECT_EQ(w.Count("cata_root", kLeave), 0);  // the pointer is still over the panel
}

TEST_F(GtkInputTest, NativeEntryAndEditElementStayInStep) {
  RecordingWindow w;
  ASSERT_TRUE(w.Open(kLayout, u"Edit"));
  qel::Element* edit = qel::Element::From(w.GetElementByName("cedt_Name"));
  GtkWidget* entry = qel::gtk::NativeEntry(&w, edit);
  ASSERT_NE(entry, nullptr);

  // The element hears what was typed on the loop's next turn, once.
  gtk_entry_set_text(GTK_ENTRY(entry), "Tray");
  // The element learns of the native change only when the loop turns, so the test pumps instead of
  // checking at once.
  ASSERT_TRUE(PumpUntil([&] { return edit->Text() == u"Tray"; }));
  EXPECT_EQ(w.Count("cedt_Name", QEL_EV_EDIT_CHANGED), 1);

  gtk_entry_set_text(GTK_ENTRY(entry), "Document");  // past the limit of 5
  // The limit of 5 keeps the first five characters, so "Document" ends as "Docum".
  ASSERT_TRUE(PumpUntil([&] { return edit->Text() == u"Docum"; }));

  // The other direction: setting the element's text reaches the native entry, again on a later
  // turn.
  edit->SetText(u"Set");
  ASSERT_TRUE(PumpUntil([&] { return std::string(gtk_entry_get_text(GTK_ENTRY(entry))) == "Set"; }));

  edit->Show(false);
  // Hiding the element drops its native entry, so the lookup then returns null.
  ASSERT_TRUE(PumpUntil([&] { return qel::gtk::NativeEntry(&w, edit) == nullptr; }));
}

TEST_F(GtkInputTest, ReturnInAnEntryStillGoesToTheWindow) {
  RecordingWindow w;
  ASSERT_TRUE(w.Open(kLayout, u"Keys"));
  qel::Element* edit = qel::Element::From(w.GetElementByName("cedt_Name"));
  GtkWidget* entry = qel::gtk::NativeEntry(&w, edit);
  ASSERT_NE(entry, nullptr);
  gtk_widget_grab_focus(entry);
  std::vector<uint32_t> keys;
  w.RegisterMessage(QEL_WM_KEYDOWN, [&](QELWPARAM wp, QELLPARAM, bool& handled) {
    keys.push_back(uint32_t(wp));
    handled = true;
    return intptr_t(0);
  });
  SendKey(&w, GDK_KEY_a);       // typing stays in the entry
  SendKey(&w, GDK_KEY_Return);
  gtk_widget_grab_focus(qel::gtk::NativeContent(&w));
  SendKey(&w, GDK_KEY_Left);
  // The typed "a" stays in the entry; only Return and then Left reach the window's key handler, in
  // that order.
  EXPECT_EQ(keys, (std::vector<uint32_t>{13, 28}));
}

TEST_F(GtkInputTest, DraggingASliderMovesItsPosition) {
  RecordingWindow w;
  ASSERT_TRUE(w.Open(kLayout, u"Slider"));
  qel::Element* slider = qel::Element::From(w.GetElementByName("scrl_Zoom"));
  SRect32 r = slider->Bounds();
  // The press lands on the track's middle: with 4 pixels of inset each side, x is 10 + 4 + (200 -
  // 8) / 2 = 110, and pos becomes 50 of 0..100.
  Press(&w, POINT{r.left + 4 + (r.right - r.left - 8) / 2, r.top + 4});
  EXPECT_EQ(slider->Scroll().pos, 50);
  // Dragging 40 pixels past the right end clamps the position at the maximum, 100.
  MoveTo(&w, POINT{r.right + 40, r.top + 4});
  Release(&w, POINT{r.right + 40, r.top + 4});
  EXPECT_EQ(slider->Scroll().pos, 100);
  EXPECT_GE(w.Count("scrl_Zoom", QEL_EV_SLIDER_END), 2);
}

TEST_F(GtkInputTest, ComboPopUpPicksAnItem) {
  RecordingWindow w;
  ASSERT_TRUE(w.Open(kLayout, u"Combo"));
  qel::Element* combo = qel::Element::From(w.GetElementByName("comb_Size"));
  Press(&w, CentreOf(&w, "comb_Size"));
  // The combo's pop-up is attached to the window's native content widget, which is how the test
  // finds it.
  GList* menus = gtk_menu_get_for_attach_widget(qel::gtk::NativeContent(&w));
  ASSERT_NE(menus, nullptr);
  GtkWidget* menu = GTK_WIDGET(menus->data);
  GList* items = gtk_container_get_children(GTK_CONTAINER(menu));
  ASSERT_EQ(g_list_length(items), 2u);
  EXPECT_STREQ(gtk_menu_item_get_label(GTK_MENU_ITEM(g_list_nth_data(items, 1))), "Large");
  // Activating the second item, "Large", should select index 1 and send one selection change.
  gtk_menu_shell_activate_item(GTK_MENU_SHELL(menu), GTK_WIDGET(g_list_nth_data(items, 1)), TRUE);
  g_list_free(items);
  EXPECT_EQ(combo->Selection(), 1);
  EXPECT_EQ(w.Count("comb_Size", QEL_EV_SEL_CHANGE), 1);
  // The menu goes once it has closed.
  ASSERT_TRUE(PumpUntil([&] { return gtk_menu_get_for_attach_widget(qel::gtk::NativeContent(&w)) == nullptr; }));
}

TEST_F(GtkInputTest, OpenComboPopUpGoesWithItsWindow) {
  RecordingWindow w;
  ASSERT_TRUE(w.Open(kLayout, u"Combo closing"));
  Press(&w, CentreOf(&w, "comb_Size"));
  GList* menus = gtk_menu_get_for_attach_widget(qel::gtk::NativeContent(&w));
  ASSERT_NE(menus, nullptr);
  gpointer menu = menus->data;
  // The weak pointer turns menu into null once the pop-up is finalised, which is what closing its
  // window must bring about.
  g_object_add_weak_pointer(G_OBJECT(menu), &menu);
  EXPECT_EQ(w.Close(), 1);
  ASSERT_TRUE(PumpUntil([&] { return menu == nullptr; }));
}

// The cursor an element asks for shows at once, also while the pointer
// rests on it; a busy window (the watch on its root) shows the watch
// everywhere, and what was asked before comes back after.
TEST_F(GtkInputTest, CursorChangesShowWhileThePointerRests) {
  RecordingWindow w;
  ASSERT_TRUE(w.Open(kLayout, u"Cursor"));
  GdkWindow* gw = gtk_widget_get_window(qel::gtk::NativeContent(&w));
  GdkDisplay* display = gdk_window_get_display(gw);
  // Compares the window's cursor by pointer with the named cursor; this holds because the display
  // caches named cursors, and null means none set.
  auto is = [&](const char* name) {
    GdkCursor* want = name ? gdk_cursor_new_from_name(display, name) : nullptr;
    const bool same = gdk_window_get_cursor(gw) == want;  // named cursors are cached
    if (want) g_object_unref(want);
    return same;
  };
  qel::Element* go = qel::Element::From(w.GetElementByName("butn_Go"));
  MoveTo(&w, CentreOf(&w, "butn_Go"));
  EXPECT_TRUE(is(nullptr));
  // Each id asked for shows as the paired cursor while the pointer rests, with no motion needed.
  go->SetCursorId(9);
  EXPECT_TRUE(is("grab"));
  go->SetCursorId(8);
  EXPECT_TRUE(is("grabbing"));
  // The root's cursor wins over the element's while set; setting 0 brings back the element's.
  w.Root()->SetCursorId(7);
  EXPECT_TRUE(is("wait"));
  w.Root()->SetCursorId(0);
  EXPECT_TRUE(is("grabbing"));
  MoveTo(&w, POINT{280, 150});  // off the button
  // Over the bare root no cursor is set.
  EXPECT_TRUE(is(nullptr));
}

}  // namespace
}  // namespace gtktest

// The preview of the print dialog from the keyboard, through the X server:
// Tab reaches it and a click on it gives it the keys; it rings the chosen
// cell, the arrows choose cells and the cell actions' keys act on the one
// chosen; Shift+F10 and the menu key open the cell's menu where the cell is,
// each action shown with its key; Control and the wheel zoom at the pointer.
#include "PrintwellClickFixture.h"

using namespace printwelltest;

namespace {

class PrintwellKeyboard : public PrintwellClick {
 protected:
  // Whether the preview holds the keys (the toolkit's global value 2).
  bool PreviewHasKeys(CQelWindow* w) {
    bool has = false;
    user_->OnMain([&] {
      qel::Element* view = hl::FindElement(w, "cata_printpreview1");
      has = view && Qel0GetGValue(2) == reinterpret_cast<intptr_t>(view->Handle());
    });
    return has;
  }
  // The text of the open pop-up's item whose label is `label` (its key after a tab).
  std::string MenuItemText(const std::string& label) {
    std::string text;
    user_->OnMain([&] {
      CQelWindow* popup = QelGetPopupSurface();
      if (!popup || !popup->Root()) return;
      for (qel::Element* e : popup->Root()->Children()) {
        const std::string t = QelToUTF8(e->Text());
        if (t.substr(0, t.find('\t')) == label) text = t;
      }
    });
    return text;
  }
  // The open pop-up's top left corner on the screen (its window's, which
  // may hold a shadow round the menu).
  std::optional<POINT> MenuCorner() {
    std::optional<POINT> at;
    user_->OnMain([&] {
      CQelWindow* popup = QelGetPopupSurface();
      GtkWidget* top = popup ? qel::gtk::NativeWindow(popup) : nullptr;
      if (!top || !gtk_widget_get_window(top)) return;
      int x = 0, y = 0;
      gdk_window_get_origin(gtk_widget_get_window(top), &x, &y);
      at = POINT{x, y};
    });
    return at;
  }
  // The menu open with `label` in it, and on the screen with the keyboard.
  bool MenuOpenWith(const std::string& label) {
    return user_->WaitFor([&] {
      const std::vector<std::string> items = user_->OpenMenuItems();
      CQelWindow* popup = QelGetPopupSurface();
      GtkWidget* top = popup ? qel::gtk::NativeWindow(popup) : nullptr;
      return std::find(items.begin(), items.end(), label) != items.end() && top &&
             gtk_window_is_active(GTK_WINDOW(top));
    });
  }
  bool MenuClosed() {
    return user_->Key("Escape") && user_->WaitFor([&] { return user_->OpenMenuItems().empty(); });
  }
  // The key that goes from cell 0 to cell 1 of the page shown (beside it, or under it).
  std::string TowardCellOne(CQelWindow* w) {
    const SRect32 a = Cell(w, CurrentPage(w), 0).cellRect, b = Cell(w, CurrentPage(w), 1).cellRect;
    return b.left >= a.right ? "Right" : "Down";
  }
};

TEST_F(PrintwellKeyboard, TabAndAClickGiveThePreviewTheKeysWhichChooseCellsAndOpenTheirMenu) {
  StartPrinting();
  Script([&] {
    CQelWindow* w = WaitForDialog();
    ASSERT_NE(w, nullptr);
    if (!Shows(w, "comb_Paper", u"Letter")) {
      ASSERT_TRUE(Pick(w, "comb_Paper", "Letter"));
    }
    ASSERT_TRUE(Pick(w, "comb_Brand", "Generic"));
    ASSERT_TRUE(Pick(w, "comb_Template", "Photo 4 x 6 in (2) - Letter"));
    ASSERT_TRUE(StripFollows(w, 2));
    // Tab from control to control reaches the preview.
    ASSERT_TRUE(user_->Focus(w));
    std::vector<std::string> stops;
    for (int i = 0; i < 30 && !PreviewHasKeys(w); ++i) {
      qel::Element* before = nullptr;
      user_->OnMain([&] { before = qel::gtk::KeyboardFocus(w, nullptr); });
      ASSERT_TRUE(user_->Key("Tab"));
      ASSERT_TRUE(user_->WaitFor([&] { return qel::gtk::KeyboardFocus(w, nullptr) != before; }));
      user_->OnMain([&] { stops.push_back(qel::gtk::KeyboardFocus(w, nullptr)->Name()); });
    }
    ASSERT_TRUE(PreviewHasKeys(w));
    // The preview itself is the stop, not a control inside it.
    EXPECT_EQ(stops.back(), "cata_printpreview1");
    // The arrows choose the next cell and back; a cell action's key acts on it.
    const std::string toward = TowardCellOne(w), back = toward == "Right" ? "Left" : "Up";
    ASSERT_TRUE(user_->WaitFor([&] { return SelectedCell(w) == 0; }));
    ASSERT_TRUE(user_->Key(toward));
    ASSERT_TRUE(user_->WaitFor([&] { return SelectedCell(w) == 1; }));
    const int32_t turned = Cell(w, CurrentPage(w), 1).rotation;
    ASSERT_TRUE(user_->Key("r"));
    ASSERT_TRUE(user_->WaitFor([&] { return Cell(w, CurrentPage(w), 1).rotation != turned; }));
    ASSERT_TRUE(user_->Key(back));
    ASSERT_TRUE(user_->WaitFor([&] { return SelectedCell(w) == 0; }));
    for (int i = 0; i < 10; ++i) user_->Settle();  // the ring drawn on the screen
    EXPECT_TRUE(SaveScreen(w, testenv::BuildDir() / "screenshots/print-dialog-preview-keys.png"));
    // Shift+F10 and the menu key: the chosen cell's menu, on the cell, each
    // action with its key.
    const std::optional<POINT> centre = CellCentre(w, 0, 0.25);
    ASSERT_TRUE(centre);
    for (const char* key : {"shift+F10", "Menu"}) {
      SCOPED_TRACE(key);
      // As a hand does: the key once the dialog has the keyboard back.
      ASSERT_TRUE(user_->Key(w, key));
      ASSERT_TRUE(MenuOpenWith("Turn Right"));
      EXPECT_EQ(MenuItemText("Turn Right"), "Turn Right\tR");
      EXPECT_EQ(MenuItemText("Copy"), "Copy\tCtrl+C");
      EXPECT_EQ(MenuItemText("Leave Out"), "Leave Out\tL");
      const std::optional<POINT> corner = MenuCorner();
      ASSERT_TRUE(corner);
      EXPECT_LE(std::abs(corner->x - centre->x), 12) << corner->x << " " << centre->x;
      EXPECT_LE(std::abs(corner->y - centre->y), 12) << corner->y << " " << centre->y;
      if (std::string(key) == "Menu") {
        for (int i = 0; i < 10; ++i) user_->Settle();  // the menu drawn on the screen
        EXPECT_TRUE(SaveScreen(w, testenv::BuildDir() / "screenshots/print-dialog-cell-menu-keys.png"));
      }
      ASSERT_TRUE(MenuClosed());
    }
    // A click elsewhere takes the keys away, one on a cell gives them back.
    ASSERT_TRUE(Click(w, "butn_ZoomIn"));
    ASSERT_TRUE(user_->WaitFor([&] { return !PreviewHasKeys(w); }));
    ASSERT_TRUE(Click(w, "butn_ZoomFit"));
    const std::optional<POINT> one = CellCentre(w, 1, 0.25);
    ASSERT_TRUE(one && user_->ClickAt(*one));
    ASSERT_TRUE(user_->WaitFor([&] { return PreviewHasKeys(w) && SelectedCell(w) == 1; }));
    ASSERT_TRUE(user_->Key(back));
    ASSERT_TRUE(user_->WaitFor([&] { return SelectedCell(w) == 0; }));
    ASSERT_TRUE(Click(w, "butn_Cancel"));
  });
  EXPECT_EQ(answer_, 0);
}

// Control and the wheel over a cell: after steps in, the pointer is still
// over that cell (a click there chooses it).
TEST_F(PrintwellKeyboard, ControlAndTheWheelZoomAtThePointer) {
  StartPrinting();
  Script([&] {
    CQelWindow* w = WaitForDialog();
    ASSERT_NE(w, nullptr);
    if (!Shows(w, "comb_Paper", u"Letter")) {
      ASSERT_TRUE(Pick(w, "comb_Paper", "Letter"));
    }
    ASSERT_TRUE(Pick(w, "comb_Brand", "Generic"));
    ASSERT_TRUE(Pick(w, "comb_Template", "Wallet 2.5 x 3.5 in (6) - Letter"));
    // The last cell, near its far corner.
    const int32_t last = int32_t(Cmd(w, 26, CurrentPage(w))) - 1;
    std::optional<POINT> at = CellCentre(w, last, 0.25);
    ASSERT_TRUE(at);
    const CellInfo info = Cell(w, CurrentPage(w), last);
    const double zoom = PreviewZoom(w);
    at->x += int32_t((info.cellRect.right - info.cellRect.left) * zoom * 0.35);
    at->y += int32_t((info.cellRect.bottom - info.cellRect.top) * zoom * 0.35);
    for (int step = 0; step < 3; ++step) {
      const double before = PreviewZoom(w);
      ASSERT_TRUE(user_->Wheel(*at, -1, true));
      ASSERT_TRUE(user_->WaitFor([&] { return PreviewZoom(w) > before; }));
    }
    ASSERT_TRUE(user_->ClickAt(*at));
    EXPECT_TRUE(user_->WaitFor([&] { return SelectedCell(w) == last; })) << "chosen: " << SelectedCell(w);
    ASSERT_TRUE(Click(w, "butn_Cancel"));
  });
  EXPECT_EQ(answer_, 0);
}

}  // namespace

namespace {

// Tab goes round the dialog as it reads: the left column from the printer
// down to the copies, then the preview with its zoom, the page strip, and
// the buttons along the bottom (a control that cannot be used is passed).
TEST_F(PrintwellKeyboard, TabFollowsTheDialogAsItReads) {
  StartPrinting();
  Script([&] {
    CQelWindow* w = WaitForDialog();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(user_->Focus(w));
    std::vector<std::string> stops;
    for (int i = 0; i < 40; ++i) {
      qel::Element* before = nullptr;
      user_->OnMain([&] { before = qel::gtk::KeyboardFocus(w, nullptr); });
      ASSERT_TRUE(user_->Key("Tab"));
      ASSERT_TRUE(user_->WaitFor([&] { return qel::gtk::KeyboardFocus(w, nullptr) != before; }));
      std::string name;
      user_->OnMain([&] { name = qel::gtk::KeyboardFocus(w, nullptr)->Name(); });
      if (!stops.empty() && name == stops.front()) break;  // round once
      stops.push_back(name);
      if (name == "comb_Paper") {
        const fs::path png = testenv::BuildDir() / "screenshots/print-dialog-tab-after-printer.png";
        user_->OnMain([&] { EXPECT_TRUE(qel::gtk::SaveWindowPng(w, png.string())); });
      }
    }
    std::string all;
    for (const std::string& s : stops) all += s + " ";
    const std::vector<std::string> order = {
        "comb_Printer",    "comb_Paper",         "butn_PrinterSettings", "comb_Brand", "comb_Template",
        "butn_CopiesMore", "cata_printpreview1", "butn_ZoomIn",          "albm_Pages",
        "butn_SaveImages", "butn_Cancel",        "butn_Print"};
    size_t at = 0;
    for (const std::string& want : order) {
      const auto it = std::find(stops.begin() + long(at), stops.end(), want);
      ASSERT_NE(it, stops.end()) << want << " out of order or missing in: " << all;
      at = size_t(it - stops.begin()) + 1;
    }
    ASSERT_TRUE(Click(w, "butn_Cancel"));
  });
  EXPECT_EQ(answer_, 0);
}

}  // namespace

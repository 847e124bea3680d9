// The print dialog used through the X server as a user does (clicks, keys
// and the wheel by XTest), every control once with its effect checked: the
// layout lists, the paper and printer lists, copies, the page strip against
// the pages after each change, the paper's settings (GTK's page set-up),
// Save as Pictures with GTK's file chooser in the Pictures folder, Print and
// what the footer says then; the preview's zoom from its buttons, Ctrl and
// the wheel and Ctrl with keys; the choices back at the next opening and a
// PDF's chooser in Documents; Cancel and the close button. The cell actions
// are in PrintwellCellMenuTest.cpp.
#include "PrintwellClickFixture.h"

using namespace printwelltest;

namespace {

TEST_F(PrintwellClick, EveryControlOnceThenPrint) {
  StartPrinting();
  Script([&] {
    CQelWindow* w = WaitForDialog();
    ASSERT_NE(w, nullptr);
    // One strip: the control's, nothing of the dialog's own over it.
    for (const char* gone : {"imgc_Page", "cata_Thumb0", "imgc_Thumb0"}) EXPECT_EQ(hl::FindElement(w, gone), nullptr);
    // The layout lists: a photo-paper layout brings its paper.
    ASSERT_TRUE(Pick(w, "comb_Brand", "Photo Paper"));
    ASSERT_TRUE(Shows(w, "comb_Brand", u"Photo Paper"));
    ASSERT_TRUE(Pick(w, "comb_Template", "4 x 6 in borderless"));
    ASSERT_TRUE(Shows(w, "comb_Paper", u"4 x 6 in"));
    ASSERT_TRUE(Becomes(w, "view_PageNum", u"Page 1 of 3"));
    ASSERT_TRUE(StripFollows(w, 3));
    // Copies, and the strip over six pages.
    ASSERT_TRUE(Click(w, "butn_CopiesMore"));
    ASSERT_TRUE(Becomes(w, "view_Copies", u"2"));
    ASSERT_TRUE(Becomes(w, "view_PageNum", u"Page 1 of 6"));
    ASSERT_TRUE(StripFollows(w, 6));
    // The strip's buttons scroll it; its second picture chosen.
    ASSERT_TRUE(user_->WaitFor([&] { return hl::Read(w, "butn_PageNext").enabled; }));
    ASSERT_TRUE(Click(w, "butn_PageNext"));
    ASSERT_TRUE(user_->WaitFor([&] { return hl::Read(w, "butn_PagePrev").enabled; }));
    ASSERT_TRUE(Click(w, "butn_PagePrev"));
    ASSERT_TRUE(user_->WaitFor([&] { return !hl::Read(w, "butn_PagePrev").enabled; }));
    ASSERT_TRUE(ChoosePage(w, 1));
    ASSERT_TRUE(Becomes(w, "view_PageNum", u"Page 2 of 6"));
    ASSERT_TRUE(Click(w, "butn_CopiesLess"));
    ASSERT_TRUE(Becomes(w, "view_Copies", u"1"));
    ASSERT_TRUE(Becomes(w, "view_PageNum", u"Page 2 of 3"));  // the page shown stays
    ASSERT_TRUE(StripFollows(w, 3));
    // Another printer brings its papers; back to the photo printer.
    ASSERT_TRUE(Pick(w, "comb_Printer", "Print to File (PDF)"));
    ASSERT_TRUE(user_->WaitFor([&] { return ItemOf(w, "comb_Paper", u"A4") >= 0; }));
    ASSERT_TRUE(Pick(w, "comb_Printer", "Photo Jet"));
    ASSERT_TRUE(user_->WaitFor([&] { return ItemOf(w, "comb_Paper", u"A4") < 0; }));
    // The paper list: Letter keeps the layout, the cells now on Letter.
    ASSERT_TRUE(Pick(w, "comb_Paper", "Letter"));
    ASSERT_TRUE(Shows(w, "comb_Paper", u"Letter"));
    ASSERT_TRUE(Shows(w, "comb_Template", u"4 x 6 in borderless"));
    ASSERT_TRUE(StripFollows(w, 3));
    // The paper's settings: GTK's page set-up, with no copies and no Print
    // of its own. Landscape turns the pages.
    ASSERT_TRUE(Click(w, "butn_PrinterSettings"));
    GtkWidget* setup = nullptr;
    ASSERT_TRUE(user_->WaitFor([&] { return (setup = testenv::ShownToplevel("GtkPageSetupUnixDialog")) != nullptr; }));
    EXPECT_EQ(testenv::ShownToplevel("GtkPrintUnixDialog"), nullptr);
    GtkWidget* landscape = nullptr;
    GtkWidget* apply = nullptr;
    ASSERT_TRUE(user_->WaitFor([&] {
      landscape = ToggleLabelled(setup, "Landscape");
      apply = gtk_dialog_get_widget_for_response(GTK_DIALOG(setup), GTK_RESPONSE_OK);
      return landscape && apply && gtk_widget_is_drawable(landscape);
    }));
    ASSERT_TRUE(ClickWidget(landscape));
    ASSERT_TRUE(user_->WaitFor([&] { return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(landscape)); }));
    ASSERT_TRUE(ClickWidget(apply));
    ASSERT_TRUE(user_->WaitFor([] { return testenv::ShownToplevel("GtkPageSetupUnixDialog") == nullptr; }));
    ASSERT_TRUE(user_->WaitFor([&] {
      auto* page = qel::Picture::From(reinterpret_cast<QelObject>(Cmd(w, 8, 0)));
      const SIZE size = page ? page->Size() : SIZE{0, 0};
      if (page) page->Release();
      return size.cx > size.cy;
    }));
    ASSERT_TRUE(Shows(w, "comb_Paper", u"Letter"));
    ASSERT_TRUE(StripFollows(w, 3));
    // The pages as pictures, named in GTK's file chooser, which starts in
    // the Pictures folder; the files get the user's umask.
    ASSERT_TRUE(Click(w, "butn_SaveImages"));
    GtkWidget* chooser = nullptr;
    ASSERT_TRUE(user_->WaitFor([&] { return (chooser = testenv::ShownToplevel("GtkFileChooserDialog")) != nullptr; }));
    ASSERT_TRUE(user_->WaitFor([&] {
      gchar* folder = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(chooser));
      const bool there = folder && fs::path(folder) == pictures_;
      g_free(folder);
      return there;
    }));
    user_->Settle();
    ASSERT_TRUE(user_->Key("ctrl+a"));
    ASSERT_TRUE(user_->Type((dir_ / "p.jpg").string()));
    ASSERT_TRUE(user_->Key("Return"));
    ASSERT_TRUE(user_->WaitFor([&] { return fs::exists(dir_ / "p_2.jpg"); }));
    ASSERT_TRUE(Becomes(w, "view_Status", u"The pictures are saved."));
    ASSERT_TRUE(Becomes(w, "butn_Cancel", u"Close"));
    for (const char* name : {"p.jpg", "p_1.jpg", "p_2.jpg"}) EXPECT_EQ(Mode(dir_ / name), kUserMode) << name;
    // Another page shown: what the footer said goes.
    ASSERT_TRUE(ChoosePage(w, 0));
    ASSERT_TRUE(Becomes(w, "view_Status", u""));
    // Print: one job, the footer says where it went, the dialog stays.
    ASSERT_TRUE(Click(w, "butn_Print"));
    ASSERT_TRUE(Becomes(w, "view_Status", u"Sent to Photo Jet"));
    EXPECT_EQ(Jobs(spool_).size(), 1u);
    EXPECT_FALSE(hl::Read(w, "cata_Progress").visible);
    ASSERT_TRUE(Click(w, "butn_Cancel"));
    ASSERT_TRUE(user_->WaitFor([&] { return answer_ != 99; }, 60));
  });
  EXPECT_EQ(answer_, 1);
  EXPECT_EQ(Jobs(spool_).size(), 1u);
}

TEST_F(PrintwellClick, TheZoomButtonsControlWithTheWheelAndControlWithKeysZoomThePreview) {
  StartPrinting();
  Script([&] {
    CQelWindow* w = WaitForDialog();
    ASSERT_NE(w, nullptr);
    // Fitted at first: the whole page, nothing to go back to.
    const double fit = PreviewZoom(w);
    ASSERT_GT(fit, 0.0);
    const std::u16string fitText = hl::Read(w, "view_Zoom").text;
    EXPECT_FALSE(fitText.empty());
    EXPECT_FALSE(hl::Read(w, "butn_ZoomFit").enabled);
    ASSERT_TRUE(Click(w, "butn_ZoomIn"));
    ASSERT_TRUE(user_->WaitFor([&] { return PreviewZoom(w) > fit && hl::Read(w, "view_Zoom").text != fitText; }));
    ASSERT_TRUE(user_->WaitFor([&] { return hl::Read(w, "butn_ZoomFit").enabled && hl::Read(w, "butn_ZoomOut").enabled; }));
    const double one = PreviewZoom(w);
    // Control and the wheel away from the user: closer.
    std::optional<POINT> at = PreviewCentre(w);
    ASSERT_TRUE(at);
    ASSERT_TRUE(user_->Wheel(*at, -1, true));
    ASSERT_TRUE(user_->WaitFor([&] { return PreviewZoom(w) > one; }));
    const double two = PreviewZoom(w);
    // The wheel alone moves the paper and leaves the zoom.
    ASSERT_TRUE(user_->Wheel(*at, 2));
    user_->Settle();
    EXPECT_EQ(PreviewZoom(w), two);
    // Towards the user with Control: back a step.
    ASSERT_TRUE(user_->Wheel(*at, 1, true));
    ASSERT_TRUE(user_->WaitFor([&] { return PreviewZoom(w) == one; }));
    ASSERT_TRUE(Click(w, "butn_ZoomOut"));
    ASSERT_TRUE(user_->WaitFor([&] { return PreviewZoom(w) < one; }));
    // The keys: Control with plus, minus and 0.
    const double three = PreviewZoom(w);
    ASSERT_TRUE(user_->Key(w, "ctrl+plus"));
    ASSERT_TRUE(user_->WaitFor([&] { return PreviewZoom(w) > three; }));
    ASSERT_TRUE(user_->Key(w, "ctrl+minus"));
    ASSERT_TRUE(user_->WaitFor([&] { return PreviewZoom(w) == three; }));
    ASSERT_TRUE(user_->Key(w, "ctrl+0"));
    ASSERT_TRUE(user_->WaitFor([&] { return !hl::Read(w, "butn_ZoomFit").enabled && PreviewZoom(w) == fit; }));
    // And the fit button after a zoom.
    ASSERT_TRUE(Click(w, "butn_ZoomIn"));
    ASSERT_TRUE(user_->WaitFor([&] { return hl::Read(w, "butn_ZoomFit").enabled; }));
    ASSERT_TRUE(Click(w, "butn_ZoomFit"));
    ASSERT_TRUE(user_->WaitFor([&] { return PreviewZoom(w) == fit && hl::Read(w, "view_Zoom").text == fitText; }));
    ASSERT_TRUE(Click(w, "butn_Cancel"));
  });
  EXPECT_EQ(answer_, 0);
}

TEST_F(PrintwellClick, TheChoicesComeBackAtTheNextOpeningAndAPdfGoesToDocuments) {
  StartPrinting();
  Script([&] {
    CQelWindow* w = WaitForDialog();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(Pick(w, "comb_Printer", "Print to File (PDF)"));
    ASSERT_TRUE(Pick(w, "comb_Brand", "Photo Paper"));
    ASSERT_TRUE(Pick(w, "comb_Template", "4 x 6 in borderless"));
    ASSERT_TRUE(Shows(w, "comb_Paper", u"4 x 6 in"));
    ASSERT_TRUE(Click(w, "butn_CopiesMore"));
    ASSERT_TRUE(StripFollows(w, 6));
    ASSERT_TRUE(Click(w, "butn_Cancel"));
    ASSERT_TRUE(user_->WaitFor([&] { return answer_ != 99; }));
  });
  EXPECT_EQ(answer_, 0);

  StartPrinting();
  Script([&] {
    CQelWindow* w = WaitForDialog();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(Shows(w, "comb_Printer", u"Print to File (PDF)"));
    EXPECT_TRUE(Shows(w, "comb_Paper", u"4 x 6 in"));
    EXPECT_TRUE(Shows(w, "comb_Brand", u"Photo Paper"));
    EXPECT_TRUE(Shows(w, "comb_Template", u"4 x 6 in borderless"));
    EXPECT_TRUE(Becomes(w, "view_Copies", u"2"));
    EXPECT_TRUE(StripFollows(w, 6));
    // The file's chooser starts in Documents.
    ASSERT_TRUE(Click(w, "butn_Print"));
    GtkWidget* chooser = nullptr;
    ASSERT_TRUE(user_->WaitFor([&] { return (chooser = testenv::ShownToplevel("GtkFileChooserDialog")) != nullptr; }));
    ASSERT_TRUE(user_->WaitFor([&] {
      gchar* folder = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(chooser));
      const bool there = folder && fs::path(folder) == documents_;
      g_free(folder);
      return there;
    }));
    user_->Settle();
    ASSERT_TRUE(user_->Key("ctrl+a"));
    ASSERT_TRUE(user_->Type((dir_ / "photos.pdf").string()));
    ASSERT_TRUE(user_->Key("Return"));
    ASSERT_TRUE(Becomes(w, "view_Status", u"The PDF file is saved."));
    ASSERT_TRUE(Click(w, "butn_Cancel"));
    ASSERT_TRUE(user_->WaitFor([&] { return answer_ != 99; }));
  });
  EXPECT_EQ(answer_, 1);
  ASSERT_TRUE(fs::exists(dir_ / "photos.pdf"));
  EXPECT_EQ(Mode(dir_ / "photos.pdf"), kUserMode);
}

TEST_F(PrintwellClick, CancelAndCloseEndWithoutPrinting) {
  for (const char* how : {"butn_Cancel", "butn_close_mac"}) {
    SCOPED_TRACE(how);
    StartPrinting();
    Script([&] {
      CQelWindow* w = WaitForDialog();
      ASSERT_NE(w, nullptr);
      ASSERT_TRUE(Click(w, how));
      ASSERT_TRUE(user_->WaitFor([&] { return answer_ != 99; }));
    });
    if (HasFatalFailure()) return;
    EXPECT_TRUE(user_->WaitFor([&] { return answer_ != 99; }));
    EXPECT_EQ(answer_, 0);
  }
  EXPECT_TRUE(Jobs(spool_).empty());
}

}  // namespace

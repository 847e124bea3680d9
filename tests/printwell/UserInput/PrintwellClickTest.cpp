// The print dialog used through the X server as a user does (clicks, keys
// and the wheel by XTest), every control once with its effect checked: the
// layout lists, the paper and printer lists, copies, the page strip against
// the pages after each change, the paper's settings (GTK's page set-up),
// Save as Pictures with GTK's file chooser in the Pictures folder, Print and
// what the footer says then; the preview's zoom from its buttons, Ctrl and
// the wheel and Ctrl with keys; the choices back at the next opening and a
// PDF's chooser in Documents; Cancel and the close button. The cell actions
// are in PrintwellCellMenuTest.cpp.
#include <algorithm>
#include <atomic>

#include "PrintwellClickFixture.h"
#include "TextFit.h"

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
    GtkWidget* chooser = WaitForChooser();
    ASSERT_NE(chooser, nullptr);
    ASSERT_TRUE(user_->WaitFor([&] {
      gchar* folder = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(chooser));
      const bool there = folder && fs::path(folder) == pictures_;
      g_free(folder);
      return there;
    }));
    user_->Settle();
    ASSERT_TRUE(user_->Key("ctrl+a"));
    ASSERT_TRUE(user_->Type(testenv::TypedLocation(dir_ / "p.jpg")));
    ASSERT_TRUE(user_->Key("Return"));
    ASSERT_TRUE(JobEndsSaying(w, u"The pictures are saved."));
    ASSERT_TRUE(fs::exists(dir_ / "p_2.jpg"));
    ASSERT_TRUE(Becomes(w, "butn_Cancel", u"Close"));
    for (const char* name : {"p.jpg", "p_1.jpg", "p_2.jpg"}) EXPECT_EQ(Mode(dir_ / name), kUserMode) << name;
    // Another page shown: what the footer said goes.
    ASSERT_TRUE(ChoosePage(w, 0));
    ASSERT_TRUE(Becomes(w, "view_Status", u""));
    // Print: one job, the footer says where it went, the dialog stays.
    ASSERT_TRUE(Click(w, "butn_Print"));
    ASSERT_TRUE(JobEndsSaying(w, u"Sent to Photo Jet"));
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
    GtkWidget* chooser = WaitForChooser();
    ASSERT_NE(chooser, nullptr);
    ASSERT_TRUE(user_->WaitFor([&] {
      gchar* folder = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(chooser));
      const bool there = folder && fs::path(folder) == documents_;
      g_free(folder);
      return there;
    }));
    user_->Settle();
    ASSERT_TRUE(user_->Key("ctrl+a"));
    ASSERT_TRUE(user_->Type(testenv::TypedLocation(dir_ / "photos.pdf")));
    ASSERT_TRUE(user_->Key("Return"));
    ASSERT_TRUE(JobEndsSaying(w, u"The PDF file is saved."));
    ASSERT_TRUE(Click(w, "butn_Cancel"));
    ASSERT_TRUE(user_->WaitFor([&] { return answer_ != 99; }));
  });
  EXPECT_EQ(answer_, 1);
  ASSERT_TRUE(fs::exists(dir_ / "photos.pdf"));
  EXPECT_EQ(Mode(dir_ / "photos.pdf"), kUserMode);
}

// The paper picked in the list is the paper the job asks the printer for,
// not the printer's own first one (Letter on this printer).
TEST_F(PrintwellClick, ThePaperPickedGoesWithTheJob) {
  StartPrinting();
  Script([&] {
    CQelWindow* w = WaitForDialog();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(Pick(w, "comb_Paper", "4 x 6 in"));
    ASSERT_TRUE(Shows(w, "comb_Paper", u"4 x 6 in"));
    ASSERT_TRUE(Click(w, "butn_Print"));
    ASSERT_TRUE(JobEndsSaying(w, u"Sent to Photo Jet"));
    ASSERT_TRUE(Click(w, "butn_Cancel"));
    ASSERT_TRUE(user_->WaitFor([&] { return answer_ != 99; }, 60));
  });
  const std::vector<fs::path> jobs = Jobs(spool_);
  ASSERT_EQ(jobs.size(), 1u);
  fs::path record = jobs[0];
  record.replace_extension(".txt");
  const std::string said = testenv::ReadFile(record);
  EXPECT_NE(said.find("\nmedia=na_index-4x6_4x6in\n"), std::string::npos) << said;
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

namespace {

// The open drop-down list on the screen: its window's width and the labels
// of its items that show less than their whole text.
struct OpenList {
  GtkWidget* window = nullptr;
  int width = 0;
  std::vector<std::string> cut;
};

void CollectLabels(GtkWidget* w, std::vector<GtkWidget*>* out) {
  if (GTK_IS_LABEL(w)) out->push_back(w);
  if (GTK_IS_CONTAINER(w)) {
    gtk_container_forall(GTK_CONTAINER(w), [](GtkWidget* c, gpointer o) {
      CollectLabels(c, static_cast<std::vector<GtkWidget*>*>(o));
    }, out);
  }
}

std::optional<OpenList> ListOnScreen() {
  std::optional<OpenList> found;
  GList* tops = gtk_window_list_toplevels();
  for (GList* t = tops; t && !found; t = t->next) {
    auto* top = GTK_WIDGET(t->data);
    if (!gtk_widget_get_mapped(top) || gtk_window_get_window_type(GTK_WINDOW(top)) != GTK_WINDOW_POPUP) continue;
    if (!FindWidget(top, [](GtkWidget* w) { return GTK_IS_MENU(w); })) continue;
    OpenList list;
    list.window = top;
    list.width = gtk_widget_get_allocated_width(top);
    std::vector<GtkWidget*> labels;
    CollectLabels(top, &labels);
    for (GtkWidget* label : labels) {
      int natural = 0;
      gtk_widget_get_preferred_width(label, nullptr, &natural);
      if (gtk_widget_get_allocated_width(label) < natural) list.cut.push_back(gtk_label_get_text(GTK_LABEL(label)));
    }
    found = list;
  }
  g_list_free(tops);
  return found;
}

}  // namespace

// Each list opens at least as wide as its box, every name whole in it, and
// the box shows each name whole too; the layout list for every kind.
TEST_F(PrintwellClick, TheListsOpenAsWideAsTheirBoxesWithTheirNamesWhole) {
  StartPrinting();
  Script([&] {
    CQelWindow* w = WaitForDialog();
    ASSERT_NE(w, nullptr);
    auto check = [&](const char* combo, const std::string& shot) {
      SCOPED_TRACE(shot);
      ASSERT_TRUE(user_->WaitFor([&] { return user_->OpenMenuItems().empty(); }));
      ASSERT_TRUE(Click(w, combo));
      std::optional<OpenList> list;
      ASSERT_TRUE(user_->WaitFor([&] {
        list = ListOnScreen();
        return list && list->width > 1;
      }));
      // Drawn on the screen before it is shot.
      bool drawn = false;
      gulong handler = 0;
      user_->OnMain([&] {
        handler = g_signal_connect_after(list->window, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t*, bool* flag) {
                                           *flag = true;
                                           return FALSE;
                                         }),
                                         &drawn);
        gtk_widget_queue_draw(list->window);
      });
      ASSERT_TRUE(user_->WaitFor([&] { return drawn; }));
      user_->OnMain([&] { g_signal_handler_disconnect(list->window, handler); });
      user_->Settle();
      user_->OnMain([&] { list = ListOnScreen(); });
      ASSERT_TRUE(list);
      int box = 0;
      std::vector<std::string> cut;
      user_->OnMain([&] {
        const SRect32 b = hl::FindElement(w, combo)->Bounds();
        box = b.right - b.left;
        cut = testenv::CutTexts(hl::FindElement(w, combo));
      });
      EXPECT_TRUE(SaveScreen(w, testenv::BuildDir() / "screenshots" / shot));
      EXPECT_GE(list->width, box) << "the list is narrower than its box";
      for (const std::string& name : list->cut) ADD_FAILURE() << "cut in the list: " << name;
      for (const std::string& name : cut) ADD_FAILURE() << "cut in the box: " << name;
      ASSERT_TRUE(user_->Key("Escape"));
    };
    check("comb_Printer", "print-dialog-list-printer.png");
    check("comb_Paper", "print-dialog-list-paper.png");
    check("comb_Brand", "print-dialog-list-brand.png");
    // The generic layouts are named after the paper: every paper, every kind.
    auto items = [&](const char* combo) {
      std::vector<std::string> out;
      user_->OnMain([&] {
        for (const qel::ComboItem& item : hl::FindElement(w, combo)->Items()) out.push_back(QelToUTF8(item.text));
      });
      return out;
    };
    for (const std::string& paper : items("comb_Paper")) {
      for (const std::string& brand : items("comb_Brand")) {
        // A layout on paper of its own brings that paper: the one wanted again.
        ASSERT_TRUE(Pick(w, "comb_Brand", brand));
        bool shown = false;
        user_->OnMain([&] {
          qel::Element* e = hl::FindElement(w, "comb_Paper");
          shown = e->Selection() >= 0 && QelToUTF8(e->Items()[size_t(e->Selection())].text) == paper;
        });
        if (!shown) {
          ASSERT_TRUE(Pick(w, "comb_Paper", paper));
        }
        std::string name = "print-dialog-list-layout-" + brand + "-" + paper + ".png";
        std::replace(name.begin(), name.end(), ' ', '-');
        check("comb_Template", name);
      }
    }
    ASSERT_TRUE(Click(w, "butn_Cancel"));
  });
  EXPECT_EQ(answer_, 0);
}

// The settings button's tip, shown while the pointer rests on it, goes when
// the click opens the page set-up, and does not come back over it.
TEST_F(PrintwellClick, TheSettingsTipLeavesThePageSetUpClear) {
  StartPrinting();
  Script([&] {
    CQelWindow* w = WaitForDialog();
    ASSERT_NE(w, nullptr);
    std::optional<POINT> at;
    ASSERT_TRUE(user_->WaitFor([&] { return (at = user_->Where(w, "butn_PrinterSettings")).has_value(); }));
    ASSERT_TRUE(user_->MoveTo(*at));
    ASSERT_TRUE(user_->WaitFor([] { return testenv::ShownToolTip().find("paper's size") != std::string::npos; }))
        << "no tip: \"" << user_->ToolTip() << "\"";
    ASSERT_TRUE(user_->ClickAt(*at));
    GtkWidget* setup = nullptr;
    ASSERT_TRUE(user_->WaitFor([&] {
      setup = testenv::ShownToplevel("GtkPageSetupUnixDialog");
      return setup && gtk_window_is_active(GTK_WINDOW(setup));
    }));
    // The pointer moves on over the button: GTK asks the dialog for a tip
    // there again, and each time it is given none.
    struct Asked {
      GtkWidget* content = nullptr;
      std::atomic<int> asked{0}, none{0};
    } counts;
    guint hook = 0, signal = 0;
    gulong after = 0;
    user_->OnMain([&] {
      counts.content = qel::gtk::NativeContent(w);
      signal = g_signal_lookup("query-tooltip", GTK_TYPE_WIDGET);
      hook = g_signal_add_emission_hook(signal, 0, [](GSignalInvocationHint*, guint, const GValue* values, gpointer data) {
        auto* c = static_cast<Asked*>(data);
        if (g_value_get_object(&values[0]) == c->content) ++c->asked;
        return gboolean(TRUE);
      }, &counts, nullptr);
      // Reached only when the window's own answer gave no tip.
      after = g_signal_connect_after(counts.content, "query-tooltip",
                                     G_CALLBACK(+[](GtkWidget*, gint, gint, gboolean, GtkTooltip*, Asked* c) {
                                       ++c->none;
                                       return FALSE;
                                     }),
                                     &counts);
    });
    ASSERT_TRUE(user_->MoveTo(POINT{at->x + 3, at->y + 1}));
    EXPECT_TRUE(user_->WaitFor([&] { return counts.asked > 0; })) << "GTK never asked for the tip";
    user_->OnMain([&] {
      g_signal_remove_emission_hook(signal, hook);
      g_signal_handler_disconnect(counts.content, after);
    });
    EXPECT_EQ(counts.none.load(), counts.asked.load()) << "a tip was given over the page set-up";
    user_->Settle();
    EXPECT_EQ(user_->ToolTip(), "");
    std::filesystem::create_directories(testenv::BuildDir() / "screenshots");
    user_->OnMain([&] {
      GdkWindow* root = gdk_get_default_root_window();
      GdkPixbuf* shot = gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root), gdk_window_get_height(root));
      ASSERT_NE(shot, nullptr);
      EXPECT_TRUE(gdk_pixbuf_save(
          shot, (testenv::BuildDir() / "screenshots/print-dialog-page-setup.png").c_str(), "png", nullptr, nullptr));
      g_object_unref(shot);
    });
    ASSERT_TRUE(user_->Key("Escape"));
    ASSERT_TRUE(user_->WaitFor([] { return testenv::ShownToplevel("GtkPageSetupUnixDialog") == nullptr; }));
    ASSERT_TRUE(Click(w, "butn_Cancel"));
  });
  EXPECT_EQ(answer_, 0);
}

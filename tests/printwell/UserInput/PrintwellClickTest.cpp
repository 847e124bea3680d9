// The print dialog used through the X server as a user does (clicks, keys
// and the wheel by XTest), every control once with its effect checked: the
// layout lists, the paper and printer lists, copies, the page strip against
// the pages after each change, the paper's settings (GTK's page set-up),
// Save as Pictures with GTK's file chooser in the Pictures folder, Print and
// what the footer says then; the preview's zoom from its buttons, Ctrl and
// the wheel and Ctrl with keys; every cell action from a cell's menu and from
// its key; the choices back at the next opening; Cancel and the close button.
#include <gtk/gtk.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "CellActions.h"
#include "EmailTestSupport.h"
#include "EmailTestUser.h"
#include "PrintwellTestSupport.h"
#include "PrintwellTestUser.h"
#include "PrivateDisplay.h"
#include "QelGtk.h"
#include "TestEnvironment.h"
#include "XUser.h"
#include "img/Operations.h"
#include "qel/QelAlbum.h"
#include "qel/QelBackend.h"
#include "qel/QelHeadless.h"
#include "qel/QelMenuBar.h"
#include "qel/QelWindow.h"

namespace fs = std::filesystem;
namespace hl = qel::headless;
using namespace printwelltest;

namespace {

// The first widget under `widget` (itself included) that `match` takes.
GtkWidget* FindWidget(GtkWidget* widget, const std::function<bool(GtkWidget*)>& match) {
  if (!widget) return nullptr;
  if (match(widget)) return widget;
  GtkWidget* found = nullptr;
  if (GTK_IS_CONTAINER(widget)) {
    struct Search {
      const std::function<bool(GtkWidget*)>* match;
      GtkWidget** found;
    } search{&match, &found};
    gtk_container_forall(GTK_CONTAINER(widget), [](GtkWidget* child, gpointer data) {
      auto* s = static_cast<Search*>(data);
      if (!*s->found) *s->found = FindWidget(child, *s->match);
    }, &search);
  }
  return found;
}

// A toggle button showing `label` (in its own label or a label inside it).
GtkWidget* ToggleLabelled(GtkWidget* top, const std::string& label) {
  return FindWidget(top, [&](GtkWidget* w) {
    if (!GTK_IS_TOGGLE_BUTTON(w)) return false;
    return FindWidget(w, [&](GtkWidget* l) { return GTK_IS_LABEL(l) && label == gtk_label_get_text(GTK_LABEL(l)); }) !=
           nullptr;
  });
}

class PrintwellClick : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testenv::StartPrivateDisplay()) GTEST_SKIP() << "no X server could be started";
    if (!testenv::StartWindowManager()) GTEST_SKIP() << "no window manager";
    if (qel::IsHeadless()) GTEST_SKIP() << "GTK cannot use the X server";
    ::setenv("DUNSELLOW_BUNDLE", (testenv::StageDir() / "Dunsellow.app").c_str(), 1);
    // The desktop names the user's folders in its own words.
    const fs::path home = std::getenv("HOME");
    testenv::WriteFile(fs::path(std::getenv("XDG_CONFIG_HOME")) / "user-dirs.dirs",
                       "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n");
    g_reload_user_special_dirs_cache();
    pictures_ = home / "Bilder";
    documents_ = home / "Dokumente";
    mask_ = ::umask(027);
    dir_ = testenv::MakeTempDir("printwell-click");
    spool_ = UsePrinters(dir_);
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) emailtest::MakePhoto(dir_ / name, "640x480");
    user_.emplace();
    ASSERT_TRUE(user_->Ready()) << "the X server has no XTest";
  }
  void TearDown() override { ::umask(mask_); }

  // The album's call, started on the GTK thread; the script acts meanwhile.
  void StartPrinting() {
    answer_ = 99;
    g_idle_add([](gpointer self) {
      auto* t = static_cast<PrintwellClick*>(self);
      t->answer_ = CallPrint({t->dir_ / "a.jpg", t->dir_ / "b.jpg", t->dir_ / "c.jpg"});
      return gboolean(G_SOURCE_REMOVE);
    }, this);
  }
  // Runs the steps; windows a failed step left open are closed at once.
  void Script(const std::function<void()>& steps) { user_->Run(steps); }
  CQelWindow* WaitForDialog() { return emailtest::WaitForDialog(*user_, "butn_Print"); }
  ::testing::AssertionResult Click(CQelWindow* w, const char* element) {
    return emailtest::HandClick(*user_, w, element);
  }
  // A widget of a GTK dialog, clicked once the dialog is on the screen.
  bool ClickWidget(GtkWidget* widget) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::optional<POINT> at;
    while (!(at = user_->Where(widget)) && std::chrono::steady_clock::now() < deadline) user_->Settle();
    return at && user_->ClickAt(*at);
  }
  // Opens the list and picks the item shown as `label`.
  bool Pick(CQelWindow* w, const char* combo, const std::string& label) {
    return printwelltest::Pick(*user_, w, combo, label);
  }
  bool Becomes(CQelWindow* w, const char* element, const std::u16string& text) {
    return user_->WaitFor([&] { return hl::Read(w, element).text == text; });
  }
  bool Shows(CQelWindow* w, const char* combo, const std::u16string& text) {
    return user_->WaitFor([&] {
      qel::Element* e = hl::FindElement(w, combo);
      return e && e->Selection() >= 0 && e->Items()[size_t(e->Selection())].text == text;
    });
  }
  // The strip holds one picture per page, and the page number counts them.
  bool StripFollows(CQelWindow* w, int32_t pages) {
    return user_->WaitFor([&] {
      auto* strip = dynamic_cast<qel::Album*>(hl::FindElement(w, "albm_Pages"));
      const std::u16string number = hl::Read(w, "view_PageNum").text;
      return strip && strip->Count() == pages && PageCount(w) == pages &&
             number.size() > 3 && number.substr(number.rfind(u' ') + 1) == QelFromUTF8(std::to_string(pages));
    });
  }
  // The page's picture in the strip, clicked.
  bool ChoosePage(CQelWindow* w, int32_t page) {
    qel::Element* item = nullptr;
    if (!user_->WaitFor([&] {
          auto* strip = dynamic_cast<qel::Album*>(hl::FindElement(w, "albm_Pages"));
          if (strip && !strip->ItemPanel(page)) strip->ScrollToItem(page);
          item = strip ? strip->ItemPanel(page) : nullptr;
          return item != nullptr;
        }))
      return false;
    qel::Element* picture = nullptr;
    user_->OnMain([&] { picture = item->FindByName("imgc_cont", true); });
    return user_->Click(w, picture) && user_->WaitFor([&] { return CurrentPage(w) == page; });
  }
  // The preview's centre once a click there reaches it (a menu that has just
  // closed may still cover it for a moment).
  std::optional<POINT> PreviewCentre(CQelWindow* w) {
    std::optional<POINT> at;
    user_->WaitFor([&] { return (at = user_->Where(w, "cata_printpreview1")).has_value(); });
    return at;
  }
  // The page showing `name`, chosen, and its cell clicked.
  bool SelectPhoto(CQelWindow* w, const std::string& name) {
    int32_t page = -1;
    user_->OnMain([&] {
      for (int32_t p = 0; p < PageCount(w) && page < 0; ++p) {
        WCHAR file[1024] = {};
        if (Cmd(w, 25, Packed(p, 0), file) > 0 && fs::path(QelToUTF8(file)).filename() == name) page = p;
      }
    });
    if (page < 0 || (page != CurrentPage(w) && !ChoosePage(w, page))) return false;
    std::optional<POINT> at = PreviewCentre(w);
    return at && user_->ClickAt(*at) && user_->WaitFor([&] { return SelectedCell(w) == 0; });
  }
  // The cell's menu (a right click on it), open with `label` in it.
  // As a hand does, it waits for the window it clicks in to have the focus
  // (the dialog's back once a menu closed, the menu once it opened).
  bool OpenCellMenu(CQelWindow* w, const std::string& label) {
    std::optional<POINT> at = PreviewCentre(w);
    if (!at || !user_->Focus(w) || !user_->ClickAt(*at, 3)) return false;
    return user_->WaitFor([&] {
      const std::vector<std::string> items = user_->OpenMenuItems();
      CQelWindow* popup = QelGetPopupSurface();
      GtkWidget* top = popup ? qel::gtk::NativeWindow(popup) : nullptr;
      return std::find(items.begin(), items.end(), label) != items.end() && top &&
             gtk_window_is_active(GTK_WINDOW(top));
    });
  }
  bool FromMenu(CQelWindow* w, const std::string& label) {
    if (!OpenCellMenu(w, label)) return ADD_FAILURE() << "no menu with " << label, false;
    if (!user_->ClickMenuItem(label)) return ADD_FAILURE() << label << " not clicked", false;
    return user_->WaitFor([&] { return user_->OpenMenuItems().empty(); }) || (ADD_FAILURE() << "menu stays", false);
  }
  // Whether the open menu's item shown as `label` can be chosen.
  bool MenuItemEnabled(const std::string& label) {
    bool enabled = false;
    user_->OnMain([&] {
      CQelWindow* popup = QelGetPopupSurface();
      if (!popup || !popup->Root()) return;
      for (qel::Element* e : popup->Root()->Children())
        if (QelToUTF8(e->Text()) == label) enabled = e->Enabled();
    });
    return enabled;
  }
  // The screen around the dialog as the user sees it, menus included.
  bool SaveScreen(CQelWindow* w, const fs::path& png) {
    bool saved = false;
    user_->OnMain([&] {
      GtkWidget* top = qel::gtk::NativeWindow(w);
      if (!top) return;
      int x = 0, y = 0;
      gdk_window_get_origin(gtk_widget_get_window(top), &x, &y);
      GdkPixbuf* shot = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), x, y,
                                                   gtk_widget_get_allocated_width(top),
                                                   gtk_widget_get_allocated_height(top));
      if (!shot) return;
      saved = gdk_pixbuf_save(shot, png.c_str(), "png", nullptr, nullptr);
      g_object_unref(shot);
    });
    return saved;
  }
  static fs::perms Mode(const fs::path& p) { return fs::status(p).permissions() & fs::perms::all; }
  static constexpr fs::perms kUserMode = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;

  fs::path dir_, spool_, pictures_, documents_;
  mode_t mask_ = 022;
  std::optional<testenv::XUser> user_;
  int32_t answer_ = 99;
};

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

TEST_F(PrintwellClick, EveryCellActionFromTheCellsMenuAndFromItsKey) {
  StartPrinting();
  Script([&] {
    CQelWindow* w = WaitForDialog();
    ASSERT_NE(w, nullptr);
    // One photo a page, one cell filling it.
    ASSERT_TRUE(Pick(w, "comb_Brand", "Photo Paper"));
    ASSERT_TRUE(Pick(w, "comb_Template", "4 x 6 in borderless"));
    ASSERT_TRUE(StripFollows(w, 3));
    ASSERT_TRUE(SelectPhoto(w, "a.jpg"));
    // The menu as the user meets it: nothing copied yet, so no Paste.
    ASSERT_TRUE(OpenCellMenu(w, "Paste"));
    EXPECT_FALSE(MenuItemEnabled("Paste"));
    EXPECT_TRUE(MenuItemEnabled("Turn Right"));
    EXPECT_TRUE(SaveScreen(w, testenv::BuildDir() / "screenshots/print-dialog-cell-menu.png"));
    ASSERT_TRUE(user_->Key("Escape"));
    ASSERT_TRUE(user_->WaitFor([&] { return user_->OpenMenuItems().empty(); }));

    // Each action from the menu, then from its key; `arm` notes the state
    // before (on the GTK thread) and answers the test of its effect.
    using Check = std::function<bool()>;
    const auto both = [&](const std::string& label, const std::string& key, const std::string& prepare,
                          const std::function<Check()>& arm) {
      SCOPED_TRACE(label);
      for (bool menu : {true, false}) {
        if (!prepare.empty()) {
          ASSERT_TRUE(user_->Key(w, prepare));
          ASSERT_TRUE(user_->WaitFor([&] { return States(w) & cellactions::kAutoCropOff; }));
        }
        Check done;
        user_->OnMain([&] { done = arm(); });
        ASSERT_TRUE(menu ? FromMenu(w, label) : user_->Key(w, key)) << (menu ? "menu" : key);
        ASSERT_TRUE(user_->WaitFor(done)) << (menu ? "from the menu" : "from the key " + key);
      }
    };
    const auto cell = [&] { return Cell(w, CurrentPage(w), 0); };
    both("Zoom In", "plus", "", [&]() -> Check {
      const double before = cell().zoom;
      return [&, before] { return cell().zoom > before; };
    });
    both("Zoom Out", "minus", "", [&]() -> Check {
      const double before = cell().zoom;
      return [&, before] { return cell().zoom < before; };
    });
    both("Show the Whole Photo", "0", "plus", [&]() -> Check { return [&] { return cell().zoom == 1.0; }; });
    both("Fill the Cell", "f", "plus", [&]() -> Check {
      return [&] { return !(States(w) & cellactions::kAutoCropOff); };
    });
    both("Turn Right", "r", "", [&]() -> Check {
      const int32_t before = cell().rotation;
      return [&, before] { return cell().rotation == (before + 270) % 360; };
    });
    both("Turn Left", "shift+r", "", [&]() -> Check {
      const int32_t before = cell().rotation;
      return [&, before] { return cell().rotation == (before + 90) % 360; };
    });
    // Flips: the printed cell is the one before, mirrored.
    for (const auto& [label, key, axis] : {std::tuple{"Flip Horizontally", "h", img::FlipAxis::kLeftRight},
                                           std::tuple{"Flip Vertically", "v", img::FlipAxis::kTopBottom}}) {
      both(label, key, "", [&, axis = axis]() -> Check {
        const img::Bitmap mirrored = img::Flip(CellPicture(w, CurrentPage(w), 0), axis);
        return [&, mirrored] { return Difference(CellPicture(w, CurrentPage(w), 0), mirrored) < 3.0; };
      });
    }
    // Left out, and put back: the menu then offers it back.
    ASSERT_TRUE(FromMenu(w, "Leave Out"));
    ASSERT_TRUE(user_->WaitFor([&] {
      int32_t out = 0;
      return Cmd(w, 32, Packed(CurrentPage(w), 0), &out) && out == 1;
    }));
    ASSERT_TRUE(OpenCellMenu(w, "Put Back"));
    ASSERT_TRUE(user_->ClickMenuItem("Put Back"));
    ASSERT_TRUE(user_->WaitFor([&] {
      int32_t out = 1;
      return Cmd(w, 32, Packed(CurrentPage(w), 0), &out) && out == 0;
    }));
    ASSERT_TRUE(user_->Key(w, "l"));
    ASSERT_TRUE(user_->WaitFor([&] {
      int32_t out = 0;
      return Cmd(w, 32, Packed(CurrentPage(w), 0), &out) && out == 1;
    }));
    ASSERT_TRUE(user_->Key(w, "l"));

    // Copy and paste: b copied and pasted from the menu, c by the keys
    // (pasting onto the same photo adds a copy of it).
    const auto showing = [&](const char* name, int32_t n) {
      return user_->WaitFor([&] { return CellsShowing(w, name) == n; });
    };
    ASSERT_TRUE(SelectPhoto(w, "b.jpg"));
    ASSERT_TRUE(FromMenu(w, "Copy"));
    ASSERT_TRUE(user_->WaitFor([&] { return States(w) & cellactions::kCanPaste; }));
    ASSERT_TRUE(FromMenu(w, "Paste"));
    ASSERT_TRUE(showing("b.jpg", 2));
    ASSERT_TRUE(SelectPhoto(w, "c.jpg"));
    ASSERT_TRUE(user_->Key(w, "ctrl+c"));
    ASSERT_TRUE(user_->Key(w, "ctrl+v"));
    ASSERT_TRUE(showing("c.jpg", 2));
    ASSERT_TRUE(StripFollows(w, 5));
    // Cut takes the cell away; Delete too.
    ASSERT_TRUE(SelectPhoto(w, "b.jpg"));
    ASSERT_TRUE(FromMenu(w, "Cut"));
    ASSERT_TRUE(showing("b.jpg", 1));
    ASSERT_TRUE(SelectPhoto(w, "c.jpg"));
    ASSERT_TRUE(user_->Key(w, "ctrl+x"));
    ASSERT_TRUE(showing("c.jpg", 1));
    ASSERT_TRUE(SelectPhoto(w, "b.jpg"));
    ASSERT_TRUE(FromMenu(w, "Delete"));
    ASSERT_TRUE(showing("b.jpg", 0));
    ASSERT_TRUE(SelectPhoto(w, "c.jpg"));
    ASSERT_TRUE(user_->Key(w, "Delete"));
    ASSERT_TRUE(showing("c.jpg", 0));
    ASSERT_TRUE(StripFollows(w, 1));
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

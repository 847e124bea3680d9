#pragma once
// The print dialog's click-through tests at a private X server: the album's
// call of the dialog with three photos, steps as a script while GTK's loop
// runs, and what a user does there (lists, the page strip, the preview's
// cell and its menu, GTK's own dialogs), each waiting for what it waits on.
#include <gtk/gtk.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cmath>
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
#include "os/Preferences.h"
#include "qel/QelAlbum.h"
#include "qel/QelBackend.h"
#include "qel/QelHeadless.h"
#include "qel/QelMenuBar.h"
#include "qel/QelWindow.h"

namespace printwelltest {

namespace fs = std::filesystem;
namespace hl = qel::headless;

// The first widget under `widget` (itself included) that `match` takes.
inline GtkWidget* FindWidget(GtkWidget* widget, const std::function<bool(GtkWidget*)>& match) {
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
inline GtkWidget* ToggleLabelled(GtkWidget* top, const std::string& label) {
  return FindWidget(top, [&](GtkWidget* w) {
    if (!GTK_IS_TOGGLE_BUTTON(w)) return false;
    return FindWidget(w, [&](GtkWidget* l) { return GTK_IS_LABEL(l) && label == gtk_label_get_text(GTK_LABEL(l)); }) !=
           nullptr;
  });
}

class PrintwellClick : public ::testing::Test {
 protected:
  void SetUp() override {
    SKIP_WITHOUT_X(testenv::StartPrivateDisplay(), "no X server could be started");
    SKIP_WITHOUT_X(testenv::StartWindowManager(), "no window manager");
    SKIP_WITHOUT_X(!qel::IsHeadless(), "GTK cannot use the X server");
    ForgetChoices();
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
  void TearDown() override {
    ::umask(mask_);
    ForgetChoices();
  }
  // The dialog's saved choices (printer, paper, layout, copies) are none
  // at the start of each test and after it, as for a new user.
  static void ForgetChoices() {
    plat::Preferences& saved = plat::Preferences::ForDomain("com.Talvexa.Printwell");
    std::error_code ec;
    fs::remove(saved.path(), ec);
    saved.Reload();
  }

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
  // The photo paper's 4 x 6 in layout: one photo a page, its cell filling it.
  bool OnePhotoAPage(CQelWindow* w) {
    return Pick(w, "comb_Brand", "Photo Paper") && Pick(w, "comb_Template", "4 x 6 in borderless");
  }
  bool Becomes(CQelWindow* w, const char* element, const std::u16string& text) {
    return user_->WaitFor([&] { return hl::Read(w, element).text == text; });
  }
  // GTK's file chooser once it is up and holds the keyboard (keys typed
  // before would go to the dialog behind it). A process's first chooser
  // takes GTK many seconds to build under a sanitizer on a loaded machine:
  // it is waited for as long as the test may run.
  GtkWidget* WaitForChooser() {
    GtkWidget* chooser = nullptr;
    if (!user_->WaitFor([&] { return (chooser = testenv::ShownToplevel("GtkFileChooserDialog")) != nullptr; },
                        unsigned(testenv::ScriptLimitSeconds(60)))) {
      ADD_FAILURE() << "no file chooser came up";
      return nullptr;
    }
    const ::testing::AssertionResult focused = user_->Focus(chooser);
    if (!focused) {
      ADD_FAILURE() << focused.message();
      return nullptr;
    }
    return chooser;
  }
  // Whether the job that Print or Save as Pictures started ends with the
  // status line saying `text`. The job is waited for while it is still to
  // come or runs (a chooser or question open, the bar showing, no word yet
  // or a word of progress): its pages take seconds each under a sanitizer
  // on a loaded machine, so as long as the test may run. A job that ended
  // with another word fails at once, naming it.
  ::testing::AssertionResult JobEndsSaying(CQelWindow* w, const std::u16string& text) {
    std::u16string said;
    const bool ended = user_->WaitFor([&] {
      said = hl::Read(w, "view_Status").text;
      const bool working = said.empty() || said.back() == u'%' || said.back() == u'\u2026' ||
                           hl::Read(w, "cata_Progress").visible ||
                           testenv::ShownToplevel("GtkFileChooserDialog") != nullptr ||
                           emailtest::ModalWith("text_Msg") != nullptr;
      return said == text || !working;
    }, unsigned(testenv::ScriptLimitSeconds(60)));
    if (said == text) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << (ended ? "the job ended saying \"" : "the job had not ended, saying \"")
                                         << QelToUTF8(said) << "\"";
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
  // The cell actions' letter keys on the chosen photo, each pressed by
  // `press` and its effect waited for, then seen to last (the key acted
  // once): R turns right, Shift+R left, H flips, L leaves the photo out and
  // puts it back, Ctrl+C and Ctrl+V copy and paste.
  void PressCellKeys(CQelWindow* w, const std::function<bool(const char*)>& press) {
    const auto cell = [&] { return Cell(w, CurrentPage(w), 0); };
    const auto leftOut = [&] {
      int32_t out = 0;
      return Cmd(w, 32, Packed(CurrentPage(w), 0), &out) && out == 1;
    };
    using Check = std::function<bool()>;
    struct Step {
      const char* key;
      std::function<Check()> arm;  // on the GTK thread, before the key
    } steps[] = {
        {"r", [&]() -> Check { return [&, before = cell().rotation] { return cell().rotation == (before + 270) % 360; }; }},
        {"shift+r", [&]() -> Check { return [&, before = cell().rotation] { return cell().rotation == (before + 90) % 360; }; }},
        {"h", [&]() -> Check { return [&, before = cell().flip] { return cell().flip != before; }; }},
        {"l", [&]() -> Check { return leftOut; }},
        {"l", [&]() -> Check { return [&] { return !leftOut(); }; }},
        {"ctrl+c", [&]() -> Check { return [&] { return (States(w) & cellactions::kCanPaste) != 0; }; }},
        {"ctrl+v", [&]() -> Check { return [&] { return CellsShowing(w, "a.jpg") == 2; }; }},
    };
    for (const Step& s : steps) {
      SCOPED_TRACE(s.key);
      Check done;
      user_->OnMain([&] { done = s.arm(); });
      ASSERT_TRUE(press(s.key));
      ASSERT_TRUE(user_->WaitFor(done));
      user_->Settle();
      bool still = false;
      user_->OnMain([&] { still = done(); });
      EXPECT_TRUE(still) << "the key acted again";
    }
  }
  // The centre of a cell of the page shown, on the screen: the paper fitted
  // in the preview beside its rulers, the cell where the control puts it
  // (its rectangle inside the printable area, `marginInches` from the
  // paper's top left corner).
  std::optional<POINT> CellCentre(CQelWindow* w, int32_t cell, double marginInches) {
    std::optional<POINT> out;
    user_->OnMain([&] {
      qel::Element* view = hl::FindElement(w, "cata_printpreview1");
      auto* paper = qel::Picture::From(reinterpret_cast<QelObject>(Cmd(w, 8, CurrentPage(w))));
      const SIZE size = paper ? paper->Size() : SIZE{0, 0};
      if (paper) paper->Release();
      const CellInfo info = Cell(w, CurrentPage(w), cell);
      const double zoom = PreviewZoom(w);
      if (!view || size.cx < 1 || info.kind < 0 || zoom <= 0) return;
      int32_t rulers = 0;
      Cmd(w, 18, 4, &rulers);
      const SRect32 v = view->Bounds();
      const int32_t ruler = rulers ? 20 : 0;
      const double left = v.left + ruler + (v.right - v.left - ruler - std::floor(size.cx * zoom + 0.5)) / 2;
      const double top = v.top + ruler + (v.bottom - v.top - ruler - std::floor(size.cy * zoom + 0.5)) / 2;
      const double margin = marginInches * size.cx / PaperInches(w);
      const POINT at{int32_t(left + (margin + (info.cellRect.left + info.cellRect.right) / 2.0) * zoom),
                     int32_t(top + (margin + (info.cellRect.top + info.cellRect.bottom) / 2.0) * zoom)};
      out = ScreenOf(w, at);
    });
    return out;
  }
  // The paper's width in inches, as the paper list names it.
  double PaperInches(CQelWindow* w) {
    qel::Element* combo = hl::FindElement(w, "comb_Paper");
    const std::u16string name = combo && combo->Selection() >= 0 ? combo->Items()[size_t(combo->Selection())].text : u"";
    return name == u"4 x 6 in" ? 4.0 : 8.5;
  }
  // A window point on the screen (on the GTK thread).
  static std::optional<POINT> ScreenOf(CQelWindow* w, POINT p) {
    GtkWidget* area = qel::gtk::NativeContent(w);
    if (!area || !gtk_widget_get_window(area)) return std::nullopt;
    int x = 0, y = 0;
    gdk_window_get_origin(gtk_widget_get_window(area), &x, &y);
    return POINT{x + p.x, y + p.y};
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
      for (qel::Element* e : popup->Root()->Children()) {
        const std::string text = QelToUTF8(e->Text());
        if (text.substr(0, text.find('\t')) == label) enabled = e->Enabled();  // its key after a tab
      }
    });
    return enabled;
  }
  // The screen around the dialog as the user sees it, menus included.
  bool SaveScreen(CQelWindow* w, const fs::path& png) {
    // Whichever test runs first in a fresh build makes the folder.
    std::error_code ec;
    fs::create_directories(png.parent_path(), ec);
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

}  // namespace printwelltest

// The main window as a user meets it: the real program with its staged
// modules, clicked and typed at through the X server. Each table row is one
// control and the effect a user sees.
#include <algorithm>
#include <cstdlib>

#include "ProgramUser.h"
#include "qel/QelTheme.h"

namespace {

using MainWindowClick = ProgramUser;

TEST_F(MainWindowClick, TheHomePageModuleButtonOpensTheModule) {
  Start();
  ASSERT_TRUE(user_->Click(Frame(), "butn_active"));
  EXPECT_TRUE(user_->WaitFor([this] { return !Module().empty() && Shown("cata_module") && !Shown("cata_homepage"); }));
}

TEST_F(MainWindowClick, TitleBarButtons) {
  Start();
  OpenCapture();
  // The title bar names the module once, beside its tab.
  const std::filesystem::path out = testenv::BuildDir() / "screenshots";
  std::filesystem::create_directories(out);
  EXPECT_TRUE(qel::gtk::SaveWindowPng(Frame(), (out / "main-window-capture.png").string()));
  struct Row {
    const char* element;
    std::function<bool(MainWindowClick*)> effect;
    const char* shot = nullptr;  // saved once the effect shows
  };
  // Maximised and back: done once the window has the size on the screen too
  // (it gets there in steps, and a click on the way lands on a layout that is
  // about to change). Maximised, the button shows that it restores, as the
  // viewer's does.
  const SIZE normal = WindowSize();
  const Row rows[] = {
      {"butn_maximize_mac",
       [](MainWindowClick* t) {
         const SRect32 area = qel::CurrentBackend().WorkArea();
         return t->Frame()->IsMaximized() && t->ScreenSizeIs(SIZE{area.right - area.left, area.bottom - area.top}) &&
                t->ShowsIcon("butn_maximize_mac", "window-restore");
       },
       "main-window-maximized.png"},
      {"butn_maximize_mac",
       [normal](MainWindowClick* t) {
         return !t->Frame()->IsMaximized() && t->ScreenSizeIs(normal) &&
                t->ShowsIcon("butn_maximize_mac", "window-maximize");
       }},
      {"butn_home", [](MainWindowClick* t) { return t->Module().empty() && t->Shown("cata_homepage"); }},
      {"butn_active", [](MainWindowClick* t) { return t->Module() == "Capture"; }},
      {"butn_minimize_mac", [](MainWindowClick* t) { return t->Frame()->IsMinimized(); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.element) + " in row " + std::to_string(&row - rows));
    user_->Settle();
    ASSERT_TRUE(user_->Click(Frame(), row.element));
    EXPECT_TRUE(user_->WaitFor([&] { return row.effect(this); }));
    if (row.shot) {
      user_->Settle();
      Shoot(Frame(), row.shot);
    }
  }
}

TEST_F(MainWindowClick, TheModuleTabsSwitchModules) {
  Start();
  OpenCapture();
  const std::pair<const char*, const char*> rows[] = {{"butn_Capture", "butn_EditP"}, {"butn_Edit", "butn_CaptureP"}};
  for (const auto& [shown, other] : rows) {
    SCOPED_TRACE(other);
    const std::string want = std::string(other) == "butn_EditP" ? "Edit" : "Capture";
    user_->Run([&] {
      // The pointer over the shown module's tab slides the other tabs in.
      auto at = user_->Where(Frame(), shown);
      ASSERT_TRUE(at);
      ASSERT_TRUE(user_->MoveTo(*at));
      std::optional<POINT> last;
      int still = 0;
      ASSERT_TRUE(user_->WaitFor([&] {
        auto now = user_->Where(Frame(), other);
        still = now && last && now->x == last->x && now->y == last->y ? still + 1 : 0;
        last = now;
        return still >= 3;
      }));
      Shoot(Frame(), (std::string("title-tab-strip-") + other + ".png").c_str());
      // A tab of the strip, not a radio button with its circle.
      user_->OnMain([&] { EXPECT_EQ(Find(other)->ClassName(), "tabi") << other; });
      ASSERT_TRUE(user_->ClickAt(*last));
      EXPECT_TRUE(user_->WaitFor([&] { return Module() == want && !Frame()->LaunchInProgress(); }));
    });
  }
}

TEST_F(MainWindowClick, TheBareTitleBarAndTheGripSizeTheWindow) {
  Start();
  const SIZE before = WindowSize();
  auto grip = user_->Where(Frame(), "butn_stretch");
  ASSERT_TRUE(grip);
  ASSERT_TRUE(user_->PressAt(*grip));
  user_->Settle();
  for (int step = 1; step <= 5; ++step) {
    user_->MoveTo(POINT{grip->x + 20 * step, grip->y + 16 * step});
    user_->Settle();
  }
  ASSERT_TRUE(user_->ReleaseAt(POINT{grip->x + 100, grip->y + 80}));
  EXPECT_TRUE(user_->WaitFor([&] { return WindowSize().cx > before.cx + 50 && WindowSize().cy > before.cy + 40; }));

  ASSERT_TRUE(user_->DoubleClick(Frame(), "cata_title"));
  EXPECT_TRUE(user_->WaitFor([&] { return Frame()->IsMaximized(); }));
}

TEST_F(MainWindowClick, TheMenusOpenTheirWindows) {
  Start();
  user_->Run([&] {
    // About: a click anywhere closes it.
    ASSERT_TRUE(user_->ClickMenu(Frame(), {"Dunsellow", "About Dunsellow"}));
    ASSERT_TRUE(user_->WaitFor([] { return OpenModal() != nullptr; }));
    CQelModalWnd* about = nullptr;
    user_->OnMain([&] { about = OpenModal(); });
    ASSERT_TRUE(user_->Click(about, "cata_MouseDown"));
    ASSERT_TRUE(user_->WaitFor([] { return OpenModal() == nullptr; }));

    // Options, left by each of its three ways out.
    for (const char* way : {"butn_Cancel", "butn_close_mac", "butn_OK"}) {
      SCOPED_TRACE(way);
      ASSERT_TRUE(user_->ClickMenu(Frame(), {"Dunsellow", "Options…"}));
      ASSERT_TRUE(user_->WaitFor([] { return OpenModal() != nullptr; }));
      CQelModalWnd* options = nullptr;
      user_->OnMain([&] { options = OpenModal(); });
      ASSERT_TRUE(user_->Click(options, way));
      ASSERT_TRUE(user_->WaitFor([] { return OpenModal() == nullptr; }));
    }
  });
}

TEST_F(MainWindowClick, TheOptionsTabsAndChoices) {
  Start();
  user_->Run([&] {
    ASSERT_TRUE(user_->Key(Frame(), "ctrl+comma"));
    ASSERT_TRUE(user_->WaitFor([] { return OpenModal() != nullptr; }));
    CQelModalWnd* options = nullptr;
    user_->OnMain([&] { options = OpenModal(); });
    struct Row {
      const char* element;
      const char* shows;
    };
    const Row rows[] = {{"tabi_Advanced", "cedt_path1"}, {"tabi_Skins", "rado_custombg"}};
    for (const Row& row : rows) {
      SCOPED_TRACE(row.element);
      ASSERT_TRUE(user_->Click(options, row.element));
      EXPECT_TRUE(user_->WaitFor([&] { return ShownIn(options, row.shows); }));
    }
    for (const char* radio : {"rado_nobg", "rado_custombg", "rado_defaultbg"}) {
      SCOPED_TRACE(radio);
      ASSERT_TRUE(user_->Click(options, radio));
      EXPECT_TRUE(user_->WaitFor([&] {
        qel::Element* e = qel::Element::From(options->GetElementByName(radio));
        return e && e->Check() == 1;
      }));
    }
    ASSERT_TRUE(user_->Key(options, "Escape"));
    ASSERT_TRUE(user_->WaitFor([] { return OpenModal() == nullptr; }));
  });
}

// Tab on the home page stops only where a user sees a control, the first
// stop a control of the page rather than the window's own buttons.
TEST_F(MainWindowClick, TabOnTheHomePageStopsOnlyOnWhatCanBeSeen) {
  Start();
  ASSERT_TRUE(user_->Focus(Frame()));
  auto seen = [](qel::Element* e) {
    const SRect32 b = e->Bounds();
    for (qel::Element* a = e->Parent(); a; a = a->Parent()) {
      const SRect32 c = a->Bounds();
      if (a->ClipsChildren() && (b.left < c.left || b.top < c.top || b.right > c.right || b.bottom > c.bottom))
        return false;
    }
    return e->EffectivelyVisible();
  };
  std::vector<std::string> stops;
  qel::Element* last = nullptr;
  for (int i = 0; i < 8; ++i) {
    ASSERT_TRUE(user_->Key("Tab"));
    qel::Element* focused = nullptr;
    ASSERT_TRUE(user_->WaitFor([&] {
      focused = qel::gtk::KeyboardFocus(Frame(), nullptr);
      return focused && focused != last;
    })) << "Tab " << i + 1 << " after " << (last ? last->Name() : "nothing");
    EXPECT_TRUE(seen(focused)) << focused->Name() << " is out of sight";
    stops.push_back(focused->Name());
    last = focused;
  }
  EXPECT_EQ(stops.front(), "butn_home");
  EXPECT_EQ(std::count(stops.begin(), stops.end(), "butn_close_mac"), 1) << "once in a round of eight";
}

// The line under the home page's greeting says what a module does while the
// pointer is over its tile, and comes back once the pointer has left it.
TEST_F(MainWindowClick, TheHomePagesLineComesBackOnceThePointerLeavesATile) {
  Start();
  std::u16string line;
  user_->OnMain([&] { line = Find("view_Wel1")->Text(); });
  ASSERT_FALSE(line.empty());
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE("pass " + std::to_string(pass));
    auto tile = user_->Where(Frame(), "butn_active");
    ASSERT_TRUE(tile);
    ASSERT_TRUE(user_->MoveTo(*tile));
    EXPECT_TRUE(user_->WaitFor([&] { return Find("view_Wel1")->Text() == u"Take photos and record movies with the document camera"; }));
    auto greeting = user_->Where(Frame(), "view_greeting");
    ASSERT_TRUE(greeting);
    ASSERT_TRUE(user_->MoveTo(*greeting));
    EXPECT_TRUE(user_->WaitFor([&] { return Find("view_Wel1")->Text() == line; }))
        << "the line says \"" << QelToUTF8(Find("view_Wel1")->Text()) << "\"";
  }
  Shoot(Frame(), "home-page-after-hover.png");
}

// The keyboard's ring round the blue Capture tile of the home page: on the
// tile's left, the ring's accent stands apart from the tile's own accent by
// pixels of the page between them.
TEST_F(MainWindowClick, TheFocusRingShowsRoundTheBlueCaptureTile) {
  Start();
  ASSERT_TRUE(user_->Focus(Frame()));
  qel::Element* tile = Find("butn_active");
  ASSERT_NE(tile, nullptr);
  bool reached = false;
  for (int i = 0; i < 10 && !reached; ++i) {
    ASSERT_TRUE(user_->Key("Tab"));
    reached = user_->WaitFor([&] {
      bool ring = false;
      return qel::gtk::KeyboardFocus(Frame(), &ring) == tile && ring;
    }, 2);
  }
  ASSERT_TRUE(reached) << "Tab never reached the Capture tile";
  user_->Settle();
  Shoot(Frame(), "home-focus-ring.png");
  const std::filesystem::path png = testenv::BuildDir() / "screenshots" / "home-focus-ring.png";
  GdkPixbuf* shot = gdk_pixbuf_new_from_file(png.c_str(), nullptr);
  ASSERT_NE(shot, nullptr);
  SRect32 b{};
  user_->OnMain([&] { b = tile->Bounds(); });
  const int y = (b.top + b.bottom) / 2, stride = gdk_pixbuf_get_rowstride(shot);
  const int channels = gdk_pixbuf_get_n_channels(shot);
  auto accent = [&](int x) {
    const guchar* p = gdk_pixbuf_get_pixels(shot) + y * stride + x * channels;
    const uint32_t a = qel::kTheme.accent;
    return std::abs(p[0] - int(a >> 16 & 0xff)) < 40 && std::abs(p[1] - int(a >> 8 & 0xff)) < 40 &&
           std::abs(p[2] - int(a & 0xff)) < 40;
  };
  ASSERT_TRUE(accent(b.left + 2)) << "the tile is the accent's colour";
  // Outwards from the tile's edge: the page, then the ring.
  int gap = -1, ring = -1;
  for (int x = b.left - 1; x >= std::max(0, b.left - 10); --x) {
    if (gap < 0 && !accent(x)) gap = x;
    if (gap >= 0 && accent(x)) {
      ring = x;
      break;
    }
  }
  g_object_unref(shot);
  EXPECT_GE(gap, 0) << "the ring touches the tile: one blue shape";
  EXPECT_GE(ring, 0) << "no ring left of the tile";
}

TEST_F(MainWindowClick, TheCloseButtonEndsTheProgram) {
  Start();
  ASSERT_TRUE(user_->Click(Frame(), "butn_close_mac"));
  EXPECT_TRUE(user_->WaitFor([] { return theApp.IsQuitting(); }));
}

// The menu's letter key with Caps Lock on: Ctrl+Q ends the program.
TEST_F(MainWindowClick, CtrlQEndsTheProgramWithCapsLockOn) {
  Start();
  testenv::CapsLockOn caps(*user_);
  ASSERT_TRUE(caps) << "Caps Lock could not be turned on";
  ASSERT_TRUE(user_->Key(Frame(), "ctrl+q"));
  EXPECT_TRUE(user_->WaitFor([] { return theApp.IsQuitting(); }));
}

// The layouts of users of another script, US English second, the keys
// pressed where the US keyboard has them: Ctrl+, opens the Options (under
// "ru,us" the comma key gives a Cyrillic letter, under "il,us" a Hebrew
// one), a text field there takes the layout's own letters, Escape leaves it,
// and Ctrl+Q ends the program (under "il,us" the Q key gives "/", under
// "gr,us" ";", under "bg,us" ","). Hebrew alone has no US group: its keys
// are pressed by the key codes of a US keyboard.
class MainWindowLayoutKeys : public MainWindowClick,
                             public ::testing::WithParamInterface<std::pair<const char*, const char*>> {};

TEST_P(MainWindowLayoutKeys, ShortcutsActByTheirKeysAndAFieldTakesTheLayoutsLetters) {
  const auto& [layouts, typed] = GetParam();
  const int kUsGroup = std::string(layouts) == "il" ? testenv::XUser::kUsKeyboard : 1;
  Start();
  testenv::LayoutsSet set(*user_, layouts);
  ASSERT_TRUE(set) << "the X server did not take the layouts " << layouts;
  user_->Run([&] {
    ASSERT_TRUE(user_->KeyAt(Frame(), "ctrl+comma", kUsGroup));
    ASSERT_TRUE(user_->WaitFor([] { return OpenModal() != nullptr; }));
    CQelModalWnd* options = nullptr;
    user_->OnMain([&] { options = OpenModal(); });
    ASSERT_TRUE(user_->WaitUntilReady(options, "tabi_Advanced"));
    ASSERT_TRUE(user_->Click(options, "tabi_Advanced"));
    // The page's field, laid out over its place (it is made as the page shows).
    GtkWidget* entry = nullptr;
    ASSERT_TRUE(user_->WaitFor([&] {
      auto* field = qel::Element::From(options->GetElementByName("cedt_path1"));
      entry = qel::gtk::NativeEntry(options, field);
      return entry && gtk_widget_get_mapped(entry) &&
             gtk_widget_get_allocated_width(entry) == field->Bounds().right - field->Bounds().left;
    }));
    ASSERT_TRUE(user_->Click(entry));
    ASSERT_TRUE(user_->WaitFor([&] { return gtk_widget_has_focus(entry); }));
    ASSERT_TRUE(user_->KeyAt("End", kUsGroup));
    for (const char* key : {"q", "w", "comma"}) ASSERT_TRUE(user_->KeyAt(key, kUsGroup));
    std::string text;
    EXPECT_TRUE(user_->WaitFor([&] {
      text = gtk_entry_get_text(GTK_ENTRY(entry));
      return text.ends_with(typed);
    })) << text;
    ASSERT_TRUE(user_->KeyAt("Escape", kUsGroup));
    ASSERT_TRUE(user_->WaitFor([] { return OpenModal() == nullptr; }));
  });
  ASSERT_TRUE(user_->KeyAt(Frame(), "ctrl+q", kUsGroup));
  EXPECT_TRUE(user_->WaitFor([] { return theApp.IsQuitting(); }));
}

INSTANTIATE_TEST_SUITE_P(Layouts, MainWindowLayoutKeys,
                         ::testing::Values(std::pair{"ru,us", "\u0439\u0446\u0431"},  // й ц б
                                           std::pair{"gr,us", ";\u03c2,"},             // ; ς ,
                                           std::pair{"il,us", "/'\u05ea"},            // / ' ת
                                           std::pair{"bg,us", ",\u0443\u0440"},       // , у р
                                           std::pair{"il", "/'\u05ea"}),
                         [](const auto& info) {
                           std::string name = info.param.first;
                           std::replace(name.begin(), name.end(), ',', '_');
                           return name;
                         });

TEST_F(MainWindowClick, UnderAWindowManagerKeysOpenAndCloseTheOptions) {
  SKIP_WITHOUT_X(testenv::StartPrivateDisplay() && testenv::StartWindowManager(), "no window manager");
  Start();
  bool opened = false, closed = false;
  user_->Run([&] {
    ASSERT_TRUE(user_->Key(Frame(), "ctrl+comma"));
    opened = user_->WaitFor([] { return OpenModal() != nullptr; });
    if (!opened) return;
    CQelWindow* modal = nullptr;
    user_->OnMain([&] { modal = OpenModal(); });
    ASSERT_TRUE(user_->Key(modal, "Escape"));
    closed = user_->WaitFor([] { return OpenModal() == nullptr; });
  });
  EXPECT_TRUE(opened);
  EXPECT_TRUE(closed);
}

}  // namespace

namespace {

// Where the window manager shows a window: its frame's rectangle on screen.
GdkRectangle OnScreen(CQelWindow* w) {
  GdkRectangle r{};
  gdk_window_get_frame_extents(gtk_widget_get_window(qel::gtk::NativeWindow(w)), &r);
  return r;
}

TEST_F(MainWindowClick, UnderAWindowManagerAboutOpensAtItsOwnSizeAndItsCloseButtonClosesIt) {
  SKIP_WITHOUT_X(testenv::StartPrivateDisplay() && testenv::StartWindowManager(), "no window manager");
  Start();
  user_->Run([&] {
    ASSERT_TRUE(user_->Focus(Frame()));
    ASSERT_TRUE(user_->ClickMenu(Frame(), {"Dunsellow", "About Dunsellow"}));
    CQelModalWnd* about = nullptr;
    ASSERT_TRUE(user_->WaitFor([&] {
      about = Modal();
      GtkWidget* top = about ? qel::gtk::NativeWindow(about) : nullptr;
      return top && gtk_widget_get_mapped(top);
    }));
    // Once the window manager has placed it and given it the focus: its
    // layout's size, never the whole screen.
    GdkRectangle seen{};
    GdkWindowState state{};
    ASSERT_TRUE(user_->WaitFor([&] {
      GtkWidget* top = qel::gtk::NativeWindow(about);
      seen = OnScreen(about);
      state = gdk_window_get_state(gtk_widget_get_window(top));
      return gtk_window_has_toplevel_focus(GTK_WINDOW(top)) && (state & GDK_WINDOW_STATE_FOCUSED);
    })) << "the window manager never gave About the focus";
    user_->Settle();
    user_->OnMain([&] {
      seen = OnScreen(about);
      state = gdk_window_get_state(gtk_widget_get_window(qel::gtk::NativeWindow(about)));
    });
    EXPECT_FALSE(state & GDK_WINDOW_STATE_FULLSCREEN);
    EXPECT_EQ(seen.width, 420);
    EXPECT_EQ(seen.height, 330);
    ASSERT_TRUE(user_->Click(about, "butn_close_mac"));
    EXPECT_TRUE(user_->WaitFor([] { return OpenModal() == nullptr; }));
  });
}

TEST_F(MainWindowClick, UnderAWindowManagerADialogSitsOverItsWindow) {
  SKIP_WITHOUT_X(testenv::StartPrivateDisplay() && testenv::StartWindowManager(), "no window manager");
  Start();
  EXPECT_NE(gtk_window_get_default_icon_list(), nullptr) << "the windows carry the suite's icon";
  user_->Run([&] {
    ASSERT_TRUE(user_->Focus(Frame()));  // placed and shown by the window manager
    ASSERT_TRUE(user_->ClickMenu(Frame(), {"Dunsellow", "Options…"}));
    CQelModalWnd* options = nullptr;
    ASSERT_TRUE(user_->WaitFor([&] {
      options = Modal();
      GtkWidget* top = options ? qel::gtk::NativeWindow(options) : nullptr;
      return top && gtk_widget_get_mapped(top);
    }));
    bool over = false;
    ASSERT_TRUE(user_->WaitFor([&] {
      const GdkRectangle p = OnScreen(Frame()), d = OnScreen(options);
      const int dx = (d.x + d.width / 2) - (p.x + p.width / 2), dy = (d.y + d.height / 2) - (p.y + p.height / 2);
      GtkWindow* top = GTK_WINDOW(qel::gtk::NativeWindow(options));
      over = std::abs(dx) <= 8 && std::abs(dy) <= 8 &&
             gtk_window_get_transient_for(top) == GTK_WINDOW(qel::gtk::NativeWindow(Frame())) &&
             gtk_window_get_type_hint(top) == GDK_WINDOW_TYPE_HINT_DIALOG;
      return over;
    }));
    user_->WaitFor([] { return false; }, 1);  // its first frames drawn
    user_->OnMain([&] {
      // The whole screen, as a user sees it.
      GdkWindow* root = gdk_get_default_root_window();
      GdkPixbuf* shot = gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root), gdk_window_get_height(root));
      const std::filesystem::path out = testenv::BuildDir() / "screenshots";
      std::filesystem::create_directories(out);
      EXPECT_TRUE(shot && gdk_pixbuf_save(shot, (out / "dialog-over-its-window.png").c_str(), "png", nullptr, nullptr));
      if (shot) g_object_unref(shot);
    });
    ASSERT_TRUE(user_->Click(options, "butn_Cancel"));
    ASSERT_TRUE(user_->WaitFor([] { return Modal() == nullptr; }));
  });
}

}  // namespace

// The photo viewer as a user meets it: its window on a private X server with
// three real photos, every control of the window and of the full-screen
// tool bar clicked through the X server and its effect checked; the keys
// typed, under layouts of other scripts too; the tool bar dragged by its
// handle; zoom buttons held down; photos dropped on the window from another
// X client.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>

#include "App.h"
#include "BaseWnd.h"
#include "FullScreenToolbar.h"
#include "FullScreenWnd.h"
#include "MainFrame.h"
#include "PictureReader.h"
#include "PngColours.h"
#include "PrivateDisplay.h"
#include "QelGtk.h"
#include "TestEnvironment.h"
#include "TestView.h"
#include "XUser.h"
#include "XdndSource.h"
#include "ZoomTable.h"
#include "os/AppleEvents.h"
#include "qel/QelBackend.h"
#include "qel/QelElement.h"
#include "qel/QelWideText.h"

// After the test framework: Xlib's macros (None, Status) would clash with it.
#include <gdk/gdkx.h>

namespace fs = std::filesystem;

namespace {

class ViewerClick : public ::testing::Test {
 public:  // the table rows ask too
  // The skips stand here: one in Start() would leave only Start().
  void SetUp() override {
    SKIP_WITHOUT_X(testenv::StartPrivateDisplay(), "no X server could be started");
  }
  // A step that fails ends the test here, saying which.
  void Start() {
    Starting();
    testenv::EndTestIfSetUpFailed("starting the viewer");
  }
  void Starting() {
    SetPictureReader(nullptr);  // the imaging library's reader
    const fs::path dir = testenv::MakeTempDir("viewer-clicks");
    std::u16string line;
    for (int i = 0; i < 3; ++i) {
      GdkPixbuf* photo = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 1600, 1200);
      gdk_pixbuf_fill(photo, 0x3584e4ffu + uint32_t(i) * 0x20000000u);
      const fs::path file = dir / ("photo_" + std::to_string(i + 1) + ".jpg");
      ASSERT_TRUE(gdk_pixbuf_save(photo, file.c_str(), "jpeg", nullptr, nullptr));
      g_object_unref(photo);
      line += u"\"" + QelFromUTF8(file.string()) + u"\" ";
    }
    theApp.SetBundleContents((testenv::StageDir() / "Dunsellow.app/Contents/Dunsellow Vistrel.app/Contents").string());
    ASSERT_NE(theApp.InitInstance(), 0);
    started_ = true;
    // The X server is there (SetUp): GTK must be able to use it.
    ASSERT_FALSE(qel::IsHeadless()) << "GTK cannot use the X server";
    user_.emplace();
    ASSERT_TRUE(user_->Ready()) << "the X server has no XTest";
    plat::AEDispatch(plat::MakeCommandLineEvent(line));
    ASSERT_TRUE(user_->WaitFor([this] { return Settled(); }));
    user_->Settle();
  }
  void TearDown() override {
    if (started_) theApp.ExitInstance();
    vistreltest::ResetViewer();
  }
  CMainFrame& Main() { return *theApp.GetMainFrame(); }
  CBaseWnd& View() {
    return Main().IsInFullScreenMode() ? static_cast<CBaseWnd&>(Main().FullScreenWindow()) : Main();
  }
  bool Settled() { return !View().IsReadingCurThumb() && View().ShownPicture() != nullptr; }
  std::u16string Title() { return std::u16string(Main().Title()); }
  bool Names(const char16_t* file) { return Title().find(file) != std::u16string::npos; }
  // GTK has laid the window out at the size the toolkit gave it.
  // For GTK, on the X server and in what GTK draws.
  bool AtItsSize() { return testenv::AtItsOwnSize(&Main()); }
  // The element's picture is the theme icon named so.
  bool Shows(const char* element, const std::string& icon) {
    auto* e = qel::Element::From(Main().GetElementByName(element, 1));
    return e && fs::path(e->ImagePath()).filename().string().starts_with(icon + "-symbolic");
  }
  qel::Element* ToolbarElement(const char* name) {
    return qel::Element::From(Main().FullScreenToolbar().Panel()->GetElementByName(name, 1));
  }

  struct Step {
    const char* key;
    std::function<bool(ViewerClick*)> effect;
  };
  // A key pressed in `w`: where the US keyboard has it when `us_group_` says
  // which group of the layouts is that keyboard's (or XUser::kUsKeyboard:
  // by the US keyboard's key codes).
  bool Press(CQelWindow* w, const char* key) {
    return us_group_ == kAsNamed ? user_->Key(w, key) : user_->KeyAt(w, key, us_group_);
  }
  // Presses each step's key in `w` and waits for its effect.
  void PressKeys(CQelWindow* w, const std::vector<Step>& steps) {
    for (const Step& s : steps) {
      SCOPED_TRACE(s.key);
      user_->Settle();
      ASSERT_TRUE(Press(w, s.key));
      EXPECT_TRUE(user_->WaitFor([&] { return s.effect(this) && Settled(); }));
    }
  }
  void DriveByLetterKeys(const char* shot);
  void BrowseByTheKeypad();

  struct Row {
    const char* element;
    std::function<bool(ViewerClick*)> effect;
  };
  // Clicks each row's element of `w` and waits for its effect.
  void ClickRows(CQelWindow* w, const std::vector<Row>& rows) {
    for (size_t i = 0; i < rows.size(); ++i) {
      SCOPED_TRACE(std::string(rows[i].element) + " in row " + std::to_string(i));
      user_->Settle();
      ASSERT_TRUE(user_->Click(w, rows[i].element));
      EXPECT_TRUE(user_->WaitFor([&] { return rows[i].effect(this) && Settled(); }));
    }
  }

  // A JPEG photo of one colour.
  static void WritePhoto(const fs::path& file, uint32_t rgba) {
    GdkPixbuf* photo = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 1600, 1200);
    gdk_pixbuf_fill(photo, rgba);
    ASSERT_TRUE(gdk_pixbuf_save(photo, file.c_str(), "jpeg", nullptr, nullptr));
    g_object_unref(photo);
  }
  std::vector<std::u16string> List() {
    std::vector<std::u16string> paths;
    for (const tag_FILE_INFO* info : *g_pApp->GetFilelist()) paths.push_back(info->szFilePath);
    return paths;
  }
  // Drops a URI list on the window from another X client, at `at`.
  ::testing::AssertionResult DropOnWindow(const std::string& uris, POINT at, bool* succeeded) {
    vistreltest::XdndSource source;
    if (!source.Ready()) return ::testing::AssertionFailure() << "no second connection to the X server";
    GtkWidget* top = qel::gtk::NativeWindow(&Main());
    source.Drop(gdk_x11_window_get_xid(gtk_widget_get_window(top)), at, uris);
    if (!user_->WaitFor([&] {
          source.Pump();
          return source.Ended();
        }))
      return ::testing::AssertionFailure() << "the drop did not end";
    *succeeded = source.Succeeded();
    return ::testing::AssertionSuccess();
  }
  // The zoom of the shown picture against the file's, and one step in from it.
  double Zoom() {
    int m = 0, d = 0;
    View().GetOrgZoomValue(m, d);
    return d ? double(m) / d : 0.0;
  }
  double OneStepIn() {
    int m = 0, d = 0;
    View().GetOrgZoomValue(m, d);
    if (!d) return 0.0;
    zoom::NextInTable(true, m, d);
    return double(m) / d;
  }
  // Presses `button` of `w` through the X server and keeps it down until
  // the picture has zoomed in more than one step; the pointer stays there.
  ::testing::AssertionResult HoldUntilSteps(CQelWindow* w, qel::Element* button, POINT* at) {
    user_->Settle();
    const double one = OneStepIn();
    ::testing::AssertionResult reached = user_->WaitUntilOnScreen(w, button, at);
    if (!reached) return reached;
    if (!user_->PressAt(*at)) return ::testing::AssertionFailure() << "the press did not reach the X server";
    if (!user_->WaitFor([&] { return Zoom() > one; }))
      return ::testing::AssertionFailure() << "held, the picture zoomed " << Zoom() << ", not past one step " << one;
    return ::testing::AssertionSuccess();
  }

  std::optional<testenv::XUser> user_;
  bool started_ = false;
  static constexpr int kAsNamed = -1;  // the key of the symbol named, under any layout
  int us_group_ = kAsNamed;
};

TEST_F(ViewerClick, EveryControlOfTheWindow) {
  // Maximised for real: a window manager takes the window on.
  SKIP_WITHOUT_X(testenv::StartWindowManager(), "no window manager");
  Start();
  ASSERT_TRUE(Names(u"photo_1.jpg"));
  ClickRows(&Main(), {
      {"butn_Next", [](ViewerClick* t) { return t->Names(u"photo_2.jpg"); }},
      {"butn_Previous", [](ViewerClick* t) { return t->Names(u"photo_1.jpg"); }},
      {"butn_ZoomIn", [](ViewerClick* t) { return !t->Main().IsFitIn(); }},
      {"butn_fit", [](ViewerClick* t) { return t->Main().IsFitIn(); }},
      {"butn_ActualSize", [](ViewerClick* t) { return !t->Main().CanDoActualSize() && !t->Main().IsFitIn(); }},
      {"butn_ZoomOut", [](ViewerClick* t) { return t->Main().CanDoActualSize(); }},
      // The degree counts turns to the left.
      {"butn_rotate_right", [](ViewerClick*) { return CBaseWnd::m_nRotateDegree == 270; }},
      {"butn_rotate_left", [](ViewerClick*) { return CBaseWnd::m_nRotateDegree == 0; }},
      // Maximised, the button shows that it restores.
      {"butn_maximize_mac",
       [](ViewerClick* t) { return t->Main().IsMaximized() && t->Shows("butn_maximize_mac", "window-restore"); }},
  });
  const fs::path out = testenv::BuildDir() / "screenshots";
  fs::create_directories(out);
  const SRect32 area = qel::CurrentBackend().WorkArea();
  ASSERT_TRUE(user_->WaitFor([&] { return AtItsSize() && Main().Bounds().right - Main().Bounds().left == area.right - area.left; }));
  EXPECT_TRUE(qel::gtk::SaveWindowPng(&Main(), (out / "viewer-window-maximized.png").string()));
  ClickRows(&Main(), {
      {"butn_maximize_mac",
       [](ViewerClick* t) { return !t->Main().IsMaximized() && t->Shows("butn_maximize_mac", "window-maximize"); }},
  });
  // Restored: the picture once the window has its own size again.
  ASSERT_TRUE(user_->WaitFor([&] { return AtItsSize() && Main().Bounds().right - Main().Bounds().left < area.right - area.left; }));
  user_->Settle();
  EXPECT_TRUE(qel::gtk::SaveWindowPng(&Main(), (out / "viewer-window-clicked.png").string()));
  const SRect32 b = Main().Bounds();
  int width = 0, height = 0;
  testpng::Size(out / "viewer-window-clicked.png", &width, &height);
  EXPECT_EQ(width, b.right - b.left);
  EXPECT_EQ(height, b.bottom - b.top);
  ClickRows(&Main(), {{"butn_close_mac", [](ViewerClick* t) { return !t->Main().IsWindowVisible(); }}});
}

// Ctrl+W and Ctrl+Q close the viewer's one window, which ends it: from
// the window and from full screen.
TEST_F(ViewerClick, CtrlWClosesTheViewer) {
  Start();
  ASSERT_TRUE(user_->Key(&Main(), "ctrl+w"));
  EXPECT_TRUE(user_->WaitFor([this] { return !Main().IsWindowVisible() && theApp.QuitRequested(); }));
}

TEST_F(ViewerClick, CtrlQClosesTheViewerFromFullScreen) {
  Start();
  ASSERT_TRUE(user_->Click(&Main(), "butn_FullScreen_mac"));
  ASSERT_TRUE(user_->WaitFor([this] { return Main().IsInFullScreenMode() && Settled(); }));
  user_->Settle();
  ASSERT_TRUE(user_->Key(&Main().FullScreenWindow(), "ctrl+q"));
  EXPECT_TRUE(user_->WaitFor([this] { return !Main().IsWindowVisible() && theApp.QuitRequested(); }));
}

// The letter keys, in the window and in full screen: Ctrl+R and Ctrl+L
// turn the photo, Ctrl+A shows it at its actual size and Ctrl+B fits it
// again, F goes full screen (its screenshot), Ctrl+W closes.
void ViewerClick::DriveByLetterKeys(const char* shot) {
  PressKeys(&Main(), {
      {"ctrl+r", [](ViewerClick*) { return CBaseWnd::m_nRotateDegree == 270; }},
      {"ctrl+l", [](ViewerClick*) { return CBaseWnd::m_nRotateDegree == 0; }},
      {"ctrl+a", [](ViewerClick* t) { return !t->View().CanDoActualSize() && !t->View().IsFitIn(); }},
      {"ctrl+b", [](ViewerClick* t) { return t->View().IsFitIn(); }},
      {"f", [](ViewerClick* t) { return t->Main().IsInFullScreenMode(); }},
  });
  CQelWindow* full = &Main().FullScreenWindow();
  PressKeys(full, {{"ctrl+l", [](ViewerClick*) { return CBaseWnd::m_nRotateDegree == 90; }}});
  const fs::path out = testenv::BuildDir() / "screenshots";
  fs::create_directories(out);
  EXPECT_TRUE(qel::gtk::SaveWindowPng(full, (out / shot).string()));
  PressKeys(full, {
      {"ctrl+r", [](ViewerClick*) { return CBaseWnd::m_nRotateDegree == 0; }},
      {"Escape", [](ViewerClick* t) { return !t->Main().IsInFullScreenMode(); }},
  });
  user_->Settle();
  ASSERT_TRUE(Press(&Main(), "ctrl+w"));
  EXPECT_TRUE(user_->WaitFor([this] { return !Main().IsWindowVisible() && theApp.QuitRequested(); }));
}

// The keypad's arrows and Page Up and Page Down with Num Lock off browse
// as the keys they stand for: one photo a press.
void ViewerClick::BrowseByTheKeypad() {
  ASSERT_TRUE(user_->NumLock(false)) << "Num Lock could not be turned off";
  ASSERT_TRUE(Names(u"photo_1.jpg"));
  PressKeys(&Main(), {
      {"KP_Right", [](ViewerClick* t) { return t->Names(u"photo_2.jpg"); }},
      {"KP_Left", [](ViewerClick* t) { return t->Names(u"photo_1.jpg"); }},
      {"KP_Down", [](ViewerClick* t) { return t->Names(u"photo_2.jpg"); }},
      {"KP_Up", [](ViewerClick* t) { return t->Names(u"photo_1.jpg"); }},
      {"KP_Next", [](ViewerClick* t) { return t->Names(u"photo_2.jpg"); }},
      {"KP_Next", [](ViewerClick* t) { return t->Names(u"photo_3.jpg"); }},
      {"KP_Prior", [](ViewerClick* t) { return t->Names(u"photo_2.jpg"); }},
  });
}

TEST_F(ViewerClick, TheKeypadsArrowsBrowseWithNumLockOff) {
  Start();
  BrowseByTheKeypad();
}

// With Caps Lock on the letter keys act as without it.
TEST_F(ViewerClick, ItsLetterKeysActWithCapsLockOn) {
  Start();
  testenv::CapsLockOn caps(*user_);
  ASSERT_TRUE(caps) << "Caps Lock could not be turned on";
  DriveByLetterKeys("viewer-fullscreen-caps-lock.png");
}

// The layouts of users of another script, US English second, the keys
// pressed where the US keyboard has them: the letter keys act by their
// Latin letters, and Ctrl+W and Ctrl+Q close the viewer, though under
// "il,us" the Q key gives "/" and the W key "'", under "gr,us" the Q key
// gives ";" and under "bg,us" ","; Hebrew alone ("il") has no US group, and
// its keys are pressed by the US keyboard's key codes. The keypad browses.
class ViewerLayoutKeys : public ViewerClick, public ::testing::WithParamInterface<const char*> {
 protected:
  void TearDown() override {
    layouts_.reset();  // the layouts before, while the program still runs
    ViewerClick::TearDown();
  }
  void UseLayouts() {
    layouts_.emplace(*user_, GetParam());
    ASSERT_TRUE(*layouts_) << "the X server did not take the layouts " << GetParam();
    us_group_ = std::string(GetParam()) == "il" ? testenv::XUser::kUsKeyboard : 1;
  }
  std::optional<testenv::LayoutsSet> layouts_;
};

TEST_P(ViewerLayoutKeys, ItsLetterKeysActAndCtrlWClosesIt) {
  Start();
  UseLayouts();
  std::string shot = std::string("viewer-fullscreen-") + GetParam() + ".png";
  std::replace(shot.begin(), shot.end(), ',', '-');
  DriveByLetterKeys(shot.c_str());
}

TEST_P(ViewerLayoutKeys, CtrlQClosesItFromFullScreen) {
  Start();
  UseLayouts();
  ASSERT_TRUE(Press(&Main(), "f"));
  ASSERT_TRUE(user_->WaitFor([this] { return Main().IsInFullScreenMode() && Settled(); }));
  user_->Settle();
  ASSERT_TRUE(Press(&Main().FullScreenWindow(), "ctrl+q"));
  EXPECT_TRUE(user_->WaitFor([this] { return !Main().IsWindowVisible() && theApp.QuitRequested(); }));
}

TEST_P(ViewerLayoutKeys, TheKeypadsArrowsBrowse) {
  Start();
  UseLayouts();
  BrowseByTheKeypad();
}

INSTANTIATE_TEST_SUITE_P(Layouts, ViewerLayoutKeys, ::testing::Values("ru,us", "gr,us", "il,us", "bg,us", "il"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           std::replace(name.begin(), name.end(), ',', '_');
                           return name;
                         });

// Photos dragged from another program and dropped on the window through
// the X server become the viewer's list, whatever bytes their names hold
// (the second's are not UTF-8 and hold a control character: its title
// shows them as U+FFFD); a folder dropped shows its photos; addresses that
// are no files are refused and change nothing.
TEST_F(ViewerClick, PhotosDroppedOnTheWindowBecomeItsList) {
  Start();
  const fs::path dir = testenv::MakeTempDir("viewer-drop");
  const fs::path first = dir / "dropped one.jpg", second = dir / "dropped_two\xe9\x01.jpg";
  WritePhoto(first, 0xe5a50aff);
  WritePhoto(second, 0x26a269ff);
  WritePhoto(dir / "left_out.jpg", 0x813d9cff);  // beside them, not dropped
  auto uri = [](const fs::path& p) {
    gchar* u = g_filename_to_uri(p.c_str(), nullptr, nullptr);
    std::string s = u;
    g_free(u);
    return s;
  };
  POINT at{};
  ASSERT_TRUE(user_->WaitUntilOnScreen(&Main(), "ImgCtrl1", &at));
  bool succeeded = false;
  ASSERT_TRUE(DropOnWindow(uri(first) + "\r\n" + uri(second) + "\r\n", at, &succeeded));
  EXPECT_TRUE(succeeded);
  const std::vector<std::u16string> dropped{QelFromUTF8(first.string()), QelFromUTF8(second.string())};
  EXPECT_TRUE(user_->WaitFor([&] { return List() == dropped && Names(u"dropped one.jpg") && Settled(); }));
  ASSERT_TRUE(user_->Click(&Main(), "butn_Next"));
  EXPECT_TRUE(user_->WaitFor([&] { return Names(u"dropped_two\uFFFD\uFFFD.jpg") && Settled(); }));

  // Not files: the drop is refused, the list stays.
  ASSERT_TRUE(DropOnWindow("https://example.com/photo.jpg\r\n" + uri(first) + "\r\n", at, &succeeded));
  EXPECT_FALSE(succeeded);
  user_->Settle();
  EXPECT_EQ(List(), dropped);

  // A folder: its photos in name order.
  ASSERT_TRUE(DropOnWindow(uri(dir) + "\r\n", at, &succeeded));
  EXPECT_TRUE(succeeded);
  EXPECT_TRUE(user_->WaitFor([&] { return List().size() == 3 && Names(u"dropped one.jpg") && Settled(); }));
  const fs::path out = testenv::BuildDir() / "screenshots";
  fs::create_directories(out);
  EXPECT_TRUE(qel::gtk::SaveWindowPng(&Main(), (out / "viewer-window-dropped.png").string()));
}

// A zoom button held down zooms step after step, in the window and on the
// full-screen tool bar; let go, or left with the button still down, the
// steps stop at the next tick.
TEST_F(ViewerClick, HoldingAZoomButtonZoomsRepeatedly) {
  Start();
  auto* zoomIn = qel::Element::From(Main().GetElementByName("butn_ZoomIn", 1));
  ASSERT_NE(zoomIn, nullptr);
  POINT at{};
  ASSERT_TRUE(HoldUntilSteps(&Main(), zoomIn, &at));
  ASSERT_TRUE(user_->ReleaseAt(at));
  EXPECT_TRUE(user_->WaitFor([&] { return !zoomIn->Repeating() && Settled(); }));

  ASSERT_TRUE(user_->Click(&Main(), "butn_fit"));
  ASSERT_TRUE(user_->WaitFor([this] { return Main().IsFitIn() && Settled(); }));
  ASSERT_TRUE(user_->Click(&Main(), "butn_FullScreen_mac"));
  ASSERT_TRUE(user_->WaitFor([this] { return Main().IsInFullScreenMode() && Settled(); }));
  CQelWindow* full = &Main().FullScreenWindow();
  qel::Element* barZoomIn = ToolbarElement("butn_ZoomIn");
  ASSERT_TRUE(user_->WaitFor([&] { return barZoomIn->EffectivelyVisible(); }));
  ASSERT_TRUE(HoldUntilSteps(full, barZoomIn, &at));
  // Off the button, still held: the steps stop; let go there, no click.
  const POINT off{at.x - 300, at.y - 300};
  ASSERT_TRUE(user_->MoveTo(off));
  EXPECT_TRUE(user_->WaitFor([&] { return !barZoomIn->Repeating() && Settled(); }));
  const double stopped = Zoom();
  ASSERT_TRUE(user_->ReleaseAt(off));
  user_->Settle();
  EXPECT_TRUE(user_->WaitFor([&] { return Settled(); }));
  EXPECT_EQ(Zoom(), stopped);
  EXPECT_FALSE(barZoomIn->Repeating());
}

TEST_F(ViewerClick, TheFullScreenToolBar) {
  Start();
  ASSERT_TRUE(user_->Click(&Main(), "butn_FullScreen_mac"));
  ASSERT_TRUE(user_->WaitFor([this] { return Main().IsInFullScreenMode() && Settled(); }));
  CQelWindow* full = &Main().FullScreenWindow();
  ASSERT_TRUE(user_->WaitFor([&] { return ToolbarElement("butn_Next")->EffectivelyVisible(); }));
  ClickRows(full, {
      {"butn_Next", [](ViewerClick* t) { return t->View().GetCurIndex() == 1; }},
      {"butn_Previous", [](ViewerClick* t) { return t->View().GetCurIndex() == 0; }},
      {"butn_ZoomIn", [](ViewerClick* t) { return !t->View().IsFitIn(); }},
      {"butn_fit", [](ViewerClick* t) { return t->View().IsFitIn(); }},
      {"butn_ActualSize", [](ViewerClick* t) { return !t->View().CanDoActualSize(); }},
      {"butn_ZoomOut", [](ViewerClick* t) { return t->View().CanDoActualSize(); }},
      {"butn_rotate_left", [](ViewerClick*) { return CBaseWnd::m_nRotateDegree == 90; }},
      {"butn_rotate_right", [](ViewerClick*) { return CBaseWnd::m_nRotateDegree == 0; }},
  });

  // The handle drags the bar; it stays whole on the screen.
  qel::Element* bar = qel::Element::From(Main().FullScreenToolbar().Panel());
  const SRect32 before = bar->Bounds();
  auto handle = user_->Where(full, "cata_drag");
  ASSERT_TRUE(handle);
  ASSERT_TRUE(user_->PressAt(*handle));
  user_->Settle();
  for (int step = 1; step <= 6; ++step) {
    user_->MoveTo(POINT{handle->x - 30 * step, handle->y - 20 * step});
    user_->Settle();
  }
  ASSERT_TRUE(user_->ReleaseAt(POINT{handle->x - 180, handle->y - 120}));
  EXPECT_TRUE(user_->WaitFor([&] {
    const SRect32 now = bar->Bounds();
    return now.left == before.left - 180 && now.top == before.top - 120;
  }));
  auto far = user_->Where(full, "cata_drag");
  ASSERT_TRUE(far);
  ASSERT_TRUE(user_->PressAt(*far));
  for (int step = 1; step <= 4; ++step) {
    user_->MoveTo(POINT{far->x + 1000 * step, far->y + 1000 * step});
    user_->Settle();
  }
  ASSERT_TRUE(user_->ReleaseAt(POINT{far->x + 4000, far->y + 4000}));
  user_->Settle();
  const SRect32 screen = full->Root()->Bounds(), placed = bar->Bounds();
  EXPECT_LE(placed.right, screen.right);
  EXPECT_LE(placed.bottom, screen.bottom);

  ClickRows(full, {{"butn_Back", [](ViewerClick* t) { return !t->Main().IsInFullScreenMode(); }}});
  EXPECT_TRUE(user_->WaitFor([this] { return Main().IsWindowVisible(); }));

  // Again into full screen, and out by the bar's close button: the viewer ends.
  ASSERT_TRUE(user_->Click(&Main(), "butn_FullScreen_mac"));
  ASSERT_TRUE(user_->WaitFor([this] { return Main().IsInFullScreenMode(); }));
  ASSERT_TRUE(user_->WaitFor([&] { return ToolbarElement("butn_close")->EffectivelyVisible(); }));
  user_->Settle();
  ASSERT_TRUE(user_->Click(full, "butn_close"));
  EXPECT_TRUE(user_->WaitFor([this] { return !Main().IsInFullScreenMode() && !Main().IsWindowVisible(); }));
}

}  // namespace

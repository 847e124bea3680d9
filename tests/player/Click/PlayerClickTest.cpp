// The player as a user meets it: its window on a private X server, every
// control clicked and the keys typed through the X server (under layouts of
// other scripts too); a screenshot of a movie playing, and of a title whose
// name would turn it round.
#include <cairo.h>
#include <gtest/gtest.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <filesystem>
#include <optional>

#include "App.h"
#include "GlobalFun.h"
#include "MainFrame.h"
#include "MediaTools.h"
#include "PngColours.h"
#include "PrivateDisplay.h"
#include "QelGtk.h"
#include "TestEnvironment.h"
#include "XUser.h"
#include "os/AppleEvents.h"
#include "qel/QelBackend.h"
#include "qel/QelElement.h"
#include "qel/QelPaint.h"
#include "qel/QelVideo.h"
#include "qel/QelWideText.h"

namespace fs = std::filesystem;

namespace {

class PlayerClick : public ::testing::Test {
 protected:
  // The skips stand here: one in Start() would leave only Start().
  void SetUp() override {
    SKIP_WITHOUT_X(testenv::StartPrivateDisplay(), "no X server could be started");
  }
  // A step that fails ends the test here, saying which.
  void Start(const std::vector<fs::path>& files) {
    Starting(files);
    testenv::EndTestIfSetUpFailed("starting the player");
  }
  void Starting(const std::vector<fs::path>& files) {
    theApp.SetBundleContents((testenv::StageDir() / "Dunsellow.app/Contents/Dunsellow Playvane.app/Contents").string());
    ASSERT_EQ(theApp.InitInstance(), 1);
    started_ = true;
    // The X server is there (SetUp): GTK must be able to use it.
    ASSERT_FALSE(qel::IsHeadless()) << "GTK cannot use the X server";
    user_.emplace();
    ASSERT_TRUE(user_->Ready()) << "the X server has no XTest";
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SelectedAssetList>\n<FirstFile>" +
                      files.front().string() + "</FirstFile>\n";
    for (const fs::path& f : files) xml += "<FilePath>" + f.string() + "</FilePath>\n";
    xml += "</SelectedAssetList>\n";
    testenv::WriteFile(dir_ / "list.xml", xml);
    plat::AEDispatch(plat::MakeCommandLineEvent(u"-AssetFilePath \"" + QelFromUTF8((dir_ / "list.xml").string()) +
                                                u"\" -MBStatus \"\""));
    ASSERT_TRUE(user_->WaitFor([this] { return Main()->PlayWnd().GetSafeHwnd()->HasFrame(); }));
    // The window took the movie's size: its new place reaches the X server first.
    user_->Settle();
    user_->WaitFor([] { return false; }, 1);
    user_->Settle();
  }
  void TearDown() override {
    if (started_) theApp.ExitInstance();
  }
  fs::path Clip(const std::string& name, double seconds, int width = 320, int height = 240) {
    fs::path out = dir_ / name;
    const std::string command = "ffmpeg -v error -y -f lavfi -i testsrc2=size=" + std::to_string(width) + "x" +
                                std::to_string(height) + ":rate=25:duration=" + std::to_string(seconds) +
                                " -f lavfi -i sine=frequency=440:duration=" + std::to_string(seconds) +
                                " -c:v mjpeg -q:v 4 -pix_fmt yuvj420p -c:a pcm_s16le " + mediatools::Quote(out);
    EXPECT_EQ(std::system(command.c_str()), 0);
    return out;
  }
  void DriveByLetterKeys(const char* shot);
  // A key pressed in `w`: where the US keyboard has it when `us_group_` says
  // which group of the layouts is that keyboard's (or XUser::kUsKeyboard:
  // by the US keyboard's key codes).
  bool Press(CQelWindow* w, const char* key) {
    return us_group_ == kAsNamed ? user_->Key(w, key) : user_->KeyAt(w, key, us_group_);
  }
  CMainFrame* Main() { return theApp.GetMainFrame(); }
  qel::Element* E(const char* name) { return qel::Element::From(Main()->GetElementByName(name, 1)); }
  int State() { return Main()->PlayWnd().GetPlayState(); }
  // A point of a slider at `fraction` of its length.
  std::optional<POINT> AlongSlider(const char* name, double fraction) {
    std::optional<POINT> centre = user_->Where(Main(), name);
    if (!centre) return std::nullopt;
    const SRect32 r = E(name)->Bounds();
    const double span = double(r.right - r.left) - 8.0;
    return POINT{centre->x - (r.right - r.left) / 2 + 4 + int32_t(span * fraction), centre->y};
  }

  fs::path dir_ = testenv::MakeTempDir("clicks");
  std::optional<testenv::XUser> user_;
  bool started_ = false;
  static constexpr int kAsNamed = -1;  // the key of the symbol named, under any layout
  int us_group_ = kAsNamed;
};

TEST_F(PlayerClick, EveryControlOfTheWindowWorksFromTheMouseAndTheKeys) {
  // Minimising needs a window manager.
  SKIP_WITHOUT_X(testenv::StartWindowManager(), "no window manager");
  const fs::path a = Clip("first.mov", 4.0), b = Clip("second.mov", 4.0);
  Start({a, b});
  ASSERT_TRUE(user_->WaitFor([this] { return State() == kPlayStatePlaying; }));

  // Play box: pause and play again.
  ASSERT_TRUE(user_->Click(Main(), "chck_Play"));
  EXPECT_TRUE(user_->WaitFor([this] { return State() == kPlayStatePaused && E("chck_Play")->Check() == 0; }));
  ASSERT_TRUE(user_->Click(Main(), "chck_Play"));
  EXPECT_TRUE(user_->WaitFor([this] { return State() == kPlayStatePlaying; }));

  // The progress bar: a click at three quarters seeks there.
  std::optional<POINT> at = AlongSlider("hscrl_PlayProgress", 0.75);
  ASSERT_TRUE(at);
  ASSERT_TRUE(user_->ClickAt(*at));
  EXPECT_TRUE(user_->WaitFor([this] { return Main()->PlayWnd().GetCurrentPlayPosition() >= 2700; }));
  ASSERT_TRUE(user_->Click(Main(), "butn_BackToBegin"));
  EXPECT_TRUE(user_->WaitFor([this] { return Main()->PlayWnd().GetCurrentPlayPosition() < 1500; }));

  // Volume, mute and loop.
  at = AlongSlider("hscrl_Volume", 0.2);
  ASSERT_TRUE(at);
  ASSERT_TRUE(user_->ClickAt(*at));
  EXPECT_TRUE(user_->WaitFor([this] { return Main()->GetRememberedVolume() < 35; }));
  const int volume = Main()->GetRememberedVolume();
  EXPECT_EQ(Main()->PlayWnd().Player().Volume(), volume);
  ASSERT_TRUE(user_->Click(Main(), "chck_Mute"));
  EXPECT_TRUE(user_->WaitFor([this] { return Main()->PlayWnd().Player().Volume() == 0; }));
  ASSERT_TRUE(user_->Click(Main(), "chck_Mute"));
  EXPECT_TRUE(user_->WaitFor([&] { return Main()->PlayWnd().Player().Volume() == volume; }));
  ASSERT_TRUE(user_->Click(Main(), "chck_Loop"));
  EXPECT_TRUE(user_->WaitFor([this] { return E("chck_Loop")->Check() == 1; }));

  // Next and previous name the movie in the title.
  ASSERT_TRUE(user_->Click(Main(), "butn_Next"));
  EXPECT_TRUE(user_->WaitFor(
      [this] { return std::u16string(Main()->Title()) == u"\u2068second.mov\u2069 - Dunsellow Playvane"; }));
  ASSERT_TRUE(user_->Click(Main(), "butn_Previous"));
  EXPECT_TRUE(user_->WaitFor(
      [this] { return std::u16string(Main()->Title()) == u"\u2068first.mov\u2069 - Dunsellow Playvane"; }));

  // Stop, then the keys.
  ASSERT_TRUE(user_->Click(Main(), "butn_Stop"));
  EXPECT_TRUE(user_->WaitFor([this] {
    return State() != kPlayStatePlaying && Main()->PlayWnd().GetCurrentPlayPosition() == 0 && E("chck_Play")->Check() == 0;
  }));
  ASSERT_TRUE(user_->Key(Main(), "space"));
  EXPECT_TRUE(user_->WaitFor([this] { return State() == kPlayStatePlaying; }));
  ASSERT_TRUE(user_->Key(Main(), "p"));
  EXPECT_TRUE(user_->WaitFor([this] { return State() == kPlayStatePaused; }));
  ASSERT_TRUE(user_->Key(Main(), "Escape"));
  EXPECT_TRUE(user_->WaitFor([this] { return Main()->PlayWnd().GetCurrentPlayPosition() == 0; }));

  // The title bar's buttons: minimise, then close.
  ASSERT_TRUE(user_->Click(Main(), "butn_minimize_mac"));
  EXPECT_TRUE(user_->WaitFor([this] { return Main()->IsMinimized(); }));
  Main()->ShowWindow(9);
  Main()->ShowWindow(5);
  ASSERT_TRUE(user_->WaitFor([this] { return !Main()->IsMinimized(); }));
  // Mapped again where it was.
  user_->WaitFor([] { return false; }, 1);
  user_->Settle();
  ASSERT_TRUE(user_->Click(Main(), "butn_close_mac"));
  EXPECT_TRUE(user_->WaitFor([this] { return !Main()->IsCreated(); }));
}

// Ctrl+W closes the window and Ctrl+Q quits; the window is the player's
// last, so either ends the program, from the window or from full screen.
// Alt+V (a system key down) closes it too.
class PlayerCloseKey : public PlayerClick, public ::testing::WithParamInterface<const char*> {};

TEST_P(PlayerCloseKey, ClosesThePlayer) {
  Start({Clip("close.mov", 10.0)});
  ASSERT_TRUE(user_->WaitFor([this] { return State() == kPlayStatePlaying; }));
  ASSERT_TRUE(user_->Key(Main(), GetParam()));
  EXPECT_TRUE(user_->WaitFor([this] { return !Main()->IsCreated() && theApp.QuitRequested(); }));
}

INSTANTIATE_TEST_SUITE_P(Keys, PlayerCloseKey, ::testing::Values("ctrl+w", "alt+v"));

TEST_F(PlayerClick, CtrlQQuitsThePlayerFromFullScreen) {
  Start({Clip("quit.mov", 10.0)});
  ASSERT_TRUE(user_->Click(Main(), "butn_fullscreen1"));
  CFullScreenWnd& full = Main()->FullScreenWindow();
  ASSERT_TRUE(user_->WaitFor([&] { return Main()->IsFullScreen() && full.IsWindowVisible(); }));
  user_->Settle();
  ASSERT_TRUE(user_->Key(&full, "ctrl+q"));
  EXPECT_TRUE(user_->WaitFor([this] { return !Main()->IsCreated() && theApp.QuitRequested(); }));
}

// The letter keys: P pauses and plays, F goes full screen (its
// screenshot), P there too, and Alt+V closes.
void PlayerClick::DriveByLetterKeys(const char* shot) {
  ASSERT_TRUE(Press(Main(), "p"));
  EXPECT_TRUE(user_->WaitFor([this] { return State() == kPlayStatePaused && E("chck_Play")->Check() == 0; }));
  ASSERT_TRUE(Press(Main(), "p"));
  EXPECT_TRUE(user_->WaitFor([this] { return State() == kPlayStatePlaying; }));

  CFullScreenWnd& full = Main()->FullScreenWindow();
  ASSERT_TRUE(Press(Main(), "f"));
  ASSERT_TRUE(user_->WaitFor([&] { return Main()->IsFullScreen() && full.IsWindowVisible(); }));
  ASSERT_TRUE(user_->WaitFor([&] { return Main()->Toolbar().IsWindowVisible(); }));
  user_->Settle();
  fs::create_directories(PLAYER_SHOT_DIR);
  const fs::path png = fs::path(PLAYER_SHOT_DIR) / shot;
  ASSERT_TRUE(qel::gtk::SaveWindowPng(&full, png.string()));
  EXPECT_GT(testpng::DistinctColours(png), 500u);
  ASSERT_TRUE(Press(&full, "p"));
  EXPECT_TRUE(user_->WaitFor([this] { return State() == kPlayStatePaused; }));
  ASSERT_TRUE(Press(&full, "Escape"));
  ASSERT_TRUE(user_->WaitFor([&] { return !Main()->IsFullScreen() && Main()->IsWindowVisible(); }));
  user_->Settle();

  ASSERT_TRUE(Press(Main(), "alt+v"));
  EXPECT_TRUE(user_->WaitFor([this] { return !Main()->IsCreated() && theApp.QuitRequested(); }));
}

// With Caps Lock on the letter keys act as without it.
TEST_F(PlayerClick, ItsLetterKeysActWithCapsLockOn) {
  const fs::path a = Clip("caps.mov", 30.0, 640, 360);
  Start({a});
  ASSERT_TRUE(user_->WaitFor([this] { return State() == kPlayStatePlaying; }));
  testenv::CapsLockOn caps(*user_);
  ASSERT_TRUE(caps) << "Caps Lock could not be turned on";
  DriveByLetterKeys("player-fullscreen-caps-lock.png");
}

// The layouts of users of another script, US English second, the keys
// pressed where the US keyboard has them: the letter keys act by their
// Latin letters, Ctrl+W closes the player and Ctrl+Q quits it from full
// screen, though under "il,us" the Q key gives "/" and the W key "'", under
// "gr,us" the Q key gives ";" and under "bg,us" ","; Hebrew alone ("il")
// has no US group, and its keys are pressed by the US keyboard's key codes.
class PlayerLayoutKeys : public PlayerClick, public ::testing::WithParamInterface<const char*> {
 protected:
  void TearDown() override {
    layouts_.reset();  // the layouts before, while the program still runs
    PlayerClick::TearDown();
  }
  void StartUnderTheLayouts(const char* clip) {
    Start({Clip(clip, 30.0, 640, 360)});
    ASSERT_TRUE(user_->WaitFor([this] { return State() == kPlayStatePlaying; }));
    layouts_.emplace(*user_, GetParam());
    ASSERT_TRUE(*layouts_) << "the X server did not take the layouts " << GetParam();
    us_group_ = std::string(GetParam()) == "il" ? testenv::XUser::kUsKeyboard : 1;
  }
  std::optional<testenv::LayoutsSet> layouts_;
};

TEST_P(PlayerLayoutKeys, ItsLetterKeysAct) {
  StartUnderTheLayouts("letters.mov");
  std::string shot = std::string("player-fullscreen-") + GetParam() + ".png";
  std::replace(shot.begin(), shot.end(), ',', '-');
  DriveByLetterKeys(shot.c_str());
}

TEST_P(PlayerLayoutKeys, CtrlWClosesIt) {
  StartUnderTheLayouts("close.mov");
  ASSERT_TRUE(Press(Main(), "ctrl+w"));
  EXPECT_TRUE(user_->WaitFor([this] { return !Main()->IsCreated() && theApp.QuitRequested(); }));
}

TEST_P(PlayerLayoutKeys, CtrlQQuitsItFromFullScreen) {
  StartUnderTheLayouts("quit.mov");
  CFullScreenWnd& full = Main()->FullScreenWindow();
  ASSERT_TRUE(Press(Main(), "f"));
  ASSERT_TRUE(user_->WaitFor([&] { return Main()->IsFullScreen() && full.IsWindowVisible(); }));
  user_->Settle();
  ASSERT_TRUE(Press(&full, "ctrl+q"));
  EXPECT_TRUE(user_->WaitFor([this] { return !Main()->IsCreated() && theApp.QuitRequested(); }));
}

INSTANTIATE_TEST_SUITE_P(Layouts, PlayerLayoutKeys, ::testing::Values("ru,us", "gr,us", "il,us", "bg,us", "il"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           std::replace(name.begin(), name.end(), ',', '_');
                           return name;
                         });

// A right-to-left override in a name turns nothing: it shows as U+FFFD, the
// name's extension and the program's name stay in place, as the screenshot
// shows.
TEST_F(PlayerClick, ARightToLeftOverrideInANameLeavesTheRestOfTheTitleInPlace) {
  const fs::path a = Clip("13 rtl\u202Egpj.mov", 3.0, 640, 360);
  Start({a});
  const std::u16string title = u"\u2068" u"13 rtl\uFFFDgpj.mov\u2069 - Dunsellow Playvane";
  EXPECT_TRUE(user_->WaitFor([&] { return std::u16string(Main()->Title()) == title; }))
      << QelToUTF8(Main()->Title());
  user_->Settle();
  fs::create_directories(PLAYER_SHOT_DIR);
  ASSERT_TRUE(qel::gtk::SaveWindowPng(Main(), (fs::path(PLAYER_SHOT_DIR) / "player-title-rtl-override.png").string()));
}

// The open error of a movie with a Hebrew name keeps the sentence in order:
// the name (isolated) first, then "cannot be played", as the layout's
// direction and the screenshot show; the dialog is answered with the mouse.
TEST_F(PlayerClick, TheOpenErrorDialogKeepsItsWordsInOrderAndIsAnsweredWithTheMouse) {
  const fs::path broken = dir_ / "\xD7\xA1\xD7\xA8\xD7\x98 \xD7\xA9\xD7\x91\xD7\x95\xD7\xA8.mov";
  testenv::WriteFile(broken, std::string(2048, 'x'));
  const fs::path good = Clip("good.mov", 1.0);
  Start({good, broken});
  bool shown = false, ended = false;
  user_->Run([&] {
    ASSERT_TRUE(user_->Click(Main(), "butn_Next"));
    CQelWindow* dialog = nullptr;
    shown = user_->WaitFor([&] {
      for (CQelWindow* w : QelWindows())
        if (auto* m = dynamic_cast<CQelModalWnd*>(w); m && m->InModal()) dialog = m;
      return dialog != nullptr;
    });
    if (!shown) return;
    user_->OnMain([&] {
      qel::Element* text = qel::Element::From(dialog->GetElementByName("view_ErrorMsg", 1));
      ASSERT_NE(text, nullptr);
      EXPECT_EQ(text->Text().rfind(u"\u201C\u2068\u05E1\u05E8\u05D8 \u05E9\u05D1\u05D5\u05E8.mov\u2069\u201D cannot be "
                                   u"played.", 0),
                0u)
          << QelToUTF8(text->Text());
      // Laid out as the painter lays it: left to right, the words after the name to its right.
      cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
      cairo_t* cr = cairo_create(s);
      PangoLayout* layout = qel::CreateTextLayout(cr, text->FontSize());
      const std::string utf8 = QelToUTF8(text->Text());
      pango_layout_set_text(layout, utf8.c_str(), int(utf8.size()));
      pango_layout_set_width(layout, qel::PangoWidth(text->LaidOutSize().cx));
      pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
      EXPECT_EQ(pango_layout_get_line_readonly(layout, 0)->resolved_dir, unsigned(PANGO_DIRECTION_LTR));
      PangoRectangle name{}, words{};
      pango_layout_index_to_pos(layout, int(utf8.find("\xD7\xA1")), &name);
      pango_layout_index_to_pos(layout, int(utf8.find("cannot")), &words);
      EXPECT_TRUE(words.y > name.y || words.x > name.x) << "the sentence is turned round";
      g_object_unref(layout);
      cairo_destroy(cr);
      cairo_surface_destroy(s);
      fs::create_directories(PLAYER_SHOT_DIR);
      EXPECT_TRUE(qel::gtk::SaveWindowPng(dialog, (fs::path(PLAYER_SHOT_DIR) / "player-open-error.png").string()));
    });
    ASSERT_TRUE(user_->Click(dialog, "chck_DontShowAgain"));
    ASSERT_TRUE(user_->WaitFor([&] {
      return qel::Element::From(dialog->GetElementByName("chck_DontShowAgain", 1))->Check() == 1;
    }));
    ASSERT_TRUE(user_->Click(dialog, "butn_OK"));
    ended = user_->WaitFor([&] {
      for (CQelWindow* w : QelWindows())
        if (w == dialog) return false;
      return true;
    });
  });
  EXPECT_TRUE(shown);
  EXPECT_TRUE(ended);
  EXPECT_EQ(CGlobalFun::LoadProfileInt(kPrefSectionOptions, kPrefShowErrorMsg, 1), 0);
}

TEST_F(PlayerClick, ScreenshotOfAMoviePlaying) {
  const fs::path a = Clip("shot.mov", 3.0, 640, 360);
  Start({a});
  ASSERT_TRUE(user_->WaitFor([this] { return Main()->PlayWnd().GetCurrentPlayPosition() > 500; }));
  user_->Settle();
  fs::create_directories(PLAYER_SHOT_DIR);
  const fs::path png = fs::path(PLAYER_SHOT_DIR) / "player-window.png";
  ASSERT_TRUE(qel::gtk::SaveWindowPng(Main(), png.string()));
  // The test picture has many colours; a blank picture area a handful.
  EXPECT_GT(testpng::DistinctColours(png), 500u);
}

TEST_F(PlayerClick, FullScreenFromADoubleClickItsToolbarAndItsScreenshot) {
  // Long enough to be still playing when the toolbar's play box is clicked,
  // after the screenshot, on a loaded machine.
  const fs::path a = Clip("wide.mov", 30.0, 640, 360);
  Start({a});
  CFullScreenWnd& full = Main()->FullScreenWindow();
  ASSERT_TRUE(user_->DoubleClick(Main(), "view_Video"));
  ASSERT_TRUE(user_->WaitFor([&] { return Main()->IsFullScreen() && full.IsWindowVisible(); }));
  ASSERT_TRUE(user_->WaitFor([&] { return Main()->Toolbar().IsWindowVisible(); }));
  // The pointer rests on the bar (on its file name, away from the
  // controls): the bar stays up however slow the machine is.
  const SRect32 screen = qel::CurrentBackend().ScreenBounds();
  const int32_t screenH = screen.bottom - screen.top;
  auto barUp = [&] {
    const SRect32 b = Main()->Toolbar().Panel()->Bounds();
    return Main()->Toolbar().IsWindowVisible() && b.bottom == screenH && b.top < b.bottom;
  };
  ASSERT_TRUE(user_->WaitFor(barUp)) << "waited for the bar at the screen's bottom";
  const SRect32 shown = Main()->Toolbar().Panel()->Bounds();
  ASSERT_TRUE(user_->MoveTo(POINT{(shown.left + shown.right) / 2, shown.top + 12}));
  ASSERT_TRUE(user_->WaitFor(barUp)) << "waited for the bar back at the screen's bottom";
  user_->WaitFor([] { return false; }, 1);
  user_->Settle();
  fs::create_directories(PLAYER_SHOT_DIR);
  const fs::path png = fs::path(PLAYER_SHOT_DIR) / "player-fullscreen.png";
  ASSERT_TRUE(qel::gtk::SaveWindowPng(&full, png.string()));
  EXPECT_GT(testpng::DistinctColours(png), 500u);
  // The bar at its own size at the bottom left, its corners cut: a corner
  // pixel shows what lies under the bar, the edges beside it are the bar.
  const SRect32 bar = Main()->Toolbar().Panel()->Bounds();
  EXPECT_EQ(bar.left, 0);
  EXPECT_EQ(bar.bottom, screenH);
  EXPECT_LT(bar.right, screen.right - screen.left) << "not a bar across the screen";
  cairo_surface_t* shot = cairo_image_surface_create_from_png(png.c_str());
  ASSERT_EQ(cairo_surface_status(shot), CAIRO_STATUS_SUCCESS);
  const int32_t shotW = cairo_image_surface_get_width(shot), shotH = cairo_image_surface_get_height(shot);
  ASSERT_TRUE(bar.left >= 0 && bar.top >= 0 && bar.right <= shotW && bar.bottom <= shotH) << "the bar inside the shot";
  auto at = [&](int32_t x, int32_t y) {
    const unsigned char* row = cairo_image_surface_get_data(shot) + y * cairo_image_surface_get_stride(shot);
    return reinterpret_cast<const uint32_t*>(row)[x] & 0xFFFFFF;
  };
  const int32_t midY = (bar.top + bar.bottom) / 2, midX = (bar.left + bar.right) / 2;
  const uint32_t face = at(bar.right - 2, midY);
  EXPECT_EQ(at(bar.left + 1, midY), face) << "the bar's left edge";
  EXPECT_EQ(at(midX, bar.top), face) << "the bar's top edge";
  for (POINT corner : {POINT{bar.left, bar.top}, POINT{bar.right - 1, bar.top}, POINT{bar.right - 1, bar.bottom - 1},
                       POINT{bar.left, bar.bottom - 1}})
    EXPECT_NE(at(corner.x, corner.y), face) << "corner " << corner.x << "," << corner.y << " is cut";
  cairo_surface_destroy(shot);
  // The toolbar's play box and its way back to the window, by the mouse.
  ASSERT_TRUE(user_->Click(&full, "chck_Play"));
  EXPECT_TRUE(user_->WaitFor([this] { return State() == kPlayStatePaused; }));
  ASSERT_TRUE(user_->Click(&full, "butn_ShowNormalWindow"));
  EXPECT_TRUE(user_->WaitFor([&] { return !Main()->IsFullScreen() && Main()->IsWindowVisible(); }));
  // The full-screen button and Escape.
  ASSERT_TRUE(user_->Click(Main(), "butn_fullscreen1"));
  ASSERT_TRUE(user_->WaitFor([&] { return full.IsWindowVisible(); }));
  user_->Settle();
  ASSERT_TRUE(user_->Key(&full, "Escape"));
  EXPECT_TRUE(user_->WaitFor([&] { return !Main()->IsFullScreen(); }));
}

}  // namespace

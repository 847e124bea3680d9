// The capture page as a user meets it inside the program: the stand-in
// camera running, every control clicked through the X server and its effect
// checked on the page, in the capture folder or in the window it opens.
#include <fcntl.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <unistd.h>

#include <algorithm>
#include <set>

#include "AnotherProgram.h"
#include "LoopWait.h"
#include "ProgramUser.h"
#include "StackingHints.h"
#include "TextFit.h"
#include "media/MovieRecovery.h"
#include "os/CommandLineClient.h"
#include "ThumbData.h"
#include "qel/QelAlbum.h"
#include "qel/QelLayout.h"

namespace fs = std::filesystem;

namespace {

class CapturePageClick : public ProgramUser {
 public:
  // A click on the photo button until a photo is written: the stand-in
  // camera's first frame may still be on its way.
  void TakePhoto() {
    const size_t before = Files({".jpg"}).size();
    bool written = false;
    for (int attempt = 0; attempt < 5 && !written; ++attempt) {
      ASSERT_TRUE(user_->Click(Frame(), "butn_image"));
      written = user_->WaitFor([&] { return Files({".jpg"}).size() == before + 1; }, 4);
    }
    ASSERT_TRUE(written);
  }
  void Open(bool windowManager = false) {
    Start(windowManager);
    OpenCapture();
    // The camera runs once the photo button can be used.
    ASSERT_TRUE(user_->WaitFor([this] { return Enabled("butn_image"); }, 30));
  }
  int Check(const char* name) {
    qel::Element* e = Find(name);
    return e ? e->Check() : -1;
  }
  // The files below the test's private home with one of these extensions.
  static std::set<fs::path> Files(const std::set<std::string>& extensions) {
    std::set<fs::path> found;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(testenv::Root(), ec); it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      if (ec) break;
      std::string ext = it->path().extension().string();
      for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
      if (it->is_regular_file(ec) && extensions.count(ext)) found.insert(it->path());
    }
    return found;
  }
  // Whole fragments of the recording being written (its hidden ".part").
  static int64_t WholeFragments() {
    const std::set<fs::path> writing = Files({".part"});
    if (writing.size() != 1) return 0;
    const int fd = ::open(writing.begin()->c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    int64_t fragments = 0;
    media::WholeFragmentsLength(fd, &fragments);
    ::close(fd);
    return fragments;
  }
  // The live picture in its area: in the middle, at the picture's own size
  // when that fits, else fitted with its shape kept.
  bool PictureSitsInItsArea(SIZE image) {
    qel::Element* area = Find("cata_view_camera");
    qel::Element* picture = Find("cata_image_camera");
    if (!area || !picture) return false;
    const SRect32 a = area->Bounds(), p = picture->Bounds();
    const int aw = a.right - a.left, ah = a.bottom - a.top, pw = p.right - p.left, ph = p.bottom - p.top;
    const bool centred = std::abs((p.left - a.left) - (a.right - p.right)) <= 2 &&
                         std::abs((p.top - a.top) - (a.bottom - p.bottom)) <= 2;
    const bool fits = image.cx < aw && image.cy < ah;
    const bool sized = fits ? pw == image.cx && ph == image.cy
                            : (pw == aw || ph == ah) && std::abs(pw * image.cy - ph * image.cx) <= image.cx + image.cy;
    return centred && sized;
  }
  // Runs `inside` on the next modal window once it is up, then waits for it to go.
  void InDialog(const std::function<void(CQelModalWnd*)>& inside) {
    CQelModalWnd* dialog = nullptr;
    ASSERT_TRUE(user_->WaitFor([&] { return (dialog = Modal()) != nullptr; }));
    inside(dialog);
    ASSERT_TRUE(user_->WaitFor([this] { return Modal() == nullptr && OnlyTheMainWindow(); }));
  }
};

TEST_F(CapturePageClick, PhotoMovieAndPageControls) {
  Open();
  TakePhoto();

  const auto movies = Files({".mov", ".mp4"});
  ASSERT_TRUE(user_->Click(Frame(), "chck_video"));
  ASSERT_TRUE(user_->WaitFor([&] { return Check("chck_video") == 1 && !Enabled("butn_image"); }));
  ASSERT_TRUE(user_->Click(Frame(), "chck_video"));
  EXPECT_TRUE(user_->WaitFor([&] { return Check("chck_video") == 0 && Enabled("butn_image"); }));
  EXPECT_TRUE(user_->WaitFor([&] { return Files({".mov", ".mp4"}).size() == movies.size() + 1; }));

  struct Row {
    const char* element;
    std::function<bool(CapturePageClick*)> effect;
  };
  const Row rows[] = {
      {"chck_ShowHideLeftPanel", [](CapturePageClick* t) { return !ShownIn(t->Frame(), "cata_Left"); }},
      {"chck_ShowHideLeftPanel", [](CapturePageClick* t) { return ShownIn(t->Frame(), "cata_Left"); }},
      {"chck_SupperQuality", [](CapturePageClick* t) { return t->Check("chck_SupperQuality") == 1; }},
      {"chck_SupperQuality", [](CapturePageClick* t) { return t->Check("chck_SupperQuality") == 0; }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.element) + " in row " + std::to_string(&row - rows));
    ASSERT_TRUE(user_->Click(Frame(), row.element));
    EXPECT_TRUE(user_->WaitFor([&] { return row.effect(this); }));
  }
}

TEST_F(CapturePageClick, DropDownListsChooseThroughTheirMenus) {
  Open();
  for (const char* list : {"comb_resolution", "comb_default11"}) {
    SCOPED_TRACE(list);
    int before = -1;
    user_->OnMain([&] { before = Find(list)->Selection(); });
    ASSERT_TRUE(user_->Click(Frame(), list));
    std::vector<std::string> items;
    ASSERT_TRUE(user_->WaitFor([&] { return (items = user_->OpenMenuItems()).size() >= 2; }));
    const std::string pick = items[before == 0 ? 1 : 0];
    ASSERT_TRUE(user_->ClickMenuItem(pick));
    EXPECT_TRUE(user_->WaitFor([&] { return Find(list)->Selection() != before && user_->OpenMenuItems().empty(); }));
  }
}

// The picture size list: the sizes the camera gives, then the enlarged one,
// said in words, whose entry says where it is made from; no marker a user
// would have to guess at.
TEST_F(CapturePageClick, TheSizeListSaysInWordsWhichSizeIsEnlarged) {
  Open();
  ASSERT_TRUE(user_->Click(Frame(), "comb_resolution"));
  std::vector<std::string> items;
  ASSERT_TRUE(user_->WaitFor([&] { return (items = user_->OpenMenuItems()).size() >= 2; }));
  EXPECT_EQ(items.front(), "160 x 120 (SQVGA)");
  const std::string enlarged = items.back();
  EXPECT_EQ(enlarged, "1280 x 960 (1.3MP), enlarged");
  for (const std::string& item : items) EXPECT_EQ(item.find("(*)"), std::string::npos) << item;
  for (size_t i = 0; i + 1 < items.size(); ++i) EXPECT_EQ(items[i].find("enlarged"), std::string::npos) << items[i];
  const std::string tip = user_->OpenMenuItemTip(enlarged);
  EXPECT_EQ(tip.rfind("Made larger from the camera's biggest picture, ", 0), 0u) << tip;
  EXPECT_NE(tip.find(items[items.size() - 2]), std::string::npos) << "names the size it is made from: " << tip;
  ASSERT_TRUE(user_->Key("Escape"));
  EXPECT_TRUE(user_->WaitFor([&] { return user_->OpenMenuItems().empty(); }));
}

// A movie recorded with the mouse shows in the album with the movie mark,
// a photo without it.
TEST_F(CapturePageClick, TheAlbumMarksMovies) {
  Open();
  TakePhoto();
  const auto movies = Files({".mov", ".mp4"});
  ASSERT_TRUE(user_->Click(Frame(), "chck_video"));
  ASSERT_TRUE(user_->WaitFor([&] { return Check("chck_video") == 1; }));
  // Two seconds of it on the disk (half a second a fragment), so that its
  // properties show a length.
  ASSERT_TRUE(user_->WaitFor([&] { return WholeFragments() >= 4; }, 60));
  ASSERT_TRUE(user_->Click(Frame(), "chck_video"));
  ASSERT_TRUE(user_->WaitFor([&] { return Files({".mov", ".mp4"}).size() == movies.size() + 1; }));
  // The album's items, as laid out: the movie's has its mark.
  qel::Element* moviePicture = nullptr;
  auto marks = [&](bool* photoUnmarked) {
    int shown = 0;
    *photoUnmarked = false;
    std::function<void(qel::Element*)> walk = [&](qel::Element* e) {
      if (e->Name() == "view_ThumbImage" && e->EffectivelyVisible()) {
        qel::Element* mark = e->Parent()->FindByName("view_MovieMark", true);
        // Over the picture's lower left corner.
        const SRect32 m = mark ? mark->Bounds() : SRect32{}, p = e->Bounds();
        const bool over = m.left < p.left + 20 && m.right > p.left && m.top < p.bottom && m.bottom > p.bottom - 20;
        if (mark && mark->EffectivelyVisible() && over) {
          ++shown;
          moviePicture = e;
        }
        if (mark && !mark->EffectivelyVisible()) *photoUnmarked = true;
      }
      for (qel::Element* c : e->Children()) walk(c);
    };
    if (qel::Element* album = Find("albumtable")) walk(album);
    return shown;
  };
  bool photoUnmarked = false;
  EXPECT_TRUE(user_->WaitFor([&] { return marks(&photoUnmarked) == 1 && photoUnmarked; }))
      << "one movie marked, one photo not";
  Shoot(Frame(), "capture-album.png");
  // The movie's properties, from its menu.
  std::optional<POINT> movie;
  ASSERT_TRUE(user_->WaitFor([&] {
    bool photo = false;
    return marks(&photo) == 1 && (movie = user_->Where(Frame(), moviePicture)).has_value();
  }));
  user_->Run([&] {
    ASSERT_TRUE(user_->ClickAt(*movie));
    ASSERT_TRUE(user_->ClickAt(*movie, 3));
    ASSERT_TRUE(user_->ClickMenuItem("Properties"));
    // The menu goes, the movie's properties come.
    CQelModalWnd* properties = nullptr;
    ASSERT_TRUE(user_->WaitFor([&] {
      properties = Modal();
      return properties && ShownIn(properties, "edit_mediaduration");
    }));
    Shoot(properties, "movie-properties.png");
    // The length the finished movie's header gives.
    std::u16string length;
    user_->OnMain([&] { length = qel::Element::From(properties->GetElementByName("edit_mediaduration"))->Text(); });
    EXPECT_GE(length, u"00:00:02");
    std::vector<std::string> cut;
    user_->OnMain([&] { cut = testenv::CutTexts(properties->Root()); });
    EXPECT_TRUE(cut.empty()) << ::testing::PrintToString(cut);
    ASSERT_TRUE(user_->Click(properties, "butn_Close"));
    ASSERT_TRUE(user_->WaitFor([this] { return Modal() == nullptr && OnlyTheMainWindow(); }));
  });
}

TEST_F(CapturePageClick, TheAlbumsContextMenu) {
  Open();
  TakePhoto();
  // The new photo's thumbnail is the album's first.
  auto first = Inside("albumtable", 60, 60);
  ASSERT_TRUE(first);
  user_->Run([&] {
    ASSERT_TRUE(user_->ClickAt(*first));
    ASSERT_TRUE(user_->WaitFor([&] { return Enabled("butn_FindTarget"); })) << "one photo selected";

    ASSERT_TRUE(user_->ClickAt(*first, 3));
    std::vector<std::string> shown;
    ASSERT_TRUE(user_->WaitFor([&] { return !(shown = user_->OpenMenuItems()).empty(); }));
    EXPECT_EQ(shown, (std::vector<std::string>{"Open", "Properties", "Refresh", "Show in Folder"}));
    // The menu stands apart from the album under it: an outline in a colour
    // of its own around the menu's face; the item under the pointer lights up.
    CQelModalWnd* menu = nullptr;
    user_->OnMain([&] { menu = Modal(); });
    ASSERT_NE(menu, nullptr);
    POINT item{};
    ASSERT_TRUE(user_->WaitUntilOnScreen(menu, "mece_2", &item));
    ASSERT_TRUE(user_->MoveTo(item));
    EXPECT_TRUE(user_->WaitFor([&] {
      qel::Element* e = qel::Element::From(menu->GetElementByName("mece_2"));
      return e && e->Background() == qel::kTheme.hover;
    }));
    user_->OnMain([&] {
      qel::Element* root = menu->Root();
      EXPECT_EQ(root->Background(), qel::kTheme.popup);
      // Each edge's outermost pixels are the outline.
      const SRect32 r = root->Bounds();
      for (POINT p : {POINT{r.left, (r.top + r.bottom) / 2}, POINT{r.right - 1, (r.top + r.bottom) / 2},
                      POINT{(r.left + r.right) / 2, r.top}, POINT{(r.left + r.right) / 2, r.bottom - 1}}) {
        qel::Element* at = root->ElementAt(p);
        EXPECT_TRUE(at && at->Background() == qel::kTheme.popupBorder) << p.x << "," << p.y;
      }
      const fs::path out = testenv::BuildDir() / "screenshots";
      fs::create_directories(out);
      EXPECT_TRUE(qel::gtk::SaveWindowPng(menu, (out / "album-menu.png").string()));
    });
    ASSERT_TRUE(user_->ClickMenuItem("Properties"));
    // The menu goes, the properties dialog comes.
    CQelModalWnd* properties = nullptr;
    ASSERT_TRUE(user_->WaitFor([&] {
      properties = Modal();
      return properties && ShownIn(properties, "butn_Close");
    }));
    Shoot(properties, "photo-properties.png");
    std::vector<std::string> cut;
    user_->OnMain([&] { cut = testenv::CutTexts(properties->Root()); });
    EXPECT_TRUE(cut.empty()) << ::testing::PrintToString(cut);
    ASSERT_TRUE(user_->Click(properties, "butn_Close"));
    ASSERT_TRUE(user_->WaitFor([this] { return Modal() == nullptr && OnlyTheMainWindow(); }));

    // The main window has the focus back before the next menu opens (a
    // pop-up that loses the focus goes).
    ASSERT_TRUE(user_->Focus(Frame()));
    ASSERT_TRUE(user_->ClickAt(*first, 3));
    ASSERT_TRUE(user_->ClickMenuItem("Refresh"));
    ASSERT_TRUE(user_->WaitFor([this] { return Modal() == nullptr && OnlyTheMainWindow(); }));
  });
}

// A double click on a thumbnail opens that photo in the viewer: each of
// three, and the newest one at once after it was taken, while the album
// still takes it in.
TEST_F(CapturePageClick, ADoubleClickOnAThumbnailOpensThatPhoto) {
  std::vector<std::string> viewed;  // the first file of each asset list handed to the viewer
  plat::SetSpawnFunction([&](const std::vector<std::string>& argv, const std::vector<std::string>&) {
    const std::string cmdl = argv.size() > 1 ? argv[1] : std::string();
    const size_t from = cmdl.find("-AssetFilePath \"");
    if (from == std::string::npos) return false;
    const size_t start = from + 16;
    const std::string list = testenv::ReadFile(cmdl.substr(start, cmdl.find('"', start) - start));
    const size_t first = list.find("<FirstFile>"), end = list.find("</FirstFile>");
    viewed.push_back(first == std::string::npos ? "?" : fs::path(list.substr(first + 11, end - first - 11)).filename().string());
    return true;
  });
  Open();
  for (int i = 0; i < 3; ++i) TakePhoto();
  auto names = [this] {
    std::vector<std::string> out;
    user_->OnMain([&] {
      auto* album = dynamic_cast<qel::Album*>(Find("albumtable"));
      for (int32_t i = 0; album && i < album->Count(); ++i) {
        auto* record = static_cast<_THUMBDATA*>(album->Data(i));
        out.push_back(record ? fs::path(QelToUTF8(record->path)).filename().string() : std::string());
      }
    });
    return out;
  };
  auto doubleClick = [&](int32_t index) -> ::testing::AssertionResult {
    qel::Element* panel = nullptr;
    if (!user_->WaitFor([&] {
          auto* album = dynamic_cast<qel::Album*>(Find("albumtable"));
          return album && (panel = album->ItemPanel(index)) != nullptr;
        }))
      return ::testing::AssertionFailure() << "no thumbnail " << index;
    std::optional<POINT> at;
    if (!user_->WaitFor([&] { return (at = user_->Where(Frame(), panel)).has_value(); }))
      return ::testing::AssertionFailure() << "thumbnail " << index << " not on screen";
    const size_t before = viewed.size();
    user_->DoubleClickAt(*at);
    if (!user_->WaitFor([&] { return viewed.size() > before; }))
      return ::testing::AssertionFailure() << "the double click on thumbnail " << index << " opened nothing";
    return ::testing::AssertionSuccess();
  };
  for (int32_t index : {0, 1, 2}) {
    SCOPED_TRACE("thumbnail " + std::to_string(index));
    const std::vector<std::string> shown = names();
    ASSERT_TRUE(doubleClick(index));
    EXPECT_EQ(viewed.back(), shown[size_t(index)]) << "the viewer got another photo than the one clicked";
  }
  ASSERT_TRUE(user_->Click(Frame(), "butn_image"));
  ASSERT_TRUE(doubleClick(0));
  plat::SetSpawnFunction(nullptr);
}

// At the desktop's text size every label of the page and of the windows it
// opens shows whole: none is cut short with an ellipsis.
TEST_F(CapturePageClick, NoLabelIsCutShort) {
  Open();
  TakePhoto();
  ASSERT_TRUE(user_->Click(Frame(), "chck_SupperQuality"));
  ASSERT_TRUE(user_->WaitFor([&] { return Check("chck_SupperQuality") == 1 && ShownIn(Frame(), "scrl_denoise"); }));
  std::vector<std::string> cut;
  user_->OnMain([&] { cut = testenv::CutTexts(Frame()->Root()); });
  EXPECT_TRUE(cut.empty()) << "on the capture page: " << ::testing::PrintToString(cut);
  user_->Settle();
  Shoot(Frame(), "capture-page-super-quality.png");
  user_->Run([&] {
    for (const char* button : {"butn_camsetting", "butn_CaptureSettings"}) {
      SCOPED_TRACE(button);
      ASSERT_TRUE(user_->Click(Frame(), button));
      InDialog([&](CQelModalWnd* d) {
        ASSERT_TRUE(user_->WaitUntilReady(d, "butn_OK"));
        // The sound level at its top: its widest value ("150 %").
        if (std::string(button) == "butn_camsetting") {
          qel::Element* level = d->Root()->FindByName("scrl_audiolevel", true);
          qel::Element* value = d->Root()->FindByName("text_levelvalue", true);
          ASSERT_TRUE(level && value);
          int32_t width = 0, top = 0;
          user_->OnMain([&] {
            width = level->Bounds().right - level->Bounds().left;
            top = level->Scroll().max;
          });
          auto centre = user_->Where(d, "scrl_audiolevel");
          ASSERT_TRUE(centre);
          // Each click beside the knob steps it on, until the top.
          const std::u16string full = qel::ToU16(std::to_string(top) + " %");
          std::u16string shown;
          user_->OnMain([&] { shown = value->Text(); });
          for (int click = 0; click < 30 && shown != full; ++click) {
            const std::u16string before = shown;
            ASSERT_TRUE(user_->ClickAt(POINT{centre->x + width / 2 - 3, centre->y}));
            ASSERT_TRUE(user_->WaitFor([&] { return (shown = value->Text()) != before; })) << QelToUTF8(before);
          }
          ASSERT_EQ(shown, full);
          Shoot(d, "camera-settings-sound-full.png");
        }
        std::vector<std::string> cutHere;
        user_->OnMain([&] { cutHere = testenv::CutTexts(d->Root()); });
        EXPECT_TRUE(cutHere.empty()) << ::testing::PrintToString(cutHere);
        ASSERT_TRUE(user_->Key(d, "Escape"));
      });
    }
  });
}

// The camera button's settings: a click near a slider's right end raises
// the camera's brightness, the check box turns automatic white balance off,
// Defaults puts both back and Close leaves.
TEST_F(CapturePageClick, CameraSettingsAnswerTheirControls) {
  Open();
  user_->Run([&] {
    ASSERT_TRUE(user_->Click(Frame(), "butn_camsetting"));
    InDialog([&](CQelModalWnd* d) {
      // Where the window manager put it: a click before would miss.
      ASSERT_TRUE(user_->WaitUntilReady(d, "butn_OK"));
      const auto element = [d](const char* name) { return d->Root()->FindByName(name, true); };
      int32_t width = 0;
      ASSERT_TRUE(user_->OnMain([&] {
        SRect32 r = element("scrl_value_9963776")->Bounds();
        width = r.right - r.left;
      }));
      auto centre = user_->Where(d, "scrl_value_9963776");
      ASSERT_TRUE(centre);
      ASSERT_TRUE(user_->ClickAt(POINT{centre->x + width / 2 - 3, centre->y}));
      int32_t brightness = 0;
      ASSERT_TRUE(user_->WaitFor([&] { return (brightness = element("scrl_value_9963776")->Scroll().pos) > 0; }));
      ASSERT_TRUE(user_->WaitFor([&] {
        return element("text_value_9963776")->Text() == qel::ToU16(std::to_string(brightness));
      }));
      ASSERT_TRUE(user_->Click(d, "chck_value_9963788"));
      ASSERT_TRUE(user_->WaitFor([&] { return element("chck_value_9963788")->Check() == 0; }));
      ASSERT_TRUE(user_->Click(d, "butn_Default"));
      ASSERT_TRUE(user_->WaitFor([&] {
        return element("scrl_value_9963776")->Scroll().pos == 0 && element("chck_value_9963788")->Check() == 1;
      }));
      ASSERT_TRUE(user_->Click(d, "butn_OK"));
    });
  });
}

TEST_F(CapturePageClick, TheTitleBarButtonsOpenTheirWindows) {
  Open();
  user_->Run([&] {
    // Capture settings: left by Cancel, by the close button and by OK.
    for (const char* way : {"butn_Cancel", "butn_close_mac", "butn_OK"}) {
      SCOPED_TRACE(way);
      ASSERT_TRUE(user_->Click(Frame(), "butn_CaptureSettings"));
      InDialog([&](CQelModalWnd* d) { ASSERT_TRUE(user_->Click(d, way)); });
    }
    // Full screen: its close button brings the page back.
    ASSERT_TRUE(user_->Click(Frame(), "butn_fullScreen"));
    InDialog([&](CQelModalWnd* d) { ASSERT_TRUE(user_->Key(d, "Escape")); });
  });
}

// The window of another toolkit window holding an element of that name.
CQelWindow* WindowWith(const char* element, CQelWindow* notThis) {
  for (CQelWindow* w : QelWindows()) {
    if (w != notThis && w->Root() && w->Root()->FindByName(element, true)) return w;
  }
  return nullptr;
}

// A floating bar of the full-screen window made once that window is up
// (the capture module makes its own while it makes the window).
class LateBar : public CQelWindow {
 public:
  int32_t PreCreateWind(QelCreateStruct* cs) override {
    CQelWindow::PreCreateWind(cs);
    if (cs) cs->windowClass = 10;
    return QEL_S_OK;
  }
};

const char* kLateBar = R"(<layout name="cata_root" w="100" h="60" bg="#404040">
  <element type="butn" name="butn_bar" x="10" y="10" w="80" h="40" fg="#ffffff" text="Bar"/>
</layout>)";

// Full screen under a window manager: its toolbar and close bar, made with
// it, and a bar made once it is up stand over it, where the pointer meets
// them, also once the user went to another program and came back to the
// full screen (which the window manager raises then); and they take clicks
// while the full screen runs: the photo button takes a photo, the close
// button leaves.
TEST_F(CapturePageClick, TheFullScreenToolbarIsOnTopAndTakesAPhoto) {
  Open(true);
  LateBar late;
  testenv::AnotherProgram other;
  user_->Run([&] {
    ASSERT_TRUE(user_->Click(Frame(), "butn_fullScreen"));
    CQelModalWnd* full = nullptr;
    CQelWindow* toolbar = nullptr;
    CQelWindow* closeBar = nullptr;
    ASSERT_TRUE(user_->WaitFor([&] {
      full = Modal();
      toolbar = full ? WindowWith("butn_Image", Frame()) : nullptr;
      closeBar = full ? WindowWith("butn_close", full) : nullptr;
      return full && ShownIn(full, "view_PreviewCamera") && toolbar && closeBar;
    }));
    ASSERT_TRUE(user_->WaitUntilReady(full, "view_PreviewCamera"));
    user_->OnMain([&] {
      qel::Element* root = qel::LoadLayoutString(kLateBar, ".");
      SRect32 at{40, 40, 140, 100};
      ASSERT_TRUE(late.CreateFromPanel(root->Handle(), &at, full->GetWindowRef()));
      root->Release();
      late.ShowWindow(5);
    });
    ASSERT_TRUE(other.ComeUpOver(*user_, full));
    ASSERT_TRUE(other.GoBackTo(*user_, full));
    // The bars are where the pointer meets them: each the window under it.
    const std::pair<CQelWindow*, const char*> bars[] = {
        {toolbar, "butn_Image"}, {closeBar, "butn_close"}, {&late, "butn_bar"}};
    for (const auto& [bar, element] : bars) {
      ASSERT_TRUE(user_->WaitFor([&] { return user_->Where(bar, element).has_value(); }))
          << "the bar of \"" << element << "\" is under the full-screen window";
      EXPECT_TRUE(testenv::HintedToStayOver(*user_, bar, full)) << "the bar of \"" << element << "\"";
    }
    user_->Settle();
    ShootScreen("capture-fullscreen.png");
    user_->OnMain([&] { late.Close(); });
    // One click, as a user gives it (the camera runs: the page's photo
    // button was ready).
    const size_t before = Files({".jpg"}).size();
    ASSERT_TRUE(user_->Click(toolbar, "butn_Image"));
    EXPECT_TRUE(user_->WaitFor([&] { return Files({".jpg"}).size() == before + 1; }))
        << "a click on the toolbar's photo button took no photo";
    // The click left the keys with the full-screen window: Escape leaves it.
    ASSERT_TRUE(user_->Key("Escape"));
    EXPECT_TRUE(user_->WaitFor([this] { return Modal() == nullptr && OnlyTheMainWindow(); }))
        << "Escape after a toolbar click left the full screen up";
    // Again, and the close bar ends it.
    ASSERT_TRUE(user_->Click(Frame(), "butn_fullScreen"));
    ASSERT_TRUE(user_->WaitFor([&] {
      full = Modal();
      closeBar = full ? WindowWith("butn_close", full) : nullptr;
      return full && closeBar && user_->Where(closeBar, "butn_close").has_value();
    }));
    ASSERT_TRUE(user_->Click(closeBar, "butn_close"));
    ASSERT_TRUE(user_->WaitFor([this] { return Modal() == nullptr && OnlyTheMainWindow(); }));
  });
}

// Whether the window's content would give a tool tip at a window point now
// (asked as GTK asks it when the pointer rests there). On the GTK thread.
bool GivesTipAt(CQelWindow* w, POINT at) {
  GtkWidget* area = qel::gtk::NativeContent(w);
  if (!area) return false;
  GObject* tooltip = G_OBJECT(g_object_new(GTK_TYPE_TOOLTIP, nullptr));
  gboolean given = FALSE;
  g_signal_emit_by_name(area, "query-tooltip", gint(at.x), gint(at.y), FALSE, tooltip, &given);
  g_object_unref(tooltip);
  return given;
}

// An album thumbnail's tip names its file, over the picture as over its
// frame; a tip of the page never stands over a dialog the album opened.
TEST_F(CapturePageClick, AThumbnailsTipNamesItsFileAndNoTipStandsOverADialog) {
  Open();
  TakePhoto();
  qel::Element* picture = nullptr;
  std::string name;
  ASSERT_TRUE(user_->WaitFor([&] {
    auto* album = dynamic_cast<qel::Album*>(Find("albumtable"));
    qel::Element* item = album && album->Count() > 0 ? album->ItemPanel(0) : nullptr;
    picture = item ? item->FindByName("view_ThumbImage", true) : nullptr;
    auto* record = album && album->Count() > 0 ? static_cast<_THUMBDATA*>(album->Data(0)) : nullptr;
    if (record) name = fs::path(QelToUTF8(record->path)).filename().string();
    return picture && picture->EffectivelyVisible() && !name.empty();
  }));
  std::optional<POINT> over;
  ASSERT_TRUE(user_->WaitFor([&] { return (over = user_->Where(Frame(), picture)).has_value(); }));
  // The photo button's tip, gone with the click on it, holds back the next
  // one for a while.
  ASSERT_TRUE(user_->WaitFor(testenv::NoTipHeldBack)) << "GTK holds back the tips";
  ASSERT_TRUE(user_->MoveTo(*over));
  // The name as it is read, set apart.
  EXPECT_TRUE(user_->WaitFor([&] { return testenv::ShownToolTip() == "\u2068" + name + "\u2069"; }))
      << "the tip says \"" << testenv::ShownToolTip() << "\"";
  user_->Settle();
  ShootScreen("album-thumbnail-tip.png");

  user_->Run([&] {
    ASSERT_TRUE(user_->ClickAt(*over));
    ASSERT_TRUE(user_->WaitFor([&] { return Enabled("butn_Delete"); }));
    auto trash = user_->Where(Frame(), "butn_Delete");
    ASSERT_TRUE(trash);
    // The thumbnail's tip went with the click.
    ASSERT_TRUE(user_->WaitFor(testenv::NoTipHeldBack)) << "GTK holds back the tips";
    ASSERT_TRUE(user_->MoveTo(*trash));
    ASSERT_TRUE(user_->WaitFor([&] { return testenv::ShownToolTip() == "Move to trash"; }));
    ASSERT_TRUE(user_->Click(Frame(), "butn_Delete"));
    CQelModalWnd* question = nullptr;
    ASSERT_TRUE(user_->WaitFor([&] { return (question = Modal()) != nullptr && ShownIn(question, "butn_Yes"); }));
    ASSERT_TRUE(user_->WaitUntilReady(question, "butn_Yes"));
    // Gone once the dialog is up, and the page under it gives none while it is.
    EXPECT_TRUE(user_->WaitFor([&] { return testenv::ShownToolTip().empty(); }))
        << "the tip \"" << user_->ToolTip() << "\" stands over the dialog";
    POINT local{};
    user_->OnMain([&] {
      const SRect32 b = Find("butn_Delete")->Bounds();
      local = POINT{(b.left + b.right) / 2, (b.top + b.bottom) / 2};
    });
    bool gives = true;
    user_->OnMain([&] { gives = GivesTipAt(Frame(), local); });
    EXPECT_FALSE(gives) << "the page under the dialog offers its tip";
    ShootScreen("album-question-no-tip.png");
    ASSERT_TRUE(user_->Click(question, "butn_No"));
    ASSERT_TRUE(user_->WaitFor([this] { return Modal() == nullptr && OnlyTheMainWindow(); }));
  });
}

// Soft eject asks first and switches the camera off, a second click brings
// it back; the album's tools act on the chosen photo.
TEST_F(CapturePageClick, SoftEjectAndTheAlbumTools) {
  Open();
  TakePhoto();
  user_->Run([&] {
    ASSERT_TRUE(user_->Click(Frame(), "chck_SoftEject"));
    InDialog([&](CQelModalWnd* d) { ASSERT_TRUE(user_->Click(d, "butn_Yes")); });
    EXPECT_TRUE(user_->WaitFor([&] { return Check("chck_SoftEject") == 0 && !Enabled("butn_image"); }));
    // The page says the camera is off, and how to switch it on.
    EXPECT_TRUE(user_->WaitFor([&] {
      qel::Element* title = Find("text_disconnect_title");
      return ShownIn(Frame(), "Panel_Disconnect") && title && title->Text() == u"The camera is switched off";
    }));
    user_->Settle();
    Shoot(Frame(), "capture-camera-off.png");
    ASSERT_TRUE(user_->Click(Frame(), "chck_SoftEject"));
    EXPECT_TRUE(user_->WaitFor([&] { return Check("chck_SoftEject") == 1 && Enabled("butn_image"); }, 30));

    auto first = Inside("albumtable", 60, 60);
    ASSERT_TRUE(first);
    ASSERT_TRUE(user_->ClickAt(*first));
    ASSERT_TRUE(user_->WaitFor([&] { return Enabled("butn_Email") && Enabled("butn_Delete"); }));
    // E-mail: the confirm dialog, given up.
    ASSERT_TRUE(user_->Click(Frame(), "butn_Email"));
    InDialog([&](CQelModalWnd* d) { ASSERT_TRUE(user_->Click(d, "butn_Cancel")); });
    // Delete: asked first, then the photo is gone from the folder.
    const auto photos = Files({".jpg"});
    ASSERT_EQ(photos.size(), 1u);
    ASSERT_TRUE(user_->Click(Frame(), "butn_Delete"));
    InDialog([&](CQelModalWnd* d) {
      Shoot(d, "capture-delete-question.png");
      ASSERT_TRUE(user_->Click(d, "butn_Yes"));
    });
    EXPECT_TRUE(user_->WaitFor([&] { return !fs::exists(*photos.begin()); }));
  });
}

// Ctrl+A selects every photo of the album, as its hidden menu's Select All;
// under "il,us" too, by the key where the US keyboard has A.
TEST_F(CapturePageClick, CtrlASelectsTheWholeAlbum) {
  const fs::path folder = testenv::Root() / "home/Documents/Document Camera Media/Capture";
  fs::create_directories(folder);
  for (const char* name : {"one.jpg", "two.jpg", "three.jpg"}) {
    GdkPixbuf* photo = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 320, 240);
    gdk_pixbuf_fill(photo, 0x3584e4ff);
    ASSERT_TRUE(gdk_pixbuf_save(photo, (folder / name).c_str(), "jpeg", nullptr, nullptr));
    g_object_unref(photo);
  }
  Open();
  auto* album = dynamic_cast<qel::Album*>(Find("albumtable"));
  ASSERT_NE(album, nullptr);
  ASSERT_TRUE(user_->WaitFor([&] { return album->Count() == 3; }));
  auto first = Inside("albumtable", 60, 60);
  ASSERT_TRUE(first);
  for (const char* layouts : {"", "il,us"}) {
    SCOPED_TRACE(*layouts ? layouts : "the layout as it was");
    std::optional<testenv::LayoutsSet> set;
    if (*layouts) {
      set.emplace(*user_, layouts);
      ASSERT_TRUE(*set) << "the X server did not take the layouts " << layouts;
    }
    ASSERT_TRUE(user_->ClickAt(*first));
    ASSERT_TRUE(user_->WaitFor([&] { return album->SelectedCount() == 1; }));
    ASSERT_TRUE(*layouts ? user_->KeyAt(Frame(), "ctrl+a", 1) : user_->Key(Frame(), "ctrl+a"));
    EXPECT_TRUE(user_->WaitFor([&] { return album->SelectedCount() == 3; }));
  }
}

}  // namespace

namespace {

// Nothing on this desktop opens a web page or a folder.
class NothingOpensClick : public CapturePageClick {
 protected:
  void SetUp() override {
    CapturePageClick::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    const fs::path empty = testenv::MakeTempDir("no-handlers");
    ::setenv("XDG_DATA_DIRS", empty.c_str(), 1);
    ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (empty / "no-bus").string()).c_str(), 1);
  }
};

TEST_F(NothingOpensClick, HelpAndShowInFolderSaySoWhenNothingCanOpenThem) {
  Open();
  TakePhoto();
  auto first = Inside("albumtable", 60, 60);
  ASSERT_TRUE(first);
  user_->Run([&] {
    ASSERT_TRUE(user_->ClickMenu(Frame(), {"Help", "Dunsellow Help"}));
    InDialog([&](CQelModalWnd* box) {
      // Wrapped at a width a reader's eye follows, whatever the screen's.
      SRect32 b{};
      user_->OnMain([&] { box->GetWindowRect(&b); });
      EXPECT_LE(b.right - b.left, 600);
      ASSERT_TRUE(user_->Key(box, "Return"));
    });

    ASSERT_TRUE(user_->ClickAt(*first));
    ASSERT_TRUE(user_->WaitFor([&] { return Enabled("butn_FindTarget"); }));
    ASSERT_TRUE(user_->Click(Frame(), "butn_FindTarget"));
    InDialog([&](CQelModalWnd* box) { ASSERT_TRUE(user_->Key(box, "Return")); });
  });
}

}  // namespace

namespace {

TEST_F(CapturePageClick, MaximisedTheLivePictureFillsItsArea) {
  Open();
  ASSERT_TRUE(user_->Click(Frame(), "butn_maximize_mac"));
  ASSERT_TRUE(user_->WaitFor([this] { return Frame()->IsMaximized(); }));
  // The area grows with the window; the picture sits in its middle, at its
  // own size (640 x 480) when that fits, else fitted with its shape kept.
  EXPECT_TRUE(user_->WaitFor(
      [this] { return Find("cata_view_camera")->Bounds().right > 900 && PictureSitsInItsArea(SIZE{640, 480}); }));
  testloop::PumpFor(500);  // a few frames of the stand-in camera
  const fs::path out = testenv::BuildDir() / "screenshots";
  fs::create_directories(out);
  EXPECT_TRUE(qel::gtk::SaveWindowPng(Frame(), (out / "capture-page-maximised.png").string()));
}

// Maximised as soon as the page opens, under a window manager, while the
// camera starts; then a larger photo size chosen: the picture takes the
// chosen size's place in the area at once, not the size it had before.
TEST_F(CapturePageClick, MaximisedAtOnceThePictureFollowsTheChosenSize) {
  Start(true);
  ASSERT_TRUE(user_->Click(Frame(), "butn_active"));
  ASSERT_TRUE(user_->Click(Frame(), "butn_maximize_mac"));
  ASSERT_TRUE(user_->WaitFor([this] { return Frame()->IsMaximized() && Enabled("butn_image"); }, 30));
  EXPECT_TRUE(user_->WaitFor(
      [this] { return Find("cata_view_camera")->Bounds().right > 900 && PictureSitsInItsArea(SIZE{640, 480}); }));
  ASSERT_TRUE(user_->Click(Frame(), "comb_resolution"));
  std::vector<std::string> items;
  ASSERT_TRUE(user_->WaitFor([&] { return (items = user_->OpenMenuItems()).size() >= 2; }));
  ASSERT_EQ(items.back(), "1280 x 960 (1.3MP), enlarged");
  ASSERT_TRUE(user_->ClickMenuItem(items.back()));
  ASSERT_TRUE(user_->WaitFor([&] { return Enabled("butn_image") && user_->OpenMenuItems().empty(); }, 30));
  EXPECT_TRUE(user_->WaitFor([this] { return PictureSitsInItsArea(SIZE{1280, 960}); }))
      << "the picture keeps the place of the size chosen before";
  // The camera's frames fill the picture's new place.
  qel::Element* view = Find("view_PreviewCamera");
  EXPECT_TRUE(user_->WaitFor([&] {
    const SRect32 v = view->Bounds(), p = Find("cata_PreviewCamera")->Bounds();
    return v.left == p.left && v.top == p.top && v.right == p.right && v.bottom == p.bottom;
  }));
  testloop::PumpFor(500);
  const fs::path out = testenv::BuildDir() / "screenshots";
  fs::create_directories(out);
  EXPECT_TRUE(qel::gtk::SaveWindowPng(Frame(), (out / "capture-page-maximised-enlarged.png").string()));
}

// Tab follows the page as it reads: the photo and record buttons (bursts
// cannot be used yet), then the enhancement settings beside them.
TEST_F(CapturePageClick, TabGoesFromThePhotoButtonToRecordThenTheSettings) {
  Open();
  ASSERT_TRUE(user_->Focus(Frame()));
  std::vector<std::string> stops;
  for (int i = 0; i < 60; ++i) {
    qel::Element* before = nullptr;
    user_->OnMain([&] { before = qel::gtk::KeyboardFocus(Frame(), nullptr); });
    ASSERT_TRUE(user_->Key("Tab"));
    ASSERT_TRUE(user_->WaitFor([&] { return qel::gtk::KeyboardFocus(Frame(), nullptr) != before; }));
    std::string name;
    user_->OnMain([&] { name = qel::gtk::KeyboardFocus(Frame(), nullptr)->Name(); });
    if (!stops.empty() && name == stops.front()) break;  // round once
    stops.push_back(name);
    if (name == "chck_video") {
      user_->Settle();
      Shoot(Frame(), "capture-page-tab-after-photo.png");
    }
  }
  std::string all;
  for (const std::string& s : stops) all += s + " ";
  const auto photo = std::find(stops.begin(), stops.end(), "butn_image");
  ASSERT_NE(photo, stops.end()) << all;
  ASSERT_GE(std::distance(photo, stops.end()), 3) << all;
  EXPECT_EQ(*(photo + 1), "chck_video") << all;
  EXPECT_EQ(*(photo + 2), "chck_SupperQuality") << all;
}

// A capture folder longer than the album: both albums (capture and edit)
// show their scroll bar and keep two columns of thumbnails beside it.
TEST_F(CapturePageClick, BothAlbumsKeepTwoColumnsBesideTheirScrollBar) {
  const fs::path folder = testenv::Root() / "home/Documents/Document Camera Media/Capture";
  fs::create_directories(folder);
  GdkPixbuf* photo = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 160, 120);
  gdk_pixbuf_fill(photo, 0x3584e4ff);
  for (int i = 0; i < 16; ++i) {
    ASSERT_TRUE(gdk_pixbuf_save(photo, (folder / ("photo" + std::to_string(i) + ".jpg")).c_str(), "jpeg", nullptr,
                                nullptr));
  }
  g_object_unref(photo);
  // The album the page shows.
  auto shownAlbum = [this]() -> qel::Album* {
    qel::Album* found = nullptr;
    std::function<void(qel::Element*)> walk = [&](qel::Element* e) {
      if (auto* a = dynamic_cast<qel::Album*>(e); a && !found && e->Name() == "albumtable" && e->EffectivelyVisible())
        found = a;
      for (qel::Element* c : e->Children()) walk(c);
    };
    walk(Frame()->Root());
    return found;
  };
  for (const char* page : {"capture", "edit"}) {
    SCOPED_TRACE(page);
    if (std::string(page) == "capture") {
      Open();
    } else {
      ASSERT_TRUE(user_->Click(Frame(), "butn_home"));
      ASSERT_TRUE(user_->WaitFor([this] { return Shown("cata_homepage"); }));
      OpenEditModule();
    }
    if (HasFatalFailure()) return;
    qel::Album* album = nullptr;
    ASSERT_TRUE(user_->WaitFor([&] { return (album = shownAlbum()) && album->Count() == 16; }));
    int32_t columns = 0, more = 0;
    user_->OnMain([&] {
      columns = album->PerLine();
      more = album->MaxScrollOffset();
    });
    EXPECT_GT(more, 0) << "no scroll bar";
    EXPECT_EQ(columns, 2);
    user_->Settle();
    Shoot(Frame(), (std::string(page) + "-album-scrolling.png").c_str());
  }
}

}  // namespace

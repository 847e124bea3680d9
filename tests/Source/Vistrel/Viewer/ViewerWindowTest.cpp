#include <gtest/gtest.h>

#include "BaseWnd.h"
#include "GlobalFun.h"
#include "TestEnvironment.h"
#include "TestView.h"
#include "ViewerFixture.h"
#include "os/AppleEvents.h"
#include "qel/QelElement.h"
#include "qel/QelInput.h"
#include "qel/QelMessage.h"
#include "qel/QelWideText.h"

using namespace vistreltest;

namespace {

constexpr const char* kCommandButtons[] = {"butn_Previous", "butn_Next", "butn_FullScreen_mac", "butn_ZoomIn",
                                           "butn_ZoomOut", "butn_ActualSize", "butn_fit", "butn_rotate_left",
                                           "butn_rotate_right"};

std::u16string AssetCommand(const std::u16string& list) {
  return u"\"/apps/Dunsellow Vistrel.app\" -AssetFilePath \"" + list + u"\" -MBStatus \"\"";
}

class ViewerWindowTest : public ViewerFixture {
 protected:
  // An asset list of the pictures, the first shown being `first`.
  std::u16string AssetList(const std::vector<std::u16string>& pictures, int first) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SelectedAssetList>\n  <FirstFile>" +
                      QelToUTF8(pictures[size_t(first)]) + "</FirstFile>\n";
    for (const std::u16string& p : pictures) xml += "  <FilePath>" + QelToUTF8(p) + "</FilePath>\n";
    xml += "</SelectedAssetList>\n";
    std::string path = folder_ + "/assets.xml";
    testenv::WriteFile(path, xml);
    return QelFromUTF8(path);
  }
  std::u16string Text(const char* name) {
    auto* e = qel::Element::From(Main().GetElementByName(name, 1));
    return e ? e->Text() : u"";
  }
  std::vector<std::u16string> List() {
    std::vector<std::u16string> paths;
    for (const tag_FILE_INFO* info : *g_pApp->GetFilelist()) paths.push_back(info->szFilePath);
    return paths;
  }
  void Key(uint32_t code) {
    qel::input::Key(&Main(), code, true);
    qel::input::Key(&Main(), code, false);
  }
};

}  // namespace

TEST_F(ViewerWindowTest, WithoutPicturesTheWindowIsEmptyAndItsCommandsDisabled) {
  ASSERT_TRUE(Start());
  EXPECT_TRUE(Main().IsWindowVisible());
  EXPECT_EQ(Title(), u"Dunsellow Vistrel");
  // The view says it has nothing to show, where the picture would be.
  EXPECT_TRUE(Visible("view_NoPre"));
  EXPECT_EQ(Text("view_NoPre"), u"No picture to show");
  EXPECT_FALSE(Visible("hcata_Image"));
  for (const char* name : kCommandButtons) EXPECT_FALSE(Enabled(name)) << name;
  int beeps = CGlobalFun::BeepCount();
  Key(u'f');
  EXPECT_FALSE(Main().IsInFullScreenMode());
  EXPECT_EQ(CGlobalFun::BeepCount(), beeps + 1);
  Key(29);  // browsing an empty list does nothing
  EXPECT_EQ(Main().GetCurIndex(), 0);
}

TEST_F(ViewerWindowTest, AnAssetListShowsItsFirstFileAndTheTitleNamesIt) {
  std::vector<std::u16string> pictures = MakePictures(5);
  ASSERT_TRUE(Start());
  SendCommandLine(AssetCommand(AssetList(pictures, 2)));
  ASSERT_TRUE(Settle());
  EXPECT_EQ(Main().GetCurIndex(), 2);
  EXPECT_EQ(Title(), u"\u2068photo_102.jpg\u2069 - Dunsellow Vistrel");
  auto* resolution = qel::Element::From(Main().GetElementByName("view_Resolution", 1));
  ASSERT_NE(resolution, nullptr);
  EXPECT_EQ(resolution->Text(), u"4000 \u00d7 3000");
  for (const char* name : {"butn_Previous", "butn_Next", "butn_FullScreen_mac", "butn_rotate_left"})
    EXPECT_TRUE(Enabled(name)) << name;
  EXPECT_TRUE(Visible("hcata_Image"));
  EXPECT_FALSE(Visible("view_NoPre"));

  // A list that cannot be read is said in the window, in the place of the
  // picture: the user asked for something the viewer cannot show.
  SendCommandLine(AssetCommand(QelFromUTF8(folder_ + "/missing.xml")));
  ASSERT_TRUE(PumpUntil([&] { return Visible("view_NoPre"); }));
  EXPECT_EQ(qel::Element::From(Main().GetElementByName("view_NoPre", 1))->Text(),
            u"\u201C\u2068missing.xml\u2069\u201D cannot be read as a list of pictures");
  EXPECT_EQ(Title(), u"Dunsellow Vistrel");
}

TEST_F(ViewerWindowTest, KeysAndTheWheelBrowseAroundTheList) {
  std::vector<std::u16string> pictures = MakePictures(4);
  ASSERT_TRUE(Start());
  SendCommandLine(AssetCommand(AssetList(pictures, 0)));
  ASSERT_TRUE(Settle());
  struct Case {
    uint32_t key;
    int index;  // after the key, from the index before
  } cases[] = {{29, 1}, {31, 2}, {32, 3}, {12, 0}, {28, 3}, {30, 2}, {11, 1}, {u'0', 1}, {u'x', 1}};
  for (const Case& c : cases) {
    Key(c.key);
    EXPECT_EQ(Main().GetCurIndex(), c.index) << c.key;
  }
  bool handled = false;
  Main().ProcessMessage(522, QELWPARAM(uint32_t(120) << 16), 0, handled);  // up: previous
  EXPECT_EQ(Main().GetCurIndex(), 0);
  Main().ProcessMessage(522, QELWPARAM(uint32_t(uint16_t(-120)) << 16), 0, handled);  // down: next
  EXPECT_EQ(Main().GetCurIndex(), 1);
  ASSERT_TRUE(Settle());
  EXPECT_EQ(Title(), u"\u2068photo_101.jpg\u2069 - Dunsellow Vistrel");
}

TEST_F(ViewerWindowTest, ThePlaceComesFromTheUserSettingsOrIsCentred) {
  struct Case {
    const char* settings;  // the "Screen" items
    SRect32 expected;
    bool maximized;
  } cases[] = {
      {"", {400, 170, 1040, 752}, false},  // 640 x 480 for the picture, centred in the work area
      {"<Item Name=\"ScreenLeft\" Value=\"100\"/><Item Name=\"ScreenTop\" Value=\"100\"/>"
       "<Item Name=\"ScreenRight\" Value=\"900\"/><Item Name=\"ScreenBottom\" Value=\"700\"/>",
       {100, 100, 900, 700}, false},
      {"<Item Name=\"ScreenLeft\" Value=\"300\"/><Item Name=\"ScreenTop\" Value=\"200\"/>"
       "<Item Name=\"ScreenRight\" Value=\"100\"/><Item Name=\"ScreenBottom\" Value=\"700\"/>",
       {400, 170, 1040, 752}, false},  // an inverted rectangle is ignored
      {"<Item Name=\"IsMaximized\" Value=\"1\"/>", {0, 22, 1440, 900}, true},
  };
  for (const Case& c : cases) {
    SaveUserSettings(std::string("<Profile><Section Name=\"Screen\">") + c.settings + "</Section></Profile>");
    ASSERT_TRUE(Start()) << c.settings;
    SRect32 b = Main().Bounds();
    EXPECT_EQ(b.left, c.expected.left) << c.settings;
    EXPECT_EQ(b.top, c.expected.top) << c.settings;
    EXPECT_EQ(b.right, c.expected.right) << c.settings;
    EXPECT_EQ(b.bottom, c.expected.bottom) << c.settings;
    EXPECT_EQ(Main().IsMaximized(), c.maximized) << c.settings;
    theApp.ExitInstance();
    started_ = false;
  }
}

TEST_F(ViewerWindowTest, AMovedWindowKeepsThirtyPixelsOnTheScreen) {
  ASSERT_TRUE(Start());
  struct Case {
    SRect32 to;
    int32_t left, top;
  } cases[] = {
      {{200, 890, 840, 1464}, 200, 870},    // top below the work area's bottom - 30
      {{200, -50, 840, 524}, 200, 22},      // above the top of the work area
      {{1430, 100, 2070, 674}, 1410, 100},  // off the right edge
      {{-700, 100, -60, 674}, -610, 100},   // off the left edge
  };
  for (const Case& c : cases) {
    Main().MoveWindow(&c.to);
    SRect32 b = Main().Bounds();
    EXPECT_EQ(b.left, c.left) << c.to.left << "," << c.to.top;
    EXPECT_EQ(b.top, c.top) << c.to.left << "," << c.to.top;
    EXPECT_EQ(b.right - b.left, 640);
  }
}

TEST_F(ViewerWindowTest, CommandLinesAreIgnoredWhileTheSwitchIsSetAndBadOnesAreRefused) {
  std::vector<std::u16string> pictures = MakePictures(3);
  ASSERT_TRUE(Start());
  g_bMacProcessEvent = 1;
  EXPECT_EQ(plat::AEDispatch(plat::MakeCommandLineEvent(u"\"" + pictures[0] + u"\"")), plat::kAENoErr);
  EXPECT_TRUE(g_pApp->GetFilelist()->empty());
  g_bMacProcessEvent = 0;

  plat::AppleEvent wrongType(plat::kCoreEventClass, plat::kAEOpenDocuments);
  wrongType.PutParam(plat::kCommandLineParam, plat::AEDesc::FromText(plat::FourCC("TEXT"), u"\"/x/a.jpg\""));
  EXPECT_EQ(plat::AEDispatch(wrongType), plat::kAECoercionFail);
  plat::AppleEvent none(plat::kCoreEventClass, plat::kAEOpenDocuments);
  EXPECT_EQ(plat::AEDispatch(none), plat::kAEDescNotFound);
  EXPECT_EQ(plat::AEDispatch(plat::MakeCommandLineEvent(u"")), plat::kAENoErr);
  EXPECT_TRUE(g_pApp->GetFilelist()->empty());

  // One plain picture: its folder is listed and it is shown first.
  EXPECT_EQ(plat::AEDispatch(plat::MakeCommandLineEvent(u"\"" + pictures[1] + u"\"")), plat::kAENoErr);
  EXPECT_EQ(g_pApp->GetFilelist()->size(), 3u);
  EXPECT_EQ(Main().GetCurIndex(), 1);
}

TEST_F(ViewerWindowTest, CommandLettersNeedControlAndATurnBelongsToItsPicture) {
  std::vector<std::u16string> pictures = MakePictures(3);
  ASSERT_TRUE(Start());
  SendCommandLine(AssetCommand(AssetList(pictures, 0)));
  ASSERT_TRUE(Settle());
  Key(u'l');  // without Control: nothing
  EXPECT_EQ(CBaseWnd::m_nRotateDegree, 0);
  qel::input::SetModifiers(qel::PointerInput::kControl);
  Key(u'l');
  EXPECT_EQ(CBaseWnd::m_nRotateDegree, 90);
  Key(u'r');
  Key(u'r');
  EXPECT_EQ(CBaseWnd::m_nRotateDegree, 270);  // a turn right is 270 degrees counter-clockwise
  Key(u'L');  // letters count in lower case only
  EXPECT_EQ(CBaseWnd::m_nRotateDegree, 270);
  qel::input::SetModifiers(0);

  // A held browsing key pauses the readers until it is released.
  qel::input::Key(&Main(), 29, true);
  qel::input::Key(&Main(), 29, true, qel::input::kKeyRepeat);
  qel::input::Key(&Main(), 29, false);
  EXPECT_EQ(Main().GetCurIndex(), 2);
  ASSERT_TRUE(Settle());
  EXPECT_EQ(CBaseWnd::m_nRotateDegree, 0);  // the next picture is shown upright
}

// A key the view acts on is taken, and one it leaves is not: the toolkit
// then reads the key again by its Latin symbol (a Hebrew layout gives "/"
// on the Q key), which must not act twice.
TEST_F(ViewerWindowTest, AKeyTheViewActsOnIsTakenAndOneItLeavesIsNot) {
  ASSERT_TRUE(Start());
  SendCommandLine(AssetCommand(AssetList(MakePictures(2), 0)));
  ASSERT_TRUE(Settle());
  const struct {
    uint32_t code;
    bool control;
    bool taken;
  } rows[] = {{u'+', false, true}, {u'-', false, true},  {u'l', false, false}, {u'l', true, true},
              {u'/', true, false}, {u'z', false, false}, {29, false, true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(std::to_string(row.code) + (row.control ? " with Control" : ""));
    qel::input::SetModifiers(row.control ? qel::PointerInput::kControl : 0);
    EXPECT_EQ(qel::input::Key(&Main(), row.code, true), row.taken);
    qel::input::Key(&Main(), row.code, false);
  }
  qel::input::SetModifiers(0);
}

// A folder handed over shows its pictures in name order; one that holds
// none, or a file that is no picture, leaves the view saying why.
TEST_F(ViewerWindowTest, AFolderShowsItsPicturesOrTheViewSaysWhyNot) {
  std::vector<std::u16string> pictures = MakePictures(3);
  const std::string empty = folder_ + "/Empty trip";
  testenv::WriteFile(empty + "/notes.txt", "no picture");
  ASSERT_TRUE(Start());
  SendCommandLine(u"\"" + QelFromUTF8(folder_) + u"\"");
  ASSERT_TRUE(Settle());
  EXPECT_EQ(List(), pictures);
  EXPECT_EQ(Title(), u"\u2068photo_100.jpg\u2069 - Dunsellow Vistrel");
  EXPECT_FALSE(Visible("view_NoPre"));

  struct Case {
    std::string named;
    std::u16string said;
  } cases[] = {
      {empty, u"\u201C\u2068Empty trip\u2069\u201D holds no pictures to show"},
      {empty + "/notes.txt", u"\u201C\u2068notes.txt\u2069\u201D is not a picture the viewer can show"},
      {folder_ + "/gone", u"\u201C\u2068gone\u2069\u201D cannot be found"},
  };
  for (const Case& c : cases) {
    SendCommandLine(u"\"" + QelFromUTF8(folder_) + u"\"");
    ASSERT_TRUE(Settle()) << c.named;
    const int beeps = CGlobalFun::BeepCount();
    SendCommandLine(u"\"" + QelFromUTF8(c.named) + u"\"");
    EXPECT_TRUE(List().empty()) << c.named;
    EXPECT_TRUE(Visible("view_NoPre")) << c.named;
    EXPECT_FALSE(Visible("hcata_Image")) << c.named;
    EXPECT_EQ(Text("view_NoPre"), c.said) << c.named;
    EXPECT_EQ(CGlobalFun::BeepCount(), beeps + 1) << c.named;
    EXPECT_EQ(Title(), u"Dunsellow Vistrel") << c.named;
    for (const char* name : kCommandButtons) EXPECT_FALSE(Enabled(name)) << name;
  }
  // Pictures again: the view shows them and says nothing more.
  SendCommandLine(u"\"" + pictures[1] + u"\" \"" + pictures[2] + u"\"");
  ASSERT_TRUE(Settle());
  EXPECT_EQ(List(), (std::vector<std::u16string>{pictures[1], pictures[2]}));
  EXPECT_FALSE(Visible("view_NoPre"));
}

// Pictures dropped on the window, and a command line handed over as copy
// data, become the shown list.
TEST_F(ViewerWindowTest, DroppedPicturesAndCopyDataBecomeTheList) {
  std::vector<std::u16string> pictures = MakePictures(4);
  ASSERT_TRUE(Start());
  ASSERT_TRUE(qel::input::DropFiles(&Main(), POINT{200, 200}, {pictures[3], pictures[1]}));
  ASSERT_TRUE(Settle());
  EXPECT_EQ(List(), (std::vector<std::u16string>{pictures[3], pictures[1]}));
  EXPECT_EQ(Title(), u"\u2068photo_103.jpg\u2069 - Dunsellow Vistrel");
  // Only the main window takes files.
  EXPECT_FALSE(qel::input::DropFiles(&Main().FullScreenWindow(), POINT{0, 0}, {pictures[0]}));

  const std::u16string line = u"\"" + pictures[0] + u"\" \"" + pictures[2] + u"\"";
  QelCopyData data{0, uint32_t(line.size() * 2), line.data()};
  bool handled = false;
  Main().ProcessMessage(QEL_WM_COPYDATA, reinterpret_cast<QELWPARAM>(&data), 0, handled);
  ASSERT_TRUE(Settle());
  EXPECT_EQ(List(), (std::vector<std::u16string>{pictures[0], pictures[2]}));
  // Copy data that is no text of whole units, or none, changes nothing.
  for (uint32_t bytes : {0u, 1u}) {
    QelCopyData odd{0, bytes, line.data()};
    Main().ProcessMessage(QEL_WM_COPYDATA, reinterpret_cast<QELWPARAM>(&odd), 0, handled);
    EXPECT_EQ(List(), (std::vector<std::u16string>{pictures[0], pictures[2]}));
  }
}

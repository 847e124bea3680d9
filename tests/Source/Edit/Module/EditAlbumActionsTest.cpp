// The album's actions inside the program: delete to the Trash, files that
// vanish behind the program's back, the context menu and properties, play
// and view through the asset list, helpers that are missing, reveal, and
// the thumbnail database shared with the other album.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include <cairo.h>

#include "AssetListFile.h"
#include "CDBManager.h"
#include "DibHelper.h"
#include "EditModuleFixture.h"
#include "HostileNames.h"
#include "ThumbFileTime.h"
#include "qel/QelElementLayers.h"
#include "TestEnvironment.h"
#include "qel/QelHeadless.h"
#include "qel/QelWideText.h"
#include "os/CommandLineClient.h"
#include "os/Reveal.h"

namespace fs = std::filesystem;
namespace hl = qel::headless;

namespace {

using Names = std::vector<std::string>;

std::string Sqlite(const fs::path& db, const std::string& sql) {
  return RunCommand("sqlite3 '" + db.string() + "' \"" + sql + "\"");
}

TEST_F(EditModuleTest, DeleteAsksAndMovesTheFilesToTheTrash) {
  MakePhoto("c.jpg", 3, 3, 3);
  MakePhoto("b.jpg", 2, 2, 2);
  MakePhoto("a.jpg", 1, 1, 1);
  Start();
  LaunchEdit();
  ASSERT_TRUE(WaitForThumbnails());
  hl::AnswerNextModal("butn_No");
  ASSERT_TRUE(hl::Click(&Frame(), "butn_Delete"));
  Pump();
  EXPECT_EQ(AlbumNames(), (Names{"a.jpg", "b.jpg", "c.jpg"}));

  // Two files: the current one and one more picked with Control.
  qel::Album* album = Album();
  album->Select(1, true, false);
  Pump();
  hl::AnswerNextModal("butn_Yes");
  ASSERT_TRUE(hl::Click(&Frame(), "butn_Delete"));
  Pump();
  EXPECT_EQ(AlbumNames(), (Names{"c.jpg"}));
  EXPECT_EQ(Current(), "c.jpg");
  EXPECT_EQ(Trashed(), (Names{"a.jpg", "b.jpg"}));
  EXPECT_FALSE(fs::exists(MediaFolder() / "a.jpg"));
  const fs::path db = MediaFolder() / "ZylORVThumb.db";
  EXPECT_EQ(Sqlite(db, "SELECT FileName FROM MediaRecord ORDER BY FileName;"), "c.jpg");
}

// A tile's tip names its file as it is read: a right-to-left override
// cannot make a movie pass for a photo, and no control character shows as
// a box or breaks the name.
TEST_F(EditModuleTest, ATilesTipShowsItsNameAsItIsRead) {
  for (const testenv::HostileName& n : testenv::HostileNames()) {
    if (n.file.ends_with(".mov")) MakeMovie(n.file);
    else MakePhoto(n.file, 60, 90, 120);
  }
  Start();
  LaunchEdit();
  ASSERT_TRUE(WaitForThumbnails());
  qel::Album* album = Album();
  ASSERT_NE(album, nullptr);
  const Names names = AlbumNames();
  ASSERT_EQ(names.size(), testenv::HostileNames().size());
  for (size_t i = 0; i < names.size(); ++i) {
    auto n = std::find_if(testenv::HostileNames().begin(), testenv::HostileNames().end(),
                          [&](const testenv::HostileName& h) { return h.file == names[i]; });
    ASSERT_NE(n, testenv::HostileNames().end()) << QelTerminalText(names[i]);
    qel::Element* panel = album->ItemPanel(int32_t(i));
    ASSERT_NE(panel, nullptr);
    qel::Element* tile = qel::NamesEqual(panel->Name(), "Normal1") ? panel : panel->FindByName("Normal1", true);
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile->Tips(), n->shown) << QelTerminalText(names[i]);
  }
}

TEST_F(EditModuleTest, AFileRemovedBehindTheProgramsBackLeavesTheAlbumAfterAWarning) {
  MakePhoto("b.jpg", 2, 2, 2);
  MakePhoto("a.jpg", 1, 1, 1);
  Start();
  LaunchEdit();
  fs::remove(MediaFolder() / "b.jpg");
  std::u16string message;
  hl::AnswerNextModalBy(
      [&](CQelWindow* w) {
        message = hl::Read(w, "view").text;
        hl::Click(w, "chck_NotShowAgain");
      },
      "butn_Continue");
  ASSERT_TRUE(PressItem(1));
  EXPECT_EQ(hl::PendingModalAnswers(), 0u);
  EXPECT_NE(message.find(u"moved or deleted"), std::u16string::npos);
  EXPECT_EQ(AlbumNames(), (Names{"a.jpg"}));
  EXPECT_TRUE(Trashed().empty());  // nothing of the user's is touched
  // The warning stays off from now on, also in the preferences.
  hl::Click(&Frame(), "butn_home");
  Pump();
  EXPECT_EQ(Preference("ShowMsgWhenDeleteEdit"), "0");
}

TEST_F(EditModuleTest, AFileWhoseThumbnailCannotBeMadeStaysWithAPlaceholder) {
  MakePhoto("good.jpg", 1, 1, 1);
  MakeFile("broken.jpg", "not a picture at all");
  Start();
  LaunchEdit();
  ASSERT_TRUE(WaitForThumbnails());
  EXPECT_EQ(AlbumNames(), (Names{"broken.jpg", "good.jpg"}));
  EXPECT_TRUE(Album()->ItemPanel(0)->FindByName("view_ThumbMissing", true)->EffectivelyVisible());
  EXPECT_FALSE(Album()->ItemPanel(1)->FindByName("view_ThumbMissing", true)->EffectivelyVisible());
  EXPECT_TRUE(fs::exists(MediaFolder() / "broken.jpg"));
  EXPECT_TRUE(Trashed().empty());
}

TEST_F(EditModuleTest, TheContextMenuOpensThePropertiesOfTheFileUnderThePointer) {
  MakeMovie("clip.mov");
  MakePhoto("photo.jpg", 9, 9, 9, 640, 480);
  Start();
  LaunchEdit();
  std::u16string resolution, name, length;
  hl::AnswerNextModal("mece_2");  // the second shown item: Properties
  hl::AnswerNextModalBy([&](CQelWindow* w) {
    resolution = hl::Read(w, "edit_fileformat").text;
    name = hl::Read(w, "edit_filename").text;
  }, "butn_Close");
  ASSERT_TRUE(PressItem(0, 3));
  EXPECT_EQ(hl::PendingModalAnswers(), 0u);
  EXPECT_EQ(name, u"photo.jpg");
  EXPECT_EQ(resolution, u"640 x 480 (VGA)");

  // A movie: its length, sound and picture.
  std::u16string audio;
  hl::AnswerNextModal("mece_2");
  hl::AnswerNextModalBy([&](CQelWindow* w) {
    length = hl::Read(w, "edit_mediaduration").text;
    audio = hl::Read(w, "edit_audioformat").text;
  }, "butn_Close");
  ASSERT_TRUE(PressItem(1, 3));
  EXPECT_EQ(Current(), "clip.mov");
  EXPECT_EQ(length, u"00:00:02");
  EXPECT_NE(audio.find(u"44.1 kHz"), std::u16string::npos) << qel::ToU8(audio);
}

TEST_F(EditModuleTest, PlayHandsTheViewerTheAlbumsPhotosStartingWithTheChosenOne) {
  UseBundleTree(kViewer | kPlayer);
  MakeMovie("clip.mov");
  MakePhoto("second.jpg", 2, 2, 2);
  MakePhoto("first.jpg", 1, 1, 1);
  Start();
  LaunchEdit();
  ASSERT_TRUE(PressItem(1));
  ASSERT_EQ(Current(), "second.jpg");
  hl::AnswerNextModal("mece_1");  // Open
  ASSERT_TRUE(PressItem(1, 3));
  ASSERT_EQ(Spawned().size(), 1u);
  const std::vector<std::string>& argv = Spawned()[0];
  ASSERT_EQ(argv.size(), 2u);
  EXPECT_NE(argv[0].find("Dunsellow Vistrel.app/Contents/MacOS/stand-in"), std::string::npos);
  const std::string prefix = "--cmdl=-AssetFilePath \"";
  ASSERT_EQ(argv[1].rfind(prefix, 0), 0u) << argv[1];
  const std::string tail = "\" -MBStatus \"\"";
  ASSERT_GT(argv[1].size(), prefix.size() + tail.size());
  const std::string list = argv[1].substr(prefix.size(), argv[1].size() - prefix.size() - tail.size());
  // An independent XML reader: the first file, then every photo in order.
  const std::string read = RunCommand(
      "/usr/bin/python3 -I -c 'import sys,os,xml.etree.ElementTree as E; r=E.parse(sys.argv[1]).getroot(); "
      "print(r.tag, *[c.tag+\"=\"+os.path.basename(c.text) for c in r])' '" + list + "'");
  EXPECT_EQ(read, "SelectedAssetList FirstFile=second.jpg FilePath=first.jpg FilePath=second.jpg");
}

// A name with a double quote (an apostrophe, a letter past ASCII), a
// control character or bytes that are not UTF-8 bars nothing: the viewer or
// the player is handed every photo or movie of the album, those too, byte
// for byte.
TEST_F(EditModuleTest, OpeningBesideANameWithADoubleQuoteHandsOverTheWholeAlbum) {
  UseBundleTree(kViewer | kPlayer);
  const std::string odd = "it's \"odd\" \xc3\xbc";
  const std::vector<std::string> odds{odd, "ctl\x01", "caf\xe9"};
  for (const std::string& name : odds) MakePhoto(name + ".jpg", 1, 1, 1);
  MakePhoto("a.jpg", 2, 2, 2);
  MakeMovie("m.mov");
  for (const std::string& name : odds) MakeMovie(name + ".mov");
  Start();
  LaunchEdit();
  const struct {
    const char* chosen;
    const char* program;
    const char* type;
  } cases[] = {{"a.jpg", "Dunsellow Vistrel.app", ".jpg"}, {"m.mov", "Dunsellow Playvane.app", ".mov"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.chosen);
    spawned_.clear();
    const std::vector<std::string> names = AlbumNames();
    auto at = std::find(names.begin(), names.end(), c.chosen);
    ASSERT_NE(at, names.end());
    // As an independent XML reader reads it: the chosen file first, then
    // every one of its type in the album's order, the quoted name among them.
    std::string want = std::string("SelectedAssetList|FirstFile=") + c.chosen;
    for (const std::string& name : names) {
      if (fs::path(name).extension() == c.type) want += "|FilePath=" + name;
    }
    for (const std::string& name : odds)
      ASSERT_NE(want.find("|FilePath=" + name + c.type), std::string::npos) << want;
    ASSERT_TRUE(PressItem(int32_t(at - names.begin())));
    ASSERT_EQ(Current(), c.chosen);
    hl::AnswerNextModal("butn_OK");  // were anything said, it would be answered
    ASSERT_TRUE(hl::Click(&Frame(), "butn_Media"));
    Pump();
    EXPECT_EQ(hl::PendingModalAnswers(), 1u) << "something was said";
    hl::ClearModalAnswers();
    ASSERT_EQ(Spawned().size(), 1u);
    EXPECT_NE(Spawned()[0][0].find(std::string(c.program) + "/Contents/MacOS/stand-in"), std::string::npos);
    const std::string prefix = "--cmdl=-AssetFilePath \"", tail = "\" -MBStatus \"\"";
    const std::string& cmdl = Spawned()[0][1];
    ASSERT_EQ(cmdl.rfind(prefix, 0), 0u) << cmdl;
    const std::string list = cmdl.substr(prefix.size(), cmdl.size() - prefix.size() - tail.size());
    // File URIs are decoded as desktop programs decode them.
    EXPECT_EQ(RunCommand("/usr/bin/python3 -I -c 'import sys,os,urllib.parse as U,xml.etree.ElementTree as E; "
                         "b=lambda t: U.unquote_to_bytes(t[7:]) if t.startswith(\"file://\") else t.encode(); "
                         "r=E.parse(sys.argv[1]).getroot(); "
                         "sys.stdout.buffer.write(b\"|\".join([r.tag.encode()]+"
                         "[c.tag.encode()+b\"=\"+os.path.basename(b(c.text)) for c in r]))' '" + list + "'"),
              want);
    ORVGF::RemoveAssetList(QelFromUTF8(list));  // read: as the program would
  }
}

// The album's Open button: on while a file is chosen, off without one, and
// it opens the chosen file as the context menu's Open does.
TEST_F(EditModuleTest, TheOpenButtonFollowsTheAlbumAndOpensTheChosenFile) {
  UseBundleTree(kViewer | kPlayer);
  MakeMovie("clip.mov");
  MakePhoto("photo.jpg", 1, 1, 1);
  Start();
  LaunchEdit();
  ASSERT_NE(Find("butn_Media"), nullptr) << "the button is in the page";
  EXPECT_TRUE(Enabled("butn_Media"));
  Album()->Select(Album()->Current(), false, false);
  Pump();
  EXPECT_FALSE(Enabled("butn_Media")) << "nothing chosen";
  ASSERT_TRUE(PressItem(1));
  ASSERT_EQ(Current(), "clip.mov");
  EXPECT_TRUE(Enabled("butn_Media"));
  ASSERT_TRUE(hl::Click(&Frame(), "butn_Media"));
  Pump();
  ASSERT_EQ(Spawned().size(), 1u);
  EXPECT_NE(Spawned()[0][0].find("Dunsellow Playvane.app/Contents/MacOS/stand-in"), std::string::npos)
      << Spawned()[0][0];
}

// A viewer or player that cannot be started is said, and the list made for
// it does not stay behind.
TEST_F(EditModuleTest, AHelperThatCannotStartIsSaidAndItsListGoes) {
  UseBundleTree(kViewer | kPlayer);
  plat::SetSpawnFunction([](const std::vector<std::string>&, const std::vector<std::string>&) { return false; });
  MakeMovie("clip.mov");
  MakePhoto("photo.jpg", 1, 1, 1);
  Start();
  LaunchEdit();
  const fs::path lists = ORVGF::AssetListFolder();
  ASSERT_FALSE(lists.empty());
  for (int32_t item : {0, 1}) {
    SCOPED_TRACE(item);
    std::u16string message;
    hl::AnswerNextModalBy([&](CQelWindow* w) { message = hl::Read(w, "text_Msg").text; }, "butn_OK");
    ASSERT_TRUE(PressItem(item));
    ASSERT_TRUE(hl::Click(&Frame(), "butn_Media"));
    Pump();
    EXPECT_FALSE(message.empty()) << "nothing said";
    EXPECT_TRUE(fs::is_empty(lists)) << "a list stayed in " << lists;
  }
}

TEST_F(EditModuleTest, MissingHelpersAreReportedInADialog) {
  UseBundleTree(0);
  MakeMovie("clip.mov");
  MakePhoto("photo.jpg", 1, 1, 1);
  Start();
  LaunchEdit();
  struct Case {
    const char* action;  // an element of the page, or a menu item
    int item;
    const char* expected;
  };
  const Case cases[] = {
      {"mece_1", 0, "The photo viewer is not installed"},
      {"mece_1", 1, "The media player is not installed"},
      {"butn_Email", 0, "Sending by e-mail is not installed"},
      {"butn_print", 0, "Printing is not installed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    std::u16string message;
    const bool menu = std::string(c.action).rfind("mece_", 0) == 0;
    if (menu) hl::AnswerNextModal(c.action);
    hl::AnswerNextModalBy([&](CQelWindow* w) { message = hl::Read(w, "text_Msg").text; }, "butn_OK");
    if (menu) {
      ASSERT_TRUE(PressItem(c.item, 3));
    } else {
      ASSERT_TRUE(PressItem(c.item));
      ASSERT_TRUE(hl::Click(&Frame(), c.action));
      Pump();
    }
    EXPECT_EQ(hl::PendingModalAnswers(), 0u);
    EXPECT_EQ(qel::ToU8(message).rfind(c.expected, 0), 0u) << qel::ToU8(message);
  }
  EXPECT_TRUE(Spawned().empty());
}

// Print with only a movie chosen says that movies are not printed, before
// the print dialog is looked for.
TEST_F(EditModuleTest, PrintWithOnlyAMovieChosenSaysMoviesAreNotPrinted) {
  UseBundleTree(0);  // no print dialog: a movie handed on would be told so
  MakeMovie("clip.mov");
  MakePhoto("photo.jpg", 1, 1, 1);
  Start();
  LaunchEdit();
  ASSERT_EQ(AlbumNames(), (Names{"photo.jpg", "clip.mov"}));
  std::u16string message;
  hl::AnswerNextModalBy([&](CQelWindow* w) { message = hl::Read(w, "text_Msg").text; }, "butn_OK");
  ASSERT_TRUE(PressItem(1));
  ASSERT_TRUE(hl::Click(&Frame(), "butn_print"));
  Pump();
  EXPECT_EQ(hl::PendingModalAnswers(), 0u);
  EXPECT_EQ(qel::ToU8(message), "Movies cannot be printed. Choose one or more photos to print.");
}

// Print with photos and a movie chosen says that the movie is left out,
// before the print dialog is looked for (here it is not there: that is said
// next).
TEST_F(EditModuleTest, PrintWithAPhotoAndAMovieChosenSaysTheMovieIsLeftOut) {
  UseBundleTree(0);
  MakeMovie("clip.mov");
  MakePhoto("photo.jpg", 1, 1, 1);
  Start();
  LaunchEdit();
  ASSERT_EQ(AlbumNames(), (Names{"photo.jpg", "clip.mov"}));
  Album()->Select(-1, true, false);
  Pump();
  ASSERT_EQ(Album()->SelectedCount(), 2);
  std::vector<std::string> said;
  for (int i = 0; i < 2; ++i)
    hl::AnswerNextModalBy([&](CQelWindow* w) { said.push_back(qel::ToU8(hl::Read(w, "text_Msg").text)); }, "butn_OK");
  ASSERT_TRUE(hl::Click(&Frame(), "butn_print"));
  Pump();
  ASSERT_EQ(said.size(), 2u);
  EXPECT_EQ(said[0],
            "Movies cannot be printed, so the movie you chose is left out: \u2068clip.mov\u2069. The photos are printed.");
  EXPECT_EQ(said[1], "Printing is not installed.");
}

// The thumbnail store of the media folder is shared with the capture album:
// both go through the common library's database manager with one file-time
// rule, so a row written by one is taken by the other.
TEST_F(EditModuleTest, TheThumbnailDatabaseIsSharedWithTheOtherAlbum) {
  const fs::path stored = MakePhoto("stored.jpg", 0, 255, 0);
  const fs::path made = MakePhoto("made.jpg", 0, 0, 255);
  {
    // A row for "stored.jpg" as the other album leaves it: magenta.
    CDBManager db;
    ASSERT_TRUE(db.Connect(qel::ToU16(MediaFolder().string()).c_str()));
    _THUMBDATA record(1, qel::ToU16(stored.string()).c_str());
    ASSERT_EQ(GetThumbFileTime(record.path, &record.fileTime), 1);
    unsigned char* dib = DIBNew(80, 60, 24, 72);
    ASSERT_NE(dib, nullptr);
    const size_t stride = DIBStride(80, 24);
    for (int32_t y = 0; y < 60; ++y) {
      for (int32_t x = 0; x < 80; ++x) {
        unsigned char* p = dib + 40 + size_t(y) * stride + 3 * size_t(x);
        p[0] = 255, p[1] = 0, p[2] = 255;
      }
    }
    record.SetDib(dib);
    ASSERT_TRUE(db.InsertOneRecord(&record));
  }
  Start();
  LaunchEdit();
  ASSERT_TRUE(WaitForThumbnails());
  ASSERT_EQ(AlbumNames(), (Names{"made.jpg", "stored.jpg"}));
  auto centre = [&](int32_t index) {
    qel::Element* view = Album()->ItemPanel(index)->FindByName("view_ThumbImage", true);
    cairo_surface_t* s = view->Layers(false)->Layer()->Surface();
    cairo_surface_flush(s);
    const unsigned char* row = cairo_image_surface_get_data(s) +
                               size_t(cairo_image_surface_get_height(s) / 2) * size_t(cairo_image_surface_get_stride(s));
    return *reinterpret_cast<const uint32_t*>(row + 4 * (cairo_image_surface_get_width(s) / 2)) & 0xFFFFFFu;
  };
  EXPECT_EQ(centre(1), 0xFF00FFu);  // taken from the row, not made again
  const uint32_t red = centre(0);
  EXPECT_GT((red >> 16) & 0xFF, 200u);
  EXPECT_LT(red & 0xFF, 60u);

  // The row the album wrote for "made.jpg" is one the other album takes.
  const fs::path db = MediaFolder() / "ZylORVThumb.db";
  EXPECT_EQ(Sqlite(db, "SELECT FileName FROM MediaRecord ORDER BY FileName;"), "made.jpg\nstored.jpg");
  CDBManager other;
  ASSERT_TRUE(other.Connect(qel::ToU16(MediaFolder().string()).c_str()));
  _THUMBDATA probe(1, qel::ToU16(made.string()).c_str());
  GetThumbFileTime(probe.path, &probe.fileTime);
  int mustMake = -1;
  EXPECT_TRUE(other.FindOneRecord(&probe, &mustMake));
  EXPECT_EQ(mustMake, 0);
  ASSERT_NE(probe.dib, nullptr);
  EXPECT_EQ(reinterpret_cast<const tagBITMAPINFOHEADER*>(probe.dib)->biWidth, 80);
}

TEST_F(EditModuleTest, ShowInFolderRevealsTheFile) {
  MakePhoto("photo.jpg", 1, 1, 1);
  Start();
  LaunchEdit();
  plat::ClearHeadlessDesktopCalls();
  ASSERT_TRUE(hl::Click(&Frame(), "butn_FindTarget"));
  Pump();
  EXPECT_EQ(plat::HeadlessDesktopCalls(), (Names{"reveal " + (MediaFolder() / "photo.jpg").string()}));
}

}  // namespace

// After files shown in the album left its folder, Open on a photo that is
// there opens it, every time, asking nothing: also when its name is not
// UTF-8 or holds a control character (such a name once lost its bytes on the
// way in, so the album took the photo for gone and asked "Wrong File" at
// each Open).
TEST_F(EditModuleTest, OpenOnAPhotoThatIsThereAfterOthersLeftAsksNothing) {
  UseBundleTree(kViewer | kPlayer);
  for (const char* name : {"old.jpg", "caf\xe9.jpg", "ctl\x01.jpg", "gone1.jpg", "gone2.jpg"})
    MakePhoto(name, 1, 2, 3);
  Start();
  LaunchEdit();
  ASSERT_TRUE(WaitForThumbnails());
  fs::remove(MediaFolder() / "gone1.jpg");
  fs::remove(MediaFolder() / "gone2.jpg");
  // Newest first: gone2, gone1, ctl, caf, old.
  const struct {
    int32_t index;
    std::string name;
  } chosen[] = {{3, "caf\xe9.jpg"}, {2, "ctl\x01.jpg"}, {4, "old.jpg"}};
  for (const auto& c : chosen) {
    SCOPED_TRACE(c.name);
    hl::AnswerNextModal("butn_Cancel");  // were anything asked, it would be answered
    ASSERT_TRUE(PressItem(c.index));
    EXPECT_EQ(Current(), c.name);
    for (int open = 0; open < 2; ++open) {
      spawned_.clear();
      ASSERT_TRUE(hl::Click(&Frame(), "butn_Media"));
      Pump();
      EXPECT_EQ(hl::PendingModalAnswers(), 1u) << "something was asked";
      ASSERT_EQ(Spawned().size(), 1u);
      const std::string prefix = "--cmdl=-AssetFilePath \"", tail = "\" -MBStatus \"\"";
      const std::string& cmdl = Spawned()[0][1];
      const std::string list = cmdl.substr(prefix.size(), cmdl.size() - prefix.size() - tail.size());
      // The file to show first is the chosen one, byte for byte.
      EXPECT_EQ(RunCommand("/usr/bin/python3 -I -c 'import sys,os,urllib.parse as U,xml.etree.ElementTree as E; "
                           "t=E.parse(sys.argv[1]).getroot().find(\"FirstFile\").text; "
                           "sys.stdout.buffer.write(os.path.basename(U.unquote_to_bytes(t[7:]) "
                           "if t.startswith(\"file://\") else t.encode()))' '" + list + "'"),
                c.name);
      ORVGF::RemoveAssetList(QelFromUTF8(list));
    }
    hl::ClearModalAnswers();
  }
}

// The chosen file left the folder behind the program's back, and the file
// after it too: Open asks about the chosen one once ("Wrong File"); its
// entry removed, the page follows the file that took its place, finds it
// gone as well, says so once and reads the folder again, so that the next
// Open opens the photo that is there instead of asking again (it used to
// ask at each Open, one gone file after another, while the page went on
// showing the first one's picture).
TEST_F(EditModuleTest, OpenOnAFileThatLeftAsksOnceAndEveryFileThatLeftGoes) {
  UseBundleTree(kViewer | kPlayer);
  for (const char* name : {"there.jpg", "gone1.jpg", "gone2.jpg"}) MakePhoto(name, 1, 2, 3);
  Start();
  LaunchEdit();
  ASSERT_TRUE(WaitForThumbnails());
  ASSERT_EQ(Current(), "gone2.jpg");
  fs::remove(MediaFolder() / "gone1.jpg");
  fs::remove(MediaFolder() / "gone2.jpg");
  std::u16string asked, said;
  hl::AnswerNextModalBy([&](CQelWindow* w) { asked = hl::Read(w, "text_Msg").text; }, "butn_OK");  // Remove
  hl::AnswerNextModalBy([&](CQelWindow* w) { said = hl::Read(w, "view").text; }, "butn_Continue");
  ASSERT_TRUE(hl::Click(&Frame(), "butn_Media"));
  Pump();
  EXPECT_EQ(hl::PendingModalAnswers(), 0u);
  hl::ClearModalAnswers();
  EXPECT_EQ(asked, u"Wrong File : Delete it or not");
  EXPECT_NE(said.find(u"moved or deleted"), std::u16string::npos) << QelToUTF8(said);
  EXPECT_TRUE(Spawned().empty());
  EXPECT_EQ(AlbumNames(), (Names{"there.jpg"}));
  EXPECT_EQ(Current(), "there.jpg");
  for (int open = 0; open < 2; ++open) {
    hl::AnswerNextModal("butn_Cancel");  // were anything asked, it would be answered
    ASSERT_TRUE(hl::Click(&Frame(), "butn_Media"));
    Pump();
    EXPECT_EQ(hl::PendingModalAnswers(), 1u) << "asked again";
    hl::ClearModalAnswers();
  }
  EXPECT_EQ(Spawned().size(), 2u);
  EXPECT_TRUE(fs::exists(MediaFolder() / "there.jpg"));
  // What the user sees then: the album of the photo that is there, shown.
  const fs::path shots = testenv::BuildDir() / "screenshots";
  fs::create_directories(shots);
  EXPECT_TRUE(hl::RenderPng(&Frame(), (shots / "edit-album-after-files-left.png").string()));
}

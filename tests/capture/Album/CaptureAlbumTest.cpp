#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include "AssetListFile.h"
#include "CaptureAlbumFixture.h"
#include "HostileMovies.h"
#include "HostileNames.h"
#include "HostilePictures.h"
#include "MediaTools.h"


TEST_F(CaptureAlbum, ListsTheFolderNewestFirstInThreeAlbums) {
  Photo("old.jpg", 300);
  Photo("Anna's.jpg", 200);
  Movie("clip.mov", 100);
  Photo("new.jpg", 10);
  testenv::WriteFile(Folder() / "notes.txt", "not a photo");
  Open();
  qel::Album* all = Shown();
  ASSERT_NE(all, nullptr);
  EXPECT_EQ(Names(all), (std::vector<std::string>{"new.jpg", "clip.mov", "Anna's.jpg", "old.jpg"}));
  EXPECT_EQ(all->Current(), 0);
  ASSERT_TRUE(ThumbnailsShown(all));

  // The selector shows the photos, then the movies.
  ASSERT_TRUE(hl::SelectItem(nullptr, "comb_default11", 1));
  Pump();
  EXPECT_EQ(Names(Shown()), (std::vector<std::string>{"new.jpg", "Anna's.jpg", "old.jpg"}));
  ASSERT_TRUE(hl::SelectItem(nullptr, "comb_default11", 2));
  Pump();
  EXPECT_EQ(Names(Shown()), (std::vector<std::string>{"clip.mov"}));
  ASSERT_TRUE(ThumbnailsShown(Shown()));

  // Every thumbnail is in the folder's database, one row a file.
  EXPECT_EQ(Sql("SELECT FileName, Type, length(FileTime) FROM MediaRecord ORDER BY FileName;"),
            "Anna's.jpg|1|8\nclip.mov|2|8\nnew.jpg|1|8\nold.jpg|1|8\n");
}

// A tile's tip names its file as it is read: a right-to-left override
// cannot make a movie pass for a photo, and no control character shows as
// a box or breaks the name.
TEST_F(CaptureAlbum, ATilesTipShowsItsNameAsItIsRead) {
  int age = 100;
  for (const testenv::HostileName& n : testenv::HostileNames()) {
    if (n.file.ends_with(".mov")) Movie(n.file, age--);
    else Photo(n.file, age--);
  }
  Open();
  qel::Album* all = Shown();
  ASSERT_NE(all, nullptr);
  ASSERT_EQ(all->Count(), int32_t(testenv::HostileNames().size()));
  ASSERT_TRUE(ThumbnailsShown(all));
  for (int32_t i = 0; i < all->Count(); ++i) {
    const std::string name = Names(all)[size_t(i)];
    auto n = std::find_if(testenv::HostileNames().begin(), testenv::HostileNames().end(),
                          [&](const testenv::HostileName& h) { return h.file == name; });
    ASSERT_NE(n, testenv::HostileNames().end()) << name;
    ASSERT_NE(all->ItemPanel(i), nullptr);
    EXPECT_EQ(all->ItemPanel(i)->Tips(), n->shown) << QelTerminalText(name);
  }
}

TEST_F(CaptureAlbum, PhotosStayWhenTheirThumbnailsCannotBeStored) {
  Photo("a.jpg", 20);
  Photo("b.jpg", 10);
  fs::create_directories(Folder() / "ZylORVThumb.db");  // no database can live there
  Open();
  qel::Album* all = Shown();
  ASSERT_NE(all, nullptr);
  EXPECT_EQ(Names(all), (std::vector<std::string>{"b.jpg", "a.jpg"}));
  ASSERT_TRUE(ThumbnailsShown(all));
  EXPECT_EQ(Names(all).size(), 2u);
  EXPECT_TRUE(fs::exists(Folder() / "a.jpg"));
  EXPECT_TRUE(fs::exists(Folder() / "b.jpg"));
}

TEST_F(CaptureAlbum, AFileNoPictureCanBeMadeOfStaysWithAPlaceholder) {
  Photo("good.jpg", 20);
  testenv::WriteFile(Folder() / "broken.jpg", "not a picture at all");
  Open();
  qel::Album* all = Shown();
  ASSERT_NE(all, nullptr);
  auto placeholderShown = [&] {
    for (int32_t i = 0; i < all->Count(); ++i) {
      qel::Element* panel = all->ItemPanel(i);
      qel::Element* missing = panel ? panel->FindByName("view_ThumbMissing", true) : nullptr;
      if (missing && missing->Visible()) return Names(all)[size_t(i)] == "broken.jpg";
    }
    return false;
  };
  bool shown = false;
  for (int i = 0; i < 3000 && !shown; ++i) {
    Pump();
    shown = placeholderShown();
    if (!shown) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(shown);
  // Switching to the photos and back keeps it, and it stays on disk.
  ASSERT_TRUE(hl::SelectItem(nullptr, "comb_default11", 1));
  Pump();
  // The two may carry the same file time: either order.
  auto sorted = [this](qel::Album* album) {
    std::vector<std::string> names = Names(album);
    std::sort(names.begin(), names.end());
    return names;
  };
  const std::vector<std::string> both{"broken.jpg", "good.jpg"};
  EXPECT_EQ(sorted(Shown()), both);
  ASSERT_TRUE(hl::SelectItem(nullptr, "comb_default11", 0));
  Pump();
  all = Shown();
  EXPECT_EQ(sorted(all), both);
  EXPECT_TRUE(placeholderShown());
  EXPECT_TRUE(fs::exists(Folder() / "broken.jpg"));
}

TEST_F(CaptureAlbum, DeleteAsksFirstThenMovesTheFilesToTheTrash) {
  Photo("a.jpg", 30);
  Photo("b.jpg", 20);
  Photo("c.jpg", 10);
  Open();
  qel::Album* all = Shown();
  ASSERT_TRUE(ThumbnailsShown(all));
  SelectOnly(all, 1);  // b.jpg
  hl::AnswerNextModal("butn_No");
  ASSERT_TRUE(Press("butn_Delete"));
  Pump();
  EXPECT_EQ(Names(all).size(), 3u);
  EXPECT_TRUE(fs::exists(Folder() / "b.jpg"));

  // Deleting the last two leaves the new last item current.
  all->Select(1, true, true);
  all->Select(2, true, false);
  hl::AnswerNextModal("butn_Yes");
  ASSERT_TRUE(Press("butn_Delete"));
  Pump();
  EXPECT_EQ(Names(all), (std::vector<std::string>{"c.jpg"}));
  EXPECT_EQ(all->Current(), 0);
  EXPECT_FALSE(fs::exists(Folder() / "b.jpg"));
  fs::path trash = fs::path(std::getenv("XDG_DATA_HOME")) / "Trash" / "files";
  EXPECT_TRUE(fs::exists(trash / "b.jpg"));
  EXPECT_TRUE(fs::exists(trash / "a.jpg"));
  EXPECT_EQ(Sql("SELECT FileName FROM MediaRecord;"), "c.jpg\n");
}

TEST_F(CaptureAlbum, ViewingStartsTheViewerWithTheAlbumsPhotos) {
  Photo("a.jpg", 30);
  Movie("m.mov", 25);
  Photo("b.jpg", 20);
  Photo("c.jpg", 10);
  Open();
  qel::Album* all = Shown();
  SelectOnly(all, 3);  // a.jpg, the oldest
  ASSERT_TRUE(Press("butn_Media"));
  Pump();
  ASSERT_EQ(spawned_.size(), 1u);
  EXPECT_EQ(fs::path(spawned_[0][0]).filename(), "Dunsellow Vistrel");
  const std::string& cmdl = spawned_[0][1];
  ASSERT_EQ(cmdl.rfind("--cmdl=-AssetFilePath \"", 0), 0u) << cmdl;
  std::string list = cmdl.substr(23, cmdl.find('"', 23) - 23);
  EXPECT_EQ(cmdl.substr(cmdl.size() - 12), "-MBStatus \"\"");
  std::string text = testenv::ReadFile(list);
  // Every photo of the shown album, in its order, the selected one first.
  std::string folder = Folder().string();
  EXPECT_NE(text.find("<FirstFile>" + folder + "/a.jpg</FirstFile>"), std::string::npos) << text;
  size_t c = text.find("<FilePath>" + folder + "/c.jpg"), b = text.find("<FilePath>" + folder + "/b.jpg"),
         a = text.find("<FilePath>" + folder + "/a.jpg");
  EXPECT_TRUE(c < b && b < a && a != std::string::npos) << text;
  EXPECT_EQ(text.find("m.mov"), std::string::npos);
}

// A name with a double quote (an apostrophe, a letter past ASCII), a
// control character or bytes that are not UTF-8 bars nothing: the asset
// list carries any path, and the viewer or the player is handed every photo
// or movie of the album, those too, byte for byte.
TEST_F(CaptureAlbum, OpeningBesideANameWithADoubleQuoteHandsOverTheWholeAlbum) {
  const std::string odd = "it's \"odd\" \xc3\xbc";
  const std::vector<std::string> odds{odd, "ctl\x01", "caf\xe9"};
  int age = 40;
  for (const std::string& name : odds) Photo(name + ".jpg", age++);
  Photo("a.jpg", 30);
  Movie("m.mov", 25);
  for (const std::string& name : odds) {
    fs::rename(Movie("odd.mov", 20), Folder() / (name + ".mov"));
    Age(Folder() / (name + ".mov"), age++);
  }
  Open();
  const struct {
    const char* chosen;
    const char* program;
    const char* type;
  } cases[] = {{"a.jpg", "Dunsellow Vistrel", ".jpg"}, {"m.mov", "Dunsellow Playvane", ".mov"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.chosen);
    spawned_.clear();
    std::vector<std::string> names = Names(Shown());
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
    SelectOnly(Shown(), int32_t(at - names.begin()));
    hl::AnswerNextModal("butn_OK");  // were anything said, it would be answered
    ASSERT_TRUE(Press("butn_Media"));
    Pump();
    EXPECT_EQ(hl::PendingModalAnswers(), 1u) << "something was said";
    hl::ClearModalAnswers();
    ASSERT_EQ(spawned_.size(), 1u);
    EXPECT_EQ(fs::path(spawned_[0][0]).filename(), c.program);
    const std::string& cmdl = spawned_[0][1];
    ASSERT_EQ(cmdl.rfind("--cmdl=-AssetFilePath \"", 0), 0u) << cmdl;
    const std::string list = cmdl.substr(23, cmdl.find('"', 23) - 23);
    // File URIs are decoded as desktop programs decode them.
    EXPECT_EQ(mediatools::RunLine("/usr/bin/python3 -I -c 'import sys,os,urllib.parse as U,xml.etree.ElementTree as E; "
                                  "b=lambda t: U.unquote_to_bytes(t[7:]) if t.startswith(\"file://\") else t.encode(); "
                                  "r=E.parse(sys.argv[1]).getroot(); "
                                  "sys.stdout.buffer.write(b\"|\".join([r.tag.encode()]+"
                                  "[c.tag.encode()+b\"=\"+os.path.basename(b(c.text)) for c in r]))' " +
                                  mediatools::Quote(list)),
              want);
    ORVGF::RemoveAssetList(QelFromUTF8(list));  // read: as the program would
  }
}

// A viewer that cannot be started is said, and the list made for it does
// not stay behind.
TEST_F(CaptureAlbum, AViewerThatCannotStartIsSaidAndItsListGoes) {
  plat::SetSpawnFunction([](const std::vector<std::string>&, const std::vector<std::string>&) { return false; });
  Photo("a.jpg", 10);
  Open();
  SelectOnly(Shown(), 0);
  const fs::path lists = ORVGF::AssetListFolder();
  ASSERT_FALSE(lists.empty());
  hl::AnswerNextModal("butn_OK");
  ASSERT_TRUE(Press("butn_Media"));
  Pump();
  EXPECT_EQ(hl::PendingModalAnswers(), 0u) << "nothing said";
  EXPECT_TRUE(fs::is_empty(lists)) << "a list stayed in " << lists;
}

TEST_F(CaptureAlbum, MissingBundlesAreReportedAndRevealShowsTheFile) {
  Photo("a.jpg", 10);
  Open();
  qel::Album* all = Shown();
  SelectOnly(all, 0);
  for (const char* button : {"butn_Email", "butn_print"}) {
    hl::AnswerNextModal("butn_OK");
    ASSERT_TRUE(Press(button)) << button;
    Pump();
    EXPECT_EQ(hl::PendingModalAnswers(), 0u) << button << ": no message shown";
  }
  plat::ClearHeadlessDesktopCalls();
  ASSERT_TRUE(Press("butn_FindTarget"));
  Pump();
  EXPECT_EQ(plat::HeadlessDesktopCalls(), (std::vector<std::string>{"reveal " + (Folder() / "a.jpg").string()}));
}

namespace {

// The staged program with stand-ins for the e-mail and print bundles,
// which write what they are handed into the log (and answer what the log's
// ".answer" file says). Before the program starts: its threads read the
// environment as they start processes.
fs::path UseStandInBundles() {
  const fs::path app = testenv::MakeTempDir("app") / "Dunsellow.app";
  fs::create_directories(app / "Contents");
  for (const auto& item : fs::directory_iterator(testenv::StageDir() / "Dunsellow.app" / "Contents")) {
    const std::string name = item.path().filename().string();
    if (name != "Printwell.bundle" && name != "ZylEmail.bundle") fs::create_symlink(item.path(), app / "Contents" / name);
  }
  for (const char* name : {"Printwell.bundle", "ZylEmail.bundle"}) {
    const fs::path bundle = app / "Contents" / name / "Contents";
    testenv::WriteFile(bundle / "Info.plist",
                       "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleExecutable</key>"
                       "<string>standin.so</string></dict></plist>");
    fs::create_directories(bundle / "MacOS");
    fs::create_symlink(DIALOG_STANDIN, bundle / "MacOS" / "standin.so");
  }
  ::setenv("DUNSELLOW_BUNDLE", app.c_str(), 1);
  const fs::path log = testenv::MakeTempDir("log") / "handed.txt";
  ::setenv("NUVO_STANDIN_LOG", log.c_str(), 1);
  return log;
}

}  // namespace

// The e-mail and print bundles get the chosen files; a print the bundle
// could not make is said as such, not as an empty selection.
TEST_F(CaptureAlbum, TheBundlesGetTheChosenFilesAndAFailedPrintIsSaid) {
  const fs::path photo = Photo("a.jpg", 10);
  const fs::path log = UseStandInBundles();
  Open();
  SelectOnly(Shown(), 0);

  testenv::WriteFile(log.string() + ".answer", "5");
  std::u16string said;
  hl::AnswerNextModalBy([&](CQelWindow* w) { said = hl::Read(w, "text_Msg").text; }, "butn_OK");
  ASSERT_TRUE(Press("butn_print"));
  Pump();
  EXPECT_EQ(hl::PendingModalAnswers(), 0u) << "no message after the failed print";
  EXPECT_EQ(QelToUTF8(said), "The files could not be printed.");
  EXPECT_EQ(testenv::ReadFile(log), "parent set\n" + photo.string() + " 0x0\n");

  testenv::WriteFile(log.string() + ".answer", "1");
  hl::ClearModalAnswers();
  ASSERT_TRUE(Press("butn_Email"));
  Pump();
  EXPECT_EQ(testenv::ReadFile(log), "parent set\n" + photo.string() + " -\n");
}

// Print hands on the chosen photos only; with only movies chosen it says
// that movies are not printed, and the print dialog is not opened; with
// photos and movies chosen it says which movies are left out, then prints
// the photos.
TEST_F(CaptureAlbum, PrintTakesThePhotosAndSaysMoviesAreNotPrinted) {
  const fs::path movie = Movie("clip.mov", 20);
  const fs::path photo = Photo("a.jpg", 10);
  const fs::path log = UseStandInBundles();
  Open();
  ASSERT_EQ(Names(Shown()), (std::vector<std::string>{"a.jpg", "clip.mov"}));
  SelectOnly(Shown(), 1);
  std::u16string said;
  hl::AnswerNextModalBy([&](CQelWindow* w) { said = hl::Read(w, "text_Msg").text; }, "butn_OK");
  ASSERT_TRUE(Press("butn_print"));
  EXPECT_EQ(QelToUTF8(said), "Movies cannot be printed. Choose one or more photos to print.");
  EXPECT_FALSE(fs::exists(log)) << "the print dialog was opened for a movie";

  Shown()->Select(0, true, false);
  Pump();
  ASSERT_EQ(Shown()->SelectedCount(), 2);
  hl::ClearModalAnswers();
  said.clear();
  bool printedYet = true;
  hl::AnswerNextModalBy([&](CQelWindow* w) {
    said = hl::Read(w, "text_Msg").text;
    printedYet = fs::exists(log);
  }, "butn_OK");
  ASSERT_TRUE(Press("butn_print"));
  EXPECT_EQ(QelToUTF8(said), "Movies cannot be printed, so the movie you chose is left out: \u2068clip.mov\u2069. The "
                             "photos are printed.");
  EXPECT_FALSE(printedYet) << "said after the print dialog";
  EXPECT_EQ(testenv::ReadFile(log), "parent set\n" + photo.string() + " 0x0\n");
}

// Several movies left out are counted.
TEST_F(CaptureAlbum, PrintWithSeveralMoviesChosenSaysHowManyAreLeftOut) {
  Movie("clip.mov", 30);
  Movie("take.mov", 20);
  const fs::path photo = Photo("a.jpg", 10);
  const fs::path log = UseStandInBundles();
  Open();
  Shown()->Select(-1, true, false);
  Pump();
  ASSERT_EQ(Shown()->SelectedCount(), 3);
  std::u16string said;
  hl::AnswerNextModalBy([&](CQelWindow* w) { said = hl::Read(w, "text_Msg").text; }, "butn_OK");
  ASSERT_TRUE(Press("butn_print"));
  EXPECT_EQ(QelToUTF8(said), "Movies cannot be printed, so the 2 movies you chose are left out. The photos are printed.");
  EXPECT_EQ(testenv::ReadFile(log), "parent set\n" + photo.string() + " 0x0\n");
}

// A playlist or manifest saved as a movie and naming a FIFO: the album's
// thumbnail thread never waits on it, both are listed with the placeholder
// of a file that cannot be shown, and the album closes at once.
TEST_F(CaptureAlbum, PlaylistsSavedAsMoviesAreListedAsUnplayableWithoutWaiting) {
  Photo("good.jpg", 20);
  fs::create_directories(Folder());
  const fs::path fifo = testenv::MakeSegmentFifo(MediaFolder());
  ASSERT_FALSE(fifo.empty());
  testenv::WriteHlsMovie(Folder() / "hls.mov", fifo);
  testenv::WriteDashMovie(Folder() / "dash.mov", fifo);
  Open();
  qel::Album* all = Shown();
  ASSERT_NE(all, nullptr);
  auto placeholders = [&] {
    std::vector<std::string> names;
    for (int32_t i = 0; i < all->Count(); ++i) {
      qel::Element* panel = all->ItemPanel(i);
      qel::Element* missing = panel ? panel->FindByName("view_ThumbMissing", true) : nullptr;
      if (missing && missing->Visible()) names.push_back(Names(all)[size_t(i)]);
    }
    std::sort(names.begin(), names.end());
    return names;
  };
  const std::vector<std::string> unplayable{"dash.mov", "hls.mov"};
  bool shown = false;
  for (int i = 0; i < 3000 && !shown; ++i) {
    Pump();
    shown = placeholders() == unplayable;
    if (!shown) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(shown) << "placeholders for the playlists never came";
  const std::vector<std::string> names = Names(all);
  EXPECT_NE(std::find(names.begin(), names.end(), "good.jpg"), names.end());
}

// Tiny PNG files under a photo's name that took a gigabyte: a 57-byte one
// whose only ancillary chunk claims 0x7FFFFFFF bytes is listed with the
// placeholder, a 2 x 1 grey picture with gamma and chromaticity chunks with
// its thumbnail, and the process's peak memory grows by little.
TEST_F(CaptureAlbum, PngChunksClaimingGigabytesCostNoMoreThanThePicture) {
  fs::create_directories(Folder());
  testenv::WriteChunkClaimPng(Folder() / "claim.jpg");
  testenv::WriteGammaGreyPng(Folder() / "gamma.jpg");
  const long before = testenv::PeakKilobytes();
  Open();
  qel::Album* all = Shown();
  ASSERT_NE(all, nullptr);
  auto shows = [&](const std::string& name, const char* element) {
    const std::vector<std::string> names = Names(all);
    const auto at = std::find(names.begin(), names.end(), name);
    qel::Element* panel = at == names.end() ? nullptr : all->ItemPanel(int32_t(at - names.begin()));
    qel::Element* e = panel ? panel->FindByName(element, true) : nullptr;
    return e && e->Visible();
  };
  bool answered = false;
  for (int i = 0; i < 3000 && !answered; ++i) {
    Pump();
    answered = shows("claim.jpg", "view_ThumbMissing") && shows("gamma.jpg", "view_ThumbImage");
    if (!answered) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(answered) << "the placeholder of claim.jpg and the thumbnail of gamma.jpg never came";
  EXPECT_LT(testenv::PeakKilobytes() - before, 256 * 1024) << "kilobytes more at the peak";
}

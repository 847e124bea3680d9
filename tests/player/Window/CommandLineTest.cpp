// Command lines and asset lists that reach the player.
#include <gtest/gtest.h>
#include <algorithm>

#include "AssetListFile.h"
#include "PlayerFixture.h"
#include "TestEnvironment.h"
#include "VdlCommandLineText.h"
#include "VdlGivenFiles.h"
#include "qel/QelHeadless.h"
#include "qel/QelWideText.h"

using namespace playertest;

namespace {

std::u16string U(const fs::path& p) { return QelFromUTF8(p.string()); }

}  // namespace

TEST_F(PlayerFixture, WithoutACommandLineTheWindowIsEmptyAndItsControlsDisabled) {
  ASSERT_TRUE(Start());
  EXPECT_TRUE(Main().IsWindowVisible());
  EXPECT_EQ(std::u16string(Main().Title()), u"Dunsellow Playvane");
  EXPECT_EQ(Main().GetCurrentIndex(), -1);
  for (const char* name : {"chck_Play", "butn_Next", "butn_Previous", "butn_BackToBegin", "hscrl_PlayProgress",
                           "butn_fullscreen1", "butn_Stop"})
    EXPECT_FALSE(E(name)->Enabled()) << name;
  EXPECT_TRUE(E("hscrl_Volume")->Enabled());
  EXPECT_EQ(E("hscrl_Volume")->Scroll().pos, 50);
}

// Which entries an asset list gives and which one plays first.
TEST_F(PlayerFixture, AnAssetListFillsThePlaylistInOrderAndStartsAtItsFirstFile) {
  const std::string a = Clip("a.mov").string(), b = Clip("b.mov").string(), c = Clip("c.mov").string();
  const std::string picture = (folder_ / "photo.jpg").string();
  testenv::WriteFile(picture, "not a movie");
  struct Case {
    const char* what;
    std::vector<std::string> files;
    std::string first;
    bool firstAfter;  // FirstFile written after the entries
    std::vector<std::string> playlist;
    int index;
  };
  const Case cases[] = {
      {"first file named", {a, b, c}, b, false, {a, b, c}, 1},
      {"first file after the entries selects nothing", {a, b, c}, c, true, {a, b, c}, 0},
      {"the later of two equal entries", {a, b, a}, a, false, {a, b, a}, 2},
      {"an unsupported entry takes no index", {picture, a, b}, b, false, {a, b}, 1},
      {"only full local paths are entries",
       {"concat:" + a + "|" + b, "http://example.invalid/a.mov", "relative/a.mov", "file:" + a, c},
       c, false, {c}, 0},
      {"without a first file the first entry", {b, c}, "", false, {b, c}, 0},
  };
  ASSERT_TRUE(Start());
  int n = 0;
  for (const Case& k : cases) {
    std::string xml = "<?xml version=\"1.0\"?>\n<SelectedAssetList>\n";
    if (!k.firstAfter && !k.first.empty()) xml += "<FirstFile>" + k.first + "</FirstFile>\n";
    for (const std::string& f : k.files) xml += "<FilePath>" + f + "</FilePath>\n";
    if (k.firstAfter) xml += "<FirstFile>" + k.first + "</FirstFile>\n";
    xml += "</SelectedAssetList>\n";
    const fs::path list = folder_ / ("list" + std::to_string(n++) + ".xml");
    testenv::WriteFile(list, xml);
    Send(Command(list));
    std::vector<std::u16string> want;
    for (const std::string& f : k.playlist) want.push_back(QelFromUTF8(f));
    EXPECT_EQ(Playlist(), want) << k.what;
    EXPECT_EQ(Main().GetCurrentIndex(), k.index) << k.what;
    if (!want.empty()) {
      EXPECT_EQ(Main().GetCurrentFilePath(), want[size_t(k.index)]) << k.what;
    }
  }
}

// A command line that reads no list keeps the playlist and the entry played.
TEST_F(PlayerFixture, ACommandLineThatReadsNoListKeepsTheCurrentEntry) {
  const std::string a = Clip("a.mov").string(), b = Clip("b.mov").string();
  ASSERT_TRUE(Start());
  Send(Command(AssetList({a, b}, b)));
  ASSERT_EQ(Main().GetCurrentIndex(), 1);
  const std::u16string missing = U(folder_ / "missing.xml");
  for (const std::u16string& text : {u"-AssetFilePath \"" + missing + u"\"", u"-assetfilepath \"" + U(AssetList({a}, a, "x.xml")) + u"\"",
                                     std::u16string(u"-AssetFilePath no quote"), std::u16string(u"something else")}) {
    // A list named but not there is said (the dialog's own test is elsewhere).
    if (text.find(missing) != std::u16string::npos) qel::headless::AnswerNextModal("butn_OK");
    Send(text);
    EXPECT_EQ(qel::headless::PendingModalAnswers(), 0u) << QelToUTF8(text);
    EXPECT_EQ(Playlist().size(), 2u) << QelToUTF8(text);
    EXPECT_EQ(Main().GetCurrentIndex(), 1) << QelToUTF8(text);
    EXPECT_EQ(Main().GetCurrentFilePath(), QelFromUTF8(b)) << QelToUTF8(text);
  }
  // A list whose root is another element empties the playlist and stops.
  testenv::WriteFile(folder_ / "other.xml", "<?xml version=\"1.0\"?><Other><FilePath>" + a + "</FilePath></Other>");
  Send(Command(folder_ / "other.xml"));
  EXPECT_TRUE(Playlist().empty());
  EXPECT_FALSE(Main().PlayWnd().IsFileOpened());
  EXPECT_FALSE(E("chck_Play")->Enabled());
}

// Files handed over as the desktop passes them: quoted paths, no asset list.
TEST_F(PlayerFixture, QuotedPathsWithoutAnAssetListBecomeThePlaylist) {
  const std::string a = Clip("a.mov").string(), b = Clip("b.mov").string();
  // A file whose name holds the switch's letters is a file, not the switch.
  const std::string odd = Clip("x -AssetFilePath y.mov").string();
  const std::string picture = (folder_ / "photo.jpg").string();
  testenv::WriteFile(picture, "not a movie");
  ASSERT_TRUE(Start());
  testing::internal::CaptureStderr();
  Send(u"\"" + QelFromUTF8(picture) + u"\" \"" + QelFromUTF8(b) + u"\" \"" + QelFromUTF8(odd) + u"\" \"" +
       QelFromUTF8(a) + u"\"");
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(Playlist(), (std::vector<std::u16string>{QelFromUTF8(b), QelFromUTF8(odd), QelFromUTF8(a)}));
  EXPECT_EQ(Main().GetCurrentIndex(), 0);
  EXPECT_EQ(Main().PlayWnd().GetPlayState(), kPlayStatePlaying);
  EXPECT_EQ(std::u16string(Main().Title()), u"\u2068b.mov\u2069 - Dunsellow Playvane");
  EXPECT_NE(said.find("photo.jpg"), std::string::npos) << said;

  // Named files of which none plays, or no quoted path at all, leave the
  // entry being played alone.
  for (const std::u16string& text : {u"\"" + QelFromUTF8(picture) + u"\"", std::u16string(u"\"relative.mov\""),
                                     std::u16string(u"\"\""), std::u16string(u"\"/unclosed.mov")}) {
    Send(text);
    EXPECT_EQ(Playlist().size(), 3u) << QelToUTF8(text);
    EXPECT_EQ(Main().GetCurrentFilePath(), QelFromUTF8(b)) << QelToUTF8(text);
  }
  // The album's asset list still works beside them.
  Send(Command(AssetList({a, b}, b)));
  EXPECT_EQ(Playlist(), (std::vector<std::u16string>{QelFromUTF8(a), QelFromUTF8(b)}));
  EXPECT_EQ(Main().GetCurrentIndex(), 1);
}

// The arguments the desktop starts the player with ("%F") become that text.
TEST(PlayerArguments, EachArgumentTravelsAsAQuotedAbsolutePath) {
  std::string a = "/m/a b.mov", rel = "c.mov", quoted = "/m/say \"hi\".mov";
  char* argv[] = {const_cast<char*>("player"), a.data(), rel.data(), quoted.data()};
  testing::internal::CaptureStderr();
  std::optional<std::u16string> text = Vardel::CommandLineFromArguments(4, argv, "Dunsellow Playvane");
  const std::string said = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(*text, u"\"/m/a b.mov\" \"" + QelFromUTF8((fs::current_path() / "c.mov").string()) + u"\"");
  EXPECT_NE(said.find("Dunsellow Playvane"), std::string::npos) << said;
  // The album's form still arrives as it was sent.
  std::string album = "--cmdl=-AssetFilePath \"/tmp/list.xml\"";
  char* albumArgv[] = {const_cast<char*>("player"), album.data()};
  EXPECT_EQ(Vardel::CommandLineFromArguments(2, albumArgv, "Dunsellow Playvane"),
            std::optional<std::u16string>(u"-AssetFilePath \"/tmp/list.xml\""));
  char* none[] = {const_cast<char*>("player")};
  EXPECT_EQ(Vardel::CommandLineFromArguments(1, none, "Dunsellow Playvane"), std::nullopt);
  EXPECT_EQ(Vardel::RefusedArguments(), std::vector<std::u16string>{u"/m/say \"hi\".mov"});
  Vardel::ForgetRefusedArguments();
}

TEST_F(PlayerFixture, ASecondCommandLineReplacesThePlaylistAndPlaysItsFirstFileAtOnce) {
  const std::string a = Clip("a.mov").string(), b = Clip("b.mov").string(), c = Clip("c.mov").string();
  ASSERT_TRUE(Start());
  Send(Command(AssetList({a, b}, a, "one.xml")));
  EXPECT_EQ(Main().PlayWnd().GetPlayState(), kPlayStatePlaying);
  EXPECT_EQ(std::u16string(Main().Title()), u"\u2068a.mov\u2069 - Dunsellow Playvane");
  Main().ShowWindow(6);
  Send(Command(AssetList({b, c}, c, "two.xml")));
  EXPECT_EQ(Playlist().size(), 2u);
  EXPECT_EQ(Main().GetCurrentIndex(), 1);
  EXPECT_EQ(Main().PlayWnd().GetPlayState(), kPlayStatePlaying);
  EXPECT_EQ(std::u16string(Main().Title()), u"\u2068c.mov\u2069 - Dunsellow Playvane");
  EXPECT_EQ(Text("view_title_mac"), u"\u2068c.mov\u2069 - Dunsellow Playvane");
  EXPECT_FALSE(Main().IsMinimized());
  EXPECT_TRUE(Main().IsWindowVisible());
}

// Where no private list can carry it (see CommandForStart), a file named at
// start whose path holds a double quote cannot travel as a quoted path: the
// player says so in a window instead of showing an empty one.
TEST_F(PlayerFixture, ANameWithADoubleQuoteGivenAtStartIsSaid) {
  std::string quoted = folder_.string() + "/say \"hi\".mov";
  char* argv[] = {const_cast<char*>("player"), quoted.data()};
  testing::internal::CaptureStderr();
  EXPECT_EQ(Vardel::CommandLineFromArguments(2, argv, "Dunsellow Playvane"), std::nullopt);
  testing::internal::GetCapturedStderr();
  std::u16string message;
  qel::headless::AnswerNextModalBy(
      [&](CQelWindow* dialog) { message = qel::headless::Read(dialog, "view_ErrorMsg").text; }, "butn_OK");
  ASSERT_TRUE(Start());
  EXPECT_EQ(qel::headless::PendingModalAnswers(), 0u) << "nothing was said";
  EXPECT_NE(message.find(u"\u201C\u2068say \"hi\".mov\u2069\u201D cannot be opened"), std::u16string::npos)
      << QelToUTF8(message);
}

// A list naming more files than the player takes plays the first 10000 of
// them and says so; the list that replaces it leaves nothing of it held.
TEST_F(PlayerFixture, AListOfTooManyFilesPlaysTheFirstOfThemAndIsLetGoWhenReplaced) {
  const std::string a = Clip("a.mov").string(), b = Clip("b.mov").string();
  ASSERT_TRUE(Start());
  std::vector<std::string> many(10500, a);
  many.back() = b;  // past the bound: never listed
  std::u16string message;
  qel::headless::AnswerNextModalBy(
      [&](CQelWindow* dialog) { message = qel::headless::Read(dialog, "view_ErrorMsg").text; }, "butn_OK");
  Send(Command(AssetList(many, a, "many.xml")));
  EXPECT_EQ(qel::headless::PendingModalAnswers(), 0u) << "nothing was said";
  EXPECT_NE(message.find(u"10500 files were handed to the player: the first 10000 of them are played"),
            std::u16string::npos)
      << QelToUTF8(message);
  ASSERT_EQ(Playlist().size(), 10000u);
  EXPECT_EQ(Playlist().back(), U(a));
  // The named file is opened; the one-second clip may have played out by
  // now on a busy machine, so its playing state is not asked.
  EXPECT_TRUE(Main().PlayWnd().IsFileOpened()) << "the file did not open";
  EXPECT_EQ(std::u16string(Main().Title()), u"\u2068a.mov\u2069 - Dunsellow Playvane");

  Send(Command(AssetList({b}, b, "one.xml")));
  EXPECT_EQ(Playlist(), std::vector<std::u16string>{U(b)});
  EXPECT_LE(Main().GetPlayList().capacity(), 1u) << "the replaced list's room is still held";
  EXPECT_EQ(qel::headless::PendingModalAnswers(), 0u);
}

// An album's list goes once the player has read it; a list the user named
// elsewhere stays.
TEST_F(PlayerFixture, AnAlbumsListIsRemovedOnceReadAndOneElsewhereStays) {
  const std::string a = Clip("a.mov").string();
  std::vector<CQelStringW> files{CQelStringW(QelFromUTF8(a).c_str())};
  const CQelStringW written = ORVGF::CreateXMLFile(files, files[0]);
  ASSERT_FALSE(written.IsEmpty());
  const fs::path albums = QelToUTF8(written.c_str());
  const fs::path elsewhere = AssetList({a}, a, "mine.xml");
  ASSERT_TRUE(Start());
  for (const auto& [list, stays] : {std::pair{albums, false}, std::pair{elsewhere, true}}) {
    SCOPED_TRACE(list.string());
    Send(Command(list));
    EXPECT_EQ(Playlist(), std::vector<std::u16string>{QelFromUTF8(a)});
    EXPECT_EQ(fs::exists(list), stays);
  }
}

namespace {

// What a later start hands over: the files it was given, in a private list.
std::u16string HandedOver(const std::vector<std::string>& files) {
  std::vector<CQelStringW> paths;
  for (const std::string& f : files) paths.emplace_back(QelFromUTF8(f).c_str());
  const CQelStringW list = ORVGF::CreateXMLFile(paths, paths.front());
  EXPECT_FALSE(list.IsEmpty());
  return Vardel::NamedFilesCommandLine(list.c_str());
}

}  // namespace

// Files a later start was given arrive in a private list and play as if
// named on the command line, whatever their names; the list goes once read.
TEST_F(PlayerFixture, FilesHandedOverInAListBecomeThePlaylist) {
  const std::string a = Clip("a.mov").string(), quoted = Clip("it's \"odd\" \xc3\xbc.mov").string();
  const std::string picture = (folder_ / "photo.jpg").string();
  testenv::WriteFile(picture, "not a movie");
  ASSERT_TRUE(Start());
  testing::internal::CaptureStderr();
  Send(HandedOver({picture, quoted, a, quoted}));
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(Playlist(), (std::vector<std::u16string>{U(quoted), U(a), U(quoted)}));
  EXPECT_EQ(Main().GetCurrentIndex(), 0) << "the first of them plays first";
  EXPECT_EQ(std::u16string(Main().Title()), u"\u2068it's \"odd\" \u00FC.mov\u2069 - Dunsellow Playvane");
  EXPECT_TRUE(Main().PlayWnd().IsFileOpened()) << "the quoted name did not open";
  EXPECT_NE(said.find("photo.jpg"), std::string::npos) << said;
  EXPECT_TRUE(fs::is_empty(ORVGF::AssetListFolder())) << "the list stayed";

  // None of them plays: what is playing stays.
  Send(HandedOver({picture}));
  EXPECT_EQ(Playlist().size(), 3u);
  EXPECT_EQ(Main().GetCurrentIndex(), 0);

  // Many that do not play: the first few are named, the rest counted, on
  // standard error and in the window.
  std::u16string message;
  qel::headless::AnswerNextModalBy(
      [&](CQelWindow* dialog) { message = qel::headless::Read(dialog, "view_ErrorMsg").text; }, "butn_OK");
  testing::internal::CaptureStderr();
  Send(HandedOver(std::vector<std::string>(100, picture)));
  const std::string many = testing::internal::GetCapturedStderr();
  size_t named = 0;
  for (size_t at = many.find("photo.jpg"); at != std::string::npos; at = many.find("photo.jpg", at + 1)) ++named;
  EXPECT_EQ(named, 20u) << many;
  EXPECT_NE(many.find("80 more that it does not play were skipped"), std::string::npos) << many;
  EXPECT_EQ(message, u"100 files were handed to the player; left out: 100.\n"
                     u"Not movies or sound files the player plays: \u201C\u2068photo.jpg\u2069\u201D, "
                     u"\u201C\u2068photo.jpg\u2069\u201D, \u201C\u2068photo.jpg\u2069\u201D and 97 more.");
}

// More files handed over than the player takes are said in its window: past
// 10000 files the first 10000 play. Long names are no reason to take fewer:
// 3500 paths of 300 characters (a megabyte of list) all play, said nothing.
TEST_F(PlayerFixture, FilesHandedOverPastWhatThePlayerTakesAreSaid) {
  const std::string a = Clip("a.mov").string(), b = Clip("b.mov").string();
  ASSERT_TRUE(Start());
  Send(Command(AssetList({a}, a)));
  struct Case {
    const char* what;
    std::vector<std::string> files;
    std::u16string said;
    size_t playlist;
  };
  std::vector<std::string> many(10050, b);
  std::vector<std::string> long_;
  for (int i = 0; i < 3500; ++i) long_.push_back("/m/" + std::string(300, 'l') + std::to_string(i) + ".mov");
  const Case cases[] = {
      {"10050 files", many, u"10050 files were handed to the player: the first 10000 of them are played.", 10000},
      {"a list past 1 MB", long_, u"", 3500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::u16string message;
    if (!c.said.empty()) {
      qel::headless::AnswerNextModalBy(
          [&](CQelWindow* dialog) { message = qel::headless::Read(dialog, "view_ErrorMsg").text; }, "butn_OK");
    }
    testing::internal::CaptureStderr();
    Send(HandedOver(c.files));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(qel::headless::PendingModalAnswers(), 0u) << "nothing was said";
    EXPECT_EQ(message, c.said);
    EXPECT_EQ(Playlist().size(), c.playlist);
    EXPECT_EQ(Main().GetCurrentFilePath(), U(c.files.front()));
    EXPECT_TRUE(fs::is_empty(ORVGF::AssetListFolder())) << "the list stayed";
  }
}

// The same files give the same playlist by every road: a first start (its
// files as quoted paths, or in a list when a name holds a double quote), a
// second start (always a list) and an album's list each play the first
// 10000 of 12000 files of 270-byte paths (3 MB of names) and say what was
// left out.
TEST_F(PlayerFixture, EveryRoadPlaysTheFirst10000FilesAndSaysWhatItLeftOut) {
  const fs::path deep = folder_ / std::string(270 - folder_.string().size() - 7, 'd');
  fs::create_directories(deep);
  const std::string a = (deep / "a.mov").string(), quoted = Clip("say \"hi\".mov").string();
  fs::create_hard_link(Clip("a.mov"), a);
  ASSERT_EQ(a.size(), 270u);
  ASSERT_TRUE(Start());
  enum Road { kFirstStart, kSecondStart, kAlbum };
  const struct {
    const char* what;
    Road road;
    bool quote;
  } cases[] = {
      {"a first start", kFirstStart, false},
      {"a first start, a quoted name among the files", kFirstStart, true},
      {"a second start", kSecondStart, false},
      {"a second start, a quoted name among the files", kSecondStart, true},
      {"an album", kAlbum, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> files(12000, a);
    if (c.quote) files[1] = quoted;
    std::u16string text;
    if (c.road == kAlbum) {
      text = Command(AssetList(files, quoted));  // the album's chosen file: the one of its name
    } else {
      std::vector<char*> argv{const_cast<char*>("player")};
      for (std::string& f : files) argv.push_back(f.data());
      const Vardel::StartCommand start = Vardel::CommandForStart(
          int(argv.size()), argv.data(), "Dunsellow Playvane",
          c.road == kFirstStart ? Vardel::StartFor::Self : Vardel::StartFor::RunningInstance);
      ASSERT_TRUE(start.text.has_value());
      text = *start.text;
    }
    std::u16string message;
    qel::headless::AnswerNextModalBy(
        [&](CQelWindow* dialog) { message = qel::headless::Read(dialog, "view_ErrorMsg").text; }, "butn_OK");
    Send(text);
    EXPECT_EQ(qel::headless::PendingModalAnswers(), 0u) << "nothing was said";
    qel::headless::ClearModalAnswers();
    EXPECT_EQ(message, u"12000 files were handed to the player: the first 10000 of them are played.");
    const std::vector<std::u16string> playlist = Playlist();
    ASSERT_EQ(playlist.size(), 10000u);
    EXPECT_EQ(playlist[0], U(a));
    EXPECT_EQ(playlist[1], U(c.quote ? quoted : a));
    EXPECT_EQ(Main().GetCurrentIndex(), c.road == kAlbum ? 1 : 0);
  }
  EXPECT_TRUE(fs::is_empty(ORVGF::AssetListFolder())) << "a list stayed";
}

// Linux names are bytes: a control character and bytes that are not UTF-8
// come through an album's list, a later start's list and quoted paths byte
// for byte; the movie opens and the title names it readable, the odd bytes
// as U+FFFD.
TEST_F(PlayerFixture, NamesOfAnyBytesPlayByEveryRoadUnderAReadableTitle) {
  const std::string latin1 = Clip("caf\xe9.mov").string(), control = Clip("ctl\x01.mov").string();
  const std::string a = Clip("a.mov").string();
  const std::vector<std::string> files{latin1, control, a};
  ASSERT_TRUE(Start());
  std::vector<char*> argv{const_cast<char*>("player")};
  std::vector<std::string> args = files;
  for (std::string& f : args) argv.push_back(f.data());
  auto start = [&](Vardel::StartFor who) {
    return *Vardel::CommandForStart(int(argv.size()), argv.data(), "Dunsellow Playvane", who).text;
  };
  // The albums' writer, as "Play" in an album uses it.
  std::vector<CQelStringW> chosen;
  for (const std::string& f : files) chosen.emplace_back(QelFromUTF8(f).c_str());
  const CQelStringW album = ORVGF::CreateXMLFile(chosen, chosen[0]);
  ASSERT_FALSE(album.IsEmpty());
  const struct {
    const char* what;
    std::u16string text;
  } cases[] = {
      {"an album", Command(QelToUTF8(album.c_str()))},
      {"a first start", start(Vardel::StartFor::Self)},
      {"a second start", start(Vardel::StartFor::RunningInstance)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Send(HandedOver({a}));  // something else playing before
    Send(c.text);
    const std::vector<std::u16string> playlist = Playlist();
    ASSERT_EQ(playlist.size(), 3u);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(QelToUTF8(playlist[i]), files[i]);
    EXPECT_EQ(Main().GetCurrentIndex(), 0);
    EXPECT_TRUE(Main().PlayWnd().IsFileOpened()) << "the name that is not UTF-8 did not open";
    EXPECT_EQ(std::u16string(Main().Title()), u"\u2068caf\uFFFD.mov\u2069 - Dunsellow Playvane");
  }
}

namespace {

// The text a first or a later start sends for `files`.
std::u16string StartText(std::vector<std::string> files, Vardel::StartFor who) {
  std::vector<char*> argv{const_cast<char*>("player")};
  for (std::string& f : files) argv.push_back(f.data());
  return *Vardel::CommandForStart(int(argv.size()), argv.data(), "Dunsellow Playvane", who).text;
}

// The albums' writer's list, as "Play" in an album writes it.
fs::path AlbumList(const std::vector<std::string>& files) {
  std::vector<CQelStringW> chosen;
  for (const std::string& f : files) chosen.emplace_back(QelFromUTF8(f).c_str());
  const CQelStringW album = ORVGF::CreateXMLFile(chosen, chosen[0]);
  EXPECT_FALSE(album.IsEmpty());
  return QelToUTF8(album.c_str());
}

}  // namespace

// Linux paths go to 4095 bytes: a movie at a path of 4000 plays by every
// road, said nothing; one past the system's limit is left out, and said.
TEST_F(PlayerFixture, AMovieAtA4000BytePathPlaysByEveryRoad) {
  const fs::path deep = testenv::PathOfLength(folder_, 4000, "long.mov");
  fs::create_hard_link(Clip("a.mov"), deep);
  const std::string b = Clip("b.mov").string();
  ASSERT_TRUE(Start());
  const struct {
    const char* what;
    std::u16string text;
  } cases[] = {
      {"a first start", StartText({deep.string()}, Vardel::StartFor::Self)},
      {"a second start", StartText({deep.string()}, Vardel::StartFor::RunningInstance)},
      {"an album", Command(AlbumList({deep.string()}))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Send(HandedOver({b}));  // something else playing before
    testing::internal::CaptureStderr();
    Send(c.text);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Playlist(), std::vector<std::u16string>{U(deep)});
    EXPECT_TRUE(Main().PlayWnd().IsFileOpened()) << "the movie did not open";
    EXPECT_EQ(std::u16string(Main().Title()), u"\u2068long.mov\u2069 - Dunsellow Playvane");
    EXPECT_EQ(said, "") << "something was said";
  }
}

// What the player leaves out of what it is handed is counted with the rest
// and said in its window with why, the first few by the name it is shown
// by; its lines on standard error hold no byte that drives a terminal.
TEST_F(PlayerFixture, WhatThePlayerLeavesOutIsCountedAndSaidInItsWindowWithWhy) {
  const std::string a = Clip("a.mov").string();
  const std::string escapes = (folder_ / "notes \x1b[31mred\x1b]0;title\x07.txt").string();
  const std::string tooLong = (folder_ / std::string(4100, 'l')).string() + "/x.mov";
  // Each name set apart by the isolates inside its quotes.
  const std::u16string q = u"\u201C\u2068", p = u"\u2069\u201D";
  // 12001 movies, 20 text files and a photo, as a user hands them over.
  std::vector<std::string> mixed(12001, a);
  for (int i = 0; i < 20; ++i)
    mixed.insert(mixed.begin() + 2 + i * 3, (folder_ / ("notes-" + std::to_string(i) + ".txt")).string());
  mixed[5] = escapes;
  mixed.insert(mixed.begin() + 100, (folder_ / "photo.jpg").string());
  ASSERT_EQ(mixed.size(), 12022u);
  const std::u16string mixedSaid =
      u"12022 files were handed to the player; left out: 21; of the others the first 10000 are played.\n"
      u"Not movies or sound files the player plays: " + q + u"notes-0.txt" + p + u", " + q +
      u"notes \uFFFD[31mred\uFFFD]0;title\uFFFD.txt" + p + u", " + q + u"notes-2.txt" + p + u" and 18 more.";
  // They are there (a file that is not is said as missing).
  for (const std::string& f : mixed)
    if (f != a) testenv::WriteFile(f, "not a movie");
  testenv::WriteFile(folder_ / "n.txt", "not a movie");
  // Paths past the system's limit that differ only early, one of them of
  // characters of three bytes (4200 bytes, 1400 units): each named by its
  // start and its end.
  std::string wide = (folder_ / "").string();
  wide += std::string((4200 - 6 - wide.size()) % 3, 'w');
  while (wide.size() < 4200 - 6) wide += "\xE6\x97\xA5";
  wide += "/x.mov";
  ASSERT_EQ(wide.size(), 4200u);
  ASSERT_EQ(QelFromUTF8(wide).size() < 1500, true);
  std::vector<std::string> tooLongAlike{wide};
  for (const char* first : {"a", "b"}) tooLongAlike.push_back((folder_ / first).string() + std::string(4100, 'l') + "/x.mov");
  auto startAndEnd = [&](const std::string& path) {
    const std::u16string u = QelFromUTF8(path);
    return q + u.substr(0, 60) + u"\u2026" + u.substr(u.size() - 60) + p;
  };
  ASSERT_TRUE(Start());
  const struct {
    const char* what;
    std::u16string text;
    std::u16string said;
    size_t playlist;
  } cases[] = {
      {"a first start", StartText(mixed, Vardel::StartFor::Self), mixedSaid, 10000},
      {"a second start", StartText(mixed, Vardel::StartFor::RunningInstance), mixedSaid, 10000},
      {"an album", Command(AlbumList(mixed)), mixedSaid, 10000},
      {"each reason",
       u"\"relative/r.mov\" \"" + U(a) + u"\" \"http://example.invalid/h.mov\" \"" + QelFromUTF8(tooLong) + u"\" \"" +
           U(folder_ / "n.txt") + u"\" \"" + U(folder_ / "gone.txt") + u"\"",
       u"6 files were handed to the player; left out: 5.\n"
       u"Not full paths of files on this computer: " + q + u"relative/r.mov" + p + u", " + q +
           u"http://example.invalid/h.mov" + p + u".\n"
       u"Paths longer than the 4095 bytes the system takes: " + startAndEnd(tooLong) + u".\n"
       u"Files that are not there (moved or deleted?): " + q + u"gone.txt" + p + u".\n"
       u"Not movies or sound files the player plays: " + q + u"n.txt" + p + u".",
       1},
      {"long paths alike at their end", StartText(tooLongAlike, Vardel::StartFor::RunningInstance),
       u"3 files were handed to the player; left out: 3.\n"
       u"Paths longer than the 4095 bytes the system takes: " + startAndEnd(tooLongAlike[0]) + u", " +
           startAndEnd(tooLongAlike[1]) + u", " + startAndEnd(tooLongAlike[2]) + u".",
       1},
      {"one that does not play", u"\"" + QelFromUTF8(escapes) + u"\"",
       u"Not movies or sound files the player plays: " + q + u"notes \uFFFD[31mred\uFFFD]0;title\uFFFD.txt" + p + u".",
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::u16string message;
    qel::headless::AnswerNextModalBy(
        [&](CQelWindow* dialog) { message = qel::headless::Read(dialog, "view_ErrorMsg").text; }, "butn_OK");
    testing::internal::CaptureStderr();
    Send(c.text);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(qel::headless::PendingModalAnswers(), 0u) << "nothing was said";
    qel::headless::ClearModalAnswers();
    EXPECT_EQ(message, c.said);
    EXPECT_EQ(Playlist().size(), c.playlist);
    EXPECT_EQ(Main().GetCurrentFilePath(), U(a));
    // Named on standard error too, its escapes written out.
    if (c.said.find(u"title") != std::u16string::npos) {
      EXPECT_NE(said.find("notes \\033[31mred\\033]0;title\\007.txt\" is not a movie or sound file it plays"),
                std::string::npos)
          << said;
    }
    for (const char byte : said) EXPECT_TRUE(byte == '\n' || !((byte >= 0 && byte < 0x20) || byte == 0x7f)) << said;
    // A path of thousands of bytes by its start and end, with its length.
    for (size_t from = 0, end; from < said.size(); from = end + 1) {
      end = std::min(said.find('\n', from), said.size());
      EXPECT_LT(end - from, 400u) << said.substr(from, end - from);
    }
    if (c.said.find(u"gone.txt") != std::u16string::npos) {
      EXPECT_NE(said.find("/gone.txt\" does not exist; skipped"), std::string::npos) << said;
      EXPECT_NE(said.find("/x.mov\" (a path of " + std::to_string(tooLong.size()) +
                          " bytes, its middle left out) has a path longer than the system takes"),
                std::string::npos)
          << said;
    }
  }
}

// Where no window can say it, what the player left out, and a movie it
// cannot play, go to standard error with the names as they are, escaped as
// every line there is: ESC and BEL as "\033" and "\007", a byte order
// mark and the line and paragraph separators by their bytes, never as the
// window's U+FFFD nor raw.
TEST_F(PlayerFixture, WithoutAWindowTheNamesLeftOutAreSaidEscapedOnStandardError) {
  const std::vector<std::string> names{"esc\x1b[31m bel\x07.txt", "\xEF\xBB\xBF" "bom.txt", "two\xE2\x80\xA8lines.txt"};
  std::vector<std::string> files;
  for (const std::string& name : names) {
    files.push_back((folder_ / name).string());
    testenv::WriteFile(files.back(), "not a movie");
  }
  ASSERT_TRUE(Start());
  qel::headless::ClearModalAnswers();  // no one answers: nothing can be shown
  testing::internal::CaptureStderr();
  Send(StartText(files, Vardel::StartFor::RunningInstance));
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("Dunsellow Playvane: 3 files were handed to the player; left out: 3.\n"
                      "Dunsellow Playvane: Not movies or sound files the player plays: "
                      "\xE2\x80\x9C" "esc\\033[31m bel\\007.txt\xE2\x80\x9D, "
                      "\xE2\x80\x9C\\357\\273\\277" "bom.txt\xE2\x80\x9D, "
                      "\xE2\x80\x9Ctwo\\342\\200\\250lines.txt\xE2\x80\x9D.\n"),
            std::string::npos)
      << said;
  for (const char* raw : {"\xEF\xBF\xBD", "\xEF\xBB\xBF", "\xE2\x80\xA8", "\xE2\x81\xA8", "\xE2\x81\xA9"})
    EXPECT_EQ(said.find(raw), std::string::npos) << QelTerminalText(raw) << " in " << said;

  // A movie that cannot be played, the same way.
  const fs::path broken = folder_ / "bell\x07 \xE2\x80\xA9.mov";
  testenv::WriteFile(broken, std::string(4096, '\x5a'));
  testing::internal::CaptureStderr();
  Send(StartText({broken.string()}, Vardel::StartFor::RunningInstance));
  ASSERT_TRUE(Opened());
  const std::string opened = testing::internal::GetCapturedStderr();
  EXPECT_NE(opened.find("Dunsellow Playvane: \xE2\x80\x9C" "bell\\007 \\342\\200\\251.mov\xE2\x80\x9D cannot be played"),
            std::string::npos)
      << opened;
}

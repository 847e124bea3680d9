// The main window's menu bar and its commands: About, help, quit, the
// commands left to others, and commands chosen while a pop-up is open.
#include <cstdlib>
#include <filesystem>

#include "DialogFixture.h"
#include "MacQelMenu.h"
#include "TestEnvironment.h"
#include "os/Reveal.h"
#include "qel/QelMenuBar.h"
#include "qel/QelWideText.h"

namespace {

namespace fs = std::filesystem;
namespace hl = qel::headless;

// Separators become 0, so a whole menu's layout compares as one vector of command codes.
std::vector<uint32_t> Commands(const qel::MenuBarMenu& menu) {
  std::vector<uint32_t> out;
  for (const qel::MenuBarItem& item : menu.items) out.push_back(item.separator ? 0 : item.command);
  return out;
}

TEST_F(DialogTest, MenuBarHasTheCommandsWithTheirKeysAndLosesItsSecondItem) {
  Start();
  const qel::MenuBar* bar = Frame().GetMenuBar();
  ASSERT_NE(bar, nullptr);
  ASSERT_EQ(bar->size(), 2u);
  EXPECT_EQ((*bar)[0].id, 1);
  // About, (the separator after it went), Options, separator, Quit.
  EXPECT_EQ(Commands((*bar)[0]), (std::vector<uint32_t>{QelFourCC("abou"), QelFourCC("opti"), 0, QelFourCC("quit")}));
  // Index 1 is Options and index 3 is Quit, the separator between them sitting at index 2.
  EXPECT_EQ((*bar)[0].items[1].key, "<Control>comma");
  EXPECT_EQ((*bar)[0].items[3].key, "<Control>q");
  EXPECT_EQ(Commands((*bar)[1]), std::vector<uint32_t>{QelFourCC("help")});
  EXPECT_EQ((*bar)[1].items[0].key, "F1");
  EXPECT_EQ((*bar)[0].items[1].text, u"_Options…") << "texts from the string table";
  // Without the extras plug-in its commands have no items and do nothing.
  EXPECT_FALSE(Frame().ExtrasLoaded());
  // Menu returns false for each extras command, showing that none of them has an item or a
  // handler.
  for (const char* extra : {"visi", "more", "avai", "feba"}) EXPECT_FALSE(Menu(extra)) << "no extras plug-in";
  EXPECT_TRUE(Calls("Extras").empty());
}

// The extras plug-in, when the bundle has one: made once at start and told
// where Extras.plist is; while it is loaded its four commands have items in
// the Help menu, each calling its entry of the plug-in's object.
TEST_F(DialogTest, TheExtrasPlugInGetsItsMenuItemsAndItsCommands) {
  orvtest::StageExtras(app_);
  testenv::WriteFile(app_ / "Contents/Resources/Extras.plist", "<plist version=\"1.0\"><dict/></plist>\n");
  Start();
  ASSERT_TRUE(Frame().ExtrasLoaded());
  // The plug-in is told the settings file as a file URL built from the bundle path.
  const std::string url = "file://" + app_.string() + "/Contents/Resources/Extras.plist";
  // The factory call comes first, then init with that URL; no other Extras call happens at start.
  EXPECT_EQ(Calls("Extras"), (std::vector<std::string>{"Extras: factory " + std::string(orvtest::kExtrasType),
                                                      "Extras: init " + url + " 0"}));
  const qel::MenuBar* bar = Frame().GetMenuBar();
  ASSERT_NE(bar, nullptr);
  ASSERT_EQ(bar->size(), 2u);
  // The Help menu gains a separator after Help, then the four extras commands in this order.
  EXPECT_EQ(Commands((*bar)[1]), (std::vector<uint32_t>{QelFourCC("help"), 0, QelFourCC("visi"), QelFourCC("more"),
                                                        QelFourCC("avai"), QelFourCC("feba")}));
  EXPECT_EQ((*bar)[1].items[2].text, u"Visit the _Website") << "texts from the string table";
  // Clearing here keeps the start-up factory and init calls out of the count below.
  ClearCalls();
  const struct {
    const char* command;
    const char* call;
  } rows[] = {{"visi", "Extras: entry 4"}, {"more", "Extras: entry 5"}, {"avai", "Extras: entry 6"},
              {"feba", "Extras: entry 8"}};
  for (const auto& row : rows) {
    EXPECT_TRUE(Menu(row.command)) << row.command;
    EXPECT_EQ(Calls("Extras").back(), row.call) << row.command;
  }
  // Four calls after clearing means each command made exactly one call into the plug-in.
  EXPECT_EQ(Calls("Extras").size(), 4u);
}

// A plug-in without the suite's settings file is still made and serves its
// commands.
TEST_F(DialogTest, TheExtrasPlugInWithoutItsSettingsFile) {
  orvtest::StageExtras(app_);
  // With Extras.plist gone, only the factory call is made: init is skipped, yet the commands still
  // reach the plug-in.
  fs::remove(app_ / "Contents/Resources/Extras.plist");
  Start();
  EXPECT_TRUE(Frame().ExtrasLoaded());
  EXPECT_EQ(Calls("Extras"), (std::vector<std::string>{"Extras: factory " + std::string(orvtest::kExtrasType)}));
  EXPECT_TRUE(Menu("feba"));
  EXPECT_EQ(Calls("Extras").back(), "Extras: entry 8");
}

// A bundle whose factories make nothing of the extras type changes nothing.
TEST_F(DialogTest, AnExtrasBundleOfAnotherTypeChangesNothing) {
  // A type id other than orvtest::kExtrasType, so the factory yields nothing the frame accepts.
  orvtest::StageExtras(app_, "00000000-0000-0000-0000-000000000001");
  Start();
  EXPECT_FALSE(Frame().ExtrasLoaded());
  EXPECT_TRUE(Calls("Extras").empty());
  EXPECT_EQ(Commands((*Frame().GetMenuBar())[1]), std::vector<uint32_t>{QelFourCC("help")});
  for (const char* extra : {"visi", "more", "avai", "feba"}) EXPECT_FALSE(Menu(extra)) << extra;
}

TEST_F(DialogTest, AboutShowsTheVersionWhenTheBundleHasOne) {
  // The test bundle has no CFBundleVersion: no version line.
  Start();
  // seen proves the lambda really ran while the dialog was open, so its expectations were checked
  // at all.
  bool seen = false;
  Inside([&] {
    seen = true;
    EXPECT_TRUE(Read("view_name").found);
    EXPECT_FALSE(Read("view_Version").visible);
    EXPECT_FALSE(Read("view_VersionCap").visible);
    EXPECT_TRUE(QelIsModalInFront());
    hl::PressKey(nullptr, QEL_KEY_ESCAPE);
  });
  EXPECT_TRUE(Menu("abou"));
  EXPECT_TRUE(seen);
  EXPECT_FALSE(QelIsModalInFront()) << "Escape closed it";
}

TEST_F(DialogTest, AboutVersionLineAndTheWaysToCloseIt) {
  std::string plist = testenv::ReadFile(app_ / "Contents/Info.plist");
  // The version key is inserted just before the first </dict>, which is 7 characters long, so the
  // plist stays well-formed.
  plist.replace(plist.find("</dict>"), 7, "<key>CFBundleVersion</key><string>2.4.1</string></dict>");
  testenv::WriteFile(app_ / "Contents/Info.plist", plist);
  Start();
  int opened = 0;
  // The same dialog is opened three times, once for each way of closing it: Return, Enter and a
  // click.
  for (auto close : std::vector<std::function<void()>>{[] { hl::PressKey(nullptr, QEL_KEY_RETURN); },
                                                        [] { hl::PressKey(nullptr, QEL_KEY_ENTER); },
                                                        [] { hl::Click(nullptr, "cata_MouseDown"); }}) {
    // close is captured by value, so the lambda still holds it when it runs during Menu below.
    Inside([&, close] {
      ++opened;
      EXPECT_TRUE(Read("view_Version").visible);
      EXPECT_TRUE(Read("view_VersionCap").visible);
      EXPECT_EQ(Read("view_Version").text, u"2.4.1");
      close();
    });
    EXPECT_TRUE(Menu("abou"));
    EXPECT_FALSE(QelIsModalInFront());
  }
  EXPECT_EQ(opened, 3);
}

TEST_F(DialogTest, HelpOpensTheIntroductionOfTheLanguageOrTheEnglishOne) {
  Start();
  fs::path help = app_ / "Contents/Resources/Help";
  // Clearing first means only the three opens made below are counted.
  plat::ClearHeadlessDesktopCalls();
  setenv("LANGUAGE", "de_DE", 1);
  // No de folder exists yet, so German falls back to the English page (opened[0]).
  EXPECT_TRUE(Menu("help"));
  fs::create_directories(help / "de");
  testenv::WriteFile(help / "de/Introduction.html", "<html></html>");
  // Once de/Introduction.html exists, the same language opens it (opened[1]).
  EXPECT_TRUE(Menu("help"));
  setenv("LANGUAGE", "C", 1);
  EXPECT_TRUE(hl::PressKey(&Frame(), QEL_KEY_HELP)) << "the Help key opens the same page";
  // Unset so later tests do not inherit the language.
  unsetenv("LANGUAGE");
  std::vector<std::string> opened = plat::HeadlessDesktopCalls();
  ASSERT_EQ(opened.size(), 3u);
  EXPECT_EQ(opened[0], "open " + (help / "en/Introduction.html").string());
  EXPECT_EQ(opened[1], "open " + (help / "de/Introduction.html").string());
  EXPECT_EQ(opened[2], "open " + (help / "en/Introduction.html").string());

  // Every page the help links to is shipped.
  fs::path shipped = testenv::SourceDir() / "Source/Orvenna/Resources/Help/en";
  for (const fs::directory_entry& page : fs::directory_iterator(shipped)) {
    if (page.path().extension() != ".html") continue;
    std::string text = testenv::ReadFile(page.path());
    // Each href=" is six characters long, so the target runs from at + 6 up to the next quote and
    // is checked relative to the en folder.
    for (size_t at = text.find("href=\""); at != std::string::npos; at = text.find("href=\"", at + 1)) {
      std::string target = text.substr(at + 6, text.find('"', at + 6) - at - 6);
      EXPECT_TRUE(fs::exists(shipped / target)) << page.path().filename() << " links " << target;
    }
  }
}

TEST_F(DialogTest, CommandsWaitWhileAPopUpIsOpen) {
  Start();
  MacQelMenu popup;
  popup.CreateMenu(5);
  popup.CreateNewMenuItem(0, u"One", 0, 1);
  size_t unused = 0;
  // The lambda runs while the pop-up opened by PopupMenu below is showing, as its check on
  // QelGetPopupSurface shows.
  Inside([&] {
    EXPECT_NE(QelGetPopupSurface(), nullptr);
    // An About dialog opened now would take this answer.
    hl::AnswerNextModalKey(QEL_KEY_ESCAPE);
    EXPECT_TRUE(QelChooseMenuCommand(&Frame(), QelFourCC("abou")));
    // Still one pending answer afterwards means no About dialog was opened.
    unused = hl::PendingModalAnswers();
    hl::ClearModalAnswers();
    // Escape closes the pop-up, which lets PopupMenu return.
    hl::PressKey(nullptr, QEL_KEY_ESCAPE);  // the pop-up goes
  });
  int16_t menu = 0;
  uint16_t item = 0;
  popup.PopupMenu(POINT{10, 10}, menu, item);
  EXPECT_EQ(unused, 1u) << "the command was swallowed: no About dialog";
  EXPECT_EQ(QelGetPopupSurface(), nullptr);
}

TEST_F(DialogTest, QuitFromTheMenuTakesTheQuitRoad) {
  Start();
  EXPECT_TRUE(Menu("quit"));
  EXPECT_TRUE(theApp.QuitRequested());
}

TEST_F(DialogTest, CommandsFromOtherSourcesDoNothing) {
  Start();
  bool handled = true;
  // A command that arrives through DoCommand returns 0 and opens no About dialog.
  EXPECT_EQ(Frame().DoCommand(QelFourCC("abou"), 0, 0, handled), 0);
  EXPECT_FALSE(QelIsModalInFront());
  handled = false;
  QelHICommand unknown;
  unknown.commandID = QelFourCC("xxxx");
  // An unknown command id is reported as not handled, so it is left to others.
  EXPECT_EQ(CMyMainFrame::sMeunEventProc(unknown, &Frame()), QEL_EVENT_NOT_HANDLED);
}

}  // namespace

// The process's events: 'oapp', 'odoc' (the command-line receiver) and the
// quit rule that SIGTERM and the main window's close box both follow.
#include <filesystem>
#include <string>
#include <vector>

#include "AppFixture.h"
#include "TestEnvironment.h"
#include "os/AppleEvents.h"
#include "os/Reveal.h"
#include "qel/QelCore.h"
#include "qel/QelHeadless.h"
#include "qel/QelLayout.h"
#include "qel/QelMessage.h"
#include "qel/QelWindow.h"

namespace {

// Builds an open-documents event whose command-line parameter carries raw bytes, so tests can send
// empty, odd-length or unterminated data.
plat::AppleEvent OdocWithBytes(std::vector<uint8_t> bytes) {
  plat::AppleEvent event(plat::kCoreEventClass, plat::kAEOpenDocuments);
  plat::AEDesc desc;
  desc.type = plat::kCommandLineType;
  desc.data = std::move(bytes);
  event.PutParam(plat::kCommandLineParam, std::move(desc));
  return event;
}

// Encodes each UTF-16 unit low byte first; for example u"-" (0x002D) becomes 0x2D, 0x00.
std::vector<uint8_t> Bytes(const std::u16string& text) {
  std::vector<uint8_t> out;
  for (char16_t c : text) {
    out.push_back(uint8_t(c & 0xff));
    out.push_back(uint8_t(c >> 8));
  }
  return out;
}

}  // namespace

// A plain open-application event is handled with 0; the same event with a command line attached is
// declined with kEventNotHandled.
TEST_F(AppTest, OpenApplicationDeclinesOnlyWhenItCarriesACommandLine) {
  Start();
  plat::AppleEvent plain(plat::kCoreEventClass, plat::kAEOpenApplication);
  EXPECT_EQ(plat::AEDispatch(plain), 0);
  plat::AppleEvent withText(plat::kCoreEventClass, plat::kAEOpenApplication);
  withText.PutParam(plat::kCommandLineParam, plat::AEDesc::FromText(plat::kCommandLineType, u"-Capture"));
  EXPECT_EQ(plat::AEDispatch(withText), CMyQelApp::kEventNotHandled);
}

TEST_F(AppTest, OpenDocumentsStoresTheCommandLine) {
  Start();
  EXPECT_EQ(plat::AEDispatch(plat::MakeCommandLineEvent(u"-Capture/Record")), 0);
  EXPECT_EQ(std::u16string(theApp.MacCommandLine()), u"-Capture/Record");

  // Without the parameter: the lookup's error, nothing changes.
  plat::AppleEvent bare(plat::kCoreEventClass, plat::kAEOpenDocuments);
  // A missing parameter returns the lookup's error, and the line stored earlier stays, as the
  // check below shows.
  EXPECT_EQ(plat::AEDispatch(bare), plat::kAEDescNotFound);
  // Empty data changes nothing either.
  EXPECT_EQ(plat::AEDispatch(OdocWithBytes({})), 0);
  EXPECT_EQ(std::u16string(theApp.MacCommandLine()), u"-Capture/Record");
}

TEST_F(AppTest, OpenDocumentsBoundsAndTerminatesTheText) {
  Start();
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    std::u16string stored;
  };
  // 3000 units are more than the buffer holds, so only the first 1023 are kept.
  std::u16string longText(3000, u'x');
  longText[0] = u'-';
  std::vector<uint8_t> odd = Bytes(u"-Capture/Zoomin");
  // The extra byte makes the count odd; a byte that cannot form a whole unit is dropped.
  odd.push_back('Q');
  const Case cases[] = {
      {"no terminator: ends at the data's end", Bytes(u"-Capture/Zoomout"), u"-Capture/Zoomout"},
      {"terminated early: ends at the 0 unit", Bytes(std::u16string(u"-Capture/Record\0junk", 20)), u"-Capture/Record"},
      {"odd byte count: the last byte is no unit", odd, u"-Capture/Zoomin"},
      {"longer than the buffer: cut at 1023 units", Bytes(longText), longText.substr(0, 1023)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(plat::AEDispatch(OdocWithBytes(c.bytes)), 0);
    std::u16string stored(theApp.MacCommandLine());
    EXPECT_EQ(stored, c.stored);
    // Sized to kCommandLineUnits, the buffer GetMacCommandLine copies into.
    WCHAR copy[CMyQelApp::kCommandLineUnits];
    theApp.GetMacCommandLine(copy);
    EXPECT_EQ(std::u16string(copy), c.stored);
  }
  // After the loop the stored line is the 1023-unit one from the last case, so its length shows a
  // null argument changed nothing.
  theApp.SetMacCommandLine(nullptr);  // leaves it unchanged
  EXPECT_EQ(std::u16string(theApp.MacCommandLine()).size(), 1023u);
  theApp.GetMacCommandLine(nullptr);  // does nothing
}

// While global value 1 is set, a quit request returns 0 and the window stays; once it is cleared
// the request returns kQuitNotHandled and the quit is recorded.
TEST_F(AppTest, QuitIsSwallowedWhileGlobalValueOneIsSet) {
  Start();
  Qel0SetGValue(1, 1);
  EXPECT_EQ(plat::RequestQuit(), 0);
  EXPECT_FALSE(theApp.QuitRequested());
  EXPECT_TRUE(theApp.GetMainFrame()->IsCreated());
  Qel0SetGValue(1, 0);
  EXPECT_EQ(plat::RequestQuit(), CMyQelApp::kQuitNotHandled);
  EXPECT_TRUE(theApp.QuitRequested());
}

TEST_F(AppTest, QuitIsSwallowedWhileAModalWindowIsInFront) {
  Start();
  // The smallest layout that makes a dialog: a 200 by 100 root with one OK button.
  const char layout[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<layout name="cata_root" w="200" h="100"><element type="butn" name="butn_OK" x="10" y="10" w="60" h="24"/></layout>)";
  auto dir = testenv::MakeTempDir("alert");
  testenv::WriteFile(dir / "alert.aui", layout);
  CQelDialog alert;
  ASSERT_EQ(alert.Create((dir / "alert.aui").c_str(), nullptr, theApp.GetMainFrame()->GetWindowRef()), 1);
  alert.ShowWindow(5);
  ASSERT_TRUE(QelIsModalInFront());
  EXPECT_EQ(plat::RequestQuit(), 0);
  EXPECT_FALSE(theApp.QuitRequested());
  // Once the dialog is no longer shown, nothing holds the quit back.
  alert.ShowWindow(0);
  EXPECT_EQ(plat::RequestQuit(), CMyQelApp::kQuitNotHandled);
  EXPECT_TRUE(theApp.QuitRequested());
}

// Clicking the close box follows the same rule as a quit request: held while global value 1 is
// set, recorded once it is cleared.
TEST_F(AppTest, CloseBoxTakesTheQuitRoad) {
  Start();
  CMyMainFrame* frame = theApp.GetMainFrame();
  Qel0SetGValue(1, 1);
  EXPECT_TRUE(qel::headless::Click(frame, "butn_close_mac"));
  qel::headless::PumpUntilIdle();
  EXPECT_FALSE(theApp.QuitRequested());
  EXPECT_TRUE(frame->IsCreated());

  Qel0SetGValue(1, 0);
  EXPECT_TRUE(qel::headless::Click(frame, "butn_close_mac"));
  qel::headless::PumpUntilIdle();
  EXPECT_TRUE(theApp.QuitRequested());
  // The window goes last, in ExitInstance (which deletes it: only the list of
  // live windows can tell afterwards).
  EXPECT_TRUE(frame->IsCreated());
  ASSERT_EQ(QelWindows(), std::vector<CQelWindow*>{frame});
  EXPECT_EQ(theApp.ExitInstance(), 0);
  started_ = false;
  EXPECT_TRUE(QelWindows().empty());
}

// Uses a copy of the bundle with English and French pages, so that removing the Help folder
// afterwards leaves the staged bundle intact.
TEST_F(AppTest, HelpKeyOpensTheUsersPageOrTheEnglishOne) {
  auto dir = testenv::MakeTempDir("help");
  auto app = dir / "Help.app";
  std::filesystem::copy(StagedBundle(), app, std::filesystem::copy_options::recursive);
  auto english = app / "Contents/Resources/Help/en/Introduction.html";
  auto french = app / "Contents/Resources/Help/fr/Introduction.html";
  testenv::WriteFile(english, "<html></html>");
  testenv::WriteFile(french, "<html></html>");
  UseBundle(app);
  Start();
  // Drops desktop calls made during start-up, so only the help opens are compared below.
  plat::ClearHeadlessDesktopCalls();
  ::setenv("LANGUAGE", "fr_FR", 1);
  EXPECT_TRUE(qel::headless::PressKey(theApp.GetMainFrame(), QEL_KEY_HELP));
  ::setenv("LANGUAGE", "de_DE", 1);
  // No German page exists, so this press opens the English page.
  EXPECT_TRUE(qel::headless::PressKey(theApp.GetMainFrame(), QEL_KEY_HELP));
  std::filesystem::remove_all(app / "Contents/Resources/Help");
  // With no Help folder, OpenHelpIndex returns -1 and records no open, which the list of two calls
  // below confirms.
  EXPECT_EQ(CMyQelApp::OpenHelpIndex(), -1);  // nothing shipped: nothing opens
  EXPECT_EQ(plat::HeadlessDesktopCalls(),
            (std::vector<std::string>{"open " + french.string(), "open " + english.string()}));
}

// The Options dialog opened from the menu: what it shows from the
// preferences, what OK stores and Cancel does not, the picture and media
// folder choosers, and the checks that refuse a folder with a message.
#include <filesystem>

#include "DialogFixture.h"
#include "MacMSG.h"
#include "Profile.h"
#include "TestEnvironment.h"
#include "qel/QelPath.h"
#include "qel/QelWideText.h"

namespace {

namespace fs = std::filesystem;
namespace hl = qel::headless;

// Reads an integer from the "Option" section; the fallback of -99 matches none of the stored
// values the tests expect, so a missing key fails the comparison instead of passing by chance.
int32_t ProfileInt(const char16_t* key, int32_t fallback = -99) { return LoadProfileInt(u"Option", key, fallback); }

// The 8192-unit buffer leaves room for the 4000-character folder path used below, and an absent
// key reads back as the empty default.
std::u16string ProfileText(const char16_t* key) {
  WCHAR buffer[8192] = {};
  LoadProfileString(u"Option", key, u"", buffer, 8192);
  return buffer;
}

// Paths go through UTF-8 into the UTF-16 text that the profile calls and the dialog fields use, so
// stored and shown text compare directly.
std::u16string Wide(const fs::path& p) { return QelFromUTF8(p.string()); }

TEST_F(DialogTest, OptionsShowWhatIsStoredAndOkStoresWhatIsShown) {
  // Each case names the stored mode, the radio the dialog must check, whether the picture row is
  // enabled, and what OK writes back; the out-of-range mode 7 is shown as no background and stored
  // as 1.
  struct Case {
    int32_t mode;
    const char* checked;
    bool pictureRow;
    int32_t storedMode;
  } cases[] = {{1, "rado_nobg", false, 1},
               {2, "rado_defaultbg", false, 2},
               {3, "rado_custombg", true, 3},
               {7, "rado_nobg", false, 1}};
  // Mode 3 keeps its picture only while the picture is there.
  fs::path me = testenv::MakeTempDir("me") / "me.jpg";
  // A real picture file is copied so that mode 3 finds its picture on disk.
  fs::copy_file(testenv::SourceDir() / "Source/Orvenna/Resources/Skin/background.jpg", me);
  Start();
  for (const Case& c : cases) {
    // The profile is rewritten on each pass because the previous pass's OK stored over it.
    SaveProfileInt(u"Option", u"Background Mode", c.mode);
    SaveProfileString(u"Option", u"Personal Photo", Wide(me).c_str());
    // SelTab 2 is the value that opens on the Advanced tab, as the checks inside show.
    SaveProfileInt(u"Option", u"SelTab", 2);
    bool seen = false;
    // The checks run in the dialog that the Menu call below opens; seen shows they ran at all.
    Inside([&] {
      seen = true;
      for (const char* radio : {"rado_nobg", "rado_defaultbg", "rado_custombg"})
        EXPECT_EQ(Read(radio).check, std::string(radio) == c.checked ? 1 : 0) << c.mode << " " << radio;
      EXPECT_EQ(Read("vcata_folder").enabled, c.pictureRow) << c.mode;
      // The path field shows the stored photo whatever the mode, even when its row is disabled.
      EXPECT_EQ(Read("cedt_path").text, Wide(me));
      EXPECT_EQ(Read("tabi_Advanced").check, 1);
      EXPECT_EQ(Read("tabi_Skins").check, 0);
      EXPECT_TRUE(Read("cata_Advanced").visible);
      EXPECT_FALSE(Read("cata_Skins").visible);
      EXPECT_TRUE(hl::Click(nullptr, "butn_OK"));
    });
    EXPECT_TRUE(Menu("opti"));
    EXPECT_TRUE(seen);
    // OK stores the mode as shown, so case 7 comes back as 1.
    EXPECT_EQ(ProfileInt(u"Background Mode"), c.storedMode) << c.mode;
    EXPECT_EQ(ProfileInt(u"SelTab"), 2);
  }
}

TEST_F(DialogTest, ChoicesAreStoredOnlyByOk) {
  SaveProfileInt(u"Option", u"Background Mode", 1);
  Start();
  // Calls made during start-up are cleared, so the Calls check after Cancel sees only what the
  // dialog caused.
  ClearCalls();
  // Escape: nothing stored even after changes.
  Inside([&] {
    EXPECT_TRUE(hl::Click(nullptr, "rado_custombg"));
    EXPECT_TRUE(Read("vcata_folder").enabled) << "the picture row follows the radio";
    EXPECT_TRUE(hl::TypeText(nullptr, "cedt_path", u"/somewhere/else.jpg"));
    EXPECT_TRUE(hl::Click(nullptr, "tabi_Advanced"));
    // Escape closes the dialog the way Cancel does, after the radio, path and tab have all been
    // changed.
    EXPECT_TRUE(hl::PressKey(nullptr, QEL_KEY_ESCAPE));
  });
  Menu("opti");
  EXPECT_EQ(ProfileInt(u"Background Mode"), 1);
  // Personal Photo was never saved in this test, so an empty value shows that the typed path was
  // dropped.
  EXPECT_EQ(ProfileText(u"Personal Photo"), u"");
  EXPECT_TRUE(Calls("PreTranslateMessage").empty()) << "no 2026 after Cancel";

  // Return: stored, and both tabs' state kept.
  Inside([&] {
    // The dialog opens at mode 1 again, since Escape stored nothing.
    EXPECT_TRUE(hl::Click(nullptr, "rado_defaultbg"));
    EXPECT_FALSE(Read("vcata_folder").enabled);
    EXPECT_TRUE(hl::Click(nullptr, "tabi_Advanced"));
    // Return closes the dialog the way OK does.
    EXPECT_TRUE(hl::PressKey(nullptr, QEL_KEY_RETURN));
  });
  Menu("opti");
  EXPECT_EQ(ProfileInt(u"Background Mode"), 2);
  EXPECT_EQ(ProfileInt(u"SelTab"), 2);
  EXPECT_TRUE(Shown("cata_mask")) << "the background is applied again after OK";
}

// SelTab 9 matches neither tab, so neither is checked and the Skins panel shows; OK then leaves 9
// in place instead of writing either tab.
TEST_F(DialogTest, OkWithNeitherTabCheckedLeavesTheTabAsItWas) {
  SaveProfileInt(u"Option", u"SelTab", 9);
  Start();
  Inside([&] {
    EXPECT_EQ(Read("tabi_Skins").check, 0);
    EXPECT_EQ(Read("tabi_Advanced").check, 0);
    EXPECT_TRUE(Read("cata_Skins").visible);
    hl::Click(nullptr, "butn_OK");
  });
  Menu("opti");
  EXPECT_EQ(ProfileInt(u"SelTab"), 9);
}

TEST_F(DialogTest, PictureChooserStartsAtThePictureAndTakesTheFirstChoice) {
  fs::path pictures = testenv::MakeTempDir("pictures");
  testenv::WriteFile(pictures / "old.jpg", "x");
  testenv::WriteFile(pictures / "new.JPEG", "x");
  SaveProfileInt(u"Option", u"Background Mode", 3);
  SaveProfileString(u"Option", u"Personal Photo", Wide(pictures / "old.jpg").c_str());
  Start();
  Inside([&] {
    // The cancelled answer is queued before the click that opens the chooser.
    hl::CancelNextFileChooser();
    EXPECT_TRUE(hl::Click(nullptr, "butn_browse"));
    EXPECT_EQ(Read("cedt_path").text, Wide(pictures / "old.jpg")) << "cancelled: unchanged";
    hl::AnswerNextFileChooser({(pictures / "new.JPEG").string()});
    EXPECT_TRUE(hl::Click(nullptr, "butn_browse"));
    // Both sides are compared as canonical paths, because the field holds the chosen file in
    // resolved form.
    EXPECT_EQ(fs::path(QelToUTF8(Read("cedt_path").text)), fs::canonical(pictures / "new.JPEG"));
    hl::Click(nullptr, "butn_OK");
  });
  Menu("opti");
  std::vector<qel::FileChooserRequest> asked = hl::FileChooserRequests();
  // One request is recorded for each browse click, the cancelled one included.
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].action, qel::FileChooserRequest::kOpen);
  // The chooser opens in the folder of the current picture, not at the file itself.
  EXPECT_EQ(asked[0].folder, pictures.string());
  ASSERT_EQ(asked[0].filters.size(), 1u);
  // The single filter lists only uppercase extensions, yet both the lowercase old.jpg and new.JPEG
  // are used.
  EXPECT_EQ(asked[0].filters[0].extensions, (std::vector<std::string>{".JPG", ".JPEG"}));
  EXPECT_EQ(fs::path(QelToUTF8(ProfileText(u"Personal Photo"))), fs::canonical(pictures / "new.JPEG"));
}

TEST_F(DialogTest, MediaFolderChooserChecksTheFolderAndTellsWhyItRefuses) {
  struct Case {
    const char* what;
    int32_t drive;
    int64_t free;
    bool writable;
    const char16_t* reason;  // empty: accepted
  } cases[] = {
      {"a good folder", QEL_DRIVE_FIXED, int64_t(1) << 30, true, u""},
      {"a USB stick", QEL_DRIVE_REMOVABLE, int64_t(1) << 30, true, u"removable"},
      {"a network share", QEL_DRIVE_REMOTE, int64_t(1) << 30, true, u"network"},
      {"an unknown drive", QEL_DRIVE_NO_ROOT_DIR, int64_t(1) << 30, true, u"cannot be found"},
      {"5 MB free", QEL_DRIVE_FIXED, 5 * 1000 * 1000, true, u"less than 10 MB"},
      {"exactly 9,999,999 bytes free", QEL_DRIVE_FIXED, 9999999, true, u"less than 10 MB"},
      {"a read-only folder", QEL_DRIVE_FIXED, int64_t(1) << 30, false, u"cannot save files"},
  };
  fs::path chosen = testenv::MakeTempDir("media");
  fs::path current = testenv::MakeTempDir("current");
  SaveProfileString(u"Option", u"Media Folder", Wide(current).c_str());
  Start();
  for (const Case& c : cases) {
    // The probes stand in for the drive-type, free-space and writability checks; the lambdas
    // capture c by reference and are replaced on each pass.
    MediaFolderProbes& p = MediaFolderCheckProbes();
    p.driveType = [&](const std::string&) { return c.drive; };
    p.freeBytes = [&](const std::string&) { return c.free; };
    p.canCreateFolder = [&](const std::string&) { return c.writable; };
    std::u16string message;
    Inside([&] {
      hl::AnswerNextFileChooser({chosen.string()});
      EXPECT_TRUE(hl::Click(nullptr, "tabi_Advanced"));
      if (*c.reason) {
        // The message box comes up over the dialog: read it, then close it.
        Inside([&] {
          message = Read("view_text").text;
          hl::Click(nullptr, "butn_Ok");
        });
      }
      EXPECT_TRUE(hl::Click(nullptr, "butn_browse1"));
      std::u16string field = Read("cedt_path1").text;
      if (*c.reason) {
        EXPECT_EQ(field, Wide(current)) << c.what << ": the field keeps the old folder";
      } else {
        // An accepted folder comes back canonical with a trailing slash, as the stored value
        // checked below does too.
        EXPECT_EQ(fs::path(QelToUTF8(field)), fs::path(fs::canonical(chosen).string() + "/")) << c.what;
      }
      hl::Click(nullptr, "butn_OK");
    });
    Menu("opti");
    std::u16string stored = ProfileText(u"Media Folder");
    if (*c.reason) {
      EXPECT_NE(message.find(u"cannot be used as the media folder"), std::u16string::npos) << c.what;
      EXPECT_NE(message.find(c.reason), std::u16string::npos) << c.what << ": " << QelToUTF8(message);
      EXPECT_EQ(stored, Wide(current)) << c.what << ": nothing moved";
    } else {
      EXPECT_TRUE(message.empty());
      EXPECT_EQ(QelToUTF8(stored), fs::canonical(chosen).string() + "/");
      // The old folder is stored again so that the next case's chooser starts there as well, which
      // the final loop checks.
      SaveProfileString(u"Option", u"Media Folder", Wide(current).c_str());
    }
  }
  // The chooser started at the current media folder every time.
  for (const qel::FileChooserRequest& r : hl::FileChooserRequests()) EXPECT_EQ(r.folder, current.string());
}

TEST_F(DialogTest, MediaFolderChooserCancelledOrStartingInPictures) {
  // A folder that does not exist sends the chooser to the user's Pictures folder.
  SaveProfileString(u"Option", u"Media Folder", u"/no/such/folder");
  Start();
  Inside([&] {
    hl::CancelNextFileChooser();
    EXPECT_TRUE(hl::Click(nullptr, "tabi_Advanced"));
    EXPECT_TRUE(hl::Click(nullptr, "butn_browse1"));
    // Cancelling the chooser leaves the stored text in the field unchanged.
    EXPECT_EQ(Read("cedt_path1").text, u"/no/such/folder") << "cancelled: the field stays";
    hl::Click(nullptr, "butn_Cancel");
  });
  Menu("opti");
  ASSERT_EQ(hl::FileChooserRequests().size(), 1u);
  fs::path pictures = hl::FileChooserRequests()[0].folder;
  EXPECT_EQ(pictures.filename(), "Pictures") << "a missing media folder starts the chooser in Pictures";
  EXPECT_TRUE(fs::is_directory(pictures));
}

TEST_F(DialogTest, ATypedMediaFolderIsCheckedToo) {
  fs::path current = testenv::MakeTempDir("current");
  SaveProfileString(u"Option", u"Media Folder", Wide(current).c_str());
  Start();
  // With only 1000 free bytes reported, any folder is refused for lack of space; only this probe
  // is replaced, and only after Start.
  MediaFolderCheckProbes().freeBytes = [](const std::string&) { return int64_t(1000); };
  fs::path typed = testenv::MakeTempDir("typed");
  bool stillOpen = false;
  Inside([&] {
    EXPECT_TRUE(hl::Click(nullptr, "tabi_Advanced"));
    EXPECT_TRUE(hl::TypeText(nullptr, "cedt_path1", Wide(typed)));
    // The nested handler dismisses the refusal box before the dialog's own OK is pressed.
    Inside([&] { hl::Click(nullptr, "butn_Ok"); });  // the refusal
    hl::Click(nullptr, "butn_OK");
    // The field can still be found only if the refusal kept the dialog open.
    stillOpen = Read("cedt_path1").found;
    hl::Click(nullptr, "butn_Cancel");
  });
  Menu("opti");
  EXPECT_TRUE(stillOpen) << "a refused folder keeps the dialog open";
  EXPECT_EQ(ProfileText(u"Media Folder"), Wide(current));
}

// The media folder is shown as it is stored, and OK stores it unchanged:
// never a folder without its blanks, nor nothing for a long path; typed,
// it is stored as typed.
TEST_F(DialogTest, TheMediaFolderIsShownAndStoredAsItIs) {
  const fs::path dir = testenv::MakeTempDir("kept");
  const fs::path other = testenv::MakeTempDir("other");
  // The cases are a name ending in a blank, a name of blanks only, and a path 4000 characters
  // long.
  const fs::path folders[] = {dir / "Media ", dir / "  ", testenv::PathOfLength(dir, 4000, "Media")};
  Start();
  // Every folder passes the probe checks here, so only showing and storing are tested.
  AcceptEveryFolder();
  for (const fs::path& folder : folders) {
    SCOPED_TRACE(folder.string().size());
    fs::create_directories(folder);
    SaveProfileString(u"Option", u"Media Folder", Wide(folder).c_str());
    Inside([&] {
      EXPECT_TRUE(hl::Click(nullptr, "tabi_Advanced"));
      EXPECT_EQ(Read("cedt_path1").text, Wide(folder));
      hl::Click(nullptr, "butn_OK");
    });
    Menu("opti");
    EXPECT_EQ(ProfileText(u"Media Folder"), Wide(folder));

    // A different folder is stored first, so typing the case's folder is a real change.
    SaveProfileString(u"Option", u"Media Folder", Wide(other).c_str());
    Inside([&] {
      EXPECT_TRUE(hl::Click(nullptr, "tabi_Advanced"));
      EXPECT_TRUE(hl::TypeText(nullptr, "cedt_path1", Wide(folder)));
      hl::Click(nullptr, "butn_OK");
    });
    Menu("opti");
    EXPECT_EQ(ProfileText(u"Media Folder"), Wide(folder)) << "typed";
  }
}

// A typed folder must name one folder from the root: a relative path
// would be another folder wherever the program starts.
TEST_F(DialogTest, ATypedRelativeFolderIsRefused) {
  fs::path current = testenv::MakeTempDir("current");
  SaveProfileString(u"Option", u"Media Folder", Wide(current).c_str());
  Start();
  // Even with every probe accepting, "." and ".." are refused, so the refusal comes from the
  // relative-path check.
  AcceptEveryFolder();
  for (const char16_t* typed : {u".", u".."}) {
    SCOPED_TRACE(QelToUTF8(typed));
    std::u16string message;
    Inside([&] {
      EXPECT_TRUE(hl::Click(nullptr, "tabi_Advanced"));
      EXPECT_TRUE(hl::TypeText(nullptr, "cedt_path1", typed));
      Inside([&] {
        message = Read("view_text").text;
        hl::Click(nullptr, "butn_Ok");
      });
      // OK leaves the dialog open after the refusal, so Cancel is what closes it.
      hl::Click(nullptr, "butn_OK");
      hl::Click(nullptr, "butn_Cancel");
    });
    Menu("opti");
    EXPECT_NE(message.find(u"cannot be used as the media folder"), std::u16string::npos);
    EXPECT_EQ(ProfileText(u"Media Folder"), Wide(current));
  }
}

TEST_F(DialogTest, AFolderNobodyCanWriteToIsRefusedByTheRealCheck) {
  // Only the writability test is real here: nobody, not even root, can make
  // a folder inside a process's /proc entry.
  ResetMediaFolderCheckProbes();
  // The real write test is kept before AcceptEveryFolder replaces all the probes, then put back on
  // its own.
  auto realWriteTest = MediaFolderCheckProbes().canCreateFolder;
  AcceptEveryFolder();
  MediaFolderCheckProbes().canCreateFolder = realWriteTest;
  // /proc/self passes the probe checks but fails the real write test, so the verdict is
  // kNotWritable.
  EXPECT_EQ(CheckMediaFolder("/proc/self"), MediaFolderVerdict::kNotWritable);
  fs::path good = testenv::MakeTempDir("good");
  EXPECT_EQ(CheckMediaFolder(good.string()), MediaFolderVerdict::kAccepted);
  // The real write test removes the folder it creates, so the accepted folder is empty again.
  EXPECT_TRUE(fs::is_empty(good)) << "the test folder goes again";
  ResetMediaFolderCheckProbes();
  // With every probe real again, a missing path gives kNoDrive and never reaches the write test.
  EXPECT_EQ(CheckMediaFolder("/no/such/folder"), MediaFolderVerdict::kNoDrive);
}

}  // namespace

// The property dialogs over the plug-ins' dialog base: the layout comes from
// the "UI" folder beside the module's bundle, each text lands in its
// element (long ones also as tool tips), missing elements are skipped, and
// Return / Escape answer OK / Cancel.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "DlgProperty.h"
#include "HostileNames.h"
#include "ModuleInstance.h"
#include "TestEnvironment.h"
#include "qel/QelHeadless.h"
#include "qel/QelMessage.h"
#include "qel/QelWideText.h"

namespace fs = std::filesystem;
namespace hl = qel::headless;

namespace {

// MakeModule replaces @FORMAT@ with the format field or with nothing, so this one layout serves
// both the full image dialog and the one without edit_fileformat.
const char* kImageLayout = R"(<layout name="cata_root" w="400" h="240">
  <element type="cata" name="cata_drag_mac" w="400" h="30"/>
  <element type="edit" name="edit_filename" x="10" y="40" w="380" h="18"/>
  <element type="edit" name="edit_filepath" x="10" y="70" w="380" h="18"/>
  <element type="edit" name="edit_filesize" x="10" y="100" w="380" h="18"/>
  <element type="edit" name="edit_filetime" x="10" y="130" w="380" h="18"/>
  @FORMAT@
</layout>)";

// Has no placeholder, so the movie dialog always gets all seven fields.
const char* kVideoLayout = R"(<layout name="cata_root" w="400" h="260">
  <element type="edit" name="edit_filename" x="10" y="10" w="380" h="18"/>
  <element type="edit" name="edit_filepath" x="10" y="40" w="380" h="18"/>
  <element type="edit" name="edit_filesize" x="10" y="70" w="380" h="18"/>
  <element type="edit" name="edit_filetime" x="10" y="100" w="380" h="18"/>
  <element type="edit" name="edit_mediaduration" x="10" y="130" w="380" h="18"/>
  <element type="edit" name="edit_audioformat" x="10" y="160" w="380" h="18"/>
  <element type="edit" name="edit_videoformat" x="10" y="190" w="380" h="18"/>
</layout>)";

// <dir>/Test.bundle with the layouts in <dir>/UI, stored as the module.
void MakeModule(bool withFormat) {
  fs::path dir = testenv::MakeTempDir("module");
  testenv::WriteFile(dir / "Test.bundle" / "Contents" / "Info.plist",
                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>\n"
                     "<key>CFBundleIdentifier</key><string>com.talvexa.test</string>\n</dict></plist>\n");
  std::string image = kImageLayout;
  // The marker is always present, so find never returns npos here, and 8 is the marker's length,
  // so replace swaps exactly "@FORMAT@" and nothing around it.
  image.replace(image.find("@FORMAT@"), 8,
                withFormat ? R"(<element type="edit" name="edit_fileformat" x="10" y="160" w="380" h="18"/>)" : "");
  // The layouts go in dir/UI, next to Test.bundle rather than inside it, because the dialogs look
  // for their layout in the UI folder beside the module's bundle.
  testenv::WriteFile(dir / "UI" / "ImageProperty.aui", image);
  testenv::WriteFile(dir / "UI" / "VideoProperty.aui", kVideoLayout);
  auto bundle = plat::Bundle::AtPath((dir / "Test.bundle").string());
  // An ASSERT in a void helper only returns from the helper, so a failure here is reported but the
  // calling test goes on without a stored module.
  ASSERT_TRUE(bundle);
  vStoreModuleInst(&*bundle);
}

tagIMAGE_PROPERTY ImageRecord() {
  tagIMAGE_PROPERTY p;
  p.fileName = u"Talvexa_17.jpg";
  // The 300 extra characters make the path far wider than its 380-wide field. The tests still
  // expect the element and its tip to hold the whole path, unshortened.
  p.filePath = u"/home/ann/Documents/Document Camera Media/Capture/" + std::u16string(300, u'x') + u"/Talvexa_17.jpg";
  p.fileSize = u"1,024 KiB";
  p.fileTime = u"12/10/2025 09:41:00";
  p.fileFormat = u"1280 x 960";
  return p;
}

class DlgPropertyTest : public ::testing::Test {
 protected:
  // Queued modal answers are cleared before and after each test, so one test's leftover answer can
  // never close another test's dialog.
  void SetUp() override { hl::ClearModalAnswers(); }
  void TearDown() override {
    // Clears the stored module, so no test starts with the bundle that an earlier test stored.
    vStoreModuleInst(nullptr);
    hl::ClearModalAnswers();
  }
};

TEST_F(DlgPropertyTest, TextsAndToolTipsOfAnImage) {
  MakeModule(true);
  const tagIMAGE_PROPERTY p = ImageRecord();
  CDlgImageProperty dialog(p, nullptr);
  ASSERT_TRUE(dialog.Create(u"ImageProperty.aui", nullptr, nullptr));
  struct Expect {
    const char* element;
    std::u16string text;
    bool tip;
  };
  // Name, path and time are expected to carry their text as a tip as well; size and format are
  // expected to have none.
  const Expect expected[] = {{"edit_filename", p.fileName, true},  {"edit_filepath", p.filePath, true},
                             {"edit_filesize", p.fileSize, false}, {"edit_filetime", p.fileTime, true},
                             {"edit_fileformat", p.fileFormat, false}};
  for (const Expect& e : expected) {
    SCOPED_TRACE(e.element);
    qel::Element* element = hl::FindElement(&dialog, e.element);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->Text(), e.text);
    // When no tip is expected, the tip must be empty rather than missing the check.
    EXPECT_EQ(element->Tips(), e.tip ? e.text : std::u16string());
  }
  // The Return key is queued before DoModal and answers the dialog once it is modal; Return gives
  // 0, the OK answer.
  hl::AnswerNextModalKey(QEL_KEY_RETURN);
  EXPECT_EQ(dialog.DoModal(), 0);
}

TEST_F(DlgPropertyTest, ALayoutWithoutTheFormatFieldShowsTheRest) {
  MakeModule(false);
  CDlgImageProperty dialog(ImageRecord(), nullptr);
  ASSERT_TRUE(dialog.Create(u"ImageProperty.aui", nullptr, nullptr));
  EXPECT_EQ(hl::Read(&dialog, "edit_filesize").text, u"1,024 KiB");
  // The field is absent from this layout, yet Create still succeeded and the other fields were
  // filled in.
  EXPECT_FALSE(hl::Read(&dialog, "edit_fileformat").found);
  hl::AnswerNextModalKey(QEL_KEY_ESCAPE);
  // Escape gives 1, the Cancel answer.
  EXPECT_EQ(dialog.DoModal(), 1);
}

TEST_F(DlgPropertyTest, TextsOfAMovieAndTheKeys) {
  MakeModule(true);
  tagVIDEO_PROPERTY p;
  p.fileName = u"Talvexa_3.mov";
  p.filePath = u"/media/Capture/Talvexa_3.mov";
  p.fileSize = u"20,480 KiB";
  p.fileTime = u"12/10/2025 09:41:00";
  p.mediaDuration = u"00:01:05";
  p.audioFormat = u" PCM\n 2 channels";
  p.videoFormat = u" MPEG-4 Video\n 640 x 480";
  // A new dialog is built for each key because DoModal ends the dialog it runs.
  for (uint32_t key : {QEL_KEY_RETURN, QEL_KEY_ESCAPE}) {
    CDlgVideoProperty dialog(p, nullptr);
    ASSERT_TRUE(dialog.Create(u"VideoProperty.aui", nullptr, nullptr));
    EXPECT_EQ(hl::Read(&dialog, "edit_mediaduration").text, p.mediaDuration);
    // Each line of a value of several lines starts where the other values
    // start, under the first, not a space further in.
    EXPECT_EQ(hl::Read(&dialog, "edit_audioformat").text, u"PCM\n2 channels");
    EXPECT_EQ(hl::Read(&dialog, "edit_videoformat").text, u"MPEG-4 Video\n640 x 480");
    // The multi-line field must start at the same left edge as a single-line one, so its leading
    // spaces are not drawn as an indent.
    EXPECT_EQ(hl::FindElement(&dialog, "edit_audioformat")->Bounds().left,
              hl::FindElement(&dialog, "edit_mediaduration")->Bounds().left);
    // The movie dialog gives the path its tip just as the image dialog does.
    EXPECT_EQ(hl::FindElement(&dialog, "edit_filepath")->Tips(), p.filePath);
    hl::AnswerNextModalKey(key);
    EXPECT_EQ(dialog.DoModal(), key == QEL_KEY_RETURN ? 0 : 1);
  }
}

// A name and its path as a user reads them, in both dialogs: an override
// cannot turn a movie's extension round ("gpj.mov" as "vom.jpg"), a byte
// order mark or a zero-width space cannot hide, a control cannot show as
// nothing; the tips the same.
TEST_F(DlgPropertyTest, NamesAndPathsShowAsTheyRead) {
  MakeModule(true);
  std::vector<testenv::HostileName> names = testenv::HostileNames();
  // Each entry pairs the UTF-8 bytes of a name with the text expected on screen, wrapped in the
  // two isolate marks that the loop strips before comparing.
  names.push_back({"holiday\xE2\x80\xAEgpj.mov", u"\u2068holiday\uFFFDgpj.mov\u2069"});
  names.push_back({"invoice\xE2\x80\xAE" "fdp.jpg", u"\u2068invoice\uFFFD" u"fdp.jpg\u2069"});
  names.push_back({"zero\xE2\x80\x8Bwidth.jpg", u"\u2068zero\uFFFDwidth.jpg\u2069"});
  for (const testenv::HostileName& n : names) {
    SCOPED_TRACE(QelTerminalText(n.file));
    const std::u16string file = QelFromUTF8(n.file);
    // substr(1, size - 2) drops the first and the last code unit, so every expected text must be
    // at least two units long.
    const std::u16string shown = n.shown.substr(1, n.shown.size() - 2);  // without the isolates
    tagIMAGE_PROPERTY image = ImageRecord();
    image.fileName = file;
    image.filePath = u"/home/ann/" + file;
    tagVIDEO_PROPERTY video;
    video.fileName = file;
    video.filePath = image.filePath;
    CDlgImageProperty photoDialog(image, nullptr);
    CDlgVideoProperty movieDialog(video, nullptr);
    ASSERT_TRUE(photoDialog.Create(u"ImageProperty.aui", nullptr, nullptr));
    ASSERT_TRUE(movieDialog.Create(u"VideoProperty.aui", nullptr, nullptr));
    // The same checks run on both dialogs through their common CQelWindow base.
    for (CQelWindow* dialog : {static_cast<CQelWindow*>(&photoDialog), static_cast<CQelWindow*>(&movieDialog)}) {
      EXPECT_EQ(hl::Read(dialog, "edit_filename").text, shown);
      EXPECT_EQ(hl::Read(dialog, "edit_filepath").text, u"/home/ann/" + shown);
      EXPECT_EQ(hl::FindElement(dialog, "edit_filename")->Tips(), shown);
    }
  }
}

TEST_F(DlgPropertyTest, NoModuleBundleNoDialog) {
  // Stores no module even if another test left one, so Create has no bundle to find the layout in
  // and must return false.
  vStoreModuleInst(nullptr);
  CDlgImageProperty dialog(ImageRecord(), nullptr);
  EXPECT_FALSE(dialog.Create(u"ImageProperty.aui", nullptr, nullptr));
}

}  // namespace

// The photo editor as the user meets it in the edit module: resizing
// through the dialog, Save As onto the file itself or another one, Reset,
// and a photo that vanished while it was being edited.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "EditModuleFixture.h"
#include "TestEnvironment.h"
#include "img/ImageFile.h"
#include "qel/QelHeadless.h"
#include "qel/QelImageControl.h"
#include "NameTakenMeanwhile.h"

namespace fs = std::filesystem;
namespace hl = qel::headless;

namespace {

class PhotoInModule : public EditModuleTest {
 protected:
  void OpenOnePhoto(int width = 640, int height = 480, const std::string& name = "a.jpg") {
    path_ = MakePhoto(name, 90, 120, 150, width, height);
    Start();
    LaunchEdit();
    ASSERT_EQ(Current(), name);
  }
  SIZE PictureSize() {
    auto* control = qel::ImageControl::From(Find("imgc")->Handle());
    return control && control->Pict() ? control->Pict()->Size() : SIZE{0, 0};
  }
  void Brighten(int32_t pos) {
    ASSERT_TRUE(hl::MoveSlider(&Frame(), "hscrl_1", pos));
    Pump();
  }
  void Resize(const std::u16string& width) {
    hl::AnswerNextModalBy([&](CQelWindow* w) { hl::TypeText(w, "cedt_H", width); }, "butn_OK");
    ASSERT_TRUE(hl::Click(&Frame(), "butn_resize"));
    Pump();
    EXPECT_EQ(hl::PendingModalAnswers(), 0u) << "no dialog came up";
  }
  bool EditsOpen() { return Enabled("butn_Reset"); }

  fs::path path_;
};

TEST_F(PhotoInModule, EachResizeIsAStepOfItsOwn) {
  OpenOnePhoto();
  Resize(u"320");
  EXPECT_EQ(PictureSize().cx, 320);
  EXPECT_EQ(PictureSize().cy, 240);
  Resize(u"160");
  EXPECT_EQ(PictureSize().cy, 120);
  EXPECT_TRUE(EditsOpen());
  ASSERT_TRUE(hl::Click(&Frame(), "butn_undo"));
  Pump();
  EXPECT_EQ(PictureSize().cx, 320);
  ASSERT_TRUE(hl::Click(&Frame(), "butn_undo"));
  Pump();
  EXPECT_EQ(PictureSize().cx, 640);
  EXPECT_FALSE(EditsOpen());
}

TEST_F(PhotoInModule, SaveAsOntoTheFileItselfSavesTheEditsAndElsewhereKeepsThemOpen) {
  OpenOnePhoto();
  Brighten(40);
  // The chooser starts in the photo's folder with its name, JPEG or BMP.
  hl::AnswerNextFileChooser({path_.string()});
  ASSERT_TRUE(hl::Click(&Frame(), "butn_Saveas"));
  Pump();
  std::vector<qel::FileChooserRequest> asked = hl::FileChooserRequests();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].action, qel::FileChooserRequest::kSave);
  EXPECT_EQ(fs::path(asked[0].folder), path_.parent_path() / "");
  EXPECT_EQ(asked[0].name, u"a.jpg");
  ASSERT_EQ(asked[0].filters.size(), 2u);
  EXPECT_FALSE(EditsOpen());
  img::Decoded saved;
  ASSERT_EQ(img::DecodeFile(path_.string(), {}, saved), img::Status::kOk);
  EXPECT_GT(saved.pixels.row(10)[30], 120);  // green 120 brightened

  // Another name (on Linux "A.JPG" is another file): the edits stay open;
  // the format follows the chosen name.
  Brighten(20);
  for (const char* other : {"A.JPG", "copy.bmp"}) {
    hl::AnswerNextFileChooser({(MediaFolder() / other).string()});
    ASSERT_TRUE(hl::Click(&Frame(), "butn_Saveas"));
    Pump();
    EXPECT_TRUE(EditsOpen()) << other;
    img::ImageInfo info;
    ASSERT_EQ(img::ReadImageInfo((MediaFolder() / other).string(), info), img::Status::kOk) << other;
  }
  img::ImageInfo bmp;
  img::ReadImageInfo((MediaFolder() / "copy.bmp").string(), bmp);
  EXPECT_EQ(bmp.format, img::FileFormat::kBmp);
  // Cancelled: nothing happens.
  hl::CancelNextFileChooser();
  ASSERT_TRUE(hl::Click(&Frame(), "butn_Saveas"));
  Pump();
  EXPECT_TRUE(EditsOpen());
}

// A photo whose name is not text: the chooser is handed the name's own
// bytes; one that gives back the name as shown (U+FFFD for the byte) is a
// second file that reads the same, made only when the user says so.
TEST_F(PhotoInModule, SaveAsOfANameThatIsNotTextAsksBeforeASecondFileThatReadsTheSame) {
  OpenOnePhoto(640, 480, "caf\xE9.jpg");
  Brighten(40);
  const fs::path shown = MediaFolder() / "caf\xEF\xBF\xBD.jpg";
  for (bool save : {false, true}) {
    SCOPED_TRACE(save ? "saved" : "cancelled");
    hl::ClearFileChoosers();
    hl::AnswerNextFileChooser({shown.string()});
    std::u16string question;
    hl::AnswerNextModalBy([&](CQelWindow* w) { question = hl::Read(w, "text_Msg").text; },
                          save ? "butn_OK" : "butn_Cancel");
    ASSERT_TRUE(hl::Click(&Frame(), "butn_Saveas"));
    Pump();
    std::vector<qel::FileChooserRequest> asked = hl::FileChooserRequests();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(QelToUTF8(asked[0].name), "caf\xE9.jpg");
    EXPECT_EQ(hl::PendingModalAnswers(), 0u) << "nothing was asked";
    EXPECT_NE(question.find(u"\u2068caf\uFFFD.jpg\u2069\u201D reads the same as the photo"), std::u16string::npos)
        << QelToUTF8(question);
    EXPECT_EQ(fs::exists(shown), save);
    EXPECT_TRUE(EditsOpen());
  }
}

// Another program saves a file under the name chosen while the photo is
// being written.
TEST_F(PhotoInModule, SaveAsANewFileNeverReplacesOneSavedMeanwhile) {
  OpenOnePhoto();
  Brighten(40);
  const fs::path chosen = MediaFolder() / "new.jpg";
  testenv::g_nameTakenMeanwhile = chosen;
  img::SetCommitHooks(&testenv::TakeTheNameThenSync, nullptr);
  hl::AnswerNextFileChooser({chosen.string()});
  ASSERT_TRUE(hl::Click(&Frame(), "butn_Saveas"));
  Pump();
  img::SetCommitHooks(nullptr, nullptr);
  EXPECT_TRUE(testenv::g_nameTakenMeanwhile.empty()) << "the photo was not written";
  EXPECT_EQ(testenv::ReadFile(chosen), "another program's");
  img::Decoded saved;
  ASSERT_EQ(img::DecodeFile((MediaFolder() / "new (2).jpg").string(), {}, saved), img::Status::kOk);
  EXPECT_GT(saved.pixels.row(10)[30], 120);  // green 120 brightened
  EXPECT_TRUE(EditsOpen());
}

// The panel's refresh after a save leaves the editor's history alone:
// Undo takes the save back, unlike Reset (below).
TEST_F(PhotoInModule, SaveKeepsTheHistory) {
  OpenOnePhoto(300, 200);
  ASSERT_TRUE(hl::Click(&Frame(), "butn_rotate_left"));
  Pump();
  ASSERT_TRUE(hl::Click(&Frame(), "butn_Save"));
  Pump();
  EXPECT_FALSE(EditsOpen());
  EXPECT_EQ(Current(), "a.jpg");
  ASSERT_TRUE(Enabled("butn_undo")) << "the save dropped the history";
  ASSERT_TRUE(hl::Click(&Frame(), "butn_undo"));
  Pump();
  EXPECT_EQ(PictureSize().cx, 300);
  EXPECT_TRUE(EditsOpen());
}

TEST_F(PhotoInModule, ResetGoesBackToTheFileAndEmptiesTheHistory) {
  OpenOnePhoto(300, 200);
  Brighten(30);
  ASSERT_TRUE(hl::Click(&Frame(), "butn_rotate_left"));
  Pump();
  EXPECT_EQ(PictureSize().cx, 200);
  ASSERT_TRUE(hl::Click(&Frame(), "butn_Reset"));
  Pump();
  EXPECT_EQ(PictureSize().cx, 300);
  EXPECT_FALSE(EditsOpen());
  EXPECT_FALSE(Enabled("butn_undo"));
  EXPECT_FALSE(Enabled("butn_redo"));
  EXPECT_EQ(hl::Read(&Frame(), "hscrl_1").scroll_pos, 0);
}

TEST_F(PhotoInModule, AVanishedPhotoIsOfferedForRemovalAndNotWrittenAgain) {
  OpenOnePhoto();
  Brighten(30);
  fs::remove(path_);
  std::u16string message;
  hl::AnswerNextModalBy([&](CQelWindow* w) { message = hl::Read(w, "text_Msg").text; }, "butn_OK");
  ASSERT_TRUE(hl::Click(&Frame(), "butn_Save"));
  Pump();
  EXPECT_NE(message.find(u"cannot be found"), std::u16string::npos);
  EXPECT_NE(message.find(u"Remove it from the album?"), std::u16string::npos);
  EXPECT_FALSE(fs::exists(path_));
  EXPECT_TRUE(AlbumNames().empty());
}

}  // namespace

// The file dialogs with a pane of their own (the toolkit's chooser answered
// by script here): the pane the chooser is asked to show and what the
// dialogs do with what the user works in it: the open dialog's preview of
// the chosen file, the save dialog's quality and option for the formats
// that have them, and its name that follows the format.
#include <gtest/gtest.h>

#include <filesystem>

#include "MediaTools.h"
#include "NavNibDialog.h"
#include "TestEnvironment.h"
#include "qel/QelHeadless.h"

namespace {

namespace fs = std::filesystem;
namespace hl = qel::headless;

// A pane of one check box; what it heard.
class TestNib : public CNavNibDialog {
 public:
  const char* GetNavNibWindowName() const override { return "NavTest"; }
  void NavNibPaneLoaded() override { loaded = true; }
  void HandleNavCommand(const std::string& control) override { commands.push_back(control); }
  void HandleNavSelection(const std::string& file) override { files.push_back(file); }
  bool loaded = false;
  std::vector<std::string> commands, files;

 protected:
  void BuildPane(qel::FileChooserPane& pane) override {
    qel::FileChooserControl box;
    box.name = "chck_1";
    box.kind = qel::FileChooserControl::kCheck;
    box.text = u"Box";
    pane.controls = {box};
  }
};

TEST(NavNibDialog, TheChooserShowsThePaneAndTheDialogHearsWhatTheUserDoes) {
  const fs::path dir = testenv::MakeTempDir("nib");
  testenv::WriteFile(dir / "a.jpg", "x");
  hl::ClearFileChoosers();
  hl::AnswerNextFileChooser({(dir / "a.jpg").string()});
  TestNib dialog;
  dialog.InitNavDialog(nullptr, nullptr, kNavDefaultFlags);
  EXPECT_EQ(dialog.RunNavDialog(NAV_OPEN, nullptr), 1);
  ASSERT_EQ(hl::FileChooserRequests().size(), 1u);
  qel::FileChooserPane* pane = hl::FileChooserRequests().back().pane;
  ASSERT_EQ(pane, &dialog.Pane());
  EXPECT_EQ(pane->name, "Nav/NavTest");
  ASSERT_EQ(pane->controls.size(), 1u);
  EXPECT_TRUE(dialog.loaded);
  EXPECT_EQ(dialog.files, std::vector<std::string>{(dir / "a.jpg").string()});
  // A control worked in the chooser.
  pane->changed(*pane, qel::FileChooserPane::kControl, "chck_1", 0, {});
  EXPECT_EQ(dialog.commands, std::vector<std::string>{"chck_1"});
}

// What reaches the format slot, for a dialog without a pane and one with.
template <class Dialog>
class FormatLog : public Dialog {
 public:
  std::vector<int32_t> formats;
  void SetFormatSelection(int32_t index) override {
    formats.push_back(index);
    Dialog::SetFormatSelection(index);
  }
};

// The user's choice of a format reaches SetFormatSelection once, whether the
// dialog has a pane (which hears it too) or not, and not again as the
// chooser is answered with it.
TEST(NavDialogFormats, EachChoiceOfTheUsersReachesTheSlotOnce) {
  const fs::path dir = testenv::MakeTempDir("formats");
  testenv::WriteFile(dir / "a.tif", "x");
  static const tagNavFormat formats[] = {{u"JPEG", u".jpg|.jpeg"}, {u"TIFF", u".tif|.tiff"}};
  hl::ClearFileChoosers();
  auto run = [&](auto& dialog) {
    hl::AnswerNextFileChooser({(dir / "a.tif").string()}, 1);  // the user chose TIFF
    dialog.ResetNavFormat(formats, 2, 0);
    dialog.InitNavDialog(nullptr, nullptr, kNavDefaultFlags);
    EXPECT_EQ(dialog.RunNavDialog(NAV_OPEN, nullptr), 1);
    NavReplyRecord reply;
    ASSERT_TRUE(dialog.GetNavReply(reply));
    EXPECT_EQ(reply.format, 1);
  };
  FormatLog<CNavDialog> plain;
  run(plain);
  EXPECT_EQ(plain.formats, std::vector<int32_t>{1}) << "without a pane";
  FormatLog<CNavOpenImage> withPane;
  run(withPane);
  EXPECT_EQ(withPane.formats, std::vector<int32_t>{1}) << "with a pane";
}

const tagNavFormat kSaveFormats[] = {
    {u"JPEG", u".jpg|.jpeg"}, {u"TIFF", u".tif|.tiff"}, {u"PNG", u".png"}, {u"Targa", u".tga"}};

bool Visible(CNavNibDialog& d, const char* name) {
  qel::FileChooserControl* c = d.Control(name);
  return c && c->visible;
}

TEST(NavSaveImage, QualityForJpegAndTheOptionForTiffEachShownForItsFormats) {
  const fs::path dir = testenv::MakeTempDir("saveimage");
  hl::ClearFileChoosers();
  hl::AnswerNextFileChooser({(dir / "scan.jpg").string()}, 1);  // the user chose TIFF
  CNavSaveImage save;
  save.ResetNavFormat(kSaveFormats, 4, 0);
  save.SetDefaultSaveName(u"scan.jpg");
  save.InitNavDialog(nullptr, nullptr, kNavDefaultFlags);
  EXPECT_EQ(save.RunNavDialog(NAV_SAVE, nullptr), 1);
  const qel::FileChooserRequest shown = hl::FileChooserRequests().back();
  ASSERT_EQ(shown.pane, &save.Pane());
  EXPECT_EQ(shown.pane->name, "Nav/NavSaveImage");
  EXPECT_EQ(shown.name, u"scan.jpg");
  // The answer chose TIFF: the name follows, the option shows, the quality not.
  NavReplyRecord reply;
  ASSERT_TRUE(save.GetNavReply(reply));
  ASSERT_TRUE(reply.validRecord);
  EXPECT_EQ(reply.selection.front().path, (dir / "scan.tif").string());
  EXPECT_TRUE(Visible(save, CNavSaveImage::kOptions));
  EXPECT_TRUE(Visible(save, CNavSaveImage::kOption));
  EXPECT_FALSE(Visible(save, CNavSaveImage::kQuality));
  EXPECT_EQ(save.Quality(), 90);
  EXPECT_FALSE(save.Option());

  struct Row {
    int32_t format;
    bool group, quality, option;
    const char16_t* name;
  } rows[] = {{0, true, true, false, u"scan.jpg"},
              {1, true, false, true, u"scan.tif"},
              {2, false, false, false, u"scan.png"},
              {3, true, false, true, u"scan.tga"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.format);
    save.SetFormatSelection(row.format);
    EXPECT_EQ(Visible(save, CNavSaveImage::kOptions), row.group);
    for (const char* name : {CNavSaveImage::kQuality, CNavSaveImage::kQualityValue, CNavSaveImage::kQualityLabels[0],
                             CNavSaveImage::kQualityLabels[1], CNavSaveImage::kQualityLabels[2]}) {
      EXPECT_EQ(Visible(save, name), row.quality) << name;
    }
    EXPECT_EQ(Visible(save, CNavSaveImage::kOption), row.option);
    EXPECT_EQ(save.SaveName(), row.name);
    EXPECT_EQ(save.Pane().proposedName, row.name) << "the chooser shows the name that follows";
  }
  // The slider and the check box as the user works them.
  save.SetFormatSelection(0);
  qel::FileChooserControl* slider = save.Control(CNavSaveImage::kQuality);
  ASSERT_NE(slider, nullptr);
  EXPECT_EQ(slider->value, 90);
  EXPECT_EQ(slider->min, 0);
  EXPECT_EQ(slider->max, 100);
  EXPECT_EQ(slider->step, 1);
  EXPECT_EQ(slider->page, 10);
  slider->value = 55;
  save.HandleNavCommand(CNavSaveImage::kQuality);
  EXPECT_EQ(save.Quality(), 55);
  EXPECT_EQ(save.Control(CNavSaveImage::kQualityValue)->text, u"55");
  save.Control(CNavSaveImage::kOption)->value = 1;
  save.HandleNavCommand(CNavSaveImage::kOption);
  EXPECT_TRUE(save.Option());
}

fs::path Picture(const fs::path& dir, const char* name, int width, int height) {
  const fs::path out = dir / name;
  EXPECT_TRUE(mediatools::TestPicture(out, width, height)) << name;
  return out;
}

TEST(NavOpenImage, ThePreviewFitsTheChosenPictureWithoutEnlargingItWhileItsBoxIsOn) {
  const fs::path dir = testenv::MakeTempDir("openimage");
  const fs::path big = Picture(dir, "big.jpg", 800, 600), small = Picture(dir, "small.png", 100, 50);
  testenv::WriteFile(dir / "notes.txt", "no picture");
  hl::ClearFileChoosers();
  hl::AnswerNextFileChooser({big.string()});
  CNavOpenImage open;
  open.InitNavDialog(nullptr, nullptr, kNavAllowPreviews);
  EXPECT_EQ(open.RunNavDialog(NAV_OPEN, nullptr), 1);
  qel::FileChooserControl* preview = open.Control(CNavOpenImage::kPreview);
  ASSERT_NE(preview, nullptr);
  EXPECT_EQ(open.Control(CNavOpenImage::kShowPreview)->value, 1) << "the preview is on at first";
  // 800 x 600 into 224 x 168 less 2 pixels each side: 218 x 163 (cut to
  // whole pixels).
  struct Row {
    fs::path file;
    SIZE size;
  } rows[] = {{big, {218, 163}}, {small, {100, 50}}, {dir / "notes.txt", {0, 0}}, {dir / "missing.jpg", {0, 0}}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.file.filename().string());
    open.HandleNavSelection(row.file.string());
    EXPECT_EQ(preview->size.cx, row.size.cx);
    EXPECT_EQ(preview->size.cy, row.size.cy);
    EXPECT_EQ(preview->rgba.size(), size_t(row.size.cx) * size_t(row.size.cy) * 4);
  }
  open.HandleNavSelection(big.string());
  ASSERT_GT(preview->size.cx, 0);
  // The picture itself: the test picture's middle is no black.
  const size_t middle = (size_t(preview->size.cy / 2) * size_t(preview->size.cx) + size_t(preview->size.cx / 2)) * 4;
  EXPECT_GT(int(preview->rgba[middle]) + preview->rgba[middle + 1] + preview->rgba[middle + 2], 100);
  open.Control(CNavOpenImage::kShowPreview)->value = 0;
  open.HandleNavCommand(CNavOpenImage::kShowPreview);
  EXPECT_EQ(preview->size.cx, 0) << "no preview while the box is off";
  open.Control(CNavOpenImage::kShowPreview)->value = 1;
  open.HandleNavCommand(CNavOpenImage::kShowPreview);
  EXPECT_EQ(preview->size.cx, 218) << "back once it is on";
}

}  // namespace

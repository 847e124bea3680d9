// The edit album by itself, driven through its album codes as the editors
// and the page drive it: files added by an editor, what the codes answer,
// look-ups by path and index, and what it tells its listener.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "CaptureView.h"
#include "TestEnvironment.h"
#include "img/Bitmap.h"
#include "img/ImageFile.h"
#include "qel/QelHeadless.h"
#include "qel/QelLayout.h"
#include "qel/QelWideText.h"
#include "qel/QelWindow.h"

namespace fs = std::filesystem;
namespace hl = qel::headless;

namespace {

// Keeps the code of each message that comes from the edit album source with non-null data, in
// arrival order. A test clears it just before the action it checks, so that only that action's
// codes are looked at.
struct Recorder : ICaptureListener {
  int32_t Receive(int32_t source, const void* data, const void*) override {
    if (source == kEditAlbumSource && data) codes.push_back(static_cast<const _AlbumOptMsg*>(data)->code);
    return 0;
  }
  std::vector<int32_t> codes;
};

// SetUp needs its steps in this order. It loads the page layout, makes the window from it, finds
// "cata_Left" in that window, and only then builds the view over that element's panel, with the
// recorder as listener. TearDown reverses this.
class EditAlbumView : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("DUNSELLOW_BUNDLE", (testenv::StageDir() / "Dunsellow.app").c_str(), 1);
    folder_ = testenv::MakeTempDir("media");
    qel::Element* page = qel::LoadLayoutFile(std::string(EDIT_UI_DIR) + "/Edit.aui");
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(window_.CreateFromPanel(page->Handle(), nullptr, nullptr), 1);
    page->Release();
    qel::Element* left = hl::FindElement(&window_, "cata_Left");
    ASSERT_NE(left, nullptr);
    view_ = std::make_unique<CCaptureView>(reinterpret_cast<PubQelmar::QelPanel*>(left->Handle()), &listener_);
  }
  void TearDown() override {
    // The view goes first because it was built over a panel inside the window that is closed next.
    view_.reset();
    window_.Close();
    hl::PumpUntilIdle();
  }
  // Writes a uniform 64 by 48 JPEG under the given name in the temp folder and returns its path.
  // EXPECT rather than ASSERT is used because the helper returns a value.
  fs::path Photo(const std::string& name) {
    img::Bitmap b = img::Bitmap::Filled(64, 48, 90);
    fs::path p = folder_ / name;
    EXPECT_EQ(img::SaveJpeg(b, p.string(), img::JpegOptions{}), img::Status::kOk);
    return p;
  }
  std::u16string W(const fs::path& p) { return qel::ToU16(p.string()); }
  // The file names of the thumbnails in index order, so a test can compare the album's order, e.g.
  // {"Snapshot_Image1.jpg", "old.jpg"} after an add.
  std::vector<std::string> Names() {
    std::vector<std::string> out;
    for (int32_t i = 0; i < view_->GetThumbCount(); ++i) {
      out.push_back(fs::path(qel::ToU8(view_->GetThumbnailPath(i))).filename().string());
    }
    return out;
  }

  fs::path folder_;
  CQelWindow window_;
  Recorder listener_;
  std::unique_ptr<CCaptureView> view_;
};

TEST_F(EditAlbumView, AFileAnEditorWroteComesFirstSelectedAndStored) {
  Photo("old.jpg");
  ASSERT_EQ(view_->Init(W(folder_).c_str()), 1);
  ASSERT_EQ(Names(), std::vector<std::string>{"old.jpg"});
  const fs::path added = Photo("Snapshot_Image1.jpg");
  listener_.codes.clear();
  // Argument 1 is the photo type here; the refusal of type 3 below shows the type is checked, not
  // only the file.
  EXPECT_EQ(view_->DoAlbumCall(CCaptureView::kAdd, 1, W(added).c_str(), nullptr), 1);
  EXPECT_EQ(Names(), (std::vector<std::string>{"Snapshot_Image1.jpg", "old.jpg"}));
  EXPECT_EQ(view_->GetCurrentThumbnail(), 0);
  EXPECT_EQ(view_->GetCurrentAlbum()->SelectedCount(), 1);
  EXPECT_NE(std::find(listener_.codes.begin(), listener_.codes.end(), kAlbumNotifyCurrent), listener_.codes.end());
  // Asks the sqlite3 command line for the added name's row in the folder's thumbnail database.
  // fgets keeps the newline, hence the "\n" in the expected line.
  const std::string rows = "sqlite3 '" + (folder_ / "ZylORVThumb.db").string() +
                           "' 'SELECT FileName FROM MediaRecord WHERE FileName = \"Snapshot_Image1.jpg\";'";
  FILE* p = ::popen(rows.c_str(), "r");
  // Zeroed so that a failed read compares as an empty string.
  char line[256] = {};
  ASSERT_NE(p, nullptr);
  EXPECT_NE(std::fgets(line, sizeof line, p), nullptr);
  ::pclose(p);
  EXPECT_EQ(std::string(line), "Snapshot_Image1.jpg\n");
  // What cannot be added: a missing file, a type other than photo or movie.
  EXPECT_EQ(view_->DoAlbumCall(CCaptureView::kAdd, 1, W(folder_ / "missing.jpg").c_str(), nullptr), 0);
  EXPECT_EQ(view_->DoAlbumCall(CCaptureView::kAdd, 3, W(added).c_str(), nullptr), 0);
  // Neither refused add changed the album: it still holds the two files.
  EXPECT_EQ(view_->GetThumbCount(), 2);
}

TEST_F(EditAlbumView, CodesAnswerAfterTheSelectionAndLookUpsFindByPath) {
  Photo("b.jpg");
  Photo("a.jpg");
  ASSERT_EQ(view_->Init(W(folder_).c_str()), 1);
  // For 0, 1 and 2 selected items: delete, play, print and email answer 1 whenever anything is
  // selected, while property and find-target answer 1 only with exactly one.
  const struct {
    int32_t selected;
    int32_t many, one;
  } cases[] = {{0, 0, 0}, {1, 1, 1}, {2, 1, 0}};
  for (const auto& c : cases) {
    qel::Album* album = view_->GetCurrentAlbum();
    // Clears the selection so that each case starts from nothing instead of adding to the one
    // before.
    album->Select(-1, false, false);
    for (int32_t i = 0; i < c.selected; ++i) album->Select(i, true, false);
    for (int32_t code : {CCaptureView::kCanDelete, CCaptureView::kCanPlay, CCaptureView::kCanPrint,
                         CCaptureView::kCanEmail}) {
      EXPECT_EQ(view_->DoAlbumCall(code, 0, nullptr, nullptr), c.many) << code << " with " << c.selected;
    }
    for (int32_t code : {CCaptureView::kCanProperty, CCaptureView::kCanFindTarget}) {
      EXPECT_EQ(view_->DoAlbumCall(code, 0, nullptr, nullptr), c.one) << code << " with " << c.selected;
    }
  }
  // A code the view does not know answers 0.
  EXPECT_EQ(view_->DoAlbumCall(99, 0, nullptr, nullptr), 0);
  const std::u16string b = W(folder_ / "b.jpg");
  const int32_t at = view_->GetThumbnailIndexByName(b.c_str());
  ASSERT_GE(at, 0);
  EXPECT_EQ(view_->GetThumbnailIndexByName(W(folder_ / "B.JPG").c_str()), -1);  // another file here
  WCHAR small[4];
  // A buffer that is too small gets nothing, and the call returns the length needed including the
  // terminator. For a 20-character path it returns 21.
  EXPECT_EQ(view_->GetThumbnailPath(at, small, 4), int32_t(b.size() + 1));
  std::u16string whole(b.size() + 1, u'x');
  // With exactly that size the call returns 0. The buffer was prefilled with 'x', so the c_str
  // comparison proves the terminator was written in the last slot.
  EXPECT_EQ(view_->GetThumbnailPath(at, whole.data(), whole.size()), 0);
  EXPECT_EQ(std::u16string(whole.c_str()), b);
  EXPECT_EQ(view_->SetCurSelThumb(at), 1);
  EXPECT_EQ(view_->GetCurrentThumbnail(), at);
  // Index 7 is past the two items, so the call refuses it.
  EXPECT_EQ(view_->SetCurSelThumb(7), 0);
  // A folder that is not there loads nothing.
  EXPECT_EQ(view_->Init(u"/no/such/folder"), 0);
}

}  // namespace

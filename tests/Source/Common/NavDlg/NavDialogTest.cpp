// The file dialogs over the toolkit's choosers (answered by script here):
// what the chooser is asked, what the reply holds, the open dialog's filter
// and the save dialog's extension that follows the format.
#include <gtest/gtest.h>

#include <filesystem>

#include "NavDialog.h"
#include "TestEnvironment.h"
#include "qel/QelHeadless.h"

namespace {

namespace fs = std::filesystem;
namespace hl = qel::headless;

// Tests the file dialogs against the headless backend, which answers choosers by script. Each test
// queues an answer or a cancel through hl, runs a dialog, then checks the request the backend
// recorded and the reply or the slot calls the dialog produced. A format is a display name plus a
// "|"-separated extension list. ResetNavFormat takes the format array, its count and the index to
// select. ClearFileChoosers runs first so that requests left by earlier tests are not counted.
const tagNavFormat kJpeg[] = {{u"JPEG (*.JPG, *.JPEG)", u".JPG|.JPEG"}};
const tagNavFormat kPhotoFormats[] = {{u"JPEG", u".jpg|.jpeg"}, {u"TIFF", u".tif|.tiff"}};

// The cases show the matching rules. Extensions compare without regard to case. Only the last
// extension counts, so "photo.jpeg.txt" is refused. Folders are listed whatever their name. An
// empty name and a trailing space both fail.
TEST(NavDialog, OpenDialogListsFoldersAndNamesOfTheSelectedFormat) {
  CNavDialog open;
  EXPECT_TRUE(open.FilterAccepts(u"notes.txt", false)) << "without formats every file is listed";
  open.ResetNavFormat(kJpeg, 1, 0);
  struct Case {
    const char16_t* name;
    bool folder, listed;
  } cases[] = {{u"photo.jpeg", false, true},   {u"photo.JPG", false, true}, {u"photo.jpeg.txt", false, false},
               {u"Holiday", true, true},       {u"archive.txt", true, true}, {u"", false, false},
               {u"photo.jpg ", false, false}};
  for (const Case& c : cases) EXPECT_EQ(open.FilterAccepts(c.name, c.folder), c.listed) << (c.folder ? "folder " : "");
  // An out-of-range selection leaves no pattern to match, so files drop out while folders stay
  // listed.
  open.SetFormatSelection(5);  // no such format: files are not listed
  EXPECT_FALSE(open.FilterAccepts(u"photo.jpg", false));
  EXPECT_TRUE(open.FilterAccepts(u"photo.jpg", true));
}

TEST(NavDialog, RunShowsTheChooserAndKeepsTheReplyUntilReleased) {
  fs::path dir = testenv::MakeTempDir("nav");
  testenv::WriteFile(dir / "a.jpg", "x");
  hl::ClearFileChoosers();
  // The second path does not exist, so the reply built from this answer keeps only the first item.
  hl::AnswerNextFileChooser({(dir / "a.jpg").string(), (dir / "gone.jpg").string()});

  CNavDialog open;
  open.ResetNavFormat(kJpeg, 1, 0);
  open.InitNavDialog(nullptr, u"Pick", kNavAllowPreviews);
  NavReplyRecord reply;
  EXPECT_FALSE(open.GetNavReply(reply)) << "no dialog yet";
  FSRef start;
  // When the start is a file, the chooser is asked to open in that file's parent folder.
  start.path = (dir / "a.jpg").string();  // a file: the chooser starts in its folder
  // RunNavDialog returns 1 both when answered here and when cancelled below, so the outcome is
  // read from the reply, not from the return value.
  EXPECT_EQ(open.RunNavDialog(NAV_OPEN, &start), 1);

  std::vector<qel::FileChooserRequest> shown = hl::FileChooserRequests();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].action, qel::FileChooserRequest::kOpen);
  EXPECT_EQ(shown[0].folder, dir.string());
  EXPECT_EQ(shown[0].title, u"Pick");
  ASSERT_EQ(shown[0].filters.size(), 1u);
  EXPECT_EQ(shown[0].filters[0].extensions, (std::vector<std::string>{".JPG", ".JPEG"}));

  ASSERT_TRUE(open.GetNavReply(reply));
  EXPECT_TRUE(reply.validRecord);
  ASSERT_EQ(reply.selection.size(), 1u) << "an item whose reference cannot be made is skipped";
  FSRef first;
  EXPECT_EQ(CNavDialog::GetFSRefFromNavReply(reply, &first), 1);
  // The reply holds the canonical path, so the expected path is made canonical too.
  EXPECT_EQ(fs::path(first.path), fs::canonical(dir / "a.jpg"));
  open.ReleaseNavDialog();
  // ReleaseNavDialog drops the kept reply, so GetNavReply fails again as it did before the run.
  EXPECT_FALSE(open.GetNavReply(reply));

  // Cancelled, and a chooser asked to start somewhere missing.
  hl::CancelNextFileChooser();
  FSRef missing;
  missing.path = (dir / "nowhere" / "x.jpg").string();
  EXPECT_EQ(open.RunNavDialog(NAV_OPEN, &missing), 1);
  // A start folder that does not exist is not passed on; the request's folder is empty instead.
  EXPECT_TRUE(hl::FileChooserRequests().back().folder.empty());
  ASSERT_TRUE(open.GetNavReply(reply));
  EXPECT_FALSE(reply.validRecord);
  // A cancelled run still leaves a reply to read, but it is invalid and yields no reference.
  EXPECT_EQ(CNavDialog::GetFSRefFromNavReply(reply, &first), 0);
}

// The extension is swapped only when it is one of the other format's extensions written in its
// listed case, so "photo.JPG" gains ".tif" instead. The new extension is the first in the chosen
// format's list. Leading and trailing dots are trimmed ("..photo.jpg." becomes "photo.tif"), and
// an empty name becomes the bare extension.
TEST(NavSaveDialog, NameFollowsTheChosenFormat) {
  CNavSaveDialog save;
  save.ResetNavFormat(kPhotoFormats, 2, 0);
  struct Case {
    const char16_t* name;
    int32_t format;
    const char16_t* after;
  } cases[] = {{u"photo.jpeg", 1, u"photo.tif"},  {u"photo", 1, u"photo.tif"},      {u"photo.tiff", 0, u"photo.jpg"},
               {u"..photo.jpg.", 1, u"photo.tif"}, {u"photo.JPG", 1, u"photo.JPG.tif"}, {u"", 0, u".jpg"},
               {u"a.tif.jpg", 1, u"a.tif.tif"}};
  for (const Case& c : cases) {
    save.SetDefaultSaveName(c.name);
    save.SetFormatSelection(c.format);
    EXPECT_EQ(save.SaveName(), std::u16string(c.after)) << std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)).c_str();
    EXPECT_EQ(save.GetNavSaveFormat(), c.format);
  }
}

// Records the first selected path instead of saving, so the test can see which name the dialog
// would save under.
class RecordingSave : public CNavSaveDialog {
 public:
  std::vector<std::string> saved;
  void NavSave(NavReplyRecord& reply) override { saved.push_back(reply.selection.front().path); }
};

TEST(NavSaveDialog, TheSavedNameTakesTheFormatTheUserEndedWith) {
  fs::path dir = testenv::MakeTempDir("save");
  hl::ClearFileChoosers();
  // The second argument is the filter index the user ended on. Index 1 (TIFF) turns the answered
  // "scan.jpg" into "scan.tif" before NavSave sees it.
  hl::AnswerNextFileChooser({(dir / "scan.jpg").string()}, 1);
  RecordingSave save;
  save.ResetNavFormat(kPhotoFormats, 2, 0);
  save.SetDefaultSaveName(u"scan.jpg");
  save.InitNavDialog(nullptr, nullptr, kNavDefaultFlags);
  EXPECT_EQ(save.RunNavDialog(NAV_SAVE, nullptr), 1);
  EXPECT_EQ(hl::FileChooserRequests().back().name, u"scan.jpg");
  EXPECT_EQ(hl::FileChooserRequests().back().action, qel::FileChooserRequest::kSave);
  ASSERT_EQ(save.saved.size(), 1u);
  EXPECT_EQ(save.saved[0], (dir / "scan.tif").string());
  EXPECT_EQ(save.GetNavSaveFormat(), 1);

  // NavSave is not reached on cancel, so the record keeps its single entry.
  hl::CancelNextFileChooser();
  EXPECT_EQ(save.RunNavDialog(NAV_SAVE, nullptr), 1);
  EXPECT_EQ(save.saved.size(), 1u) << "a cancelled save saves nothing";
}

// Notes each slot the dialog's events reach, in order.
class SlotLog : public CNavDialog {
 public:
  std::vector<std::string> heard;
  int32_t startWith = -1;  // the format the start slot selects (-1: leaves it)

  // The start slot's record carries the event number, which is logged so the expected lists can
  // check it.
  void HandleNavStartEventMessage(NavCBRec& record) override {
    heard.push_back("start " + std::to_string(record.event));
    if (startWith >= 0) SetFormatSelection(startWith);
  }
  void SetFormatSelection(int32_t index) override {
    heard.push_back("format " + std::to_string(index));
    CNavDialog::SetFormatSelection(index);
  }
  void HandleNavEventMessage(int32_t event, NavCBRec& record) override {
    heard.push_back("event " + std::to_string(event) + (record.item.empty() ? "" : " " + fs::path(record.item).filename().string()));
  }
  void HandleUserAction(int32_t action, NavReplyRecord& reply) override {
    heard.push_back("action " + std::to_string(action) + (reply.validRecord ? " valid" : ""));
  }
};

// Each case fixes the whole order. The start comes first, then a format only when the answer
// carries a filter, then the chosen item (a folder answer reports the folder's name), then event 9
// and the action. Event 3 always ends the list. A cancel skips the item and event 9.
TEST(NavDialog, EventsReachTheirSlotsInTheOrderTheyHappen) {
  fs::path dir = testenv::MakeTempDir("slots");
  testenv::WriteFile(dir / "a.tif", "x");
  hl::ClearFileChoosers();
  struct Case {
    NAV_TYPE type;
    bool answered;
    int32_t filter;
    std::vector<std::string> heard;
  } cases[] = {
      {NAV_OPEN, true, 1, {"start 2", "format 1", "event 7 a.tif", "event 9", "action 2 valid", "event 3"}},
      {NAV_OPEN, false, -1, {"start 2", "action 1", "event 3"}},
      {NAV_FOLDER, true, -1, {"start 2", "event 7 " + dir.filename().string(), "event 9", "action 4 valid", "event 3"}},
  };
  for (const Case& c : cases) {
    if (c.answered) {
      hl::AnswerNextFileChooser({c.type == NAV_FOLDER ? dir.string() : (dir / "a.tif").string()}, c.filter);
    } else {
      hl::CancelNextFileChooser();
    }
    SlotLog dialog;
    dialog.ResetNavFormat(kPhotoFormats, 2, 0);
    dialog.InitNavDialog(nullptr, nullptr, kNavDefaultFlags);
    EXPECT_EQ(dialog.RunNavDialog(c.type, nullptr), 1);
    EXPECT_EQ(dialog.heard, c.heard);
    // Every request, answered or cancelled and of either type, asks that only the real answer keys
    // close the chooser.
    EXPECT_TRUE(hl::FileChooserRequests().back().realAnswerKeysOnly) << "only the real keys answer";
  }
}

// The answer carries no filter index, so the reply's format of 1 can only come from the start
// slot's own selection.
TEST(NavDialog, TheListShowsTheFormatTheStartSelected) {
  fs::path dir = testenv::MakeTempDir("start");
  testenv::WriteFile(dir / "a.tif", "x");
  hl::ClearFileChoosers();
  hl::AnswerNextFileChooser({(dir / "a.tif").string()});
  SlotLog dialog;
  dialog.startWith = 1;
  dialog.ResetNavFormat(kPhotoFormats, 2, 0);
  dialog.InitNavDialog(nullptr, nullptr, kNavDefaultFlags);
  dialog.RunNavDialog(NAV_OPEN, nullptr);
  NavReplyRecord reply;
  ASSERT_TRUE(dialog.GetNavReply(reply));
  EXPECT_EQ(reply.format, 1) << "the chooser was answered with the format shown";
}

}  // namespace

// The corner message box on the headless toolkit: buttons and icon by
// style, answers, size and shape.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "CCornerMessageBox.h"
#include "ORVPubTools.h"
#include "TestEnvironment.h"
#include "qel/QelHeadless.h"
#include "qel/QelLayout.h"
#include "qel/QelMessage.h"

namespace fs = std::filesystem;
namespace hl = qel::headless;

namespace {

// The shipped resources under the source tree, which MakeMainBundle and the layout check read.
const fs::path kResources = fs::path("Source") / "Orvenna" / "Resources";

// A main bundle holding the shipped layout and masks; `edit` may change the
// layout text first.
fs::path MakeMainBundle(const std::string& edit_from = {}, const std::string& edit_to = {}) {
  // The bundle gets an Info.plist with an identifier and an English development region, the
  // shipped layout and the two corner masks.
  fs::path bundle = testenv::MakeTempDir("apps") / "Dunsellow.app";
  fs::path contents = bundle / "Contents";
  testenv::WriteFile(contents / "Info.plist",
                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>\n"
                     "<key>CFBundleIdentifier</key><string>com.Talvexa.Orvenna</string>\n"
                     "<key>CFBundleDevelopmentRegion</key><string>English</string>\n</dict></plist>\n");
  // The files are copied from the source tree, so the tests follow whatever layout ships.
  const fs::path src = testenv::SourceDir() / kResources;
  std::string layout = testenv::ReadFile(src / "English.lproj" / "UI" / "messagebox.aui");
  // Only the first match is replaced. EXPECT_NE fails the test when the text is absent, so an edit
  // that no longer applies cannot pass while testing the unedited layout.
  if (!edit_from.empty()) {
    auto at = layout.find(edit_from);
    EXPECT_NE(at, std::string::npos);
    if (at != std::string::npos) layout.replace(at, edit_from.size(), edit_to);
  }
  // The layout is written under English.lproj to match the development region set in Info.plist.
  testenv::WriteFile(contents / "Resources" / "English.lproj" / "UI" / "messagebox.aui", layout);
  fs::copy_file(src / "MainWndLT.bmp", contents / "Resources" / "MainWndLT.bmp");
  fs::copy_file(src / "MainWndRT.bmp", contents / "Resources" / "MainWndRT.bmp");
  ::setenv("DUNSELLOW_BUNDLE", bundle.c_str(), 1);
  // DUNSELLOW_BUNDLE has just been overwritten to point here, so the bundle made last is the one
  // named there.
  return bundle;
}

std::u16string LayoutPath() {
  // Builds the layout name from the localized UI path for messagebox.aui, prefixed with "$M\", for
  // the tests that call Create directly.
  return u"$M\\" + std::u16string(CORVPubTools::GetBundleLocalizeUIPathWithName(nullptr, u"messagebox.aui").c_str());
}

// Notes what the box shows when its modal loop starts.
class ObservedBox : public CCornerMessageBox {
 public:
  using CCornerMessageBox::CCornerMessageBox;
  // Reads the visible elements, texts, window rect, shape and corner property before the modal
  // loop runs, because nothing stays created once ShowMessageBox returns.
  int32_t DoModal() override {
    for (const char* name : kButtonNames) visible[name] = hl::Read(this, name).visible;
    for (const char* name : kIconNames) visible[name] = hl::Read(this, name).visible;
    text = hl::Read(this, "view_text").text;
    caption = hl::Read(this, "view_title_mac").text;
    GetWindowRect(&bounds);
    shape = Shape();
    shapeProperty = GetProperty(kCornerPropCreator, kShapePropTag);
    return CCornerMessageBox::DoModal();
  }
  std::map<std::string, bool> visible;
  std::u16string text, caption;
  SRect32 bounds{};
  std::vector<SRect32> shape;
  void* shapeProperty = nullptr;
};

// std::map iterates by name, so the visible names come out sorted, as StyleCase::shown expects.
std::vector<std::string> Shown(const ObservedBox& box) {
  std::vector<std::string> out;
  for (const auto& [name, on] : box.visible) {
    if (on) out.push_back(name);
  }
  return out;
}

// One style case: the flags given to the box, how the queued modal answer ends it, the value
// ShowMessageBox must return, and the buttons and icon that must be visible.
struct StyleCase {
  uint32_t flags;
  const char* answer;  // a button to click, or null for a key
  uint32_t key;
  // In these cases this is 1 for Ok, 2 for Cancel, the close button or Escape, 6 for Yes and 7 for
  // No.
  int result;
  std::vector<std::string> shown;  // sorted
};

}  // namespace

TEST(CornerMessageBox, StyleChoosesButtonsAndIconAndTheAnswerIsTheButtonCode) {
  MakeMainBundle();
  // The close button answers 2 even when only Ok shows. Return answers Yes for 0x24 and Ok for
  // 0x01.
  const std::vector<StyleCase> cases = {
      {0x24, "butn_No", 0, 7, {"butn_No", "butn_Yes", "view_iconQUESTION"}},
      {0x24, "butn_Yes", 0, 6, {"butn_No", "butn_Yes", "view_iconQUESTION"}},
      {0x00, "butn_close_mac", 0, 2, {"butn_Ok", "view_iconINFORMATION"}},
      {0x02, "butn_Ok", 0, 1, {"butn_Ok", "view_iconINFORMATION"}},
      {0x31, "butn_Cancel", 0, 2, {"butn_Cancel", "butn_Ok", "view_iconEXCLAMATION"}},
      {0x13, "butn_Yes", 0, 6, {"butn_Cancel", "butn_No", "butn_Yes", "view_iconERROR"}},
      {0x43, "butn_No", 0, 7, {"butn_Cancel", "butn_No", "butn_Yes", "view_iconINFORMATION"}},
      // Escape never answers OK or Yes; Return presses the first button.
      {0x24, nullptr, QEL_KEY_ESCAPE, 2, {"butn_No", "butn_Yes", "view_iconQUESTION"}},
      {0x24, nullptr, QEL_KEY_RETURN, 6, {"butn_No", "butn_Yes", "view_iconQUESTION"}},
      {0x01, nullptr, QEL_KEY_RETURN, 1, {"butn_Cancel", "butn_Ok", "view_iconINFORMATION"}},
  };
  for (const StyleCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "flags " << c.flags << " answer " << (c.answer ? c.answer : "key"));
    // Exactly one answer is queued per case. The pending count checked after the loop shows that
    // each box reached its modal loop and took its answer.
    if (c.answer) hl::AnswerNextModal(c.answer);
    else hl::AnswerNextModalKey(c.key);
    ObservedBox box(nullptr, u"Delete the selected photos?", u"Dunsellow", c.flags);
    EXPECT_EQ(box.ShowMessageBox(), c.result);
    EXPECT_EQ(Shown(box), c.shown);
    EXPECT_EQ(box.text, u"Delete the selected photos?");
    EXPECT_EQ(box.caption, u"Dunsellow");
    // ShowMessageBox both creates and closes the box, so nothing stays created after it returns.
    EXPECT_FALSE(box.IsCreated());
  }
  EXPECT_EQ(hl::PendingModalAnswers(), 0u);
}

TEST(CornerMessageBox, PublicToolAnswersTheBoxResult) {
  MakeMainBundle();
  hl::AnswerNextModal("butn_No");
  // CORVPubTools::MessageBox passes the box's result through, so No gives 7 as it does in the
  // style cases.
  EXPECT_EQ(CORVPubTools::MessageBox(nullptr, u"Overwrite?", u"Dunsellow", 0x24), 7);
  // A box ended by anything but its buttons answers Cancel.
  hl::AnswerNextModalWith(0);
  // A null caption is accepted here as well.
  EXPECT_EQ(CORVPubTools::MessageBox(nullptr, u"Saved.", nullptr, 0), 2);
}

TEST(CornerMessageBox, WithoutItsLayoutNothingShowsAndTheAnswerIsZero) {
  fs::path bundle = MakeMainBundle();
  fs::remove(bundle / "Contents" / "Resources" / "English.lproj" / "UI" / "messagebox.aui");
  hl::AnswerNextModal("butn_Yes");  // must stay unused
  // Without the layout, the call returns 0 before any modal loop starts.
  EXPECT_EQ(CORVPubTools::MessageBox(nullptr, u"Delete?", u"Dunsellow", 0x24), 0);
  // The queued Yes is still pending, which shows no box ran. Clearing it keeps it from answering a
  // box in a later test.
  EXPECT_EQ(hl::PendingModalAnswers(), 1u);
  hl::ClearModalAnswers();
}

TEST(CornerMessageBox, ALayoutMissingAnIconStillShowsTheBox) {
  // Renames the element view_iconHAND, so the box meets a layout that lacks one of its icon names.
  MakeMainBundle("name=\"view_iconHAND\"", "name=\"view_other\"");
  hl::AnswerNextModal("butn_Ok");
  EXPECT_EQ(CORVPubTools::MessageBox(nullptr, u"Done.", u"Dunsellow", 0x10), 1);
}

TEST(CornerMessageBox, WidthFollowsTheScreenAndTheText) {
  MakeMainBundle();
  CCornerMessageBox box(nullptr, u"The media folder was changed.", u"Dunsellow", 0);
  // These tests call Create and InitUI themselves instead of ShowMessageBox, so each one closes
  // the box at its end.
  ASSERT_TRUE(box.Create(LayoutPath().c_str(), nullptr, nullptr));
  ASSERT_EQ(box.InitUI(), 1);
  // On a 1024-pixel-wide screen a text that fits gives at most 640 pixels.
  SIZE s = CCornerMessageBox::MeasureBox(box.Root(), 1024, 768);
  EXPECT_LE(s.cx, 640);
  EXPECT_GE(s.cx, 300);
  EXPECT_GT(s.cy, 60);
  // Never narrower than 300, however small the screen.
  const SIZE narrow = CCornerMessageBox::MeasureBox(box.Root(), 320, 768);
  EXPECT_EQ(narrow.cx, 300);
  // The whole box (buttons included) fits in its height at the size last
  // measured.
  qel::Element* row = box.Root()->FindByName("butn_Ok", true)->Parent();
  EXPECT_LE(row->Bounds().bottom, narrow.cy);
  EXPECT_GT(box.Root()->FindByName("view_text", true)->Bounds().bottom, 0);

  // Placed in the middle of the work area; the shape cuts both top corners.
  SRect32 b;
  box.GetWindowRect(&b);
  const int32_t w = b.right - b.left, h = b.bottom - b.top;
  EXPECT_GE(w, 300);
  EXPECT_LE(w, 1440);
  EXPECT_GE(b.top, 0);
  // Builds a region from the window size and Shape's rectangles. Both top corner pixels fall
  // outside it, while the top middle and both bottom corners fall inside.
  ORVRegion shape{SRect32{0, 0, w, h}, box.Shape()};
  EXPECT_FALSE(shape.Contains(POINT{0, 0}));
  EXPECT_FALSE(shape.Contains(POINT{w - 1, 0}));
  EXPECT_TRUE(shape.Contains(POINT{w / 2, 0}));
  EXPECT_TRUE(shape.Contains(POINT{0, h - 1}));
  EXPECT_TRUE(shape.Contains(POINT{w - 1, h - 1}));
  // The corner property holds the address of the box's own CornerMasks, compared by identity.
  EXPECT_EQ(box.GetProperty(kCornerPropCreator, kCornerPropTag), &box.CornerMasks());
  box.Close();
}

TEST(CornerMessageBox, OnAWideScreenAShortTextWrapsAtAReadableWidth) {
  MakeMainBundle();
  const char16_t* text = u"The help cannot be shown: no program to show web pages is set up on this computer.\n\n"
                         u"Install a web browser, then try again.";
  CCornerMessageBox box(nullptr, text, u"Dunsellow", 0x30);
  ASSERT_TRUE(box.Create(LayoutPath().c_str(), nullptr, nullptr));
  ASSERT_EQ(box.InitUI(), 1);
  // On a 1920-pixel screen the width stays at 600 or less, well under the 960 pixels of half the
  // screen.
  const SIZE s = CCornerMessageBox::MeasureBox(box.Root(), 1920, 1080);
  EXPECT_LE(s.cx, 600) << "a line across half the screen";
  EXPECT_GE(s.cx, 300);
  qel::Element* view = box.Root()->FindByName("view_text", true);
  // The first paragraph wraps: more than the two lines of two paragraphs.
  EXPECT_GT(view->Bounds().bottom - view->Bounds().top, 4 * view->FontSize());
  EXPECT_LE(box.Root()->FindByName("butn_Ok", true)->Parent()->Bounds().bottom, s.cy);
  box.Close();
}

TEST(CornerMessageBox, LongTextTakesTheWiderBox) {
  MakeMainBundle();
  std::u16string text;
  // Four hundred repeats of the sentence, far more text than one screen holds.
  for (int i = 0; i < 400; ++i) text += u"The camera could not be opened. ";
  CCornerMessageBox box(nullptr, text.c_str(), u"Dunsellow", 0);
  ASSERT_TRUE(box.Create(LayoutPath().c_str(), nullptr, nullptr));
  ASSERT_EQ(box.InitUI(), 1);
  // At 1024 by 300 the width is exactly 896, and the height goes past the screen's 300 pixels
  // rather than being cut to it.
  SIZE s = CCornerMessageBox::MeasureBox(box.Root(), 1024, 300);
  EXPECT_EQ(s.cx, 896);
  EXPECT_GT(s.cy, 300);
}

TEST(CornerMessageBox, ShippedLayoutHasEveryElementTheBoxUses) {
  const fs::path file = testenv::SourceDir() / kResources / "English.lproj" / "UI" / "messagebox.aui";
  // Loads the shipped layout straight from the source tree, with no bundle or box.
  qel::Element* root = qel::LoadLayoutFile(file.string());
  ASSERT_NE(root, nullptr);
  // The names come from the box's own kButtonNames and kIconNames, so any name added there is
  // checked too, followed by the fixed element names.
  std::vector<const char*> names(CCornerMessageBox::kButtonNames.begin(), CCornerMessageBox::kButtonNames.end());
  names.insert(names.end(), CCornerMessageBox::kIconNames.begin(), CCornerMessageBox::kIconNames.end());
  for (const char* n : {"view_text", "view_title_mac", "cata_drag_mac", "cata_title", "butn_close_mac",
                        "cata_left_caption", "cata_left_text", "cata_left_butn"}) {
    names.push_back(n);
  }
  for (const char* n : names) {
    qel::Element* e = root->FindByName(n, true);
    ASSERT_NE(e, nullptr) << n;
    EXPECT_EQ(e->Name(), n);  // spelled as the box looks it up
  }
  root->Release();
}

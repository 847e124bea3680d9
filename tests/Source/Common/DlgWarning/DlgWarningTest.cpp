// The plug-ins' warning and question dialogs on the headless toolkit: which
// buttons show, what each answer returns, the do-not-show-again box, the
// size that follows the message, the on-screen guard, and the answer of a
// dialog that cannot be shown.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "DialogBundle.h"
#include "DlgWarning.h"
#include "TestEnvironment.h"
#include "qel/QelBackend.h"
#include "qel/QelHeadless.h"
#include "qel/QelMessage.h"
#include "qel/QelTheme.h"

namespace fs = std::filesystem;
namespace hl = qel::headless;

namespace {

// These are the only buttons AnswerAndNote looks for, so a button with another name, such as
// butn_Continue, never lands in Seen::buttons.
constexpr const char* kButtons[] = {"butn_Yes", "butn_No", "butn_OK", "butn_Cancel"};
// In place of a key: the window closed as its title bar or the window
// manager closes it.
constexpr uint32_t kCloseTheWindow = 0xFFFFFFFFu;

using dialogtest::MakeMainBundle;

// What a dialog showed before it was answered: the visible buttons among kButtons, the window's
// height and the message text.
struct Seen {
  std::set<std::string> buttons;
  int32_t height = 0;
  std::u16string text;
};

// Answers the next dialog with `button` (or `key` when button is null),
// noting what it showed first.
void AnswerAndNote(Seen* seen, const char* button, uint32_t key = 0) {
  // The callback runs while the dialog is up. It records what the dialog shows, then posts a close
  // or presses the key. When button is non-null, that button is handed to the toolkit as the
  // answer instead.
  hl::AnswerNextModalBy([seen, key](CQelWindow* w) {
    for (const char* name : kButtons) {
      if (hl::Read(w, name).visible) seen->buttons.insert(name);
    }
    SRect32 r;
    w->GetWindowRect(&r);
    seen->height = r.bottom - r.top;
    seen->text = hl::Read(w, "text_Msg").text;
    // A posted QEL_WM_CLOSE closes the window as the title bar would, rather than through a key
    // the dialog handles.
    if (key == kCloseTheWindow) PostMessage(w->GetWindowRef(), QEL_WM_CLOSE, 0, 0);
    else if (key) hl::PressKey(w, key);
  }, button);
}

class DlgWarningTest : public ::testing::Test {
 protected:
  void SetUp() override {
    hl::ClearModalAnswers();
    MakeMainBundle();
  }
  void TearDown() override { hl::ClearModalAnswers(); }
};

using Box = int32_t (*)(WindowRef, const WCHAR*, const WCHAR*, uint32_t);

// One row per dialog: which box function to call with which flags, how to answer it, the answer
// expected back, and the set of buttons expected to be visible.
struct AnswerCase {
  const char* what;
  Box box;
  uint32_t flags;
  const char* button;  // or a key:
  uint32_t key;
  int32_t answer;
  std::set<std::string> shown;
};

TEST_F(DlgWarningTest, ButtonSetsAndAnswers) {
  const std::set<std::string> yesNo{"butn_Yes", "butn_No"};
  const std::set<std::string> yesNoCancel{"butn_Yes", "butn_No", "butn_Cancel"};
  const std::set<std::string> ok{"butn_OK"};
  const std::set<std::string> okCancel{"butn_OK", "butn_Cancel"};
  // Escape and closing the window both give the same answer as Cancel: 2 in the three-way set and
  // 1 in yes/no. The 0x40 bit above the set number is ignored. Sets 2 and 5 show none of the four
  // buttons, yet Return still gives 0 and Escape 1.
  const AnswerCase cases[] = {
      {"yes/no: Yes", vMessageBox, kWarnYesNo, "butn_Yes", 0, 0, yesNo},
      {"yes/no: No", vMessageBox, kWarnYesNo, "butn_No", 0, 1, yesNo},
      {"yes/no: Return", vMessageBox, kWarnYesNo, nullptr, QEL_KEY_RETURN, 0, yesNo},
      {"yes/no: Escape", vMessageBox, kWarnYesNo, nullptr, QEL_KEY_ESCAPE, 1, yesNo},
      {"OK", vMessageBox, kWarnOK, "butn_OK", 0, 0, ok},
      {"OK: keypad Enter", vMessageBox2, kWarnOK, nullptr, QEL_KEY_ENTER, 0, ok},
      {"OK/Cancel: Cancel", vMessageBox2, kWarnOKCancel, "butn_Cancel", 0, 1, okCancel},
      {"three-way: Yes", vMessageBox3, kWarnYesNoCancel, "butn_Yes", 0, 0, yesNoCancel},
      {"three-way: No", vMessageBox3, kWarnYesNoCancel, "butn_No", 0, 1, yesNoCancel},
      {"three-way: Cancel", vMessageBox3, kWarnYesNoCancel, "butn_Cancel", 0, 2, yesNoCancel},
      {"three-way: Escape", vMessageBox3, kWarnYesNoCancel, nullptr, QEL_KEY_ESCAPE, 2, yesNoCancel},
      {"three-way: window closed", vMessageBox3, kWarnYesNoCancel, nullptr, kCloseTheWindow, 2, yesNoCancel},
      {"yes/no: window closed", vMessageBox, kWarnYesNo, nullptr, kCloseTheWindow, 1, yesNo},
      {"high bits ignored", vMessageBox, 0x40 | kWarnYesNo, "butn_No", 0, 1, yesNo},
      {"set 2: no button, Return", vMessageBox, 2, nullptr, QEL_KEY_RETURN, 0, {}},
      {"set 5: no button, Escape", vMessageBox, 5, nullptr, QEL_KEY_ESCAPE, 1, {}},
  };
  for (const AnswerCase& c : cases) {
    SCOPED_TRACE(c.what);
    Seen seen;
    AnswerAndNote(&seen, c.button, c.key);
    // The caption argument "ignored" is never checked; only the message must reach text_Msg.
    EXPECT_EQ(c.box(nullptr, u"Delete the selected photos?", u"ignored", c.flags), c.answer);
    EXPECT_EQ(seen.buttons, c.shown);
    EXPECT_EQ(seen.text, u"Delete the selected photos?");
    // Zero pending answers shows that the queued answer was used by this dialog and not left for
    // the next row.
    EXPECT_EQ(hl::PendingModalAnswers(), 0u);
  }
}

// A question in verbs: the affirmative says what it does, the negative is
// the layout's Cancel; a destructive one is drawn so, and Return declines.
TEST_F(DlgWarningTest, QuestionsInVerbsAndADestructiveAnswerIsNeverTheDefault) {
  struct Case {
    const char* what;
    uint32_t flags;
    WarningButtons words;
    const char* yes;
    const char* no;
    uint32_t key;
    const char* button;
    int32_t answer;
  } cases[] = {
      {"trash: Return declines", kWarnYesNo, {u"Move to Trash", {}, true}, "butn_Yes", "butn_No", QEL_KEY_RETURN,
       nullptr, 1},
      {"trash: its button agrees", kWarnYesNo, {u"Move to Trash", {}, true}, "butn_Yes", "butn_No", 0, "butn_Yes", 0},
      {"send: Return agrees", kWarnOKCancel, {u"Send Anyway", {}, false}, "butn_OK", "butn_Cancel", QEL_KEY_RETURN,
       nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::u16string yes, no;
    uint32_t face = 0;
    int32_t yesWidth = 0;
    // Reads both button labels, the affirmative button's background and its width before the key
    // is pressed, because the dialog is gone once it has been answered.
    hl::AnswerNextModalBy([&](CQelWindow* w) {
      yes = hl::Read(w, c.yes).text;
      no = hl::Read(w, c.no).text;
      qel::Element* button = qel::Element::From(w->GetElementByName(c.yes));
      face = button->Background();
      yesWidth = button->FrameSize().cx;
      if (c.key) hl::PressKey(w, c.key);
    }, c.button);
    EXPECT_EQ(vMessageBox(nullptr, u"Move the selected files to the Trash?", u"", c.flags, c.words), c.answer);
    EXPECT_EQ(yes, c.words.yes);
    // The negative button always reads "Cancel", for both the yes/no and the OK/Cancel set.
    EXPECT_EQ(no, u"Cancel");
    // The affirmative button uses the theme's destructive colour exactly when the words mark it
    // destructive.
    EXPECT_EQ(face == qel::kTheme.destructive, c.words.destructive);
    // The affirmative button is at least 96 wide, whatever its words are.
    EXPECT_GE(yesWidth, 96);
  }
}

TEST_F(DlgWarningTest, ADialogThatCannotBeShownNeverAgrees) {
  // Replaces the bundle built in SetUp with one whose UI folder is empty, so none of the three
  // dialogs can load its layout.
  MakeMainBundle(false);
  hl::AnswerNextModal("butn_Yes");  // must stay unused: nothing is shown
  // A dialog that cannot be shown declines: 1 for both two-way boxes and 2 for the three-way box,
  // never 0.
  EXPECT_EQ(vMessageBox(nullptr, u"Delete?", u"", kWarnYesNo), 1);
  EXPECT_EQ(vMessageBox2(nullptr, u"Delete?", u"", kWarnOKCancel), 1);
  EXPECT_EQ(vMessageBox3(nullptr, u"Save?", u"", kWarnYesNoCancel), 2);
  // The answer queued above is still pending, which shows that none of the three dialogs ever
  // became modal.
  EXPECT_EQ(hl::PendingModalAnswers(), 1u);
}

TEST_F(DlgWarningTest, TheDialogGrowsWithItsMessageAndKeepsItsLeastHeight) {
  Seen shortText, longText, emptyText;
  AnswerAndNote(&shortText, "butn_OK");
  vMessageBox(nullptr, u"Done.", u"", kWarnOK);
  std::u16string paragraph;
  // Twelve copies of a 63-character sentence make 756 characters, enough to wrap over many lines.
  for (int i = 0; i < 12; ++i) paragraph += u"This line of the message is long enough to wrap in the dialog. ";
  AnswerAndNote(&longText, "butn_OK");
  vMessageBox(nullptr, paragraph.c_str(), u"", kWarnOK);
  AnswerAndNote(&emptyText, "butn_OK");
  vMessageBox(nullptr, u"", u"", kWarnOK);
  // The long message must make the dialog more than 60 taller than the one-line message does.
  EXPECT_GT(longText.height, shortText.height + 60);
  // A one-line message still leaves room for the icon: never shorter than
  // the layout's title, icon and buttons.
  EXPECT_GE(shortText.height, 38 + 20 + 32 + 54);
  // An empty message still yields a dialog with a positive height rather than a collapsed one.
  EXPECT_GT(emptyText.height, 0);
}

TEST_F(DlgWarningTest, ADialogMovedOutOfReachComesBack) {
  SRect32 moved{};
  const SRect32 work = qel::CurrentBackend().WorkArea();
  hl::AnswerNextModalBy([&moved](CQelWindow* w) {
    SRect32 r;
    w->GetWindowRect(&r);
    const int32_t width = r.right - r.left, height = r.bottom - r.top;
    // Moves the dialog so its top sits 300 above the screen; the top is expected to come back to
    // the work area's top.
    SRect32 above{r.left, -300, r.left + width, -300 + height};
    w->MoveWindow(&above);
    w->GetWindowRect(&moved);
    // Then moves it far past the right edge, to x = 5000.
    SRect32 right{5000, r.top, 5000 + width, r.top + height};
    w->MoveWindow(&right);
    SRect32 after;
    w->GetWindowRect(&after);
    // Stores the left edge after the second move in moved.right. The check expects it to equal
    // work.right - 30, which keeps 30 of the dialog inside the work area.
    moved.right = after.left;  // where the second move ended
  }, "butn_OK");
  vMessageBox(nullptr, u"Moved", u"", kWarnOK);
  EXPECT_EQ(moved.top, work.top);
  EXPECT_EQ(moved.right, work.right - 30);
}

class DlgWarningWithCheckTest : public DlgWarningTest {
 protected:
  // Every dialog in this fixture uses the check-box layout from the bundle that SetUp built.
  static CQelStringW Layout() { return vGetWarningUI(u"WarningMsgWithCheckBox.aui", 1); }
};

TEST_F(DlgWarningWithCheckTest, AnswersAndTheDoNotShowAgainBox) {
  struct Case {
    const char* what;
    bool tick;
    const char* button;
    uint32_t key;
    int32_t answer;
    bool showAgain;
  };
  // Ticking the box turns ShowAgain false whatever the answer. Return answers as Continue does
  // (0), and Escape as Cancel does (1).
  const Case cases[] = {
      {"continue", false, "butn_Continue", 0, 0, true},
      {"ticked, continue", true, "butn_Continue", 0, 0, false},
      {"ticked, Return", true, nullptr, QEL_KEY_RETURN, 0, false},
      {"cancel", false, "butn_Cancel", 0, 1, true},
      {"Escape", false, nullptr, QEL_KEY_ESCAPE, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CDlgWarningWithCheck dialog(nullptr, u"Super quality is slower.", 0, 0);
    ASSERT_TRUE(dialog.Create(Layout().c_str(), nullptr, nullptr));
    EXPECT_EQ(hl::Read(&dialog, "view").text, u"Super quality is slower.");
    hl::AnswerNextModalBy([&c](CQelWindow* w) {
      // Wrapped in EXPECT, so a missing check box is reported while the row still runs.
      if (c.tick) { EXPECT_TRUE(hl::Click(w, "chck_NotShowAgain")); }
      if (c.key) hl::PressKey(w, c.key);
    }, c.button);
    EXPECT_EQ(dialog.DoModal(), c.answer);
    EXPECT_EQ(dialog.ShowAgain(), c.showAgain);
  }
}

TEST_F(DlgWarningWithCheckTest, OkOnlyShowsOneButton) {
  // The last argument is 1 here, where the other test passes 0; with it only butn_Ok shows. Note
  // its spelling differs from the plain layout's butn_OK.
  CDlgWarningWithCheck dialog(nullptr, u"Noted.", 0, 1);
  ASSERT_TRUE(dialog.Create(Layout().c_str(), nullptr, nullptr));
  EXPECT_FALSE(hl::Read(&dialog, "butn_Continue").visible);
  EXPECT_FALSE(hl::Read(&dialog, "butn_Cancel").visible);
  EXPECT_TRUE(hl::Read(&dialog, "butn_Ok").visible);
  hl::AnswerNextModal("butn_Ok");
  EXPECT_EQ(dialog.DoModal(), 0);
}

}  // namespace

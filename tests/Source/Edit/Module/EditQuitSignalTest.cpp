// SIGTERM while a window that asks nothing is up (the progress of a movie's
// save, "The movie was saved.") ends the program as it does with no window
// up; edits left unsaved are still asked about, and that question is the one
// thing the program waits on.
#include <gtest/gtest.h>

#include <glib.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "EditModuleFixture.h"
#include "os/AppleEvents.h"
#include "qel/QelImage.h"
#include "qel/QelHeadless.h"
#include "qel/QelWideText.h"

namespace fs = std::filesystem;
namespace hl = qel::headless;

namespace {

class EditQuitSignal : public EditModuleTest {
 protected:
  // The texts of the windows shown, in order.
  std::vector<std::string> shown_;
  void Record(CQelWindow* w) {
    const std::u16string text = hl::Read(w, "text_Msg").text;
    shown_.push_back(text.empty() ? "(a window without a message)" : QelToUTF8(text));
  }
  // Pumps until `done` (a signal reaches the loop from GLib's own thread,
  // whenever that runs); false after a generous wait.
  template <typename Done>
  bool PumpUntil(Done done) {
    for (int i = 0; i < 6000 && !done(); ++i) {
      Pump();
      g_usleep(10000);
    }
    return done();
  }
  // Queues `n` answers that record the window and then do `then`.
  void Expect(int n, const char* button, bool signal = false) {
    for (int i = 0; i < n; ++i)
      hl::AnswerNextModalBy(
          [this, signal](CQelWindow* w) {
            Record(w);
            if (signal) std::raise(SIGTERM);
          },
          button);
  }
};

struct Case {
  const char* name;
  bool atProgress;  // else at "The movie was saved."
};

class EditQuitSignalAt : public EditQuitSignal, public ::testing::WithParamInterface<Case> {};

TEST_P(EditQuitSignalAt, TheWindowGoesAndOnlyTheUnsavedEditsAreAskedAbout) {
  MakeMovie("lesson.mov");
  Start();
  LaunchEdit();
  ASSERT_TRUE(MovieOpened());
  ASSERT_TRUE(hl::MoveSlider(&Frame(), "hscrl_1", 50));
  Pump();
  ASSERT_TRUE(Enabled("butn_Reset"));
  hl::AnswerNextFileChooser({(MediaFolder() / "copy.mov").string()});
  if (GetParam().atProgress) {
    Expect(1, nullptr, true);  // the progress: SIGTERM while the movie is written
  } else {
    Expect(1, nullptr);         // the progress, until the movie is written
    Expect(1, nullptr, true);   // "The movie was saved.": SIGTERM, no answer
  }
  // Whatever comes next is recorded; the question about the edits is
  // answered "Don't Save".
  Expect(1, "butn_No");
  Expect(3, "butn_OK");
  ASSERT_TRUE(hl::Click(&Frame(), "butn_Saveas"));
  EXPECT_TRUE(PumpUntil([] { return theApp.QuitRequested(); })) << "the program did not end";
  const size_t before = GetParam().atProgress ? 1 : 2;
  ASSERT_GE(shown_.size(), before + 1);
  std::vector<std::string> after(shown_.begin() + long(before), shown_.end());
  ASSERT_EQ(after.size(), 1u) << "asked after the signal: " << ::testing::PrintToString(after);
  EXPECT_NE(after[0].find("the changes to"), std::string::npos) << after[0];
  hl::ClearModalAnswers();
}

INSTANTIATE_TEST_SUITE_P(Windows, EditQuitSignalAt,
                         ::testing::Values(Case{"Progress", true}, Case{"MovieSaved", false}),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// SIGTERM with edits open and no window up: the question is asked; Cancel
// keeps the program running, and its pictures decode again.
TEST_F(EditQuitSignal, CancellingTheQuestionKeepsTheProgramAndItsDecodes) {
  MakePhoto("b.jpg", 100, 100, 100);
  MakePhoto("a.jpg", 60, 60, 60);
  Start();
  LaunchEdit();
  ASSERT_EQ(Current(), "a.jpg");
  ASSERT_TRUE(hl::MoveSlider(&Frame(), "hscrl_1", 50));
  Pump();
  Expect(1, "butn_Cancel");
  std::raise(SIGTERM);
  PumpUntil([this] { return !shown_.empty(); });
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_NE(shown_[0].find("the changes to"), std::string::npos) << shown_[0];
  EXPECT_FALSE(theApp.QuitRequested());
  EXPECT_FALSE(plat::QuitSignalArrived());
  // The toolkit's decodes, which a signal stops, work.
  qel::Picture* picture = qel::OpenPictureFile((MediaFolder() / "b.jpg").string(), nullptr);
  EXPECT_NE(picture, nullptr);
  if (picture) picture->Release();
  hl::ClearModalAnswers();
}

}  // namespace

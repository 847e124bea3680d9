// The capture page's dialogs in the running program: the camera lost while
// another input remains, and the reminder before super quality at a large
// preview size.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <filesystem>
#include <vector>

#include "CaptureModuleFixture.h"
#include "TestEnvironment.h"
#include "qel/QelHeadless.h"
#include "qel/QelMessage.h"
#include "qel/QelWideText.h"

namespace fs = std::filesystem;
namespace hl = qel::headless;

namespace {

TEST_F(CaptureModuleTest, YesToALostCameraWithOneInputLeftStartsItAgain) {
  // The stand-in goes away after 15 frames of every start.
  ::setenv("DUNSELLOW_SYNTHETIC_CAMERA", "bounds=1280x720,fps=30,lose_at=15", 1);
  // Answered before the start: the first loss may come while it starts.
  bool hidden = false;
  hl::AnswerNextModalBy([&hidden](CQelWindow* w) { hidden = !hl::Read(w, "comb_devicelist").visible; }, "butn_Yes");
  hl::AnswerNextModal("butn_No");
  Start();
  LaunchCapture();
  ASSERT_TRUE(WaitFor([this] { return Trace("capture device lost").size() == 2; }));
  EXPECT_TRUE(hidden);
  EXPECT_EQ(Trace("capture device lost"),
            (std::vector<std::string>{"capture device lost 0", "capture device lost 1"}));
  EXPECT_EQ(Preference("VideoDevice"), "\"Input 1\"");
  EXPECT_EQ(Trace("capture camera 1").size(), 2u);  // started again after Yes
}

// The camera or the microphone goes while a movie is recorded: the movie
// is kept, and a message names it (before the question about another
// camera, which a lost camera always brings).
class DeviceLostWhileRecording : public CaptureModuleTest {
 protected:
  void TearDown() override {
    CaptureModuleTest::TearDown();
    ::unsetenv("DUNSELLOW_SYNTHETIC_MICROPHONE");
  }
  // What the windows said, in order ("question" for the camera's question).
  std::vector<std::u16string> Record(bool camera) {
    SeedPreferences("{\"bWithAudio\": 1}");
    Start();
    LaunchCapture();
    std::vector<std::u16string> said;
    hl::AnswerNextModalBy([&said](CQelWindow* w) { said.push_back(hl::Read(w, "text_Msg").text); }, "butn_OK");
    if (camera) hl::AnswerNextModalBy([&said](CQelWindow*) { said.push_back(u"question"); }, "butn_No");
    Command(u"-Capture/Record");
    EXPECT_TRUE(WaitFor([this] { return !Trace("capture recording ").empty(); }));
    if (takeName_) {
      taken_ = Trace("capture recording ")[0].substr(std::string("capture recording ").size());
      testenv::WriteFile(taken_, "came meanwhile");
    }
    // Unplugged once the movie is a second long.
    EXPECT_TRUE(WaitFor([this] { return !Trace("capture length 1 s").empty(); }));
    testenv::WriteFile(Unplug(), "");
    EXPECT_TRUE(WaitFor([] { return hl::PendingModalAnswers() == 0; }, 60));
    EXPECT_EQ(Find("chck_video")->Check(), 0);
    return said;
  }
  std::string Movie() {
    const std::vector<std::string> movies = Trace("capture movie ");
    if (movies.size() != 1) return "(" + std::to_string(movies.size()) + " movies)";
    return fs::path(movies[0].substr(std::string("capture movie ").size())).filename().string();
  }
  // The file whose making unplugs the stand-in (lose_when).
  fs::path Unplug() {
    if (unplug_.empty()) unplug_ = testenv::MakeTempDir("unplug") / "now";
    return unplug_;
  }
  fs::path unplug_;
  // A file takes the movie's name as soon as the recording begins.
  bool takeName_ = false;
  fs::path taken_;
};

TEST_F(DeviceLostWhileRecording, TheCamera) {
  ::setenv("DUNSELLOW_SYNTHETIC_CAMERA", ("bounds=640x480,fps=30,lose_when=" + Unplug().string()).c_str(), 1);
  const std::vector<std::u16string> said = Record(true);
  EXPECT_EQ(said, (std::vector<std::u16string>{
                      QelFromUTF8("The camera was disconnected, so the recording was stopped. What was recorded until "
                                  "then was kept: \xe2\x81\xa8" + Movie() + "\xe2\x81\xa9."),
                      u"question"}));
}

// The movie was kept under the next free name: the message names that.
TEST_F(DeviceLostWhileRecording, TheCameraWhileAFileTookTheMoviesName) {
  ::setenv("DUNSELLOW_SYNTHETIC_CAMERA", ("bounds=640x480,fps=30,lose_when=" + Unplug().string()).c_str(), 1);
  takeName_ = true;
  const std::vector<std::u16string> said = Record(true);
  ASSERT_FALSE(taken_.empty());
  const std::string kept = taken_.stem().string() + " (2).mov";
  EXPECT_EQ(said, (std::vector<std::u16string>{
                      QelFromUTF8("The camera was disconnected, so the recording was stopped. What was recorded until "
                                  "then was kept: \xe2\x81\xa8" + kept + "\xe2\x81\xa9."),
                      u"question"}));
  EXPECT_EQ(testenv::ReadFile(taken_), "came meanwhile");
}

TEST_F(DeviceLostWhileRecording, TheMicrophone) {
  ::setenv("DUNSELLOW_SYNTHETIC_MICROPHONE", ("lose_when=" + Unplug().string()).c_str(), 1);
  const std::vector<std::u16string> said = Record(false);
  EXPECT_EQ(said, (std::vector<std::u16string>{QelFromUTF8(
                      "The microphone was disconnected, so the recording was stopped. What was recorded until then "
                      "was kept: \xe2\x81\xa8" + Movie() + "\xe2\x81\xa9.")}));
}

TEST_F(CaptureModuleTest, ReturnInTheLostCameraDialogKeepsTheChosenInput) {
  ::setenv("DUNSELLOW_SYNTHETIC_CAMERA", "bounds=1280x720,fps=30,lose_at=15,inputs=Input 1|Input 2", 1);
  // Answered before the start: the first loss may come while it starts.
  bool shown = false;
  hl::AnswerNextModalBy([&shown](CQelWindow* w) {
    shown = hl::Read(w, "comb_devicelist").visible;
    hl::SelectItem(w, "comb_devicelist", 1);
    hl::PressKey(w, 13);
  });
  hl::AnswerNextModal("butn_No");
  Start();
  LaunchCapture();
  const bool asked = WaitFor([this] { return !Trace("capture device lost 1").empty(); });
  ASSERT_TRUE(asked);
  EXPECT_TRUE(shown);
  EXPECT_EQ(Trace("capture device lost 0").size(), 1u);  // Return is Yes
  EXPECT_EQ(Preference("VideoDevice"), "\"Input 2\"");
}

TEST_F(CaptureModuleTest, SuperQualityAtALargeSizeAsksFirst) {
  SeedPreferences("{\"VideoResolution\": " + std::to_string(720 << 16 | 1280) + "}");
  Start();
  LaunchCapture();
  ASSERT_TRUE(WaitForPicture());

  // Cancel: super quality stays off and the reminder comes again.
  hl::AnswerNextModal("butn_Cancel");
  ASSERT_TRUE(hl::Click(&Frame(), "chck_SupperQuality"));
  Pump();
  EXPECT_EQ(Find("chck_SupperQuality")->Check(), 0);
  EXPECT_FALSE(Shown("cata_denoise"));
  EXPECT_EQ(Preference("RemindSupperQuality"), "1");

  // Continue with the box ticked: on, and never asked again.
  hl::AnswerNextModalBy([](CQelWindow* w) { EXPECT_TRUE(hl::Click(w, "chck_NotShowAgain")); }, "butn_Continue");
  ASSERT_TRUE(hl::Click(&Frame(), "chck_SupperQuality"));
  Pump();
  EXPECT_EQ(Find("chck_SupperQuality")->Check(), 1);
  EXPECT_TRUE(Shown("cata_denoise"));
  EXPECT_TRUE(Shown("cata_delighting"));
  EXPECT_EQ(Preference("RemindSupperQuality"), "0");
  EXPECT_EQ(Preference("EnableSupperQuality"), "1");

  ASSERT_TRUE(hl::Click(&Frame(), "chck_SupperQuality"));  // off
  ASSERT_TRUE(hl::Click(&Frame(), "chck_SupperQuality"));  // on, without a question
  Pump();
  EXPECT_EQ(Find("chck_SupperQuality")->Check(), 1);
  EXPECT_EQ(Trace("capture super quality reminder"),
            (std::vector<std::string>{"capture super quality reminder 1", "capture super quality reminder 0"}));
}

}  // namespace

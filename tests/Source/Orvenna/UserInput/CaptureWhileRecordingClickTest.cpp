// A recording as a user meets it through the X server: the time counter on
// the page and in full screen (a double click fills the screen, once), the
// quit key while it records, the camera pulled out, and Print with a movie
// chosen. The stand-in camera shows still colour bars, whose top holds no
// pure white: white there is the counter's text.
#include <cstdlib>

#include "PngColours.h"
#include "ProgramUser.h"

namespace fs = std::filesystem;

namespace {

class CaptureWhileRecordingClick : public ProgramUser {
 public:
  void Open(const char* camera = "bounds=640x480,fps=30,pattern=bars") {
    ::setenv("DUNSELLOW_SYNTHETIC_CAMERA", camera, 1);
    Start(true);
    OpenCapture();
    ASSERT_TRUE(user_->WaitFor([this] { return Enabled("butn_image"); }, 30));
  }
  void TearDown() override {
    ProgramUser::TearDown();
    ::unsetenv("DUNSELLOW_SYNTHETIC_CAMERA");
  }
  int Check(const char* name) {
    int check = -1;
    user_->OnMain([&] {
      if (qel::Element* e = Find(name)) check = e->Check();
    });
    return check;
  }
  SRect32 BoundsIn(CQelWindow* w, const char* name) {
    SRect32 r{};
    user_->OnMain([&] {
      if (qel::Element* e = qel::Element::From(w->GetElementByName(name))) r = e->Bounds();
    });
    return r;
  }
  static fs::path Shot(const char* name) { return testenv::BuildDir() / "screenshots" / name; }
  // White pixels in the corner of a view where the counter stands.
  static size_t CounterPixels(const fs::path& png, const SRect32& view) {
    return testpng::PixelsOf(png, 0xFFFFFF, view.left, view.top, view.left + 260, view.top + 60);
  }
  void StartRecording() {
    ASSERT_TRUE(user_->Click(Frame(), "chck_video"));
    ASSERT_TRUE(user_->WaitFor([&] { return Check("chck_video") == 1 && !Enabled("butn_image"); }));
  }
  void StopRecording() {
    ASSERT_TRUE(user_->Click(Frame(), "chck_video"));
    ASSERT_TRUE(user_->WaitFor([&] { return Check("chck_video") == 0 && Enabled("butn_image"); }));
  }
  // The message now in front: its text, after `inside` ran on it; OK clicked.
  std::u16string Message(const std::function<void(CQelModalWnd*)>& inside = {}) {
    CQelModalWnd* box = nullptr;
    std::u16string text;
    EXPECT_TRUE(user_->WaitFor([&] { return (box = Modal()) != nullptr && ShownIn(box, "text_Msg"); }, 60))
        << "no message came";
    if (!box) return text;
    EXPECT_TRUE(user_->WaitUntilReady(box, "butn_OK"));
    user_->OnMain([&] { text = qel::Element::From(box->GetElementByName("text_Msg"))->Text(); });
    if (inside) inside(box);
    EXPECT_TRUE(user_->Click(box, "butn_OK"));
    EXPECT_TRUE(user_->WaitFor([box] { return Modal() != box; }));
    return text;
  }
};

// Record, full screen, a double click (fills the screen, and stays so),
// Escape: the counter is on the full screen in both modes and on the page
// afterwards. Ctrl+Q while it records says why nothing quits.
TEST_F(CaptureWhileRecordingClick, TheCounterInAndAfterFullScreenAndTheQuitKey) {
  Open();
  StartRecording();
  user_->Run([&] {
    ASSERT_TRUE(user_->Click(Frame(), "butn_fullScreen"));
    CQelModalWnd* full = nullptr;
    ASSERT_TRUE(user_->WaitFor([&] { return (full = Modal()) != nullptr && ShownIn(full, "view_PreviewCamera"); }));
    ASSERT_TRUE(user_->WaitUntilReady(full, "view_PreviewCamera"));
    // Fitted: the whole picture on the screen; filling: past one edge.
    auto filling = [](const SRect32& r) { return r.left < 0 || r.top < 0; };
    const SRect32 fitted = BoundsIn(full, "view_PreviewCamera");
    ASSERT_FALSE(filling(fitted));
    user_->Settle();
    ShootScreen("capture-fullscreen-recording-fit.png");
    EXPECT_GT(CounterPixels(Shot("capture-fullscreen-recording-fit.png"), fitted), 50u);

    // One double click, as the desktop times it: filling, and no second step.
    auto centre = user_->Where(full, "view_PreviewCamera");
    ASSERT_TRUE(centre);
    ASSERT_TRUE(user_->DoubleClickAt(*centre));
    ASSERT_TRUE(user_->WaitFor([&] { return filling(BoundsIn(full, "view_PreviewCamera")); }))
        << "a double click did not fill the screen";
    user_->Settle();
    EXPECT_TRUE(filling(BoundsIn(full, "view_PreviewCamera"))) << "the double click switched twice";
    ShootScreen("capture-fullscreen-recording-fill.png");
    EXPECT_GT(CounterPixels(Shot("capture-fullscreen-recording-fill.png"), SRect32{0, 0, 400, 90}), 50u)
        << "filling the screen put the counter off it";

    ASSERT_TRUE(user_->Key("Escape"));
    ASSERT_TRUE(user_->WaitFor([this] { return Modal() == nullptr && OnlyTheMainWindow(); }));
    user_->Settle();
    Shoot(Frame(), "capture-page-recording-after-fullscreen.png");
    EXPECT_GT(CounterPixels(Shot("capture-page-recording-after-fullscreen.png"), BoundsIn(Frame(), "view_PreviewCamera")),
              50u)
        << "the page lost its counter in full screen";

    // Ctrl+Q while recording: a window says why the program stays.
    ASSERT_TRUE(user_->Key(Frame(), "ctrl+q"));
    const std::u16string said = Message([&](CQelModalWnd* box) { Shoot(box, "capture-quit-while-recording.png"); });
    EXPECT_EQ(said, u"A movie is being recorded. Stop the recording before you quit.");
  });
  EXPECT_EQ(Check("chck_video"), 1) << "the recording stopped";
  StopRecording();
}

// The camera goes away while a movie is recorded: a window says that the
// recording was stopped and kept, naming the movie, before the question
// about another camera.
TEST_F(CaptureWhileRecordingClick, ACameraLostWhileRecordingSaysTheMovieWasKept) {
  // Gone after 8 s of pictures.
  Open("bounds=640x480,fps=30,pattern=bars,lose_at=240");
  StartRecording();
  user_->Run([&] {
    const std::u16string said =
        Message([&](CQelModalWnd* box) { Shoot(box, "capture-camera-lost-while-recording.png"); });
    EXPECT_EQ(said.rfind(u"The camera was disconnected, so the recording was stopped. What was recorded until then "
                         u"was kept: ", 0), 0u)
        << QelToUTF8(said);
    EXPECT_NE(said.find(u".mov."), std::u16string::npos) << QelToUTF8(said);
    // Then the question the camera's loss always asks.
    CQelModalWnd* question = nullptr;
    ASSERT_TRUE(user_->WaitFor([&] { return (question = Modal()) != nullptr && ShownIn(question, "butn_No"); }));
    ASSERT_TRUE(user_->WaitUntilReady(question, "butn_No"));
    ASSERT_TRUE(user_->Click(question, "butn_No"));
    ASSERT_TRUE(user_->WaitFor([this] { return Modal() == nullptr; }));
  });
  EXPECT_EQ(Check("chck_video"), 0);
}

// Print with only a movie chosen: a window says that movies are not
// printed, and no print dialog opens.
TEST_F(CaptureWhileRecordingClick, PrintWithAMovieChosenSaysMoviesAreNotPrinted) {
  Open();
  StartRecording();
  StopRecording();
  // The new movie is the album's chosen item.
  ASSERT_TRUE(user_->WaitFor([&] { return Enabled("butn_print"); }));
  user_->Run([&] {
    ASSERT_TRUE(user_->Click(Frame(), "butn_print"));
    const std::u16string said = Message([&](CQelModalWnd* box) { Shoot(box, "capture-print-movie.png"); });
    EXPECT_EQ(said, u"Movies cannot be printed. Choose one or more photos to print.");
  });
  EXPECT_TRUE(OnlyTheMainWindow());
}

}  // namespace

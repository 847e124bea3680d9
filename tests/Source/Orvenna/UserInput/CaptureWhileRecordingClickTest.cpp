// A recording as a user meets it through the X server: the time counter on
// the page and in full screen (a double click fills the screen, once), the
// quit key while it records, the camera pulled out, another page opened by a
// second start, a disk that refuses the movie's index, and Print
// with a movie chosen. The stand-in camera shows still colour bars, whose
// top holds no pure white: white there is the counter's text.
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "FileSizeLimit.h"
#include "MovieHeader.h"
#include "PngColours.h"
#include "ProgramUser.h"
#include "media/MovieRecovery.h"
#include "qel/QelAlbum.h"

namespace fs = std::filesystem;

namespace {

class CaptureWhileRecordingClick : public ProgramUser {
 public:
  void Open(const char* camera = "bounds=640x480,fps=30,pattern=bars") {
    ::setenv("DUNSELLOW_SYNTHETIC_CAMERA", camera, 1);
    ListenForSecondStarts();
    Start(true);
    OpenCapture();
    ASSERT_TRUE(user_->WaitFor([this] { return Enabled("butn_image"); }, 30));
  }
  void TearDown() override {
    ProgramUser::TearDown();
    ::unsetenv("DUNSELLOW_SYNTHETIC_CAMERA");
  }
  // The files below the test's private home with this extension.
  static std::vector<fs::path> Files(const std::string& extension) {
    std::vector<fs::path> found;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(testenv::Root(), ec); it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      if (ec) break;
      if (it->path().extension() == extension && it->is_regular_file(ec)) found.push_back(it->path());
    }
    return found;
  }
  // The movie being recorded: the name its hidden ".<name>.part" will take.
  static fs::path MovieBeingRecorded() {
    const std::vector<fs::path> parts = Files(".part");
    if (parts.size() != 1) return {};
    const std::string name = parts[0].filename().string();
    return parts[0].parent_path() / name.substr(1, name.size() - 6);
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
  // Unplugged once some of the movie is written (its file grew).
  const fs::path unplug = testenv::MakeTempDir("unplug") / "now";
  Open(("bounds=640x480,fps=30,pattern=bars,lose_when=" + unplug.string()).c_str());
  StartRecording();
  const fs::path recording = media::RecordingTemporaryPath(MovieBeingRecorded().string());
  std::error_code ec;
  const auto begun = fs::file_size(recording, ec);
  ASSERT_FALSE(ec) << recording;
  ASSERT_TRUE(user_->WaitFor([&] { return fs::file_size(recording, ec) > begun && !ec; }));
  testenv::WriteFile(unplug, "");
  user_->Run([&] {
    const std::u16string said =
        Message([&](CQelModalWnd* box) { Shoot(box, "capture-camera-lost-while-recording.png"); });
    EXPECT_EQ(said.rfind(u"The camera was disconnected, so the recording was stopped. What was recorded until then "
                         u"was kept: ", 0), 0u)
        << QelToUTF8(said);
    EXPECT_NE(said.find(u".mov\u2069."), std::u16string::npos) << QelToUTF8(said);
    // Then the question the camera's loss always asks.
    CQelModalWnd* question = nullptr;
    ASSERT_TRUE(user_->WaitFor([&] { return (question = Modal()) != nullptr && ShownIn(question, "butn_No"); }));
    ASSERT_TRUE(user_->WaitUntilReady(question, "butn_No"));
    ASSERT_TRUE(user_->Click(question, "butn_No"));
    ASSERT_TRUE(user_->WaitFor([this] { return Modal() == nullptr; }));
  });
  EXPECT_EQ(Check("chck_video"), 0);
}

// A second start opens another page while a movie is recorded: the
// recording is stopped and the movie kept, as the page's end allows, and a
// window over the new page says so, naming the movie.
TEST_F(CaptureWhileRecordingClick, AnotherPageOpenedBySecondStartSaysTheRecordingWasKept) {
  Open();
  StartRecording();
  const fs::path movie = MovieBeingRecorded();
  ASSERT_FALSE(movie.empty());
  user_->Run([&] {
    EXPECT_EQ(SecondStart({"-Edit/Open"}), 0) << "the second start was not answered";
    const std::u16string said = Message([&](CQelModalWnd* box) {
      EXPECT_EQ(Module(), "Edit") << "the message came before the page";
      Shoot(box, "capture-recording-stopped-by-another-page.png");
    });
    EXPECT_EQ(said, u"Another page was opened, so the recording was stopped. What was recorded until then was kept: "
                    u"\u2068" + QelFromUTF8(movie.filename().string()) + u"\u2069.");
  });
  EXPECT_EQ(Module(), "Edit");
  EXPECT_TRUE(fs::exists(movie));
  EXPECT_TRUE(Files(".part").empty());
  EXPECT_TRUE(OnlyTheMainWindow());
}

// The disk refuses every write past a size (the kernel's file size limit)
// once the recording is well past it: not even the movie's index can be
// written. The page stops by itself; the movie is kept as it was written,
// and a window says so, naming it as kept (the next free name here: a file
// took its own while it was recorded).
TEST_F(CaptureWhileRecordingClick, AMovieKeptAsWrittenIsSaidNamingIt) {
  Open();
  StartRecording();
  const fs::path taken = MovieBeingRecorded();
  ASSERT_FALSE(taken.empty());
  testenv::WriteFile(taken, "came meanwhile");
  const fs::path recording = media::RecordingTemporaryPath(taken.string());
  ASSERT_TRUE(user_->WaitFor(
      [&] {
        std::error_code ec;
        const auto size = fs::file_size(recording, ec);
        return !ec && size > 1024 * 1024;
      },
      120));
  testenv::FileSizeLimit limit(256 * 1024);
  ASSERT_TRUE(limit.Set());
  const std::string kept = taken.stem().string() + " (2).mov";
  user_->Run([&] {
    const std::u16string said = Message([&](CQelModalWnd* box) {
      limit.Lift();
      Shoot(box, "capture-movie-kept-as-written.png");
    });
    EXPECT_EQ(said, QelFromUTF8("The disk refused to write the end of the movie, so it was kept as it was recorded: "
                                "\xe2\x81\xa8" + kept + "\xe2\x81\xa9. It plays, but some programs may not show its length until the program "
                                "finishes it at a later start."));
  });
  limit.Lift();
  EXPECT_EQ(Check("chck_video"), 0);
  const fs::path movie = taken.parent_path() / kept;
  EXPECT_TRUE(fs::exists(movie));
  EXPECT_GT(moviehead::Read(movie).fragments, 0) << "not kept as written";
  EXPECT_EQ(testenv::ReadFile(taken), "came meanwhile");
}

// Print with a photo and a movie chosen: a window says that the movie is
// left out, and the print dialog opens with the photo.
TEST_F(CaptureWhileRecordingClick, PrintWithAPhotoAndAMovieSaysTheMovieIsLeftOut) {
  Open();
  ASSERT_TRUE(user_->Click(Frame(), "butn_image"));
  ASSERT_TRUE(user_->WaitFor([] { return Files(".jpg").size() == 1; }));
  StartRecording();
  const fs::path movie = MovieBeingRecorded();
  StopRecording();
  ASSERT_TRUE(user_->WaitFor([&] { return fs::exists(movie); }));
  user_->Run([&] {
    // Both chosen: the movie (the newest) is; a click with Control held
    // adds the photo.
    qel::Album* album = nullptr;
    qel::Element* photo = nullptr;
    ASSERT_TRUE(user_->WaitFor([&] {
      album = dynamic_cast<qel::Album*>(Find("albumtable"));
      return album && album->Count() == 2 && album->SelectedCount() == 1 && (photo = album->ItemPanel(1)) != nullptr;
    }));
    ASSERT_TRUE(user_->Hold("ctrl", true));
    const ::testing::AssertionResult clicked = user_->Click(Frame(), photo);
    ASSERT_TRUE(user_->Hold("ctrl", false));
    ASSERT_TRUE(clicked);
    ASSERT_TRUE(user_->WaitFor([&] { return album->SelectedCount() == 2; }));
    ASSERT_TRUE(user_->Click(Frame(), "butn_print"));
    const std::u16string said = Message([&](CQelModalWnd* box) { Shoot(box, "capture-print-movie-left-out.png"); });
    EXPECT_EQ(said, u"Movies cannot be printed, so the movie you chose is left out: \u2068" +
                        QelFromUTF8(movie.filename().string()) + u"\u2069. The photos are printed.");
    // Then the print dialog, which is closed unused.
    CQelModalWnd* print = nullptr;
    ASSERT_TRUE(user_->WaitFor([&] { return (print = Modal()) != nullptr && ShownIn(print, "butn_Cancel"); }, 60))
        << "no print dialog";
    ASSERT_TRUE(user_->WaitUntilReady(print, "butn_Cancel"));
    ASSERT_TRUE(user_->Click(print, "butn_Cancel"));
    ASSERT_TRUE(user_->WaitFor([] { return Modal() == nullptr; }, 60));
  });
  EXPECT_TRUE(user_->WaitFor([this] { return OnlyTheMainWindow(); }));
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

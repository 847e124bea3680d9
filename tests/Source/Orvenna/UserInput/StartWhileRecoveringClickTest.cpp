// The program started over what a killed one left: a recording still being
// made into a movie while the user meets the window. The window is up at
// once, takes a second start's command line meanwhile and draws the page it
// opens on the screen; the message naming the movie comes once it is made,
// and the page's album then lists it.
#include <cairo.h>

#include <algorithm>
#include <cstdint>

#include <sys/stat.h>

#include "MediaTools.h"
#include "NamedLeftovers.h"
#include "ProgramUser.h"
#include "Profile.h"
#include "RecoveryHold.h"
#include "ThumbData.h"
#include "media/MovieRecovery.h"
#include "qel/QelAlbum.h"

namespace fs = std::filesystem;

namespace {

// Pixels that differ between two screenshots inside a rectangle; -1 when
// either cannot be read or their sizes differ.
long DifferingPixels(const fs::path& a, const fs::path& b, const SRect32& r) {
  cairo_surface_t* sa = cairo_image_surface_create_from_png(a.c_str());
  cairo_surface_t* sb = cairo_image_surface_create_from_png(b.c_str());
  long differing = -1;
  if (cairo_surface_status(sa) == CAIRO_STATUS_SUCCESS && cairo_surface_status(sb) == CAIRO_STATUS_SUCCESS &&
      cairo_image_surface_get_width(sa) == cairo_image_surface_get_width(sb) &&
      cairo_image_surface_get_height(sa) == cairo_image_surface_get_height(sb)) {
    differing = 0;
    const int width = cairo_image_surface_get_width(sa), height = cairo_image_surface_get_height(sa);
    const unsigned char* da = cairo_image_surface_get_data(sa);
    const unsigned char* db = cairo_image_surface_get_data(sb);
    const int stride = cairo_image_surface_get_stride(sa);
    for (int y = std::max(0, int(r.top)); y < std::min(height, int(r.bottom)); ++y) {
      const auto* ra = reinterpret_cast<const uint32_t*>(da + y * stride);
      const auto* rb = reinterpret_cast<const uint32_t*>(db + y * cairo_image_surface_get_stride(sb));
      for (int x = std::max(0, int(r.left)); x < std::min(width, int(r.right)); ++x)
        differing += (ra[x] & 0xFFFFFFu) != (rb[x] & 0xFFFFFFu);
    }
  }
  cairo_surface_destroy(sa);
  cairo_surface_destroy(sb);
  return differing;
}

class StartWhileRecovering : public ProgramUser {
 public:
  void TearDown() override {
    ProgramUser::TearDown();
    ::unsetenv("DUNSELLOW_SYNTHETIC_CAMERA");
  }
  static fs::path Shot(const char* name) { return testenv::BuildDir() / "screenshots" / name; }
  // The message that comes, once its button can be clicked, and its text;
  // null when none came.
  CQelModalWnd* Message(std::u16string* text) {
    CQelModalWnd* box = nullptr;
    if (!user_->WaitFor([&] { return (box = Modal()) != nullptr && ShownIn(box, "text_Msg"); }, 60)) return nullptr;
    if (!user_->WaitUntilReady(box, "butn_OK")) return nullptr;
    user_->OnMain([&] { *text = qel::Element::From(box->GetElementByName("text_Msg"))->Text(); });
    return box;
  }
  // The file names the capture album lists.
  std::vector<std::string> AlbumNames() {
    std::vector<std::string> out;
    user_->OnMain([&] {
      auto* album = dynamic_cast<qel::Album*>(Find("albumtable"));
      for (int32_t i = 0; album && i < album->Count(); ++i) {
        auto* record = static_cast<_THUMBDATA*>(album->Data(i));
        if (record) out.push_back(fs::path(QelToUTF8(record->path)).filename().string());
      }
    });
    return out;
  }
};

TEST_F(StartWhileRecovering, TheWindowAnswersUntilTheMovieIsMadeAndThenNamesIt) {
  ::setenv("DUNSELLOW_SYNTHETIC_CAMERA", "bounds=640x480,fps=30,pattern=bars", 1);
  const fs::path media = testenv::MakeTempDir("media");
  fs::create_directories(media / "Capture");
  ASSERT_TRUE(mediatools::WriteUnfinishedRecording(media / "Capture" / ".Talvexa_Movie7.mov.part", 3));
  SaveProfileString(u"Option", u"Media Folder", QelFromUTF8(media.string()).c_str());
  ListenForSecondStarts();

  orvtest::RecoveryHold hold;
  Start(true);
  ASSERT_TRUE(user_->WaitFor([&] { return hold.Holding(); }));
  EXPECT_TRUE(Shown("cata_homepage"));

  // Covered by another program and uncovered, it draws itself again.
  // The home page as the screen shows it, around the first module's button.
  POINT centre{};
  ASSERT_TRUE(user_->WaitUntilOnScreen(Frame(), "butn_active", &centre));
  const SRect32 around{centre.x - 150, centre.y - 100, centre.x + 150, centre.y + 100};
  user_->Settle();
  ShootScreen("recovering-home.png");

  // A second start's command line opens the capture page, which the screen
  // then shows there.
  user_->Run([&] {
    EXPECT_EQ(SecondStart({"-Capture"}), 0) << "the second start was not answered";
    EXPECT_TRUE(user_->WaitFor([&] { return Module() == "Capture" && !Frame()->LaunchInProgress(); }));
  });
  ASSERT_EQ(Module(), "Capture");
  EXPECT_TRUE(user_->WaitFor([&] {
    ShootScreen("recovering-capture-screen.png");
    return DifferingPixels(Shot("recovering-home.png"), Shot("recovering-capture-screen.png"), around) > 1000;
  })) << "the screen still shows the home page";
  EXPECT_TRUE(hold.Holding()) << "the recovery ended before the page was checked";
  EXPECT_EQ(Modal(), nullptr) << "a message came before the movie was made";
  EXPECT_FALSE(fs::exists(media / "Capture" / "Talvexa_Movie7.mov"));
  user_->Settle();
  Shoot(Frame(), "recovering-capture-page.png");

  hold.Release();
  user_->Run([&] {
    std::u16string text;
    CQelModalWnd* box = Message(&text);
    ASSERT_NE(box, nullptr) << "no message came";
    EXPECT_EQ(text, u"A movie was being recorded when the program stopped. What was recorded until then was kept: "
                    u"\u2068Talvexa_Movie7.mov\u2069.");
    Shoot(box, "recovered-movie-message.png");
    ASSERT_TRUE(user_->Click(box, "butn_OK"));
    ASSERT_TRUE(user_->WaitFor([box] { return Modal() != box; }));
  });
  EXPECT_TRUE(fs::exists(media / "Capture" / "Talvexa_Movie7.mov"));
  EXPECT_TRUE(user_->WaitFor([&] {
    const std::vector<std::string> names = AlbumNames();
    return std::find(names.begin(), names.end(), "Talvexa_Movie7.mov") != names.end();
  })) << "the album does not list the movie";
  for (const std::string& listed : AlbumNames()) EXPECT_FALSE(listed.ends_with(".part")) << listed;
}

// A movie made at Stop that could not take its name then, and a leftover
// nothing can be made of: one message says why the movie comes back only
// now, names the leftover and what the user can do with it. Once clicked
// away, the leftover is noted as named, so that no later start names it
// while it stays as it is.
TEST_F(StartWhileRecovering, AMovieKeptAtStopAndALeftoverNothingCanBeMadeOfAreToldInOneMessage) {
  const fs::path media = testenv::MakeTempDir("media");
  const fs::path capture = media / "Capture";
  fs::create_directories(capture);
  const fs::path made = testenv::MakeTempDir("made");
  ASSERT_TRUE(mediatools::WriteUnfinishedRecording(made / ".Talvexa_Movie2.mov.part", 3));
  ASSERT_EQ(media::RecoverRecordings(made.string()).size(), 1u);
  fs::rename(made / "Talvexa_Movie2.mov", capture / ".Talvexa_Movie2.mov.part");
  const fs::path left = capture / ".Talvexa_Movie0.mov.part";
  ASSERT_TRUE(mediatools::WriteDamagedRecording(left));
  const std::string boxes = testenv::ReadFile(left);
  SaveProfileString(u"Option", u"Media Folder", QelFromUTF8(media.string()).c_str());

  Start(true);
  user_->Run([&] {
    std::u16string text;
    CQelModalWnd* box = Message(&text);
    ASSERT_NE(box, nullptr) << "no message came";
    EXPECT_EQ(text, u"A movie could not take its name when its recording was stopped, as the Capture folder could not "
                    u"be written then, and was kept there as a hidden file. It has its name now: "
                    u"\u2068Talvexa_Movie2.mov\u2069.\n\nA recording the program left unfinished cannot be made into "
                    u"a movie (in brackets, the movie it was to become):\n\u2068.Talvexa_Movie0.mov.part\u2069 "
                    u"(\u2068Talvexa_Movie0.mov\u2069): It is damaged: not one of its fragments can be read.\n\nIt is "
                    u"kept as it is, as a hidden file in the Capture folder, and is not named again unless it "
                    u"changes. If you do not need it, you can delete it: the file manager shows hidden files after "
                    u"Ctrl+H. A program that repairs damaged movies may read more of it.");
    Shoot(box, "recovered-named-late-and-lasting.png");
    ASSERT_TRUE(user_->Click(box, "butn_OK"));
    ASSERT_TRUE(user_->WaitFor([box] { return Modal() != box; }));
  });
  EXPECT_TRUE(fs::exists(capture / "Talvexa_Movie2.mov"));
  EXPECT_FALSE(fs::exists(capture / ".Talvexa_Movie2.mov.part"));
  EXPECT_EQ(testenv::ReadFile(left), boxes);
  struct stat st {};
  ASSERT_EQ(::stat(left.c_str(), &st), 0);
  const std::vector<media::LeftoverIdentity> named = NamedLeftoversIn(capture.string());
  ASSERT_EQ(named.size(), 1u);
  EXPECT_EQ(named[0].inode, uint64_t(st.st_ino));
  EXPECT_EQ(named[0].size, int64_t(st.st_size));
}

// The camera button's command line (-Capture/Record) at a start that
// recovers a leftover: the recording starts; the recovery's message comes
// beside the page while it records, holding nothing, and a click on Stop
// stops the recording while the message is up; its OK then closes it.
TEST_F(StartWhileRecovering, StopStopsTheRecordingWhileTheRecoverysMessageIsUp) {
  ::setenv("DUNSELLOW_SYNTHETIC_CAMERA", "bounds=640x480,fps=30,pattern=bars", 1);
  const fs::path media = testenv::MakeTempDir("media");
  const fs::path capture = media / "Capture";
  fs::create_directories(capture);
  ASSERT_TRUE(mediatools::WriteUnfinishedRecording(capture / ".Talvexa_Movie7.mov.part", 3));
  SaveProfileString(u"Option", u"Media Folder", QelFromUTF8(media.string()).c_str());
  ListenForSecondStarts();
  orvtest::RecoveryHold hold;
  Start(true);
  ASSERT_TRUE(user_->WaitFor([&] { return hold.Holding(); }));
  const auto recording = [&] {
    int check = -1;
    user_->OnMain([&] {
      if (qel::Element* e = Find("chck_video")) check = e->Check();
    });
    return check == 1;
  };
  user_->Run([&] {
    EXPECT_EQ(SecondStart({"-Capture/Record"}), 0) << "the second start was not answered";
    EXPECT_TRUE(user_->WaitFor([&] { return Module() == "Capture" && recording(); }, LaunchSeconds()));
  });
  ASSERT_TRUE(recording()) << "the command line did not start a recording";
  hold.Release();
  CRecoveryNotice* notice = nullptr;
  ASSERT_TRUE(user_->WaitFor([&] { return (notice = Frame()->RecoveryNotice()) && ShownIn(notice, "text_Msg"); }, 60))
      << "no message came";
  ASSERT_TRUE(user_->WaitUntilReady(notice, "butn_OK"));
  EXPECT_EQ(Modal(), nullptr) << "the message holds the program";
  std::u16string text;
  user_->OnMain([&] { text = qel::Element::From(notice->GetElementByName("text_Msg"))->Text(); });
  EXPECT_NE(text.find(u"Talvexa_Movie7.mov"), std::u16string::npos) << QelToUTF8(text);
  user_->Settle();
  ShootScreen("recovered-beside-a-recording.png");

  // Stop, while the message is up.
  ASSERT_TRUE(user_->Click(Frame(), "chck_video"));
  EXPECT_TRUE(user_->WaitFor([&] { return !recording() && Enabled("butn_image"); })) << "Stop did not stop it";
  EXPECT_EQ(Frame()->RecoveryNotice(), notice) << "the message went with the recording";
  ASSERT_TRUE(user_->Click(notice, "butn_OK"));
  EXPECT_TRUE(user_->WaitFor([&] { return Frame()->RecoveryNotice() == nullptr; }));
  EXPECT_TRUE(fs::exists(capture / "Talvexa_Movie7.mov"));
  size_t movies = 0;
  for (const auto& e : fs::directory_iterator(capture)) movies += e.path().extension() == ".mov";
  EXPECT_EQ(movies, 2u) << "the recording Stop ended is not a movie beside the recovered one";
}

}  // namespace

// Recording as a user meets it inside the program, through the X server:
// the settings dialog offers the microphone that records, the factory
// settings record sound, and a disk without room says so in a window.
#include <sys/resource.h>

#include <csignal>
#include <set>

#include "MediaTools.h"
#include "ProgramUser.h"

namespace fs = std::filesystem;

namespace {

class CaptureRecordClick : public ProgramUser {
 public:
  void Open() {
    Start();
    OpenCapture();
    ASSERT_TRUE(user_->WaitFor([this] { return Enabled("butn_image"); }, 30));
  }
  // Read on the GTK thread, from a script too.
  int Check(CQelWindow* w, const char* name) {
    int check = -1;
    user_->OnMain([&] {
      if (qel::Element* e = w ? qel::Element::From(w->GetElementByName(name)) : nullptr) check = e->Check();
    });
    return check;
  }
  std::u16string Chosen(CQelWindow* w, const char* name) {
    std::u16string text = u"(none)";
    user_->OnMain([&] {
      qel::Element* e = qel::Element::From(w->GetElementByName(name));
      if (e && e->Selection() >= 0) text = e->Items()[size_t(e->Selection())].text;
    });
    return text;
  }
  // The files of the capture folder whose names end so.
  std::set<fs::path> Files(const std::string& ending) {
    std::set<fs::path> found;
    std::error_code ec;
    const fs::path folder = fs::path(std::getenv("HOME")) / "Documents" / "Document Camera Media" / "Capture";
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
      const std::string name = entry.path().filename().string();
      if (name.size() >= ending.size() && name.compare(name.size() - ending.size(), ending.size(), ending) == 0)
        found.insert(entry.path());
    }
    return found;
  }
  CQelModalWnd* WaitForDialog(const char* element) {
    CQelModalWnd* dialog = nullptr;
    user_->WaitFor([&] { return (dialog = Modal()) != nullptr && ShownIn(dialog, element); });
    return dialog;
  }
};

TEST_F(CaptureRecordClick, TheFactorySettingsOfferTheMicrophoneAndRecordSound) {
  Open();
  user_->Run([&] {
    // Sound is on from the start, with the microphone in use chosen.
    ASSERT_TRUE(user_->Click(Frame(), "butn_CaptureSettings"));
    CQelModalWnd* d = WaitForDialog("chck_WithAudio");
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(user_->WaitUntilReady(d, "comb_AudioDevice"));
    EXPECT_EQ(Check(d, "chck_WithAudio"), 1);
    EXPECT_EQ(Chosen(d, "comb_AudioDevice"), u"Tone 1");
    ASSERT_TRUE(user_->Click(d, "butn_Cancel"));
    ASSERT_TRUE(user_->WaitFor([this] { return Modal() == nullptr && OnlyTheMainWindow(); }));
  });

  // Recorded with the mouse.
  const auto movies = Files(".mov");
  ASSERT_TRUE(user_->Click(Frame(), "chck_video"));
  // Until a few of the movie's parts are on the disk.
  ASSERT_TRUE(user_->WaitFor([&] {
    const auto parts = Files(".part");
    std::error_code ec;
    return parts.size() == 1 && fs::file_size(*parts.begin(), ec) > 600 * 1024;
  }, 60));
  ASSERT_TRUE(user_->Click(Frame(), "chck_video"));
  std::set<fs::path> now;
  ASSERT_TRUE(user_->WaitFor([&] { return (now = Files(".mov")).size() == movies.size() + 1; }));
  fs::path movie;
  for (const fs::path& m : now)
    if (!movies.count(m)) movie = m;
  mediatools::ProbeResult probe(movie);
  EXPECT_EQ(probe.Stream("audio", "codec_tag_string"), "sowt");
  EXPECT_GT(std::atof(probe.Stream("audio", "duration").c_str()), 1.0);
  EXPECT_NEAR(std::atof(probe.Stream("audio", "duration").c_str()),
              std::atof(probe.Stream("video", "duration").c_str()), 0.1);
}

// Sound was switched off before (the camera runs without the microphone):
// ticked again, the chooser names the microphone a recording will use.
TEST_F(CaptureRecordClick, SoundSwitchedOffNamesTheMicrophoneWhenTickedAgain) {
  const fs::path plist = fs::path(std::getenv("XDG_CONFIG_HOME")) / "dunsellow" / "com.Talvexa.Orvenna.plist";
  fs::create_directories(plist.parent_path());
  mediatools::Run("/usr/bin/python3 -I -c 'import plistlib,sys; plistlib.dump({\"bWithAudio\": 0}, "
                  "open(sys.argv[1],\"wb\"))' " + mediatools::Quote(plist));
  Open();
  user_->Run([&] {
    ASSERT_TRUE(user_->Click(Frame(), "butn_CaptureSettings"));
    CQelModalWnd* d = WaitForDialog("chck_WithAudio");
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(user_->WaitUntilReady(d, "chck_WithAudio"));
    EXPECT_EQ(Check(d, "chck_WithAudio"), 0);
    ASSERT_TRUE(user_->Click(d, "chck_WithAudio"));
    EXPECT_TRUE(user_->WaitFor([&] { return ShownIn(d, "comb_AudioDevice"); }));
    EXPECT_TRUE(user_->Where(d, "comb_AudioDevice").has_value()) << "the chooser is not on screen";
    EXPECT_EQ(Chosen(d, "comb_AudioDevice"), u"Tone 1");
    Shoot(d, "capture-settings-sound.png");
    ASSERT_TRUE(user_->Click(d, "butn_OK"));
    ASSERT_TRUE(user_->WaitFor([this] { return Modal() == nullptr && OnlyTheMainWindow(); }));
  });
}

// Not even the start of a movie fits (the kernel's file size limit stands in
// for a full disk): a click on Record brings a window that says why, and the
// record button stays off.
TEST_F(CaptureRecordClick, RecordingIntoAFullDiskSaysSoInAWindow) {
  Open();
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  rlimit none = old;
  none.rlim_cur = 16;
  user_->Run([&] {
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &none), 0);
    ASSERT_TRUE(user_->Click(Frame(), "chck_video"));
    CQelModalWnd* box = WaitForDialog("text_Msg");
    ::setrlimit(RLIMIT_FSIZE, &old);
    ASSERT_NE(box, nullptr) << "no window said why";
    ASSERT_TRUE(user_->WaitUntilReady(box, "butn_OK"));
    std::u16string text;
    user_->OnMain([&] { text = qel::Element::From(box->GetElementByName("text_Msg"))->Text(); });
    EXPECT_EQ(text.rfind(u"The movie could not be recorded in ", 0), 0u) << QelToUTF8(text);
    EXPECT_NE(text.find(u"Check that the disk has room"), std::u16string::npos);
    EXPECT_EQ(Check(Frame(), "chck_video"), 0);
    Shoot(box, "capture-record-no-room.png");
    ASSERT_TRUE(user_->Click(box, "butn_OK"));
    ASSERT_TRUE(user_->WaitFor([this] { return Modal() == nullptr && OnlyTheMainWindow(); }));
  });
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, SIG_DFL);
  EXPECT_EQ(Check(Frame(), "chck_video"), 0);
  EXPECT_TRUE(Enabled("butn_image"));
  EXPECT_TRUE(Files(".mov").empty());
  EXPECT_TRUE(Files(".part").empty());
}

}  // namespace

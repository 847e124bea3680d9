// Recording as a user meets it inside the program, through the X server:
// a disk without room says so in a window.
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

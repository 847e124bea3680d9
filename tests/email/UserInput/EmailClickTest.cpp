// Sending by e-mail as a user meets it: the album's files in the confirm
// dialog, stepped through, a subject typed, attached or given up with the
// mouse and the keyboard, and the progress window's own controls, all
// through the X server. A fake xdg-email records what reached the mail
// program.
#include <glib.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "EmailTestSupport.h"
#include "EmailTestUser.h"
#include "FakeXdgEmail.h"
#include "MediaTools.h"
#include "NuvoDlgParam.h"
#include "PrivateDisplay.h"
#include "QelGtk.h"
#include "ScopedEnv.h"
#include "TestEnvironment.h"
#include "TextLines.h"
#include "XUser.h"
#include "qel/QelBackend.h"
#include "qel/QelHeadless.h"
#include "qel/QelWideText.h"
#include "qel/QelWindow.h"

namespace fs = std::filesystem;
namespace hl = qel::headless;

namespace {

using emailtest::ModalWith;

class EmailClick : public ::testing::Test {
 protected:
  void SetUp() override {
    SKIP_WITHOUT_X(testenv::StartPrivateDisplay(), "no X server could be started");
    SKIP_WITHOUT_X(testenv::StartWindowManager(), "no window manager");
    SKIP_WITHOUT_X(!qel::IsHeadless(), "GTK cannot use the X server");
    ::setenv("DUNSELLOW_BUNDLE", (testenv::StageDir() / "Dunsellow.app").c_str(), 1);
    media_ = testenv::MakeTempDir("media");
    emailtest::MakePhoto(media_ / "board.jpg", "640x480");
    emailtest::MakeMovie(media_ / "experiment.mov");
    fake_.emplace();
    user_.emplace();
    ASSERT_TRUE(user_->Ready()) << "the X server has no XTest";
  }

  // Starts the album's call on the GTK thread; it runs while the script acts.
  void StartSending(std::vector<std::string> names = {"board.jpg", "experiment.mov"}) {
    answer_ = 99;
    sending_.clear();
    for (const std::string& name : names) sending_.push_back(QelFromUTF8((media_ / name).string()));
    g_idle_add([](gpointer self) {
      auto* t = static_cast<EmailClick*>(self);
      bool found = false;
      t->answer_ = CallBundleDialog(u"ZylEmail.bundle", "OrvMailDlg", t->sending_, nullptr, false, nullptr, &found);
      return gboolean(G_SOURCE_REMOVE);
    }, this);
  }
  bool Done() { return user_->WaitFor([this] { return answer_ != 99; }); }

  // Runs a script of user steps against the call started by StartSending; a
  // step that fails has the windows it left open closed at once, so the call
  // ends and the failure is reported instead of a hang.
  void Script(const std::function<void()>& steps) { user_->Run(steps); }

  // The window holding `element` once a user can act in it (from a script).
  CQelWindow* WaitForWindow(const char* element) { return emailtest::WaitForDialog(*user_, element); }
  ::testing::AssertionResult Click(CQelWindow* w, const char* element) {
    return emailtest::HandClick(*user_, w, element);
  }
  // Attach in the confirm dialog, then the window holding `element` (from a script).
  CQelWindow* AttachThen(const char* element) {
    CQelWindow* confirm = WaitForWindow("imgc_EmailPreview");
    if (!confirm) return nullptr;
    ::testing::AssertionResult clicked = Click(confirm, "butn_Attach");
    if (!clicked) {
      ADD_FAILURE() << clicked.message();
      return nullptr;
    }
    return WaitForWindow(element);
  }
  // The window as it is on screen now, as build/screenshots/<png>.
  void Shoot(CQelWindow* w, const char* png) {
    const fs::path out = testenv::BuildDir() / "screenshots";
    fs::create_directories(out);
    user_->OnMain([&] { EXPECT_TRUE(qel::gtk::SaveWindowPng(w, (out / png).string())) << png; });
  }
  std::u16string TextOf(CQelWindow* w, const char* element) {
    std::u16string text;
    user_->OnMain([&] { text = hl::Read(w, element).text; });
    return text;
  }
  bool TextBecomes(CQelWindow* w, const char* element, const std::u16string& expected) {
    return user_->WaitFor([&] { return hl::Read(w, element).text == expected; });
  }

  fs::path media_;
  std::optional<testmail::FakeXdgEmail> fake_;
  std::optional<testenv::XUser> user_;
  int32_t answer_ = 99;
  std::vector<std::u16string> sending_;
};

bool Mapped(CQelWindow* w) {
  GtkWidget* top = w ? qel::gtk::NativeWindow(w) : nullptr;
  return top && gtk_widget_get_mapped(top);
}

// The first window holding `element`, shown or not.
CQelWindow* WindowWith(const char* element) {
  for (CQelWindow* w : QelWindows()) {
    if (hl::FindElement(w, element)) return w;
  }
  return nullptr;
}

TEST_F(EmailClick, StepThroughTypeASubjectAndAttach) {
  // The mail program keeps xdg-email waiting: the progress window stays up
  // until its Cancel stops the wait.
  ::setenv("FAKE_MAIL_SLEEP", "30", 1);
  StartSending();
  Script([&] {
    CQelWindow* confirm = WaitForWindow("imgc_EmailPreview");
    ASSERT_NE(confirm, nullptr);
    ASSERT_TRUE(TextBecomes(confirm, "view_AttachNum", u"1/2"));
    ASSERT_TRUE(Click(confirm, "butn_next"));
    ASSERT_TRUE(TextBecomes(confirm, "view_AttachNum", u"2/2"));
    ASSERT_TRUE(Click(confirm, "butn_Previous"));
    ASSERT_TRUE(TextBecomes(confirm, "view_AttachNum", u"1/2"));
    ASSERT_TRUE(Click(confirm, "edit_Subject"));
    // The keys go to the subject once its entry has the keyboard.
    ASSERT_TRUE(user_->WaitFor([&] {
      GtkWidget* entry = qel::gtk::NativeEntry(confirm, hl::FindElement(confirm, "edit_Subject"));
      return entry && gtk_widget_has_focus(entry);
    }));
    ASSERT_TRUE(user_->Key("ctrl+a"));
    ASSERT_TRUE(user_->Type("Field trip, part 2"));
    ASSERT_TRUE(TextBecomes(confirm, "edit_Subject", u"Field trip, part 2"));
    ASSERT_TRUE(Click(confirm, "butn_Attach"));
    CQelWindow* progress = WaitForWindow("hscl_progress");
    ASSERT_NE(progress, nullptr);
    ASSERT_TRUE(user_->WaitFor([&] { return !fake_->Calls().empty(); }));
    ASSERT_TRUE(Click(progress, "butn_Cancel"));
  });
  ::unsetenv("FAKE_MAIL_SLEEP");
  ASSERT_TRUE(Done());
  EXPECT_EQ(answer_, 1);
  const auto calls = fake_->Calls();
  ASSERT_EQ(calls.size(), 1u);
  ASSERT_EQ(calls[0].size(), 9u);
  EXPECT_EQ(calls[0][2], "Field trip, part 2");
  EXPECT_NE(calls[0][6].find("/Attachment0.jpg"), std::string::npos);
  EXPECT_NE(calls[0][8].find("/Attachment1.mov"), std::string::npos);
}

TEST_F(EmailClick, KeysAndButtonsEndTheDialogs) {
  struct Case {
    const char* how;      // a key name, or an element of the confirm dialog
    bool key;
    const char* progress; // an element clicked in the progress window, or null
    size_t calls;         // messages the mail program has got after this case
  };
  const Case cases[] = {
      {"Return", true, nullptr, 1},
      {"Escape", true, nullptr, 1},
      {"butn_Cancel", false, nullptr, 1},
      {"butn_close_mac", false, nullptr, 1},
      {"butn_Attach", false, "butn_close_mac", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    if (c.progress) ::setenv("FAKE_MAIL_SLEEP", "30", 1);
    StartSending();
    Script([&] {
      CQelWindow* confirm = WaitForWindow("imgc_EmailPreview");
      ASSERT_NE(confirm, nullptr);
      ASSERT_TRUE(c.key ? user_->Key(confirm, c.how) : Click(confirm, c.how));
      if (!c.progress) return;
      CQelWindow* progress = WaitForWindow("hscl_progress");
      ASSERT_NE(progress, nullptr);
      ASSERT_TRUE(user_->WaitFor([&] { return fake_->Calls().size() == c.calls; }));
      ASSERT_TRUE(Click(progress, c.progress));
    });
    ::unsetenv("FAKE_MAIL_SLEEP");
    ASSERT_TRUE(Done());
    // A case that failed ends the test: the next would only wait for what
    // this one left behind.
    if (HasFatalFailure()) return;
    EXPECT_EQ(answer_, 1);
    // Return hands the message over at once (the fake does not wait).
    EXPECT_TRUE(user_->WaitFor([&] { return fake_->Calls().size() == c.calls; }));
  }
}

// A movie on a slow disk (stood in for by holding its open until the test
// lets it go) is in the preview when the dialog is given up: the dialog goes
// and the album's call returns while the open is still held, given up. The
// dialog's end waited for the open, and the program with it.
TEST_F(EmailClick, CancelGivesUpAPreviewStillOpening) {
  const fs::path hold = testenv::MakeTempDir("hold") / "hold";
  testenv::WriteFile(hold, "");
  testenv::ScopedEnv held("DUNSELLOW_HOLD_OPEN", hold.c_str());
  const fs::path movie = media_ / "experiment.mov";
  StartSending({"experiment.mov"});
  Script([&] {
    CQelWindow* confirm = WaitForWindow("imgc_EmailPreview");
    if (!confirm) fs::remove(hold);
    ASSERT_NE(confirm, nullptr);
    // The preview's open has the file, waiting for the disk.
    const bool opening = user_->WaitFor([&] { return testenv::DescriptorsOn(movie) == 1; });
    const ::testing::AssertionResult clicked = Click(confirm, "butn_Cancel");
    const bool returned = clicked && user_->WaitFor([&] { return answer_ != 99; });
    fs::remove(hold);  // a dialog that waits for the open ends now
    ASSERT_TRUE(opening) << "the preview never opened the movie";
    ASSERT_TRUE(clicked);
    EXPECT_TRUE(returned) << "the dialog waited for the held open";
  });
  ASSERT_TRUE(Done());
  EXPECT_EQ(answer_, 1);
  EXPECT_TRUE(fake_->Calls().empty());
}

// Just over the size limit: the question says so in words that read as
// more, and comes alone (the finished progress window steps aside); the
// progress window is back while the mail program opens.
TEST_F(EmailClick, ALargeMessageIsAskedAboutWithTheProgressWindowOutOfTheWay) {
  testenv::WriteFile(media_ / "scan.bmp", std::string(0x200001, 'x'));
  ::setenv("FAKE_MAIL_SLEEP", "30", 1);
  StartSending({"scan.bmp"});
  Script([&] {
    CQelWindow* question = AttachThen("text_Msg");
    ASSERT_NE(question, nullptr);
    user_->Settle();
    bool progressShown = true;
    user_->OnMain([&] { progressShown = Mapped(WindowWith("hscl_progress")); });
    EXPECT_FALSE(progressShown) << "the question stands over the progress window";
    const std::u16string text = TextOf(question, "text_Msg");
    EXPECT_NE(text.find(u"just over 2\u00a0MiB"), std::u16string::npos) << QelToUTF8(text);
    // The number and its unit stay on one line, whatever width the text gets.
    int32_t width = 0;
    double font = 0;
    user_->OnMain([&] {
      qel::Element* e = hl::FindElement(question, "text_Msg");
      width = e->Bounds().right - e->Bounds().left;
      font = e->FontSize();
    });
    ASSERT_GT(width, 0);
    std::string split;  // the first width that puts the unit at a line's start
    ASSERT_TRUE(user_->OnMain([&] {
      for (int32_t w = width; w >= width / 2 && split.empty(); --w) {
        for (const std::string& line : testenv::WrappedLines(text, font, w))
          if (line.starts_with("MiB")) split = "at " + std::to_string(w) + " pixels a line starts with the unit: " + line;
      }
    }));
    EXPECT_EQ(split, "");
    Shoot(question, "email-large.png");
    ASSERT_TRUE(Click(question, "butn_OK"));
    CQelWindow* progress = WaitForWindow("hscl_progress");
    ASSERT_NE(progress, nullptr);
    ASSERT_TRUE(user_->WaitFor([&] { return !fake_->Calls().empty(); }));
    Shoot(progress, "email-progress-handing.png");
    ASSERT_TRUE(Click(progress, "butn_Cancel"));
  });
  ::unsetenv("FAKE_MAIL_SLEEP");
  ASSERT_TRUE(Done());
  EXPECT_EQ(fake_->Calls().size(), 1u);
}

// The cache's disk is full: the message says the copy could not be written
// there (a small file system of its own stands for the full disk).
TEST_F(EmailClick, AFullDiskIsSaidAsSuch) {
  const fs::path cache = std::getenv("XDG_CACHE_HOME");
  fs::create_directories(cache);
  if (std::system(("mount -t tmpfs -o size=256k tmpfs '" + cache.string() + "' 2>/dev/null").c_str()) != 0)
    GTEST_SKIP() << "no small file system can be mounted here";
  struct Unmount {
    fs::path at;
    ~Unmount() { EXPECT_EQ(std::system(("umount '" + at.string() + "'").c_str()), 0); }
  } unmount{cache};
  testenv::WriteFile(media_ / "lesson.mov", std::string(1 << 20, 'm'));
  StartSending({"lesson.mov"});
  Script([&] {
    CQelWindow* message = AttachThen("text_Msg");
    ASSERT_NE(message, nullptr);
    const std::u16string text = TextOf(message, "text_Msg");
    EXPECT_NE(text.find(u"\u2068lesson.mov\u2069 (there is no room for its copy: the disk is full)"), std::u16string::npos)
        << QelToUTF8(text);
    Shoot(message, "email-disk-full.png");
    ASSERT_TRUE(Click(message, "butn_OK"));
  });
  ASSERT_TRUE(Done());
  EXPECT_TRUE(fake_->Calls().empty());
}

}  // namespace

// From the camera to the mail program: the program with its staged capture
// module takes two photos with the stand-in camera, both are selected in the
// album, its E-mail button opens the confirm dialog, Attach is clicked, and
// the mail program (a fake xdg-email) gets the subject and two attachments
// with the photos' bytes. Every step is a click or key through the X server.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "AlbumEndToEnd.h"
#include "EmailTestSupport.h"
#include "EmailTestUser.h"
#include "FakeXdgEmail.h"
#include "MyQelApp.h"
#include "PrivateDisplay.h"
#include "TestEnvironment.h"
#include "XUser.h"
#include "os/ProcessTable.h"
#include "qel/QelAlbum.h"
#include "qel/QelBackend.h"
#include "qel/QelHeadless.h"
#include "qel/QelWindow.h"

namespace fs = std::filesystem;
namespace hl = qel::headless;

namespace {

bool SameBytes(const fs::path& a, const fs::path& b) {
  return testenv::ReadFile(a) == testenv::ReadFile(b) && !testenv::ReadFile(a).empty();
}

using emailtest::ModalWith;

using EmailEndToEnd = emailtest::AlbumEndToEnd;

TEST_F(EmailEndToEnd, TwoPhotosFromTheCameraReachTheMailProgram) {
  SKIP_WITHOUT_X(testenv::StartPrivateDisplay(), "no X server could be started");
  SKIP_WITHOUT_X(testenv::StartWindowManager(), "no window manager");
  testmail::FakeXdgEmail fake;
  ::setenv("DUNSELLOW_BUNDLE", (testenv::StageDir() / "Dunsellow.app").c_str(), 1);
  ASSERT_EQ(theApp.InitInstance(), 1);
  started_ = true;
  SKIP_WITHOUT_X(!qel::IsHeadless(), "GTK cannot use the X server");
  Frame()->SetProcessTable(&processes_);
  user_.emplace();
  ASSERT_TRUE(user_->Ready()) << "the X server has no XTest";
  const fs::path folder = fs::path(std::getenv("HOME")) / "Documents" / "Document Camera Media" / "Capture";
  OpenCapture();
  if (HasFatalFailure()) return;
  TakePhotos(folder, 2);
  if (HasFatalFailure()) return;
  const std::vector<fs::path> photos = emailtest::JpegsIn(folder);

  // Both chosen in the album, then its E-mail button; the
  // confirm dialog runs its own loop, so the rest is a script.
  bool attached = false;
  user_->Run([&] {
    SelectFirst(2);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(user_->WaitFor([this] { return Album()->SelectedCount() == 2; }));
    ASSERT_TRUE(user_->WaitFor([this] {
      qel::Element* b = qel::Element::From(Frame()->GetElementByName("butn_Email"));
      return b && b->EffectivelyEnabled();
    }));
    ASSERT_TRUE(Click(Frame(), "butn_Email"));
    CQelWindow* confirm = emailtest::WaitForDialog(*user_, "imgc_EmailPreview");
    ASSERT_NE(confirm, nullptr);
    std::u16string counter;
    user_->OnMain([&] { counter = hl::Read(confirm, "view_AttachNum").text; });
    EXPECT_EQ(counter, u"1/2");
    ASSERT_TRUE(Click(confirm, "butn_Attach"));
    attached = user_->WaitFor([&] { return fake.Calls().size() == 1 && !ModalWith("hscl_progress"); });
  });
  ASSERT_TRUE(attached);

  const auto calls = fake.Calls();
  ASSERT_EQ(calls.size(), 1u);
  const std::vector<std::string>& args = calls[0];
  ASSERT_EQ(args.size(), 9u);
  EXPECT_EQ(args[1], "--subject");
  const std::string subject = args[2];
  for (const fs::path& photo : photos) EXPECT_NE(subject.find(photo.filename().string()), std::string::npos) << subject;
  EXPECT_EQ(args[5], "--attach");
  EXPECT_EQ(args[7], "--attach");
  // The album lists the newest first; each photo is attached once.
  std::vector<fs::path> attachments{args[6], args[8]};
  for (const fs::path& photo : photos) {
    EXPECT_TRUE(SameBytes(attachments[0], photo) || SameBytes(attachments[1], photo)) << photo;
  }
  EXPECT_FALSE(SameBytes(attachments[0], attachments[1]));
}

}  // namespace

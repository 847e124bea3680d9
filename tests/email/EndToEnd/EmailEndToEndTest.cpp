// From the camera to the mail program: the program with its staged capture
// module takes two photos with the stand-in camera, both are selected in the
// album, its E-mail button opens the confirm dialog, Attach is clicked, and
// the mail program (a fake xdg-email) gets the subject and two attachments
// with the photos' bytes. Every step is a click or key through the X server.
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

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

std::vector<fs::path> Photos(const fs::path& folder) {
  std::vector<fs::path> out;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    if (entry.path().extension() == ".jpg") out.push_back(entry.path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

// The live picture as the capture page shows it now, painted here from the
// frame the page holds (the screen may lag behind it), as a digest; 0 while
// there is none. A photo is taken from that same frame.
uint64_t LivePicture(CQelWindow* frame) {
  qel::Element* view = frame->Root() ? frame->Root()->FindByName("view_PreviewCamera", true) : nullptr;
  if (!view || !view->EffectivelyVisible()) return 0;
  const SRect32 r = view->Bounds();
  if (r.right <= r.left || r.bottom <= r.top) return 0;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, r.right - r.left, r.bottom - r.top);
  cairo_t* cr = cairo_create(surface);
  cairo_translate(cr, -r.left, -r.top);
  view->PaintOver(cr);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  const unsigned char* pixels = cairo_image_surface_get_data(surface);
  const size_t bytes = size_t(cairo_image_surface_get_stride(surface)) * size_t(r.bottom - r.top);
  uint64_t digest = 1469598103934665603ull;
  bool painted = false;
  for (size_t i = 0; i < bytes; ++i) {
    painted = painted || pixels[i] != 0;
    digest = (digest ^ pixels[i]) * 1099511628211ull;
  }
  cairo_surface_destroy(surface);
  return painted ? digest | 1 : 0;
}

bool SameBytes(const fs::path& a, const fs::path& b) {
  return testenv::ReadFile(a) == testenv::ReadFile(b) && !testenv::ReadFile(a).empty();
}

using emailtest::ModalWith;

class EmailEndToEnd : public ::testing::Test {
 protected:
  void TearDown() override {
    if (started_) theApp.ExitInstance();
  }
  CMyMainFrame* Frame() { return theApp.GetMainFrame(); }
  qel::Album* Album() {
    return dynamic_cast<qel::Album*>(qel::Element::From(Frame()->GetElementByName("albumtable")));
  }
  // The album's chosen items, for a failure's message.
  std::string Chosen() {
    std::string out;
    user_->OnMain([&] {
      for (int32_t i : Album()->SelectedIndexes()) out += (out.empty() ? "" : ", ") + std::to_string(i);
    });
    return "{" + out + "}";
  }
  ::testing::AssertionResult Click(CQelWindow* w, const char* element) {
    return emailtest::HandClick(*user_, w, element);
  }

  std::optional<testenv::XUser> user_;
  plat::FakeProcessTable processes_;
  bool started_ = false;
};

TEST_F(EmailEndToEnd, TwoPhotosFromTheCameraReachTheMailProgram) {
  if (!testenv::StartPrivateDisplay()) GTEST_SKIP() << "no X server could be started";
  if (!testenv::StartWindowManager()) GTEST_SKIP() << "no window manager";
  testmail::FakeXdgEmail fake;
  ::setenv("DUNSELLOW_BUNDLE", (testenv::StageDir() / "Dunsellow.app").c_str(), 1);
  ASSERT_EQ(theApp.InitInstance(), 1);
  started_ = true;
  if (qel::IsHeadless()) GTEST_SKIP() << "GTK cannot use the X server";
  Frame()->SetProcessTable(&processes_);
  user_.emplace();
  ASSERT_TRUE(user_->Ready()) << "the X server has no XTest";
  const fs::path folder = fs::path(std::getenv("HOME")) / "Documents" / "Document Camera Media" / "Capture";

  // The capture module from the home page, its camera showing a picture.
  ASSERT_TRUE(user_->WaitFor([this] {
    qel::Element* b = qel::Element::From(Frame()->GetElementByName("butn_active"));
    return b && b->EffectivelyVisible();
  }));
  ASSERT_TRUE(user_->Focus(Frame()));
  ASSERT_TRUE(Click(Frame(), "butn_active"));
  ASSERT_TRUE(user_->WaitFor([this] {
    qel::Element* b = qel::Element::From(Frame()->GetElementByName("butn_image"));
    return b && b->EffectivelyVisible() && b->EffectivelyEnabled() && !Frame()->Root()->FindByName("cata_Active", true);
  }, 30));
  user_->WaitFor([] { return false; }, 1);  // the stand-in camera's first frames

  // Two photos, the second of a later frame of the camera than the first:
  // clicked within one frame, both would hold the same picture.
  for (size_t n = 1; n <= 2; ++n) {
    if (n == 2) {
      uint64_t shown = 0;
      ASSERT_TRUE(user_->WaitFor([&] { return (shown = LivePicture(Frame())) != 0; })) << "no live picture";
      ASSERT_TRUE(user_->WaitFor([&] {
        const uint64_t now = LivePicture(Frame());
        return now != 0 && now != shown;
      })) << "the camera sent no new frame after the first photo";
    }
    ASSERT_TRUE(Click(Frame(), "butn_image"));
    ASSERT_TRUE(user_->WaitFor([&] { return Photos(folder).size() == n && Album() && Album()->Count() == int32_t(n); }))
        << "photo " << n;
  }
  const std::vector<fs::path> photos = Photos(folder);

  // Both chosen in the album, then its E-mail button; the
  // confirm dialog runs its own loop, so the rest is a script.
  bool attached = false;
  user_->Run([&] {
    // The first photo clicked, the second with Control held.
    for (int32_t index = 0; index < 2; ++index) {
      SCOPED_TRACE("album item " + std::to_string(index) + (index > 0 ? " with Control held" : ""));
      qel::Element* item = nullptr;
      // Its panel is made once the album has laid the new photo out.
      ASSERT_TRUE(user_->WaitFor([&] { return (item = Album()->ItemPanel(index)) != nullptr; }));
      std::optional<POINT> at = user_->Where(Frame(), item);
      ASSERT_TRUE(at);
      ASSERT_TRUE(user_->MoveTo(POINT{at->x + 3, at->y + 2}));
      user_->Settle();
      // Control held through the click on the same connection: the X server
      // takes the key before the button.
      const bool control = index == 1;
      if (control) {
        ASSERT_TRUE(user_->Hold("ctrl", true));
      }
      const bool clicked = user_->ClickAt(*at);
      if (control) {
        ASSERT_TRUE(user_->Hold("ctrl", false));
      }
      ASSERT_TRUE(clicked);
      ASSERT_TRUE(user_->WaitFor([&] { return Album()->SelectedCount() == index + 1; })) << "chosen: " << Chosen();
    }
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

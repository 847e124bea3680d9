// The e-mail windows as a user sees them, on the GTK backend under a
// private X server: the confirm dialog with a photo in its preview
// (build/screenshots/email-confirm.png), its next picture sliding in
// (email-confirm-slide.png) and the progress window while the mail program
// is opened (build/screenshots/email-progress.png).
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "EmailTestSupport.h"
#include "FakeXdgEmail.h"
#include "LoopWait.h"
#include "MediaTools.h"
#include "NuvoDlgParam.h"
#include "PngColours.h"
#include "PrivateDisplay.h"
#include "QelGtk.h"
#include "TestEnvironment.h"
#include "qel/QelBackend.h"
#include "qel/QelHeadless.h"
#include "qel/QelImageControl.h"
#include "qel/QelTimer.h"
#include "qel/QelWideText.h"
#include "qel/QelWindow.h"

namespace fs = std::filesystem;
namespace hl = qel::headless;

namespace {

using testloop::PumpFor;
using testpng::DistinctColours;

bool Mapped(CQelWindow* w) {
  GtkWidget* top = qel::gtk::NativeWindow(w);
  return top && gtk_widget_get_mapped(top);
}

// Runs `step` on the modal window holding `element` once it is up.
void WhenUp(const char* element, std::function<void(CQelModalWnd*)> step) {
  struct Pending {
    std::string element;
    std::function<void(CQelModalWnd*)> step;
  };
  g_timeout_add(20, [](gpointer data) {
    auto* p = static_cast<Pending*>(data);
    CQelModalWnd* w = emailtest::ModalWith(p->element.c_str());
    if (w && !Mapped(w)) w = nullptr;
    if (!w) return gboolean(G_SOURCE_CONTINUE);
    p->step(w);
    delete p;
    return gboolean(G_SOURCE_REMOVE);
  }, new Pending{element, std::move(step)});
}

class EmailScreenshot : public ::testing::Test {
 protected:
  void SetUp() override {
    SKIP_WITHOUT_X(testenv::StartPrivateDisplay(), "no X server could be started");
    SKIP_WITHOUT_X(!qel::IsHeadless(), "GTK cannot use the X server");
    ::setenv("DUNSELLOW_BUNDLE", (testenv::StageDir() / "Dunsellow.app").c_str(), 1);
    ::setenv("DUNSELLOW_MAIL", "xdg-email", 1);
    out_ = testenv::BuildDir() / "screenshots";
    fs::create_directories(out_);
    media_ = testenv::MakeTempDir("media");
    emailtest::MakePhoto(media_ / "Lesson 4 board.jpg", "800x600");
    emailtest::MakeMovie(media_ / "Lesson 4 experiment.mov", "640x360");
  }

  int32_t Send() {
    std::vector<std::u16string> files{QelFromUTF8((media_ / "Lesson 4 board.jpg").string()),
                                      QelFromUTF8((media_ / "Lesson 4 experiment.mov").string())};
    bool found = false;
    int32_t answer = CallBundleDialog(u"ZylEmail.bundle", "OrvMailDlg", files, nullptr, false, nullptr, &found);
    EXPECT_TRUE(found);
    return answer;
  }

  fs::path out_, media_;
};

TEST_F(EmailScreenshot, TheConfirmDialogAndTheProgressWindow) {
  testmail::FakeXdgEmail fake;
  // The mail program keeps xdg-email waiting: the progress window stays up.
  ::setenv("FAKE_MAIL_SLEEP", "20", 1);
  const fs::path confirmPng = out_ / "email-confirm.png", progressPng = out_ / "email-progress.png";
  fs::remove(confirmPng);
  fs::remove(progressPng);
  bool confirmed = false, cancelled = false;
  WhenUp("imgc_EmailPreview", [&](CQelModalWnd* w) {
    auto* preview = qel::ImageControl::From(hl::FindElement(w, "imgc_EmailPreview"));
    // The picture is read on a thread after the dialog shows.
    EXPECT_TRUE(preview && testloop::PumpUntil([&] { return preview->Pict() != nullptr; }, 20));
    PumpFor(400);
    EXPECT_TRUE(qel::gtk::SaveWindowPng(w, confirmPng.string()));
    EXPECT_EQ(hl::Read(w, "view_AttachNum").text, u"1/2");
    confirmed = hl::Click(w, "butn_Attach");
  });
  WhenUp("hscl_progress", [&](CQelModalWnd* w) {
    ASSERT_TRUE(testloop::PumpUntil([&] { return hl::Read(w, "hscl_progress").scroll_pos == 100; }));
    PumpFor(300);
    EXPECT_TRUE(qel::gtk::SaveWindowPng(w, progressPng.string()));
    cancelled = hl::Click(w, "butn_Cancel");
  });
  EXPECT_EQ(Send(), 1);
  ::unsetenv("FAKE_MAIL_SLEEP");
  EXPECT_TRUE(confirmed);
  EXPECT_TRUE(cancelled);
  // A real window has many colours; a blank or failed shot a handful.
  EXPECT_GT(DistinctColours(confirmPng), 200u);
  EXPECT_GT(DistinctColours(progressPng), 20u);
  // The message went to the mail program before Cancel stopped the wait.
  ASSERT_TRUE(testloop::PumpUntil([&] { return fake.Calls().size() == 1; }));
  EXPECT_EQ(fake.Calls()[0][2], "Photos and movies: Lesson 4 board.jpg, Lesson 4 experiment.mov");
}

// The colour at a point of a PNG, as 0xRRGGBB.
uint32_t PixelAt(const fs::path& png, int x, int y) {
  cairo_surface_t* s = cairo_image_surface_create_from_png(png.c_str());
  uint32_t colour = 0;
  if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS && x < cairo_image_surface_get_width(s) &&
      y < cairo_image_surface_get_height(s)) {
    const unsigned char* row = cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s);
    colour = reinterpret_cast<const uint32_t*>(row)[x] & 0xFFFFFF;
  }
  cairo_surface_destroy(s);
  return colour;
}

// Next slides the next file's picture in from the right over the one shown,
// which leaves to the left; Back the other way. Caught part of the way
// through on the toolkit's manual clock.
TEST_F(EmailScreenshot, TheNextPictureSlidesInFromTheRightAndBackFromTheLeft) {
  testmail::FakeXdgEmail fake;
  emailtest::Ffmpeg("-f lavfi -i color=c=0x3584e4:s=640x360 -frames:v 1", media_ / "Blue board.jpg");
  const fs::path slidePng = out_ / "email-confirm-slide.png", backPng = out_ / "email-confirm-slide-back.png";
  fs::remove(slidePng);
  fs::remove(backPng);
  bool done = false;
  WhenUp("imgc_EmailPreview", [&](CQelModalWnd* w) {
    auto* preview = qel::ImageControl::From(hl::FindElement(w, "imgc_EmailPreview"));
    ASSERT_NE(preview, nullptr);
    EXPECT_TRUE(testloop::PumpUntil([&] { return preview->Pict() != nullptr; }, 20)) << "the first picture";
    qel::UseManualClock(true);
    // Part of the way through the slide the toolkit's clock is at.
    auto partWay = [&](double part) {
      for (int i = 0; i < 2000 && preview->Sliding() && preview->SlideProgress() < part; ++i) qel::AdvanceClock(1);
      return preview->Sliding() && preview->SlideProgress() >= part;
    };
    EXPECT_TRUE(hl::Click(w, "butn_next"));
    EXPECT_EQ(hl::Read(w, "view_AttachNum").text, u"2/2");
    // The blue picture (read ahead with the first) comes in.
    EXPECT_TRUE(testloop::PumpUntil([&] { return preview->Pict() != nullptr; }, 20)) << "the next picture";
    EXPECT_TRUE(partWay(0.4)) << "waited for the slide to be 40 % through";
    EXPECT_TRUE(qel::gtk::SaveWindowPng(w, slidePng.string()));
    qel::AdvanceClock(1000);
    EXPECT_FALSE(preview->Sliding());
    EXPECT_TRUE(hl::Click(w, "butn_Previous"));
    EXPECT_TRUE(partWay(0.4)) << "waited for the slide back to be 40 % through";
    EXPECT_TRUE(qel::gtk::SaveWindowPng(w, backPng.string()));
    qel::AdvanceClock(1000);
    qel::UseManualClock(false);
    done = hl::Click(w, "butn_Cancel");
  });
  std::vector<std::u16string> files{QelFromUTF8((media_ / "Lesson 4 board.jpg").string()),
                                    QelFromUTF8((media_ / "Blue board.jpg").string())};
  bool found = false;
  EXPECT_EQ(CallBundleDialog(u"ZylEmail.bundle", "OrvMailDlg", files, nullptr, false, nullptr, &found), 1);
  EXPECT_TRUE(found);
  EXPECT_TRUE(done);
  EXPECT_TRUE(fake.Calls().empty()) << "cancelled: nothing sent";
  // The preview spans x 32 .. 528 of the dialog; 40 % through, the photo
  // going out has moved about 200 px to the left and the blue picture
  // fills the right of it. Going back, the photo comes from the left.
  auto blue = [](uint32_t c) {  // the picture's 0x3584e4, within the JPEG's error
    auto near = [](uint32_t v, uint32_t want) { return v + 24 >= want && v <= want + 24; };
    return near(c >> 16, 0x35) && near((c >> 8) & 0xFF, 0x84) && near(c & 0xFF, 0xE4);
  };
  EXPECT_TRUE(blue(PixelAt(slidePng, 480, 240))) << std::hex << PixelAt(slidePng, 480, 240);
  EXPECT_FALSE(blue(PixelAt(slidePng, 120, 240))) << "the photo, on its way out";
  EXPECT_TRUE(blue(PixelAt(backPng, 480, 240))) << "the blue picture, on its way out to the right";
  EXPECT_FALSE(blue(PixelAt(backPng, 120, 240))) << "the photo, coming back from the left";
  EXPECT_GT(DistinctColours(slidePng), 200u);
}

}  // namespace

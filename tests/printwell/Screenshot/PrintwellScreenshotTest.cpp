// The print dialog as a user sees it, on the GTK backend under a private X
// server, in build/screenshots/: as it first opens with three photos
// (print-dialog.png), with ten photos on ten pages and the strip scrolled to
// the last (print-dialog-10-pages.png), and with the preview zoomed in
// (print-dialog-zoomed.png), while it prints, its progress bar part way
// (print-dialog-printing.png, then cancelled), and on a computer without a
// printer (print-dialog-no-printer.png). The cell menu's screenshot
// comes from the click-through tests, which open it with a right click.
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "EmailTestSupport.h"
#include "LoopWait.h"
#include "PngColours.h"
#include "PrintwellTestSupport.h"
#include "PrivateDisplay.h"
#include "QelGtk.h"
#include "TestEnvironment.h"
#include "qel/QelAlbum.h"
#include "qel/QelBackend.h"
#include "qel/QelHeadless.h"
#include "qel/QelPaint.h"

namespace fs = std::filesystem;
namespace hl = qel::headless;
using namespace printwelltest;

namespace {

class PrintwellScreenshot : public ::testing::Test {
 protected:
  void SetUp() override {
    SKIP_WITHOUT_X(testenv::StartPrivateDisplay(), "no X server could be started");
    SKIP_WITHOUT_X(!qel::IsHeadless(), "GTK cannot use the X server");
    ::setenv("DUNSELLOW_BUNDLE", (testenv::StageDir() / "Dunsellow.app").c_str(), 1);
    dir_ = testenv::MakeTempDir("printwell-shot");
    UsePrinters(dir_);
    fs::create_directories(testenv::BuildDir() / "screenshots");
  }
  // Opens the dialog with `files`, runs `steps` once it is on the screen,
  // saves it as `name` and cancels it.
  void Shoot(const std::vector<fs::path>& files, const std::string& name,
             const std::function<void(CQelWindow*)>& steps) {
    const fs::path png = testenv::BuildDir() / "screenshots" / name;
    fs::remove(png);
    struct Job {
      const std::function<void(CQelWindow*)>* steps;
      fs::path png;
      bool done = false;
    } job{&steps, png};
    g_timeout_add(20, [](gpointer data) {
      auto* j = static_cast<Job*>(data);
      CQelModalWnd* w = emailtest::ModalWith("prtc_Print");
      GtkWidget* top = w ? qel::gtk::NativeWindow(w) : nullptr;
      if (!top || !gtk_widget_get_mapped(top)) return gboolean(G_SOURCE_CONTINUE);
      (*j->steps)(w);
      hl::PumpUntilIdle();  // posted work (the zoom shown again) done
      EXPECT_TRUE(qel::gtk::SaveWindowPng(w, j->png.string()));
      j->done = hl::Click(w, "butn_Cancel");
      return gboolean(G_SOURCE_REMOVE);
    }, &job);
    EXPECT_EQ(CallPrint(files), 0);
    EXPECT_TRUE(job.done);
    // A real window has many colours; a blank or failed shot a handful.
    EXPECT_GT(testpng::DistinctColours(png), 500u);
  }
  std::vector<fs::path> Photos(int n) {
    std::vector<fs::path> out;
    const char* sizes[] = {"800x600", "600x800", "640x480"};
    for (int i = 0; i < n; ++i) {
      out.push_back(dir_ / ("photo" + std::to_string(i) + ".jpg"));
      emailtest::MakePhoto(out.back(), sizes[i % 3]);
    }
    return out;
  }
  fs::path dir_;
};

TEST_F(PrintwellScreenshot, AsItFirstOpens) {
  Shoot(Photos(3), "print-dialog.png", [](CQelWindow* w) {
    // The control's preview shows the page, its strip the pages.
    EXPECT_TRUE(hl::Read(w, "cata_printpreview1").visible);
    EXPECT_TRUE(hl::Read(w, "albm_Pages").visible);
    EXPECT_EQ(hl::Read(w, "view_PageNum").text, u"Page 1 of " + QelFromUTF8(std::to_string(PageCount(w))));
  });
}

TEST_F(PrintwellScreenshot, TenPagesWithTheStripAtTheLast) {
  Shoot(Photos(10), "print-dialog-10-pages.png", [](CQelWindow* w) {
    ASSERT_TRUE(ChooseLayout(w, u"Photo Paper", u"4 x 6 in borderless"));
    EXPECT_EQ(hl::Read(w, "view_PageNum").text, u"Page 1 of 10");
    auto* strip = dynamic_cast<qel::Album*>(hl::FindElement(w, "albm_Pages"));
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->Count(), 10);
    while (hl::Read(w, "butn_PageNext").enabled) ASSERT_TRUE(hl::Click(w, "butn_PageNext"));
    ASSERT_TRUE(testloop::PumpUntil([&] { return strip->ItemPanel(9) != nullptr; }));
  });
}

TEST_F(PrintwellScreenshot, ZoomedIn) {
  Shoot(Photos(2), "print-dialog-zoomed.png", [](CQelWindow* w) {
    ASSERT_TRUE(ChooseLayout(w, u"Photo Paper", u"Letter, two 4 x 6 in"));
    const double fit = PreviewZoom(w);
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(hl::Click(w, "butn_ZoomIn"));
    EXPECT_GT(PreviewZoom(w), fit);
  });
}

TEST_F(PrintwellScreenshot, WhileItPrints) {
  const fs::path printing = testenv::BuildDir() / "screenshots/print-dialog-printing.png";
  fs::remove(printing);
  Shoot(Photos(3), "print-dialog-after-cancel.png", [&](CQelWindow* w) {
    ASSERT_TRUE(ChooseLayout(w, u"Photo Paper", u"4 x 6 in borderless"));
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(hl::Click(w, "butn_CopiesMore"));
    // The job runs inside Print's click; the shot is taken as the bar fills.
    struct Shot {
      CQelWindow* w;
      fs::path png;
    } shot{w, printing};
    g_timeout_add(10, [](gpointer data) {
      auto* s = static_cast<Shot*>(data);
      qel::Element* fill = hl::FindElement(s->w, "cata_ProgressFill");
      if (!hl::Read(s->w, "cata_Progress").visible || !fill || fill->FrameSize().cx < 100)
        return gboolean(G_SOURCE_CONTINUE);
      EXPECT_TRUE(qel::gtk::SaveWindowPng(s->w, s->png.string()));
      EXPECT_TRUE(hl::Click(s->w, "butn_Cancel"));
      return gboolean(G_SOURCE_REMOVE);
    }, &shot);
    ASSERT_TRUE(hl::Click(w, "butn_Print"));
    EXPECT_EQ(hl::Read(w, "view_Status").text, u"");
  });
  EXPECT_GT(testpng::DistinctColours(printing), 500u);
}

// The note that no printer is set up, wrapped at the desktop's text size,
// stays inside its own box and the Printer box, above "Layout".
TEST_F(PrintwellScreenshot, WithoutAPrinterTheNoteFitsItsBox) {
  UsePrinters(dir_, false);
  Shoot(Photos(1), "print-dialog-no-printer.png", [](CQelWindow* w) {
    qel::Element* note = hl::FindElement(w, "view_NoPrinter");
    qel::Element* box = hl::FindElement(w, "card_printer");
    qel::Element* next = hl::FindElement(w, "view_head_layout");
    ASSERT_TRUE(note && box && next);
    ASSERT_TRUE(note->EffectivelyVisible());
    const SRect32 n = note->Bounds(), b = box->Bounds();
    const int32_t lines = qel::MeasureText(note->Text(), note->FontSize(), n.right - n.left).cy;
    EXPECT_LE(n.top + lines, n.bottom) << "the text is " << lines << " pixels tall";
    EXPECT_LE(n.bottom, b.bottom);
    EXPECT_LT(b.bottom, next->Bounds().top);
  });
}

}  // namespace

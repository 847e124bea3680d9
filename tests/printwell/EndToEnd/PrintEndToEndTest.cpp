// From the camera to the printer: the program with its staged modules, the
// stand-in camera and the fake print system. A photo taken, the capture
// album's Print, the 4 x 6 in layout, Print: the spool holds one PDF of one
// 4 x 6 in page whose picture is the photo; three photos with two copies
// each make six pages; Cancel while the pages print leaves no job. The edit
// album reaches the same dialog. Photos whose names are not UTF-8 are
// printed from both albums. Every step is a click through the X server.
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
#include "MediaTools.h"
#include "MyQelApp.h"
#include "PrintwellTestSupport.h"
#include "PrintwellTestUser.h"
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
using namespace printwelltest;

namespace {

// The printed photo against the photo as the cell shows it, in dB: the same
// picture measures about 25 (JPEG and two resamplings lose a little); the
// photo turned the other way or not turned measures below 5.
constexpr double kMinPsnr = 20.0;

// ImageMagick's PSNR of two pictures of one size (dB; 0 when it failed).
double Psnr(const fs::path& a, const fs::path& b) {
  int status = -1;
  const std::string out =
      mediatools::Run("compare -metric PSNR " + mediatools::Quote(a) + " " + mediatools::Quote(b) + " null: 2>&1", &status);
  try {
    return out.rfind("inf", 0) == 0 ? 100.0 : std::stod(out);
  } catch (...) {
    return 0.0;
  }
}

class PrintEndToEnd : public emailtest::AlbumEndToEnd {
 protected:
  // The skips stand here: one in Start() would leave only Start().
  void SetUp() override {
    SKIP_WITHOUT_X(testenv::StartPrivateDisplay(), "no X server could be started");
    SKIP_WITHOUT_X(testenv::StartWindowManager(), "no window manager");
    for (const char* tool : {"pdfinfo", "pdftoppm", "compare", "convert"})
      if (Shell(std::string("command -v ") + tool).rfind("(failed", 0) == 0) GTEST_SKIP() << tool << " is missing";
  }
  void Start() {
    ::setenv("DUNSELLOW_BUNDLE", (testenv::StageDir() / "Dunsellow.app").c_str(), 1);
    work_ = testenv::MakeTempDir("print-e2e");
    spool_ = UsePrinters(work_);
    ASSERT_EQ(theApp.InitInstance(), 1);
    started_ = true;
    // The X server is there (SetUp): GTK must be able to use it.
    ASSERT_FALSE(qel::IsHeadless()) << "GTK cannot use the X server";
    Frame()->SetProcessTable(&processes_);
    user_.emplace();
    ASSERT_TRUE(user_->Ready()) << "the X server has no XTest";
    WaitForHome();
  }
  bool Enabled(CQelWindow* w, const char* element) {
    qel::Element* e = w ? qel::Element::From(w->GetElementByName(element)) : nullptr;
    return e && e->EffectivelyVisible() && e->EffectivelyEnabled();
  }
  // The album's Print, then the print dialog once it is up (from a script).
  CQelWindow* OpenPrint() {
    if (!user_->WaitFor([this] { return Enabled(Frame(), "butn_print"); })) return nullptr;
    if (!Click(Frame(), "butn_print")) return nullptr;
    return emailtest::WaitForDialog(*user_, "butn_Print");
  }
  bool Pick(CQelWindow* w, const char* combo, const std::string& label) {
    return printwelltest::Pick(*user_, w, combo, label);
  }
  bool Choose4x6(CQelWindow* w) {
    return Pick(w, "comb_Brand", "Photo Paper") && Pick(w, "comb_Template", "4 x 6 in borderless") &&
           user_->WaitFor([&] { return hl::Read(w, "comb_Paper").selection == ItemOf(w, "comb_Paper", u"4 x 6 in"); });
  }
  bool Closed() {
    return user_->WaitFor([] { return emailtest::ModalWith("prtc_Print") == nullptr; }, 60);
  }
  // Print; the footer says where the job went, and the dialog, now with
  // Close, is closed.
  bool PrintAndClose(CQelWindow* w) {
    return Click(w, "butn_Print") &&
           user_->WaitFor([&] { return hl::Read(w, "view_Status").text == u"Sent to Photo Jet"; }, 60) &&
           hl::Read(w, "butn_Cancel").text == u"Close" && Click(w, "butn_Cancel") && Closed();
  }
  // From Home to the edit album (the second module button), once it lists
  // `count` items.
  void OpenEditAlbum(int32_t count) {
    qel::Element* edit = nullptr;
    user_->OnMain([&] {
      int seen = 0;
      std::function<void(qel::Element*)> walk = [&](qel::Element* e) {
        if (e->Name() == "butn_active" && ++seen == 2) edit = e;
        for (qel::Element* c : e->Children()) walk(c);
      };
      if (qel::Element* row = qel::Element::From(Frame()->GetElementByName("cata_Butn"))) walk(row);
    });
    ASSERT_NE(edit, nullptr);
    ASSERT_TRUE(user_->Click(Frame(), edit));
    ASSERT_TRUE(
        user_->WaitFor([&] { return Album() && Album()->Count() == count && !Frame()->LaunchInProgress(); }, 30));
  }
  // Photos named in Latin-1 and in bytes that are no text at all, beside a
  // plain one, printed from an album on 4 x 6 in paper: each has its page
  // and its picture in the job.
  void PrintPhotosOfAnyName(bool editAlbum) {
    const fs::path folder = testenv::Root() / "home/Documents/Document Camera Media/Capture";
    fs::create_directories(folder);
    for (const char* name : {"desk.jpg", "caf\xe9.jpg", "\xc3(\xff.jpg"})
      emailtest::MakePhoto(folder / name, "640x480");
    Start();
    if (!user_ || HasFatalFailure()) return;
    if (editAlbum) {
      OpenEditAlbum(3);
    } else {
      OpenCapture();
      if (HasFatalFailure()) return;
      ASSERT_TRUE(user_->WaitFor([this] { return Album() && Album()->Count() == 3; }, 30));
    }
    if (HasFatalFailure()) return;
    user_->Run([&] {
      SelectFirst(3);
      if (HasFatalFailure()) return;
      CQelWindow* dialog = OpenPrint();
      ASSERT_NE(dialog, nullptr);
      ASSERT_TRUE(Choose4x6(dialog));
      ASSERT_TRUE(user_->WaitFor([&] { return hl::Read(dialog, "view_PageNum").text == u"Page 1 of 3"; }));
      ASSERT_TRUE(PrintAndClose(dialog));
    });
    const std::vector<fs::path> jobs = Jobs(spool_);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(PdfField(jobs[0], "Pages"), "3");
    EXPECT_EQ(PdfPictures(jobs[0]), 3);
  }
  fs::path work_, spool_;
};

TEST_F(PrintEndToEnd, PhotosFromTheCameraReachThePrinter) {
  Start();
  if (!user_ || HasFatalFailure()) return;
  const fs::path folder = fs::path(std::getenv("HOME")) / "Documents" / "Document Camera Media" / "Capture";
  OpenCapture();
  if (HasFatalFailure()) return;
  TakePhotos(folder, 1);
  if (HasFatalFailure()) return;

  // One photo on one 4 x 6 in page.
  user_->Run([&] {
    SelectFirst(1);
    if (HasFatalFailure()) return;
    CQelWindow* dialog = OpenPrint();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(Choose4x6(dialog));
    ASSERT_TRUE(PrintAndClose(dialog));
  });
  std::vector<fs::path> jobs = Jobs(spool_);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(PdfField(jobs[0], "Pages"), "1");
  EXPECT_EQ(PdfField(jobs[0], "Page size").rfind("288 x 432 pts", 0), 0u) << PdfField(jobs[0], "Page size");
  // The borderless cell is the whole page: the page at 72 dpi against the
  // landscape photo turned a quarter to the left into the portrait cell and
  // cut to fill it.
  const fs::path page = work_ / "page";
  Shell("pdftoppm -r 72 -singlefile -png " + mediatools::Quote(jobs[0]) + " " + mediatools::Quote(page));
  const fs::path photo = emailtest::JpegsIn(folder).front();
  const fs::path ref = work_ / "ref.png";
  Shell("convert " + mediatools::Quote(photo) + " -auto-orient -rotate -90 -resize 288x432^ -gravity center" +
        " -extent 288x432 " + mediatools::Quote(ref));
  const double psnr = Psnr(fs::path(page.string() + ".png"), ref);
  EXPECT_GT(psnr, kMinPsnr);

  // Three photos, two copies each: six pages in one job.
  TakePhotos(folder, 2);
  if (HasFatalFailure()) return;
  user_->Run([&] {
    SelectFirst(3);
    if (HasFatalFailure()) return;
    CQelWindow* dialog = OpenPrint();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(Choose4x6(dialog));
    ASSERT_TRUE(Click(dialog, "butn_CopiesMore"));
    ASSERT_TRUE(user_->WaitFor([&] { return hl::Read(dialog, "view_PageNum").text == u"Page 1 of 6"; }));
    ASSERT_TRUE(PrintAndClose(dialog));
  });
  jobs = Jobs(spool_);
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_EQ(PdfField(jobs[1], "Pages"), "6");

  // Cancel while the pages print: no job, and the dialog stays for another go.
  user_->Run([&] {
    SelectFirst(3);
    if (HasFatalFailure()) return;
    CQelWindow* dialog = OpenPrint();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(Choose4x6(dialog));
    // The copies of the last job come back; up to 41.
    ASSERT_TRUE(user_->WaitFor([&] { return hl::Read(dialog, "view_Copies").text == u"2"; }));
    for (int i = 0; i < 39; ++i) ASSERT_TRUE(Click(dialog, "butn_CopiesMore"));
    ASSERT_TRUE(user_->WaitFor([&] { return hl::Read(dialog, "view_Copies").text == u"41"; }));
    ASSERT_TRUE(Click(dialog, "butn_Print"));
    ASSERT_TRUE(user_->WaitFor([&] { return hl::Read(dialog, "cata_Progress").visible; }));
    ASSERT_TRUE(Click(dialog, "butn_Cancel"));
    ASSERT_TRUE(user_->WaitFor([&] { return !hl::Read(dialog, "cata_Progress").visible; }, 60));
    EXPECT_EQ(hl::Read(dialog, "view_Status").text, u"");
    EXPECT_TRUE(user_->WaitFor([&] { return hl::Read(dialog, "butn_Print").enabled; }));
    ASSERT_TRUE(Click(dialog, "butn_Cancel"));
    ASSERT_TRUE(Closed());
  });
  EXPECT_EQ(Jobs(spool_).size(), 2u);
}

TEST_F(PrintEndToEnd, TheEditAlbumPrintsToo) {
  // A photo in the capture folder, which the edit album lists.
  const fs::path folder = testenv::Root() / "home/Documents/Document Camera Media/Capture";
  fs::create_directories(folder);
  emailtest::MakePhoto(folder / "desk.jpg", "640x480");
  Start();
  if (!user_ || HasFatalFailure()) return;
  OpenEditAlbum(1);
  if (HasFatalFailure()) return;
  user_->Run([&] {
    SelectFirst(1);
    if (HasFatalFailure()) return;
    CQelWindow* dialog = OpenPrint();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(Choose4x6(dialog));
    ASSERT_TRUE(PrintAndClose(dialog));
  });
  const std::vector<fs::path> jobs = Jobs(spool_);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(PdfField(jobs[0], "Pages"), "1");
}

TEST_F(PrintEndToEnd, PhotosOfAnyNameArePrintedFromTheCaptureAlbum) { PrintPhotosOfAnyName(false); }

TEST_F(PrintEndToEnd, PhotosOfAnyNameArePrintedFromTheEditAlbum) { PrintPhotosOfAnyName(true); }

}  // namespace

// The print dialog as the albums call it: the staged Printwell bundle loaded
// into the test on the headless backend, with a fake print system. Refused
// records, the printers, papers and layouts offered, a layout that brings
// its paper, copies and pages, closing without printing, a machine without
// a printer, and the choices kept for the next opening.
#include <glib.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "EmailTestSupport.h"
#include "PrintwellTestSupport.h"
#include "TestEnvironment.h"
#include "os/Preferences.h"
#include "qel/QelAlbum.h"
#include "qel/QelHeadless.h"
#include "qel/QelImageControl.h"
#include "qel/QelLibrary.h"
#include "qel/QelWideText.h"

namespace fs = std::filesystem;
namespace hl = qel::headless;
using namespace printwelltest;

namespace {

class PrintwellBundle : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("DUNSELLOW_BUNDLE", (testenv::StageDir() / "Dunsellow.app").c_str(), 1);
    // Each test counts the choosers it shows.
    hl::ClearFileChoosers();
    dir_ = testenv::MakeTempDir("printwell");
    emailtest::MakePhoto(dir_ / "board.jpg", "640x480");
    emailtest::MakePhoto(dir_ / "page.jpg", "480x640");
  }
  std::vector<std::u16string> Items(CQelWindow* w, const char* name) {
    std::vector<std::u16string> out;
    if (qel::Element* e = hl::FindElement(w, name))
      for (const auto& item : e->Items()) out.push_back(item.text);
    return out;
  }
  std::u16string Shown(CQelWindow* w, const char* name) {
    qel::Element* e = hl::FindElement(w, name);
    return e && e->Selection() >= 0 ? e->Items()[size_t(e->Selection())].text : u"";
  }
  fs::path dir_;
};

TEST_F(PrintwellBundle, RefusedRecordsAndFilesAnswerFailure) {
  UsePrinters(dir_);
  const std::u16string path = QelFromUTF8((testenv::StageDir() / "Dunsellow.app/Contents/Printwell.bundle").string());
  QelLibraryRef library = QelLoadLibrary(path.c_str());
  ASSERT_NE(library, nullptr);
  auto entry = reinterpret_cast<PFN_NuvoPrintDlg>(QelGetProcAddress(library, "NuvoPrintDlg"));
  ASSERT_NE(entry, nullptr);
  // Only the entry leaves the bundle.
  EXPECT_EQ(QelGetProcAddress(library, "PrintControlInit"), nullptr);
  NuvoDLGPARAM wrongSize;
  wrongSize.size = 4;
  NuvoDLGPARAM negative;
  negative.count = -1;
  NuvoDLGPARAM noItems;
  noItems.count = 2;
  for (NuvoDLGPARAM* bad : {static_cast<NuvoDLGPARAM*>(nullptr), &wrongSize, &negative, &noItems})
    EXPECT_EQ(entry(bad, nullptr), 5);
  QelFreeLibrary(library);
  // Nothing printable (no file, a folder, a file no picture): the album
  // hears failure, and tells the user itself.
  fs::create_directories(dir_ / "folder.jpg");
  testenv::WriteFile(dir_ / "notes.jpg", "not a picture");
  hl::AnswerNextModal("butn_Cancel");  // a dialog that should not come
  bool found = false;
  EXPECT_EQ(CallPrint({dir_ / "missing.jpg", dir_ / "folder.jpg", dir_ / "notes.jpg"}, &found), 5);
  EXPECT_TRUE(found);
  EXPECT_EQ(hl::PendingModalAnswers(), 1u);
  hl::ClearModalAnswers();
}

TEST_F(PrintwellBundle, LayoutBringsItsPaperAndCopiesMakePages) {
  const fs::path spool = UsePrinters(dir_);
  bool checked = false;
  hl::AnswerNextModalBy([&](CQelWindow* w) {
    EXPECT_EQ(Items(w, "comb_Printer"), (std::vector<std::u16string>{u"Photo Jet", u"Print to File (PDF)"}));
    EXPECT_EQ(Shown(w, "comb_Printer"), u"Photo Jet");
    EXPECT_FALSE(hl::Read(w, "view_NoPrinter").visible);
    EXPECT_EQ(Items(w, "comb_Paper"), (std::vector<std::u16string>{u"Letter", u"4 x 6 in"}));
    const std::vector<std::u16string> brands = Items(w, "comb_Brand");
    EXPECT_NE(std::find(brands.begin(), brands.end(), u"Photo Paper"), brands.end());
    // A photo-paper layout switches to its paper; one photo per page.
    ASSERT_TRUE(ChooseLayout(w, u"Photo Paper", u"4 x 6 in borderless"));
    EXPECT_EQ(Shown(w, "comb_Paper"), u"4 x 6 in");
    EXPECT_EQ(hl::Read(w, "view_PageNum").text, u"Page 1 of 2");
    // Three copies of each: six pages, more than the strip shows at once.
    ASSERT_TRUE(hl::Click(w, "butn_CopiesMore"));
    ASSERT_TRUE(hl::Click(w, "butn_CopiesMore"));
    EXPECT_EQ(hl::Read(w, "view_Copies").text, u"3");
    EXPECT_EQ(hl::Read(w, "view_PageNum").text, u"Page 1 of 6");
    // The control's own page strip holds the six pages.
    auto* strip = dynamic_cast<qel::Album*>(hl::FindElement(w, "albm_Pages"));
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->Count(), 6);
    ASSERT_TRUE(hl::Click(w, "butn_CopiesLess"));
    ASSERT_TRUE(hl::Click(w, "butn_CopiesLess"));
    EXPECT_EQ(hl::Read(w, "view_PageNum").text, u"Page 1 of 2");
    EXPECT_FALSE(hl::Read(w, "butn_CopiesLess").enabled);
    // A generic layout fits the paper in use, and follows it when it changes.
    ASSERT_TRUE(hl::SelectItem(w, "comb_Brand", ItemOf(w, "comb_Brand", u"Generic")));
    EXPECT_EQ(Shown(w, "comb_Paper"), u"4 x 6 in");
    ASSERT_TRUE(hl::SelectItem(w, "comb_Template", ItemStarting(w, "comb_Template", u"Photo 4 x 6 in")));
    ASSERT_TRUE(hl::SelectItem(w, "comb_Paper", ItemOf(w, "comb_Paper", u"Letter")));
    EXPECT_EQ(Shown(w, "comb_Template"), u"Photo 4 x 6 in (2) - Letter");
    EXPECT_EQ(hl::Read(w, "view_PageNum").text, u"Page 1 of 1");
    checked = true;
  }, "butn_Cancel");
  EXPECT_EQ(CallPrint({dir_ / "board.jpg", dir_ / "page.jpg"}), 0);
  EXPECT_TRUE(checked);
  EXPECT_TRUE(Jobs(spool).empty());
}

// Whether the strip's picture of `page` shows more than a blank paper.
bool StripShowsPhoto(CQelWindow* w, int32_t page) {
  auto* strip = dynamic_cast<qel::Album*>(hl::FindElement(w, "albm_Pages"));
  if (!strip) return false;
  strip->ScrollToItem(page);
  strip->SyncNow();
  qel::Element* panel = strip->ItemPanel(page);
  qel::Element* picture = panel ? panel->FindByName("imgc_cont", true) : nullptr;
  auto* control = qel::ImageControl::From(picture ? picture->Handle() : nullptr);
  const img::Bitmap b = control && control->Pict() ? control->Pict()->Flatten() : img::Bitmap();
  int64_t coloured = 0;
  for (int32_t y = 0; y < b.height(); ++y)
    for (int32_t x = 0; x < b.width(); ++x) coloured += b.row(y)[3 * x] < 200 || b.row(y)[3 * x + 2] < 200;
  return coloured > int64_t(b.width()) * b.height() / 8;  // a 4 x 6 in photo on Letter is a quarter of it
}

TEST_F(PrintwellBundle, TheStripShowsEveryPagesPhotosAfterEveryChange) {
  UsePrinters(dir_);
  bool checked = false;
  hl::AnswerNextModalBy([&](CQelWindow* w) {
    const auto all = [&](int32_t pages) {
      for (int32_t p = 0; p < pages; ++p)
        if (!StripShowsPhoto(w, p)) return ::testing::AssertionFailure() << "page " << p + 1 << " shows no photo";
      return ::testing::AssertionSuccess();
    };
    ASSERT_TRUE(ChooseLayout(w, u"Photo Paper", u"4 x 6 in borderless"));
    EXPECT_TRUE(all(2));
    ASSERT_TRUE(hl::Click(w, "butn_CopiesMore"));
    ASSERT_EQ(PageCount(w), 4);
    EXPECT_TRUE(all(4));
    ASSERT_TRUE(hl::SelectItem(w, "comb_Paper", ItemOf(w, "comb_Paper", u"Letter")));
    EXPECT_TRUE(all(4));
    checked = true;
  }, "butn_Cancel");
  EXPECT_EQ(CallPrint({dir_ / "board.jpg", dir_ / "page.jpg"}), 0);
  EXPECT_TRUE(checked);
}

// Names whose bytes are not UTF-8, in a folder of such a name, as both
// albums hand them on: every photo has its own cell (two of them would be
// one name in the display form), the PDF and the pictures are written
// under the chosen names, the job is named in text, and the question
// before a replace shows the names.
TEST_F(PrintwellBundle, PhotosOfAnyNameAreLaidOutPrintedAndSaved) {
  UsePrinters(dir_, false);
  const fs::path folder = dir_ / "d\xe9j\xe0";
  const fs::path out = folder / "out\xff";
  fs::create_directories(out);
  std::vector<fs::path> photos;
  for (const char* name : {"caf\xe9.jpg", "caf\xe8.jpg", "\xc3(\xff.jpg"}) {
    photos.push_back(folder / name);
    emailtest::MakePhoto(photos.back(), "640x480");
  }
  const fs::path pdf = out / "Photos";
  const fs::path pictures = out / "P\xe9ge.jpg";
  std::u16string question;
  bool checked = false;
  hl::AnswerNextModalBy([&](CQelWindow* w) {
    ASSERT_TRUE(ChooseLayout(w, u"Photo Paper", u"4 x 6 in borderless"));
    EXPECT_EQ(PageCount(w), 3);
    for (int32_t page = 0; page < std::min(PageCount(w), 3); ++page) {
      SCOPED_TRACE("page " + std::to_string(page + 1));
      EXPECT_EQ(CellFile(w, page, 0), photos[size_t(page)].string());
      EXPECT_TRUE(StripShowsPhoto(w, page));
    }
    hl::AnswerNextFileChooser({pdf.string()});
    ASSERT_TRUE(hl::Click(w, "butn_Print"));
    EXPECT_EQ(hl::Read(w, "view_Status").text, u"The PDF file is saved.");
    // The set of pictures twice: the second time asks before it replaces.
    hl::AnswerNextFileChooser({pictures.string()});
    ASSERT_TRUE(hl::Click(w, "butn_SaveImages"));
    EXPECT_EQ(hl::Read(w, "view_Status").text, u"The pictures are saved.");
    hl::AnswerNextModalBy([&](CQelWindow* q) { question = hl::Read(q, "text_Msg").text; }, "butn_Yes");
    hl::AnswerNextFileChooser({pictures.string()});
    ASSERT_TRUE(hl::Click(w, "butn_SaveImages"));
    EXPECT_EQ(hl::Read(w, "view_Status").text, u"The pictures are saved.");
    checked = hl::Click(w, "butn_Cancel");
  });
  EXPECT_EQ(CallPrint(photos), 1);
  EXPECT_TRUE(checked);
  const fs::path written = pdf.string() + ".pdf";
  EXPECT_EQ(PdfField(written, "Pages"), "3");
  EXPECT_EQ(PdfPictures(written), 3);
  EXPECT_EQ(PdfField(written, "Title"), "caf\uFFFD.jpg");
  const std::string asked = QelToUTF8(question);
  // Each name as it is read, set apart.
  for (const char* name : {"\"\u2068P\uFFFDge.jpg\u2069\"", "\"\u2068P\uFFFDge_1.jpg\u2069\"",
                           "\"\u2068P\uFFFDge_2.jpg\u2069\""})
    EXPECT_NE(asked.find(name), std::string::npos) << name << " in: " << asked;
  std::vector<std::string> files;
  for (const auto& e : fs::directory_iterator(out)) files.push_back(e.path().filename().string());
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"Photos.pdf", "P\xe9ge.jpg", "P\xe9ge_1.jpg", "P\xe9ge_2.jpg"}));
}

TEST_F(PrintwellBundle, WithoutAPrinterItSaysSoAndPrintsToAFileInDocuments) {
  const fs::path spool = UsePrinters(dir_, false);
  const fs::path pdf = dir_ / "out" / "Photos";  // the chooser's name, without its extension
  fs::create_directories(pdf.parent_path());
  const mode_t before = ::umask(027);
  bool checked = false;
  hl::AnswerNextModalBy([&](CQelWindow* w) {
    EXPECT_TRUE(hl::Read(w, "view_NoPrinter").visible);
    EXPECT_EQ(Items(w, "comb_Printer"), (std::vector<std::u16string>{u"Print to File (PDF)"}));
    // The layouts are there all the same, and the photo is laid out.
    EXPECT_FALSE(Items(w, "comb_Template").empty());
    EXPECT_EQ(hl::Read(w, "view_PageNum").text, u"Page 1 of 1");
    // Print asks where the file goes; given up, nothing is written and
    // the dialog stays.
    hl::CancelNextFileChooser();
    EXPECT_TRUE(hl::Click(w, "butn_Print"));
    EXPECT_TRUE(hl::Read(w, "butn_Print").visible);
    EXPECT_EQ(hl::Read(w, "view_Status").text, u"");
    // Written, the footer says so and the dialog stays until closed.
    hl::AnswerNextFileChooser({pdf.string()});
    EXPECT_TRUE(hl::Click(w, "butn_Print"));
    EXPECT_EQ(hl::Read(w, "view_Status").text, u"The PDF file is saved.");
    EXPECT_EQ(hl::Read(w, "butn_Cancel").text, u"Close");
    checked = hl::Click(w, "butn_Cancel");
  });
  EXPECT_EQ(CallPrint({dir_ / "board.jpg"}), 1);
  ::umask(before);
  EXPECT_TRUE(checked);
  const std::vector<qel::FileChooserRequest> asked = hl::FileChooserRequests();
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].action, qel::FileChooserRequest::kSave);
  EXPECT_EQ(asked[0].folder, (fs::path(std::getenv("HOME")) / "Documents").string());
  ASSERT_TRUE(fs::exists(pdf.string() + ".pdf"));
  // The user's umask, not a private mode.
  EXPECT_EQ(fs::status(pdf.string() + ".pdf").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_TRUE(Jobs(spool).empty());
}

// A name typed without its extension ("report", "Page") where a file has
// it with the extension: Print to File asks about that file by its name,
// and Cancel brings the chooser back and leaves the file's bytes; Replace
// writes over it. Save as Pictures asks about its set the same way.
TEST_F(PrintwellBundle, ANameTypedWithoutItsExtensionAsksBeforeReplacingTheFileWithIt) {
  UsePrinters(dir_, false);
  const fs::path out = dir_ / "out";
  fs::create_directories(out);
  testenv::WriteFile(out / "report.pdf", "the user's report");
  testenv::WriteFile(out / "Page.jpg", "the user's page");
  std::u16string pdfQuestion, pageQuestion, replaced;
  bool checked = false;
  hl::AnswerNextModalBy([&](CQelWindow* w) {
    hl::ClearFileChoosers();
    hl::AnswerNextFileChooser({(out / "report").string()});
    hl::AnswerNextModalBy([&](CQelWindow* q) { pdfQuestion = hl::Read(q, "text_Msg").text; }, "butn_Cancel");
    hl::CancelNextFileChooser();
    ASSERT_TRUE(hl::Click(w, "butn_Print"));
    EXPECT_EQ(hl::Read(w, "view_Status").text, u"");
    const std::vector<qel::FileChooserRequest> asked = hl::FileChooserRequests();
    ASSERT_EQ(asked.size(), 2u) << "the chooser did not come back";
    EXPECT_EQ(asked[1].name, u"report.pdf");
    EXPECT_EQ(testenv::ReadFile(out / "report.pdf"), "the user's report");

    hl::AnswerNextFileChooser({(out / "Page").string()});
    hl::AnswerNextModalBy([&](CQelWindow* q) { pageQuestion = hl::Read(q, "text_Msg").text; }, "butn_No");
    ASSERT_TRUE(hl::Click(w, "butn_SaveImages"));
    EXPECT_EQ(testenv::ReadFile(out / "Page.jpg"), "the user's page");

    hl::AnswerNextFileChooser({(out / "report").string()});
    hl::AnswerNextModalBy([&](CQelWindow* q) { replaced = hl::Read(q, "text_Msg").text; }, "butn_OK");
    ASSERT_TRUE(hl::Click(w, "butn_Print"));
    EXPECT_EQ(hl::Read(w, "view_Status").text, u"The PDF file is saved.");
    checked = hl::Click(w, "butn_Cancel");
  });
  EXPECT_EQ(CallPrint({dir_ / "board.jpg"}), 1);
  EXPECT_TRUE(checked);
  EXPECT_NE(pdfQuestion.find(u"\u2068report.pdf\u2069"), std::u16string::npos) << QelToUTF8(pdfQuestion);
  EXPECT_NE(pageQuestion.find(u"\u2068Page.jpg\u2069"), std::u16string::npos) << QelToUTF8(pageQuestion);
  EXPECT_EQ(replaced, pdfQuestion);
  EXPECT_EQ(PdfField(out / "report.pdf", "Pages"), "1");
  EXPECT_FALSE(fs::exists(out / "report"));
}

TEST_F(PrintwellBundle, CancelTheMomentPrintIsPressedSendsNothing) {
  const fs::path spool = UsePrinters(dir_);
  bool checked = false;
  hl::AnswerNextModalBy([&](CQelWindow* w) {
    // Cancel comes as soon as the window takes clicks again: while the bar
    // first shows, before the job has started.
    g_idle_add([](gpointer window) {
      hl::Click(static_cast<CQelWindow*>(window), "butn_Cancel");
      return gboolean(G_SOURCE_REMOVE);
    }, w);
    ASSERT_TRUE(hl::Click(w, "butn_Print"));
    EXPECT_EQ(hl::Read(w, "view_Status").text, u"");
    EXPECT_FALSE(hl::Read(w, "cata_Progress").visible);
    EXPECT_EQ(hl::Read(w, "butn_Cancel").text, u"Cancel");
    EXPECT_TRUE(hl::Read(w, "butn_Print").enabled);
    checked = true;
  }, "butn_Cancel");
  EXPECT_EQ(CallPrint({dir_ / "board.jpg", dir_ / "page.jpg"}), 0);
  EXPECT_TRUE(checked);
  EXPECT_TRUE(Jobs(spool).empty());
}

TEST_F(PrintwellBundle, TheChoicesComeBackAndAPrinterThatWentFallsBackToTheDefault) {
  UsePrinters(dir_);
  const auto open = [&](const std::function<void(CQelWindow*)>& steps) {
    bool ran = false;
    hl::AnswerNextModalBy([&](CQelWindow* w) {
      steps(w);
      ran = true;
    }, "butn_Cancel");
    EXPECT_EQ(CallPrint({dir_ / "board.jpg", dir_ / "page.jpg"}), 0);
    EXPECT_TRUE(ran);
  };
  // A photo layout on Letter, two copies each.
  open([&](CQelWindow* w) {
    ASSERT_TRUE(ChooseLayout(w, u"Photo Paper", u"4 x 6 in borderless"));
    ASSERT_TRUE(hl::SelectItem(w, "comb_Paper", ItemOf(w, "comb_Paper", u"Letter")));
    ASSERT_TRUE(hl::Click(w, "butn_CopiesMore"));
    EXPECT_EQ(hl::Read(w, "view_PageNum").text, u"Page 1 of 4");
  });
  open([&](CQelWindow* w) {
    EXPECT_EQ(Shown(w, "comb_Printer"), u"Photo Jet");
    EXPECT_EQ(Shown(w, "comb_Paper"), u"Letter");
    EXPECT_EQ(Shown(w, "comb_Brand"), u"Photo Paper");
    EXPECT_EQ(Shown(w, "comb_Template"), u"4 x 6 in borderless");
    EXPECT_EQ(hl::Read(w, "view_Copies").text, u"2");
    EXPECT_EQ(hl::Read(w, "view_PageNum").text, u"Page 1 of 4");
    ASSERT_TRUE(hl::SelectItem(w, "comb_Printer", ItemOf(w, "comb_Printer", u"Print to File (PDF)")));
    ASSERT_TRUE(hl::SelectItem(w, "comb_Paper", ItemOf(w, "comb_Paper", u"A4")));
  });
  open([&](CQelWindow* w) {
    EXPECT_EQ(Shown(w, "comb_Printer"), u"Print to File (PDF)");
    EXPECT_EQ(Shown(w, "comb_Paper"), u"A4");
  });
  // The printer went; its paper is the default printer's too.
  plat::Preferences& prefs = plat::Preferences::ForDomain("com.Talvexa.Printwell");
  ASSERT_TRUE(prefs.SetText("Printer", u"Office Laser"));
  ASSERT_TRUE(prefs.SetText("Paper", u"4 x 6 in"));
  open([&](CQelWindow* w) {
    EXPECT_EQ(Shown(w, "comb_Printer"), u"Photo Jet");
    EXPECT_EQ(Shown(w, "comb_Paper"), u"4 x 6 in");
  });
}

}  // namespace

// Printing pictures and layers into PDF jobs: what reaches the printer's
// spool or the chosen file (checked with poppler's tools), and that a
// cancelled, refused or killed job leaves nothing behind.
#include <cairo.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "CPrintManager.h"
#include "MediaTools.h"
#include "PrintFixture.h"
#include "img/ImageFile.h"
#include "print/PdfJob.h"
#include "print/PrintDialogs.h"
#include "qel/QelImage.h"

namespace {

using printtest::Run;

// A 400 x 200 picture of four coloured quarters (B, G, R).
const uint8_t kQuarters[4][3] = {{0, 0, 255}, {0, 255, 0}, {255, 0, 0}, {0, 255, 255}};

img::Bitmap QuarterBitmap(int32_t w, int32_t h) {
  img::Bitmap b = img::Bitmap::Create(w, h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const uint8_t* c = kQuarters[(y >= h / 2 ? 2 : 0) + (x >= w / 2 ? 1 : 0)];
      std::copy_n(c, 3, b.mutable_row(y) + size_t(x) * 3);
    }
  return b;
}

QelObject MakePicture(int32_t w, int32_t h) {
  QelObject handle = Qel0CreateObj(QEL_KIND_PICTURE);
  qel::Picture* p = qel::Picture::From(handle);
  p->SetSize(SIZE{w, h});
  qel::Layer* layer = qel::Layer::Make(QuarterBitmap(w, h));
  p->Insert(1, layer);
  layer->Release();
  return handle;
}

struct Ppm {
  int w = 0, h = 0;
  std::string rgb;
  const uint8_t* At(int x, int y) const { return reinterpret_cast<const uint8_t*>(rgb.data()) + (size_t(y) * w + x) * 3; }
};

Ppm Render(const std::filesystem::path& pdf, int page) {
  auto base = pdf.parent_path() / ("page" + std::to_string(page));
  Run("pdftoppm -r 72 -f " + std::to_string(page) + " -l " + std::to_string(page) + " -singlefile " +
      mediatools::Quote(pdf) + " " + mediatools::Quote(base));
  std::ifstream in(base.string() + ".ppm", std::ios::binary);
  Ppm out;
  std::string magic;
  int maxval = 0;
  in >> magic >> out.w >> out.h >> maxval;
  in.get();
  out.rgb.assign(std::istreambuf_iterator<char>(in), {});
  if (magic != "P6" || out.rgb.size() != size_t(out.w) * out.h * 3) out = Ppm{};
  return out;
}

// Share of the rectangle's pixels (in points) that differ from the source
// picture sampled at the same place by more than a little.
double Mismatch(const Ppm& page, int left, int top, int w, int h) {
  int bad = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint8_t* want = kQuarters[(y >= h / 2 ? 2 : 0) + (x >= w / 2 ? 1 : 0)];
      const uint8_t* got = page.At(left + x, top + y);
      for (int c = 0; c < 3; ++c)
        if (std::abs(int(got[c]) - int(want[2 - c])) > 40) {
          ++bad;
          break;
        }
    }
  return double(bad) / (w * h);
}

bool White(const Ppm& page, int x, int y) {
  const uint8_t* p = page.At(x, y);
  return p[0] > 240 && p[1] > 240 && p[2] > 240;
}

std::string Info(const std::filesystem::path& pdf, const std::string& field) { return printtest::PdfInfo(pdf, field); }

std::vector<std::filesystem::path> Files(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> out;
  std::error_code ec;
  for (auto& e : std::filesystem::directory_iterator(dir, ec)) out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

// Job folders left in the temporary folder.
int LeftoverJobs() {
  int n = 0;
  for (auto& p : Files(g_get_tmp_dir()))
    if (p.filename().string().rfind("dunsellow-print-", 0) == 0) ++n;
  return n;
}

class PrintJob : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!printtest::HaveTool("pdfinfo") || !printtest::HaveTool("pdftoppm")) GTEST_SKIP() << "poppler-utils missing";
    printers = printtest::MakePrinters();
    mgr = std::make_unique<CZylPrintManager>(printers.system);
    picture = MakePicture(400, 200);
  }
  void TearDown() override {
    if (picture) Qel0Release(picture);
  }

  printtest::Printers printers;
  std::unique_ptr<CZylPrintManager> mgr;
  QelObject picture = nullptr;
};

TEST_F(PrintJob, APicturePrintedIntoPagesReachesThePrinter) {
  ASSERT_EQ(mgr->SetPrintCopies(3), 1);
  ASSERT_EQ(mgr->StartPrint(u"Holiday prints"), 1);
  // 720 dpi: the rectangle is 144 x 72 points at (72, 72).
  SRect32 dest{720, 720, 720 + 1440, 720 + 720};
  ASSERT_EQ(mgr->StartPage(), 1);
  EXPECT_EQ(mgr->PrintPict(picture, &dest), 1);
  ASSERT_EQ(mgr->EndPage(), 1);
  // Page two: the user's offset of half an inch moves it 36 points right.
  mgr->SetMargin(32, 0, 0);
  ASSERT_EQ(mgr->StartPage(), 1);
  EXPECT_EQ(mgr->PrintPict(picture, &dest), 1);
  ASSERT_EQ(mgr->EndPage(), 1);
  ASSERT_EQ(mgr->EndPrint(0), 1) << mgr->LastJobError();
  EXPECT_EQ(LeftoverJobs(), 0);

  auto files = Files(printers.spool);
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].filename(), "1-Holiday prints.pdf");
  EXPECT_EQ(Info(files[0], "Pages"), "2");
  EXPECT_EQ(Info(files[0], "Page size"), "612 x 792 pts (letter)");
  EXPECT_EQ(Info(files[0], "Title"), "Holiday prints");
  std::ifstream side(files[1]);
  std::stringstream record;
  record << side.rdbuf();
  EXPECT_NE(record.str().find("printer=Photo Jet\ncopies=3\nmedia=na_letter_8.5x11in\ncolor=1\ncolor-managed=1"),
            std::string::npos);

  Ppm one = Render(files[0], 1);
  ASSERT_EQ(one.w, 612);
  EXPECT_LT(Mismatch(one, 72, 72, 144, 72), 0.03);
  EXPECT_TRUE(White(one, 70, 100));
  EXPECT_TRUE(White(one, 218, 100));
  EXPECT_TRUE(White(one, 100, 146));
  Ppm two = Render(files[0], 2);
  EXPECT_LT(Mismatch(two, 108, 72, 144, 72), 0.03);
  EXPECT_TRUE(White(two, 100, 100));
}

// Colour management turned off goes with every job after (the print
// system then leaves the colours as the document has them).
TEST_F(PrintJob, ColourManagementTurnedOffGoesWithTheJob) {
  EXPECT_EQ(mgr->EnableColorSync(0), 0);
  ASSERT_EQ(mgr->StartPrint(u"Unmanaged"), 1);
  ASSERT_EQ(mgr->StartPage(), 1);
  EXPECT_EQ(mgr->PrintPict(picture, nullptr), 1);
  ASSERT_EQ(mgr->EndPage(), 1);
  ASSERT_EQ(mgr->EndPrint(0), 1) << mgr->LastJobError();
  auto files = Files(printers.spool);
  ASSERT_EQ(files.size(), 2u);
  std::ifstream side(files[1]);
  std::stringstream record;
  record << side.rdbuf();
  EXPECT_NE(record.str().find("\ncolor-managed=0\n"), std::string::npos) << record.str();
}

// The paper chosen goes with the job, however the user chose it: the print
// system is asked for it, not left to take the printer's own first paper
// (Letter on this one) or the machine's.
TEST_F(PrintJob, TheChosenPaperGoesWithTheJob) {
  const struct {
    const char* how;
    std::function<bool(CZylPrintManager&)> choose;
  } roads[] = {
      {"by name", [](CZylPrintManager& m) { return m.SelectPaperName(u"4 x 6 in") == 1; }},
      {"in the page set-up",
       [](CZylPrintManager& m) {
         print::headless::DialogAnswer answer;
         answer.paper = "4 x 6 in";
         print::headless::AnswerNextPageSetup(answer);
         return m.PageSetup(nullptr) == 1;
       }},
      {"in the print dialog",
       [](CZylPrintManager& m) {
         print::headless::DialogAnswer answer;
         answer.paper = "4 x 6 in";
         print::headless::AnswerNextPrintDialog(answer);
         return m.DoPrintSetup(nullptr, 0) == 1;
       }},
  };
  for (const auto& road : roads) {
    SCOPED_TRACE(road.how);
    CZylPrintManager manager(printers.system);
    ASSERT_TRUE(road.choose(manager));
    ASSERT_EQ(manager.StartPrint(u"Paper"), 1);
    ASSERT_EQ(manager.StartPage(), 1);
    EXPECT_EQ(manager.PrintPict(picture, nullptr), 1);
    ASSERT_EQ(manager.EndPage(), 1);
    ASSERT_EQ(manager.EndPrint(0), 1) << manager.LastJobError();
    const auto files = Files(printers.spool);
    ASSERT_FALSE(files.empty());
    std::ifstream side(files.back());  // the record of the last job
    std::stringstream record;
    record << side.rdbuf();
    EXPECT_NE(record.str().find("\nmedia=na_index-4x6_4x6in\n"), std::string::npos) << record.str();
  }
}

// A paper size the printer does not list, set by size or picked in a
// dialog, goes with the job by its PWG self-describing name, which CUPS
// and IPP printers read the size from; the pages are drawn at that size. A
// size within a millimetre of one the printer lists is that paper.
TEST_F(PrintJob, APaperSizeOfTheUsersOwnGoesWithTheJobByItsSize) {
  const auto pageSetup = [](double wMm, double hMm) {
    return [=](CZylPrintManager& m) {
      print::headless::DialogAnswer answer;
      answer.paperWidthMm = wMm;
      answer.paperHeightMm = hMm;
      print::headless::AnswerNextPageSetup(answer);
      return m.PageSetup(nullptr) == 1;
    };
  };
  const struct {
    const char* how;
    std::function<bool(CZylPrintManager&)> choose;
    const char* media;
    const char* pageSize;
  } cases[] = {
      {"5 x 7 in set by size", [](CZylPrintManager& m) { return m.SetPaperSize(5, 7) == 1; },
       "custom_5x7in_5x7in", "360 x 504 pts"},
      {"10 x 15 cm in the page set-up", pageSetup(100, 150), "custom_100x150mm_100x150mm", "283.465 x 425.197 pts"},
      {"5 x 7 in in the print dialog",
       [](CZylPrintManager& m) {
         print::headless::DialogAnswer answer;
         answer.paperWidthMm = 127;
         answer.paperHeightMm = 177.8;
         print::headless::AnswerNextPrintDialog(answer);
         return m.DoPrintSetup(nullptr, 0) == 1;
       },
       "custom_5x7in_5x7in", "360 x 504 pts"},
      {"within a millimetre of 4 x 6 in, which the printer has", pageSetup(101.5, 152.3), "na_index-4x6_4x6in",
       "288 x 432 pts"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    CZylPrintManager manager(printers.system);  // Photo Jet: Letter and 4 x 6 in
    ASSERT_TRUE(c.choose(manager));
    ASSERT_EQ(manager.StartPrint(u"Own size"), 1);
    ASSERT_EQ(manager.StartPage(), 1);
    EXPECT_EQ(manager.PrintPict(picture, nullptr), 1);
    ASSERT_EQ(manager.EndPage(), 1);
    ASSERT_EQ(manager.EndPrint(0), 1) << manager.LastJobError();
    const auto files = Files(printers.spool);
    ASSERT_GE(files.size(), 2u);
    std::ifstream side(files.back());  // the record of the last job, beside its document
    std::stringstream record;
    record << side.rdbuf();
    EXPECT_NE(record.str().find("\nmedia=" + std::string(c.media) + "\n"), std::string::npos) << record.str();
    EXPECT_EQ(Info(files[files.size() - 2], "Page size"), c.pageSize);
  }
}

TEST_F(PrintJob, AspectIsKeptAndCentred) {
  ASSERT_EQ(mgr->StartPrint(u"Centred"), 1);
  ASSERT_EQ(mgr->StartPage(), 1);
  SRect32 square{720, 720, 720 + 1440, 720 + 1440};  // 2:1 picture into a square: 144 x 72 at y = 72 + 36
  EXPECT_EQ(mgr->PrintPict(picture, &square), 1);
  mgr->EndPage();
  ASSERT_EQ(mgr->EndPrint(0), 1);
  Ppm page = Render(Files(printers.spool)[0], 1);
  EXPECT_LT(Mismatch(page, 72, 108, 144, 72), 0.03);
  EXPECT_TRUE(White(page, 100, 100));
  EXPECT_TRUE(White(page, 100, 184));
}

// A photo (grain: thousands of colours) goes into the PDF as JPEG, close to
// its pixels; a drawing of four flat colours stays lossless, exact.
TEST_F(PrintJob, PhotosAreEmbeddedAsJpegAndDrawingsLossless) {
  if (!printtest::HaveTool("pdfimages")) GTEST_SKIP() << "poppler-utils missing";
  img::Bitmap grain = QuarterBitmap(400, 200);
  uint32_t s = 7;
  for (int32_t y = 0; y < grain.height(); ++y) {
    uint8_t* row = grain.mutable_row(y);
    for (size_t i = 0; i < grain.stride(); ++i) {
      s = s * 1664525u + 1013904223u;
      row[i] = uint8_t(std::clamp(int(row[i]) + int(s >> 28) - 8, 0, 255));
    }
  }
  QelObject photo = Qel0CreateObj(QEL_KIND_PICTURE);
  qel::Picture::From(photo)->SetSingle(grain);
  ASSERT_EQ(mgr->StartPrint(u"Mixed"), 1);
  SRect32 dest{720, 720, 720 + 1440, 720 + 720};
  ASSERT_EQ(mgr->StartPage(), 1);
  EXPECT_EQ(mgr->PrintPict(photo, &dest), 1);
  ASSERT_EQ(mgr->EndPage(), 1);
  ASSERT_EQ(mgr->StartPage(), 1);
  EXPECT_EQ(mgr->PrintPict(picture, &dest), 1);
  ASSERT_EQ(mgr->EndPage(), 1);
  ASSERT_EQ(mgr->EndPrint(0), 1) << mgr->LastJobError();
  Qel0Release(photo);
  const auto files = Files(printers.spool);
  ASSERT_FALSE(files.empty());
  // pdfimages -list: "page num type width height color comp bpc enc ...".
  std::istringstream list(printtest::Run("pdfimages -list " + mediatools::Quote(files[0])));
  std::vector<std::string> encodings;
  for (std::string line; std::getline(list, line);) {
    std::istringstream f(line);
    std::string page, num, type, w, h, color, comp, bpc, enc;
    if (f >> page >> num >> type >> w >> h >> color >> comp >> bpc >> enc && type == "image")
      encodings.push_back(page + ":" + w + "x" + h + ":" + enc);
  }
  EXPECT_EQ(encodings, (std::vector<std::string>{"1:400x200:jpeg", "2:400x200:image"}));
  // The photo's page still shows its quarters where they were.
  Ppm one = Render(files[0], 1);
  EXPECT_LT(Mismatch(one, 72, 72, 144, 72), 0.03);
}

TEST_F(PrintJob, PrintToFileWritesTheChosenFile) {
  ASSERT_EQ(mgr->SelectPrinter(3), 1);
  ASSERT_EQ(mgr->SelectPaperName(u"A4"), 1);
  mgr->SetPortrait(0);
  auto out = printers.dir / "out.pdf";
  mgr->SetOutputFile(out.string());
  ASSERT_EQ(mgr->StartPrint(u"To a file"), 1);
  ASSERT_EQ(mgr->StartPage(), 1);
  EXPECT_EQ(mgr->PrintPict(picture, nullptr), 1);  // the printable area
  mgr->EndPage();
  ASSERT_EQ(mgr->EndPrint(0), 1);
  EXPECT_EQ(Info(out, "Page size"), "841.89 x 595.276 pts (A4)");
  EXPECT_TRUE(Files(printers.spool).empty());
  // No file chosen: the job fails and says so.
  mgr->SetOutputFile("");
  ASSERT_EQ(mgr->StartPrint(u"Nowhere"), 1);
  mgr->StartPage();
  mgr->EndPage();
  EXPECT_EQ(mgr->EndPrint(0), 0);
  EXPECT_FALSE(mgr->LastJobError().empty());
  EXPECT_EQ(LeftoverJobs(), 0);
}

// The file chosen was free; another program saves under its name before
// the job ends: the document takes the next free name. A file the user
// agreed to replace is replaced.
TEST_F(PrintJob, PrintToFileNeverReplacesAFileMadeAfterTheChoice) {
  ASSERT_EQ(mgr->SelectPrinter(3), 1);
  const auto print = [&] {
    if (mgr->StartPrint(u"To a file") != 1 || mgr->StartPage() != 1) return 0;
    mgr->PrintPict(picture, nullptr);
    mgr->EndPage();
    return mgr->EndPrint(0);
  };
  const auto out = printers.dir / "taken.pdf", next = printers.dir / "taken (2).pdf";
  mgr->SetOutputFile(out.string());
  testenv::WriteFile(out, "another program's");
  ASSERT_EQ(print(), 1);
  EXPECT_EQ(testenv::ReadFile(out), "another program's");
  EXPECT_EQ(mgr->OutputFileWritten(), next.string());
  EXPECT_EQ(Info(next, "Pages"), "1");

  mgr->SetOutputFile(out.string(), true);
  ASSERT_EQ(print(), 1);
  EXPECT_EQ(mgr->OutputFileWritten(), out.string());
  EXPECT_EQ(Info(out, "Pages"), "1");
}

TEST_F(PrintJob, CancelledOrRefusedJobsLeaveNothing) {
  ASSERT_EQ(mgr->StartPrint(u"Cancelled"), 1);
  ASSERT_EQ(mgr->StartPage(), 1);
  EXPECT_EQ(mgr->PrintPict(picture, nullptr), 1);
  EXPECT_EQ(mgr->EndPage(), 1);
  EXPECT_EQ(LeftoverJobs(), 1);
  EXPECT_EQ(mgr->EndPrint(1), 1);
  EXPECT_TRUE(Files(printers.spool).empty());
  EXPECT_EQ(LeftoverJobs(), 0);

  auto out = printers.dir / "cancelled.pdf";
  mgr->SelectPrinter(3);
  mgr->SetOutputFile(out.string());
  ASSERT_EQ(mgr->StartPrint(u"Cancelled too"), 1);
  mgr->StartPage();
  mgr->EndPage();
  EXPECT_EQ(mgr->EndPrint(1), 1);
  EXPECT_FALSE(std::filesystem::exists(out));

  mgr->SelectPrinter(2);  // refuses every job
  ASSERT_EQ(mgr->StartPrint(u"Refused"), 1);
  mgr->StartPage();
  mgr->EndPage();
  EXPECT_EQ(mgr->EndPrint(0), 0);
  EXPECT_FALSE(mgr->LastJobError().empty());
  EXPECT_TRUE(Files(printers.spool).empty());
  EXPECT_EQ(LeftoverJobs(), 0);
  EXPECT_EQ(mgr->EndPrint(0), 0);  // no job
}

TEST_F(PrintJob, LayersAndPicturesNeedAnOpenPage) {
  qel::Picture* p = qel::Picture::From(picture);
  qel::Layer* layer = p->LayerAt(1);
  layer->MoveTo(50, 50);
  EXPECT_EQ(mgr->PrintLayer(layer->Handle(), nullptr), 0);
  EXPECT_EQ(mgr->PrintPict(picture, nullptr), 0);
  ASSERT_EQ(mgr->StartPrint(u"Layer"), 1);
  EXPECT_EQ(mgr->PrintLayer(layer->Handle(), nullptr), 0);  // no page yet
  ASSERT_EQ(mgr->StartPage(), 1);
  SRect32 dest{720, 720, 2160, 1440};
  EXPECT_EQ(mgr->PrintLayer(layer->Handle(), &dest), 1);
  EXPECT_EQ(layer->RefCount(), 1);  // the copy went with its picture
  EXPECT_EQ(mgr->PrintLayer(nullptr, &dest), 0);
  EXPECT_EQ(mgr->PrintPict(nullptr, &dest), 0);
  mgr->EndPage();
  ASSERT_EQ(mgr->EndPrint(0), 1);
  Ppm page = Render(Files(printers.spool)[0], 1);
  EXPECT_LT(Mismatch(page, 72, 72, 144, 72), 0.03);
}

TEST(PicturePlacement, KeepsTheAspectAndCentres) {
  struct Case {
    SRect32 dest;
    int32_t sw, sh, keep;
    ZylPlacement want;
  } cases[] = {
      {{0, 0, 2000, 2000}, 1000, 500, 1, {0, 500, 2000, 1000}},
      {{0, 0, 2000, 2000}, 1000, 500, 0, {0, 0, 2000, 2000}},
      {{10, 20, 110, 70}, 400, 400, 1, {35, 20, 50, 50}},
      {{0, 0, 400, 400}, 400, 400, 1, {0, 0, 400, 400}},
  };
  for (const Case& c : cases) {
    ZylPlacement p = ZylPlacePicture(c.dest, c.sw, c.sh, c.keep);
    EXPECT_EQ(p.left, c.want.left);
    EXPECT_EQ(p.top, c.want.top);
    EXPECT_EQ(p.width, c.want.width);
    EXPECT_EQ(p.height, c.want.height);
  }
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 10, 10);
  cairo_t* cr = cairo_create(s);
  QelObject pic = MakePicture(20, 20);
  SRect32 empty{5, 5, 5, 50}, dest{0, 0, 10, 10}, outside{30, 30, 40, 40};
  EXPECT_EQ(ZylDrawPicture(cr, &empty, pic, nullptr, 1, 0, 0), 0);
  EXPECT_EQ(ZylDrawPicture(cr, &dest, pic, &outside, 1, 0, 0), 1);  // nothing to draw
  EXPECT_EQ(ZylDrawPicture(cr, &dest, nullptr, nullptr, 1, 0, 0), 0);
  EXPECT_EQ(ZylDrawPicture(nullptr, &dest, pic, nullptr, 1, 0, 0), 0);
  EXPECT_EQ(ZylDrawPicture(cr, &dest, pic, nullptr, 1, 0, 0), 1);
  Qel0Release(pic);
  cairo_destroy(cr);
  cairo_surface_destroy(s);
}

// A picture drawn on a page stays with the job until the page is out and is
// let go then, so cairo's copy of it is made and freed one picture at a
// time; a picture of no job's page, or of a cancelled page, is not held.
TEST(PdfJobPictures, HeldUntilThePageIsOut) {
  static const cairo_user_data_key_t kKey{};
  int released = 0;
  const auto draw = [&](cairo_t* cr) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 64, 64);
    cairo_surface_set_user_data(s, &kKey, &released, [](void* n) { ++*static_cast<int*>(n); });
    if (cr) {
      cairo_save(cr);
      cairo_set_source_surface(cr, s, 10, 10);
      cairo_paint(cr);
      cairo_restore(cr);
    }
    print::PdfJob::KeepForPage(cr, s);
    cairo_surface_destroy(s);
  };

  auto job = print::PdfJob::Begin("Held");
  ASSERT_TRUE(job);
  draw(job->Context());  // no page open
  EXPECT_EQ(released, 1);
  ASSERT_TRUE(job->BeginPage(288, 432));
  draw(job->Context());
  draw(job->Context());
  EXPECT_EQ(released, 1);
  ASSERT_TRUE(job->EndPage());
  EXPECT_EQ(released, 3);

  cairo_surface_t* screen = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 100, 100);
  cairo_t* cr = cairo_create(screen);
  draw(cr);
  EXPECT_EQ(released, 4);
  cairo_destroy(cr);
  cairo_surface_destroy(screen);

  ASSERT_TRUE(job->BeginPage(288, 432));
  draw(job->Context());
  EXPECT_EQ(released, 4);
  job->Discard();
  EXPECT_EQ(released, 5);
}

// A print to file killed before its document has its name: held at the
// commit's sync, the document written whole under its hidden name. It tells
// the test through the pipe, then waits for its end.
int g_heldPipe = -1;

int HeldAtSync(int) {
  const char held = 1;
  if (::write(g_heldPipe, &held, 1) != 1) ::_exit(3);
  for (;;) ::pause();
}

std::vector<std::string> Names(const std::filesystem::path& dir) {
  std::vector<std::string> out;
  for (const std::filesystem::path& p : Files(dir)) out.push_back(p.filename().string());
  return out;
}

// Killed while it writes the user's file, a print to file leaves nothing
// visible beside the user's files (a file chosen to be written over stays
// as it was); what it wrote stays hidden and is not taken while its writer
// lives; the next print into the folder takes it.
TEST(PdfJobToFile, AKilledPrintLeavesNothingVisibleAndTheNextTakesWhatItLeft) {
  struct Case {
    const char* what;
    std::string name;
    bool replace;
  };
  const Case cases[] = {
      {"a new file", "Photos.pdf", false},
      {"a file written over", "Photos.pdf", true},
      {"a name near the folder's limit", std::string(246, 'n') + ".pdf", false},
  };
  auto job = print::PdfJob::Begin("Killed");
  ASSERT_TRUE(job);
  ASSERT_TRUE(job->BeginPage(288, 432));
  cairo_rectangle(job->Context(), 72, 72, 144, 144);
  cairo_fill(job->Context());
  ASSERT_TRUE(job->EndPage());
  ASSERT_TRUE(job->Finish());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::filesystem::path dir = testenv::MakeTempDir("killed-print"), target = dir / c.name;
    if (c.replace) testenv::WriteFile(target, "the user's old document");
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(pipe[0]);
      g_heldPipe = pipe[1];
      img::SetCommitHooks(&HeldAtSync, nullptr);
      job->CopyTo(target.string(), c.replace);
      ::_exit(2);
    }
    ::close(pipe[1]);
    char held = 0;
    const bool cameToTheHook = ::read(pipe[0], &held, 1) == 1;
    ::close(pipe[0]);
    std::vector<std::string> hidden;
    for (const std::string& name : Names(dir)) {
      if (name[0] == '.') hidden.push_back(name);
    }
    // Being written: a sweep leaves it.
    const int32_t sweptWhileWritten = img::SweepTemporaries(dir.string());
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(cameToTheHook) << "the print never reached its commit";
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(sweptWhileWritten, 0);
    ASSERT_EQ(hidden.size(), 1u);
    std::vector<std::string> left = {hidden[0]};
    if (c.replace) left.push_back(c.name);
    EXPECT_EQ(Names(dir), left) << "nothing but the hidden document and what was there";
    EXPECT_EQ(testenv::ReadFile(dir / hidden[0]).substr(0, 5), "%PDF-");
    if (c.replace) {
      EXPECT_EQ(testenv::ReadFile(target), "the user's old document");
    }

    // The next print into the folder takes what the killed one left.
    EXPECT_EQ(job->CopyTo((dir / "Next.pdf").string(), false), (dir / "Next.pdf").string());
    left = {"Next.pdf"};
    if (c.replace) left.push_back(c.name);
    std::sort(left.begin(), left.end());
    EXPECT_EQ(Names(dir), left);
    EXPECT_EQ(job->CopyTo(target.string(), c.replace), target.string());
    EXPECT_EQ(Info(target, "Pages"), "1");
  }
}

}  // namespace

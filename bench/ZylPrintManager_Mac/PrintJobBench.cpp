// A print job of 20 photos on 4 x 6 in paper, one photo a page filling it:
// each cell a 2000 x 3000 part of a 4000 x 3000 camera photo (500 ppi, as
// the print layout control hands its cells over), printed through the print
// manager into the spool of the fake print system. Before the job the cells
// are decoded and cut (not timed). Prints the job's wall time, CPU time and
// page faults (the least, the median and the largest of the rounds: the same
// job must cost the same every round), the PDF's size against the source
// photos', and the PSNR of the first printed cell (the page rendered back at
// 500 ppi by pdftoppm) against the cell's pixels. The anchor: libjpeg-turbo
// alone encoding the same 20 cells at the JPEG quality the manager uses, the
// least work and bytes a PDF of them takes.
//
//   print_job_bench [rounds]
#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchTiming.h"
#include "CPrintManager.h"
#include "CameraPhotos.h"
#include "img/ImageFile.h"
#include "img/Operations.h"
#include "print/PrintSystem.h"
#include "qel/QelCore.h"
#include "qel/QelImage.h"

namespace fs = std::filesystem;

namespace {

constexpr int kPhotos = 20;
constexpr int32_t kCellW = 2000, kCellH = 3000;

// CPU milliseconds and page faults of the process so far.
struct Usage {
  double cpuMs = 0, faults = 0;
};

Usage UsageNow() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  const double s =
      double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
  return {s * 1000, double(u.ru_minflt + u.ru_majflt)};
}

// Wall, CPU and page faults of each round of one kind of work.
struct Rounds {
  std::vector<double> wall, cpu, faults;
  void Add(bench::Clock::time_point t0, const Usage& u0) {
    wall.push_back(bench::Ms(bench::Clock::now() - t0));
    const Usage u = UsageNow();
    cpu.push_back(u.cpuMs - u0.cpuMs);
    faults.push_back(u.faults - u0.faults);
  }
};

void PrintRow(const char* what, const Rounds& r, double mb) {
  const bench::Spread w = bench::SpreadOf(r.wall), c = bench::SpreadOf(r.cpu), f = bench::SpreadOf(r.faults);
  std::printf("%-33s %6.0f %6.0f %6.0f %7.0f %7.0f %7.0f %8.0f %8.0f %8.0f %6.1f\n", what, w.min, w.median, w.max,
              c.min, c.median, c.max, f.min, f.median, f.max, mb);
}

std::vector<fs::path> Pdfs(const fs::path& spool) {
  std::vector<fs::path> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(spool, ec))
    if (e.path().extension() == ".pdf") out.push_back(e.path());
  return out;
}

// PSNR over the three colours, in dB.
double Psnr(const img::Bitmap& a, const img::Bitmap& b) {
  if (a.width() != b.width() || a.height() != b.height()) return 0;
  double sum = 0;
  for (int32_t y = 0; y < a.height(); ++y) {
    const uint8_t *p = a.row(y), *q = b.row(y);
    for (size_t i = 0; i < a.stride(); ++i) {
      const double d = double(p[i]) - double(q[i]);
      sum += d * d;
    }
  }
  const double mse = sum / (double(a.bytes()));
  return mse <= 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const fs::path root = fs::temp_directory_path() / ("print-bench-" + std::to_string(getpid()));
  fs::create_directories(root);
  fs::copy_file(fs::path(DUNSELLOW_SOURCE_DIR) / "tests/ZylPrintManager_Mac/Manager/printers.xml", root / "printers.xml");
  const fs::path spool = root / "spool";

  const std::vector<fs::path> photos = bench::CameraPhotos(fs::path(DUNSELLOW_BENCH_DATA) / "photos", kPhotos);
  uintmax_t sourceBytes = 0;
  std::vector<img::Bitmap> cells;
  for (const fs::path& p : photos) {
    sourceBytes += fs::file_size(p);
    img::Decoded d;
    if (img::DecodeFile(p.string(), img::DecodeOptions{}, d) != img::Status::kOk) {
      std::fprintf(stderr, "cannot read %s\n", p.c_str());
      return 1;
    }
    const int32_t left = (d.pixels.width() - kCellW) / 2;
    cells.push_back(img::Crop(d.pixels, left, 0, left + kCellW, kCellH));
  }

  CZylPrintManager manager(print::MakeFakeSystem((root / "printers.xml").string()));
  if (manager.SelectPaperName(u"4 x 6 in") != 1) {
    std::fprintf(stderr, "the fake printer has no 4 x 6 in paper\n");
    return 1;
  }
  int32_t pw = 0, ph = 0;
  manager.GetPaperSize(&pw, &ph);
  SRect32 page{0, 0, pw, ph};

  double load[3] = {0, 0, 0};
  getloadavg(load, 3);
  const double loadBefore = load[0];
  Rounds job, anchor;
  uintmax_t pdfBytes = 0, jpegBytes = 0;
  fs::path kept;
  for (int r = 0; r < rounds; ++r) {
    fs::remove_all(spool);
    const Usage u0 = UsageNow();
    const auto t0 = bench::Clock::now();
    bool ok = manager.StartPrint(u"Twenty photos") == 1;
    for (const img::Bitmap& cell : cells) {
      ok = ok && manager.StartPage() == 1;
      qel::Layer* layer = qel::Layer::Make(cell);
      ok = ok && manager.PrintLayer(layer->Handle(), &page) == 1;
      layer->Release();
      ok = ok && manager.EndPage() == 1;
    }
    ok = ok && manager.EndPrint(0) == 1;
    job.Add(t0, u0);
    const std::vector<fs::path> pdfs = Pdfs(spool);
    if (!ok || pdfs.size() != 1) {
      std::fprintf(stderr, "the job did not reach the spool: %s\n", manager.LastJobError().c_str());
      return 1;
    }
    pdfBytes = fs::file_size(pdfs[0]);
    kept = root / "job.pdf";
    fs::rename(pdfs[0], kept);

    // The anchor: the same cells as JPEG by the library alone.
    const Usage a0 = UsageNow();
    const auto s0 = bench::Clock::now();
    jpegBytes = 0;
    img::JpegOptions o;
    o.quality = 92;
    for (const img::Bitmap& cell : cells) {
      std::vector<uint8_t> out;
      img::EncodeJpeg(cell, o, out);
      jpegBytes += out.size();
    }
    anchor.Add(s0, a0);
  }
  getloadavg(load, 3);

  // The first page back at the cell's resolution.
  double psnr = 0;
  const std::string base = (root / "page").string();
  const std::string render = "pdftoppm -r 500 -f 1 -l 1 -singlefile -png '" + kept.string() + "' '" + base + "'";
  img::Decoded back;
  if (std::system(render.c_str()) == 0 &&
      img::DecodeFile(base + ".png", img::DecodeOptions{}, back) == img::Status::kOk)
    psnr = Psnr(back.pixels, cells[0]);

  std::printf("print job: %d photos on 4 x 6 in, cells of %d x %d, %d rounds; load (1 min) %.1f before, %.1f after\n",
              kPhotos, kCellW, kCellH, rounds, loadBefore, load[0]);
  std::printf("%-33s %20s %23s %26s %6s\n", "", "wall ms", "CPU ms", "page faults", "");
  std::printf("%-33s %6s %6s %6s %7s %7s %7s %8s %8s %8s %6s\n", "", "min", "median", "max", "min", "median", "max",
              "min", "median", "max", "MB");
  PrintRow("print manager, job to the spool", job, double(pdfBytes) / 1048576.0);
  PrintRow("libjpeg-turbo, the cells at q92", anchor, double(jpegBytes) / 1048576.0);
  std::printf("%-33s %71s %6.1f\n", "the source photos", "", double(sourceBytes) / 1048576.0);
  std::printf("PDF / source photos: %.2fx; job / anchor wall (medians): %.2fx; first cell printed vs its pixels: %.1f dB PSNR\n",
              double(pdfBytes) / double(sourceBytes), bench::Median(job.wall) / bench::Median(anchor.wall), psnr);
  std::printf("differs: the anchor only encodes the cells; the job also checks them, draws the pages and writes the PDF\n");
  fs::remove_all(root);
  return 0;
}

#pragma once
// What the print dialog's tests share: a fake print system written for the
// test (a photo printer with Letter and 4 x 6 in paper, or none at all), the
// album's call of the staged bundle, the jobs in the spool folder, photos,
// choosing a layout by its names, what a PDF holds, and the print layout
// control of the dialog asked what it holds through its commands, as the
// dialog asks it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "MediaTools.h"
#include "NuvoDlgParam.h"
#include "img/Bitmap.h"
#include "qel/QelImage.h"
#include "TestEnvironment.h"
#include "qel/QelElement.h"
#include "qel/QelHeadless.h"
#include "qel/QelWideText.h"
#include "qel/QelWindow.h"

namespace printwelltest {

namespace fs = std::filesystem;

// Writes the fixture into `dir` and names it (and its spool) in the
// environment; answers the spool folder.
inline fs::path UsePrinters(const fs::path& dir, bool withPrinter = true) {
  std::ofstream out(dir / "printers.xml");
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PrintFixture spool=\"spool\">\n";
  if (withPrinter) {
    out << "  <Printer name=\"Photo Jet\" makeAndModel=\"Acme PhotoJet 2\" default=\"1\" color=\"1\">\n"
           "    <Media id=\"na_letter_8.5x11in\" name=\"Letter\" width=\"21590\" height=\"27940\""
           " left=\"635\" right=\"635\" top=\"635\" bottom=\"635\"/>\n"
           "    <Media id=\"na_index-4x6_4x6in\" name=\"4 x 6 in\" width=\"10160\" height=\"15240\"/>\n"
           "  </Printer>\n";
  }
  out << "</PrintFixture>\n";
  out.close();
  const fs::path spool = dir / "spool";
  fs::create_directories(spool);
  ::setenv("DUNSELLOW_PRINT_FIXTURE", (dir / "printers.xml").c_str(), 1);
  ::setenv("DUNSELLOW_PRINT_SPOOL", spool.c_str(), 1);
  return spool;
}

// The PDF jobs in the spool, by name.
inline std::vector<fs::path> Jobs(const fs::path& spool) {
  std::vector<fs::path> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(spool, ec))
    if (e.path().extension() == ".pdf") out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

// A command's output, or "(failed: ...)".
inline std::string Shell(const std::string& command) {
  int status = -1;
  std::string out = mediatools::Run(command + " 2>&1", &status);
  return status == 0 ? out : "(failed: " + out + ")";
}

// One field of pdfinfo's report.
inline std::string PdfField(const fs::path& pdf, const std::string& field) {
  const std::string report = Shell("pdfinfo " + mediatools::Quote(pdf));
  const size_t at = report.find(field + ":");
  if (at == std::string::npos) return "(no " + field + ")";
  const size_t value = report.find_first_not_of(' ', at + field.size() + 1);
  return report.substr(value, report.find('\n', value) - value);
}

// The pictures a PDF draws (pdfimages' list, masks left out); -1 when it
// cannot be read.
inline int PdfPictures(const fs::path& pdf) {
  const std::string list = Shell("pdfimages -list " + mediatools::Quote(pdf));
  if (list.rfind("(failed", 0) == 0) return -1;
  int n = 0;
  for (size_t at = 0; (at = list.find('\n', at)) != std::string::npos;) {
    ++at;
    int page = 0, num = 0;
    char type[16] = {};
    if (std::sscanf(list.c_str() + at, "%d %d %15s", &page, &num, type) == 3 && std::string(type) == "image") ++n;
  }
  return n;
}

// The album's call: the staged bundle with these files.
inline int32_t CallPrint(const std::vector<fs::path>& files, bool* found = nullptr) {
  std::vector<std::u16string> paths;
  for (const fs::path& f : files) paths.push_back(QelFromUTF8(f.string()));
  bool there = false;
  const int32_t answer = CallBundleDialog(u"Printwell.bundle", "NuvoPrintDlg", paths, nullptr, true, nullptr, &there);
  if (found) *found = there;
  return answer;
}

// Index of the item of combo box `name` shown as `text`, or -1.
inline int32_t ItemOf(CQelWindow* w, const char* name, const std::u16string& text) {
  qel::Element* combo = qel::headless::FindElement(w, name);
  if (!combo) return -1;
  for (size_t i = 0; i < combo->Items().size(); ++i)
    if (combo->Items()[i].text == text) return int32_t(i);
  return -1;
}

// Index of the first item starting with `text`, or -1.
inline int32_t ItemStarting(CQelWindow* w, const char* name, const std::u16string& text) {
  qel::Element* combo = qel::headless::FindElement(w, name);
  if (!combo) return -1;
  for (size_t i = 0; i < combo->Items().size(); ++i)
    if (combo->Items()[i].text.rfind(text, 0) == 0) return int32_t(i);
  return -1;
}

// Chooses the layout by brand and name, as a user picks them from the lists.
inline bool ChooseLayout(CQelWindow* w, const std::u16string& brand, const std::u16string& name) {
  namespace hl = qel::headless;
  return hl::SelectItem(w, "comb_Brand", ItemOf(w, "comb_Brand", brand)) &&
         hl::SelectItem(w, "comb_Template", ItemOf(w, "comb_Template", name));
}

// ---- the control, through its commands ----

inline intptr_t Cmd(CQelWindow* w, uint32_t command, intptr_t wp = 0, const void* lp = nullptr) {
  qel::Element* control = qel::headless::FindElement(w, "prtc_Print");
  return control ? Qel0Inter(control->Handle(), 53, int32_t(command), wp, reinterpret_cast<QELLPARAM>(lp)) : 0;
}
inline int32_t PageCount(CQelWindow* w) { return int32_t(Cmd(w, 6)); }
inline int32_t CurrentPage(CQelWindow* w) {  // 0-based
  int32_t current = 0;
  Cmd(w, 6, 0, &current);
  return current - 1;
}
inline int32_t SelectedCell(CQelWindow* w) {
  int32_t cell = -1;
  Cmd(w, 18, 206, &cell);
  return cell;
}
// The action states (bits of notification 2113).
inline uint32_t States(CQelWindow* w) {
  int32_t states = 0;
  Cmd(w, 16, reinterpret_cast<intptr_t>(&states));
  return uint32_t(states);
}
// The preview's zoom (setting 204); 0 without a preview.
inline double PreviewZoom(CQelWindow* w) {
  double zoom = 0;
  return Cmd(w, 18, 204, &zoom) == 1 ? zoom : 0.0;
}
inline intptr_t Packed(int32_t page, int32_t cell) { return (intptr_t(page) << 16) | (cell & 0xFFFF); }

// The control's cell information record (command 27).
struct CellInfo {
  uint32_t reserved = 0;
  int32_t kind = -1;  // 0 photo, 1 text, 2 empty
  uint32_t request = 0;
  SIZE dispSize{}, orgSize{};
  SRect32 picRect{}, cellRect{};
  int32_t rotation = 0;
  int32_t flip = 0;
  double zoom = 0;
  void* printPic = nullptr;
  void* dispPic = nullptr;
  WCHAR fileName[1024] = {};
};
inline CellInfo Cell(CQelWindow* w, int32_t page, int32_t cell) {
  CellInfo info;
  Cmd(w, 27, Packed(page, cell), &info);
  return info;
}
// The selected cell's photo as it prints (command 21).
inline img::Bitmap CellPicture(CQelWindow* w, int32_t page, int32_t cell) {
  auto* p = qel::Picture::From(reinterpret_cast<QelObject>(Cmd(w, 21, page, reinterpret_cast<const void*>(intptr_t(cell)))));
  if (!p) return {};
  img::Bitmap b = p->Flatten();
  p->Release();
  return b;
}
// The path of the photo a cell shows (command 25), in bytes; empty for none.
inline std::string CellFile(CQelWindow* w, int32_t page, int32_t cell) {
  WCHAR file[1024] = {};
  return Cmd(w, 25, Packed(page, cell), file) > 0 ? QelToUTF8(file) : std::string();
}
// Cells of every page showing the file named so.
inline int32_t CellsShowing(CQelWindow* w, const std::string& name) {
  int32_t n = 0;
  for (int32_t page = 0; page < PageCount(w); ++page) {
    for (int32_t cell = 0; cell < int32_t(Cmd(w, 26, page)); ++cell)
      if (fs::path(CellFile(w, page, cell)).filename() == name) ++n;
  }
  return n;
}
// Mean difference per byte of two pictures of one size; 255 when the sizes differ.
inline double Difference(const img::Bitmap& a, const img::Bitmap& b) {
  if (a.empty() || a.width() != b.width() || a.height() != b.height()) return 255.0;
  double sum = 0;
  for (int32_t y = 0; y < a.height(); ++y) {
    for (size_t x = 0; x < size_t(a.width()) * 3; ++x) sum += std::abs(int(a.row(y)[x]) - int(b.row(y)[x]));
  }
  return sum / (double(a.width()) * a.height() * 3);
}

}  // namespace printwelltest

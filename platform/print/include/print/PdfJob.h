#pragma once
// A print job drawn with cairo into a PDF in a private temporary folder;
// pages may differ in size. The file goes away with the job unless it was
// delivered.
#include <memory>
#include <string>
#include <vector>

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace print {

class PdfJob {
 public:
  // Null when the temporary file cannot be made.
  static std::unique_ptr<PdfJob> Begin(const std::string& title);
  ~PdfJob();
  PdfJob(const PdfJob&) = delete;
  PdfJob& operator=(const PdfJob&) = delete;

  // Page size in points (1/72 inch).
  bool BeginPage(double widthPoints, double heightPoints);
  // The open page's context, in points with the origin at the top left;
  // null outside a page.
  cairo_t* Context() const { return page_open_ ? cr_ : nullptr; }
  bool EndPage();
  int Pages() const { return pages_; }
  // Keeps `picture`, an image just drawn on the open page through `cr`,
  // until the page is out (nothing when cr is no job's open page). cairo
  // copies a picture let go of while a page uses it and frees the copies
  // when the page is out: with the pictures themselves that left some 50 MB
  // a photo free at the top of the heap, which the C library gave back to
  // the system on some runs and not on others (as small blocks happened to
  // land), so the same job took three times as long on some runs, faulting
  // the memory in again for every photo. Held here, each copy is made after
  // the page, one at a time, in the same memory each time.
  static void KeepForPage(cairo_t* cr, cairo_surface_t* picture);
  const std::string& Title() const { return title_; }

  // Closes the document; false when cairo reported an error.
  bool Finish();
  // The finished document (valid until the job goes).
  const std::string& Path() const { return path_; }
  // Writes the finished document to `target` (a hidden temporary file
  // beside it, held locked while written, then renamed: what a killed print
  // leaves, img::SweepTemporaries takes). With `replace` (a file the user
  // chose to write over) it replaces what is there, keeping its permission
  // bits; else it is a new file, which never replaces another: it takes the
  // next free "<name> (n)" when another file has the name by then. The name
  // taken, or empty with nothing written.
  std::string CopyTo(const std::string& target, bool replace) const;
  // Removes the document: nothing of a cancelled job stays.
  void Discard();

 private:
  PdfJob() = default;
  void ReleaseKept();
  std::string dir_, path_, title_;
  std::vector<cairo_surface_t*> kept_;  // pictures of the open page
  cairo_surface_t* surface_ = nullptr;
  cairo_t* cr_ = nullptr;
  bool page_open_ = false;
  bool first_page_ = true;
  bool finished_ = false;
  int pages_ = 0;
};

}  // namespace print

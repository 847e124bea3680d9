// Pages written as picture files instead of printed: each page of the range
// becomes one picture of the paper's size at the asked resolution, the first
// under the given name, the others "name_1.ext", "name_2.ext" ... beside it.
// The set is written whole or not at all: every page goes to a hidden
// temporary file first, and only once all are whole do they take their
// names, the files they replace stepping aside until then. A file of the
// set is replaced only when the host says so, after it was told every such
// file and the files of an earlier, longer set under the same name that
// this one does not make, which a replace removes. A cancel or a failure
// leaves the folder as it was.
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "CQelStringW.h"
#include "PictureFunctions.h"
#include "PrintPage.h"
#include "PrintProject.h"
#include "img/Bitmap.h"
#include "img/ImageFile.h"
#include "os/UserFolders.h"
#include "qel/QelElement.h"
#include "qel/QelWideText.h"

namespace fs = std::filesystem;

namespace {

// An earlier set is looked for no further than a project has pages.
constexpr long kMaxPages = 65534;

bool IsJpegType(const WCHAR* type) {
  const std::string t = qel::ToU8(std::u16string_view(type));
  std::string lower(t.size(), ' ');
  std::transform(t.begin(), t.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return lower == "jpg" || lower == "jpeg";
}

// A fresh hidden file beside `target` with the same extension (the saver
// picks the format by it), with the mode the user's new files get (the
// picture keeps it); empty when none can be made.
fs::path TemporaryBeside(const fs::path& target) {
  const std::string ext = target.extension().string();
  std::string pattern = (target.parent_path() / ("." + target.stem().string() + "-XXXXXX" + ext)).string();
  const int fd = plat::CreateUniqueFile(pattern, ext.size());
  if (fd < 0) return {};
  close(fd);
  return fs::path(pattern);
}

bool Exists(const fs::path& p) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(p, ec));
}

// The written pages take the set's names. With `replace` the files there
// (and `stale`) step aside first and go once every page is in place; when a
// step fails everything is put back. Empty, or the name that failed (with
// `taken` when another file had come to it).
fs::path PutInPlace(const std::vector<fs::path>& pages, const std::vector<fs::path>& names,
                    const std::vector<fs::path>& stale, bool replace, bool& taken) {
  std::error_code ec;
  std::vector<std::pair<fs::path, fs::path>> aside;  // a file and where it waits
  size_t placed = 0;
  const auto undo = [&] {
    for (size_t i = 0; i < placed; ++i) fs::remove(names[i], ec);
    for (const auto& [file, at] : aside) ::rename(at.c_str(), file.c_str());
  };
  taken = false;
  if (replace) {
    std::vector<fs::path> going = names;
    going.insert(going.end(), stale.begin(), stale.end());
    for (const fs::path& n : going) {
      if (!Exists(n)) continue;
      const fs::path at = TemporaryBeside(n);
      if (at.empty() || ::rename(n.c_str(), at.c_str()) != 0) {
        if (!at.empty()) fs::remove(at, ec);
        undo();
        return n;
      }
      aside.emplace_back(n, at);
    }
  }
  for (; placed < pages.size(); ++placed) {
    // An existing name is never replaced here.
    if (const int err = img::RenameNoReplace(pages[placed], names[placed]); err != 0) {
      taken = err == EEXIST;
      const fs::path failed = names[placed];
      undo();
      return failed;
    }
  }
  for (const auto& [file, at] : aside) fs::remove(at, ec);
  return {};
}

}  // namespace

int CPrintProject::s_StillImgProc(void* project, int step) {
  return project ? static_cast<CPrintProject*>(project)->_StillImgProc(step) : 1;
}

int CPrintProject::_StillImgProc(int step) {
  if (step) {
    _PostProgress(m_nCellsToPrint > 0 ? m_nCellsPrinted * 100 / m_nCellsToPrint : 0);
    ++m_nCellsPrinted;
  }
  return m_nCancel ? 0 : 1;
}

int CPrintProject::_DoStillImage(const tagDOPRINTINFO* info) {
  if (!info || !info->fileType || !info->filePath || !*info->filePath || m_bPrinting) return 0;
  if (info->resolution < 72 || info->resolution > 600) return 0;
  double wi = 0, hi = 0;
  if (!GetPaperSize(wi, hi, false, true) || !(wi > 0) || !(hi > 0)) return 0;
  const double w = std::floor(wi * info->resolution), h = std::floor(hi * info->resolution);
  if (!(w >= 1 && h >= 1 && w <= img::kMaxSide && h <= img::kMaxSide)) return 0;
  const SIZE size{int32_t(w), int32_t(h)};
  if (img::CheckedImageBytes(size.cx, size.cy, 3) == 0) return 0;
  long first = std::max<long>(info->firstPage - 1, 0), last = long(info->lastPage) - 1;
  if (last < 0 || last >= GetPageCount() - 1) last = GetPageCount() - 1;
  if (GetPageCount() == 0 || last < first) return 0;

  if (!_StartJobCounters(first, last)) return 0;
  // The set's names, and an earlier, longer set's files past its end.
  std::error_code ec;
  const std::string firstName = FileBytes(info->filePath);
  std::vector<fs::path> names, existing, stale;
  for (long k = 0; k <= last - first; ++k) {
    names.emplace_back(NumberedFileName(firstName, k));
    if (Exists(names.back())) existing.push_back(names.back());
  }
  for (long k = long(names.size()); Exists(names.front()) && k < kMaxPages; ++k) {
    fs::path more(NumberedFileName(firstName, k));
    if (!Exists(more)) break;
    stale.push_back(std::move(more));
  }
  const bool replace = (info->flags & PRTC_STILL_REPLACE) != 0;
  if (!replace && !existing.empty()) {
    for (const fs::path& e : existing) _PostPrintError(PRTC_ERR_FILE_EXISTS, QelFromUTF8(e.string()));
    for (const fs::path& e : stale) _PostPrintError(PRTC_ERR_FILE_STALE, QelFromUTF8(e.string()));
    _EndJobCounters();
    return 0;
  }
  m_bPrinting = true;
  int32_t option[2] = {1, info->quality <= 120 ? info->quality : 80};
  void* saveOption = IsJpegType(info->fileType) ? option : nullptr;

  _PostMessage(PRTC_PRINT_START, 2);
  _PostProgress(0);
  std::vector<fs::path> written;  // the pages' temporary files, in order
  bool failed = false;
  for (long p = first; p <= last && !m_nCancel && !failed; ++p) {
    CPrintPage* page = GetPage(p);
    PubImage::QelPicture* pic = page ? page->GetPagePic(size, true, true, &s_StillImgProc, this) : nullptr;
    if (m_nCancel) {
      if (pic) pic->Release();
      break;
    }
    const fs::path tmp = pic ? TemporaryBeside(names.front()) : fs::path();
    const bool saved =
        !tmp.empty() && SaveImgFile(pic, QelFromUTF8(tmp.string()).c_str(), info->resolution, saveOption);
    if (pic) pic->Release();
    if (!saved) {
      if (!tmp.empty()) fs::remove(tmp, ec);
      failed = true;
      _PostPrintError(PRTC_ERR_FILE_NOT_SAVED, QelFromUTF8(names[size_t(p - first)].string()));
      break;
    }
    written.push_back(tmp);
    // Originals no later page shows are let go at once.
    for (long i = 0; i < page->GetCellCount(); ++i) {
      const long res = page->GetCellResourceIndex(i);
      if (res >= 0 && res < long(m_printCounters.size()) && --m_printCounters[size_t(res)] <= 0)
        m_pImageList->FreeOrgPic(res);
    }
  }
  _EndJobCounters();
  const auto dropWritten = [&] {
    for (const fs::path& t : written) fs::remove(t, ec);
  };
  if (m_nCancel || failed) {
    dropWritten();
    return 0;
  }
  // Every page is whole: the set takes its names.
  bool taken = false;
  const fs::path refused = PutInPlace(written, names, stale, replace, taken);
  if (!refused.empty()) {
    dropWritten();
    _PostPrintError(taken ? PRTC_ERR_FILE_EXISTS : PRTC_ERR_FILE_NOT_SAVED, QelFromUTF8(refused.string()));
    return 0;
  }
  _PostProgress(100);
  _PostMessage(PRTC_PRINT_END, 0);
  return 1;
}

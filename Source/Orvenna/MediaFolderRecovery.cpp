#include "MediaFolderRecovery.h"

#include <filesystem>
#include <system_error>

#include "MovieSaveTemporary.h"
#include "ORVTrace.h"
#include "img/ImageFile.h"
#include "media/MovieRecovery.h"
#include "qel/QelWideText.h"

std::vector<std::u16string> RecoverCaptureFolder(const std::u16string& mediaFolder) {
  std::vector<std::u16string> names;
  if (mediaFolder.empty()) return names;
  const std::string capture = (std::filesystem::path(QelToUTF8(mediaFolder)) / "Capture").string();
  // Photos and movies being saved when a program was killed left hidden
  // temporary files.
  if (const int32_t swept = img::SweepTemporaries(capture); swept > 0) {
    OrvTrace("capture swept " + std::to_string(swept) + " unfinished photo files");
  }
  if (const int32_t swept = SweepMovieSaveTemporaries(capture); swept > 0) {
    OrvTrace("capture swept " + std::to_string(swept) + " unfinished movie saves");
  }
  for (const media::RecoveredRecording& r : media::RecoverRecordings(capture)) {
    if (r.movie.empty()) {
      // One that held nothing whole is gone; another waits for a later try.
      OrvTrace((r.removed ? "capture removed empty " : "capture could not recover ") + r.temporary);
      continue;
    }
    OrvTrace("capture recovered " + r.movie + " " + std::to_string(r.durationMs) + " ms");
    names.push_back(QelFromUTF8(std::filesystem::path(r.movie).filename().string()));
  }
  return names;
}

std::u16string RecoveredMoviesText(const std::vector<std::u16string>& names, const std::u16string& one,
                                   const std::u16string& several) {
  std::u16string list;
  for (const std::u16string& name : names) list += (list.empty() ? u"" : u", ") + name;
  return qel_format((names.size() == 1 ? one : several).c_str(), list.c_str());
}

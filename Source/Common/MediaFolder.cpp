/*
 * Reads, stores and checks the media folder setting kept in the profile under "Option", "Media
 * Folder", and makes the Capture folder inside it. StoredMediaFolder is the only reader of the
 * setting. MediaFolderOrDefault falls back to vGetDefaultMediaFolder and writes that fallback
 * through vSetCurrentMediaFolder, so later reads find it stored. MakeCaptureFolder creates Capture
 * only while its parent exists and reports a vanished parent separately, so that
 * MediaFolderGoneText can name that parent. The buffer-filling functions copy through CopyOut,
 * which leaves the buffer empty rather than cutting the text short.
 */
#include "MediaFolder.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "Profile.h"
#include "os/UserFolders.h"
#include "qel/QelWideText.h"

namespace {

constexpr const WCHAR* kSection = u"Option";
constexpr const WCHAR* kKey = u"Media Folder";
constexpr char kDefaultName[] = "Document Camera Media";

// Copies with the terminator when it fits; an empty buffer otherwise.
int CopyOut(const std::u16string& text, WCHAR* buffer, int32_t size) {
  // A null buffer or a size of zero or less is never written to.
  if (!buffer || size <= 0) return 0;
  buffer[0] = 0;
  // The size counts the terminator: "abcd" fits a size of 5, while "abcde" leaves the buffer empty
  // and answers 0. Empty text also answers 0.
  if (text.empty() || text.size() + 1 > static_cast<size_t>(size)) return 0;
  std::memcpy(buffer, text.data(), text.size() * sizeof(WCHAR));
  buffer[text.size()] = 0;
  return 1;
}

}  // namespace

std::u16string StoredMediaFolder() {
  std::u16string stored(kMediaFolderUnits, u'\0');
  if (!LoadProfileString(kSection, kKey, u"", stored.data(), kMediaFolderUnits)) return {};
  // The profile fills a buffer of the full unit count, so only the text before the first
  // terminator is kept and the unused tail is dropped.
  stored.resize(std::u16string(stored.c_str()).size());
  // A relative path would name another folder wherever a program starts.
  if (stored.empty() || stored[0] != u'/') return {};
  return stored;
}

std::u16string MediaFolderOrDefault(bool* defaulted) {
  if (defaulted) *defaulted = false;
  std::u16string folder = StoredMediaFolder();
  if (!folder.empty()) return folder;
  // This is set before the default is tried, so it is also true when the answer comes back empty.
  if (defaulted) *defaulted = true;
  std::u16string fallback(kMediaFolderUnits, u'\0');
  if (!vGetDefaultMediaFolder(fallback.data(), kMediaFolderUnits)) return {};
  fallback.resize(std::u16string(fallback.c_str()).size());
  // Storing the default makes it the stored folder for every later StoredMediaFolder call.
  vSetCurrentMediaFolder(fallback.c_str());
  return fallback;
}

std::u16string CaptureFolderOf(const std::u16string& mediaFolder) {
  if (mediaFolder.empty()) return {};
  // No slash is doubled: both "/a/" and "/a" give "/a/Capture".
  return mediaFolder + (mediaFolder.back() == u'/' ? u"Capture" : u"/Capture");
}

namespace {

// The media folder of a Capture folder: the path before its last name.
std::string MediaFolderOfCapture(const std::string& capture) {
  // Trailing slashes go first, so "/a/b/Capture/" gives "/a/b". "/Capture" gives "/", and a name
  // without any slash gives ".".
  std::string media = capture;
  while (media.size() > 1 && media.back() == '/') media.pop_back();
  const size_t slash = media.rfind('/');
  return slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : media.substr(0, slash);
}

}  // namespace

CaptureFolderState MakeCaptureFolder(const std::u16string& captureFolder) {
  if (captureFolder.empty()) return CaptureFolderState::kCannotMake;
  const std::string capture = QelToUTF8(captureFolder);
  struct stat st {};
  // An existing path that is not a directory is never replaced.
  if (stat(capture.c_str(), &st) == 0) {
    return S_ISDIR(st.st_mode) ? CaptureFolderState::kReady : CaptureFolderState::kCannotMake;
  }
  const std::string media = MediaFolderOfCapture(capture);
  // mkdir makes only one level, and this check tells a gone media folder apart from other failures
  // before any attempt.
  if (stat(media.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return CaptureFolderState::kMediaFolderGone;
  // EEXIST is accepted because the folder may appear between the stat and the mkdir. The stat
  // below then decides the answer.
  if (mkdir(capture.c_str(), 0755) != 0 && errno != EEXIST) return CaptureFolderState::kCannotMake;
  return stat(capture.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? CaptureFolderState::kReady
                                                                : CaptureFolderState::kCannotMake;
}

std::u16string MediaFolderGoneText(const std::u16string& captureFolder, const std::u16string& notDone) {
  // The folder is derived from the Capture path the same way MakeCaptureFolder checks it, so the
  // named folder is the one found missing.
  const std::u16string media = QelFromUTF8(MediaFolderOfCapture(QelToUTF8(captureFolder)));
  return qel_format(u"The media folder %s is no longer there: it was renamed, moved or removed while the program ran, "
                    u"or its disk was taken out. %s Choose the media folder again in Options.",
                    QelIsolatedName(media).c_str(), notDone.c_str());
}

int vGetCurrentMediaFolder(WCHAR* buffer, int32_t size) {
  if (!buffer || size <= 0) return 0;
  buffer[0] = 0;
  return CopyOut(StoredMediaFolder(), buffer, size);
}

int vSetCurrentMediaFolder(const WCHAR* path) {
  if (!path) return 0;
  return SaveProfileString(kSection, kKey, path);
}

int vGetDefaultMediaFolder(WCHAR* buffer, int32_t size) {
  if (!buffer || size <= 0) return 0;
  buffer[0] = 0;
  std::string documents = plat::DocumentsFolder();
  if (documents.empty()) return 0;
  std::string folder = documents + "/" + kDefaultName;
  // Only the last level is made, so a missing Documents folder makes mkdir fail and the answer is
  // 0.
  if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) return 0;
  struct stat st {};
  // This catches an existing non-directory of that name, which mkdir reports only as EEXIST.
  if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return 0;
  return CopyOut(QelFromUTF8(folder), buffer, size);
}

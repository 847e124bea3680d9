/*
 * Classifies a path as sendable or gives the reason it is not, by lstat and then by extension.
 * Also finds the bundle's UI folder, builds the names of the copies, reports file sizes and splits
 * off the last path component.
 */
#include "MailFiles.h"

#include <sys/stat.h>

#include <optional>

#include "os/Bundle.h"
#include "qel/QelPath.h"
#include "qel/QelWideText.h"

namespace {

// Compared case-insensitively against the text after the last dot; movies are tested first.
constexpr const WCHAR* kPictureExtensions[] = {u"BMP", u"JPG", u"JPEG"};
constexpr const WCHAR* kMovieExtensions[] = {u"MOV"};

// Any address inside this bundle's library finds the bundle.
const int kSelf = 0;

}  // namespace

MailFileCheck CheckMailFile(const WCHAR* path, int32_t* kind) {
  if (!path || !*path) return kMailMissing;
  struct stat st;
  // lstat, so a symbolic link is reported as a link rather than followed.
  if (::lstat(QelToUTF8(path).c_str(), &st) != 0)
    return std::u16string_view(path).find(u'\uFFFD') != std::u16string_view::npos ? kMailNameUnreadable
                                                                                 : kMailMissing;
  if (S_ISLNK(st.st_mode)) return kMailLink;
  if (!S_ISREG(st.st_mode)) return kMailNotAFile;
  const std::u16string name = MailFileName(path);
  const size_t dot = name.rfind(u'.');
  // No dot or a trailing dot gives another type; "IMG.JpG" matches JPG and is a picture.
  if (dot == std::u16string::npos || dot + 1 >= name.size()) return kMailOtherType;
  const std::u16string extension = name.substr(dot + 1);
  for (const WCHAR* movie : kMovieExtensions) {
    if (qel_wcscmpi(extension.c_str(), movie) == 0) {
      if (kind) *kind = kMailMovie;
      return kMailSendable;
    }
  }
  for (const WCHAR* picture : kPictureExtensions) {
    if (qel_wcscmpi(extension.c_str(), picture) == 0) {
      if (kind) *kind = kMailPicture;
      return kMailSendable;
    }
  }
  return kMailOtherType;
}

int32_t GetUIPath(std::u16string* out) {
  if (!out) return 0;
  std::optional<plat::Bundle> bundle = plat::Bundle::Containing(&kSelf);
  if (!bundle) return 0;
  *out = QelFromUTF8(bundle->ContentsPath() + "/UI/");
  return 1;
}

int32_t GetSaveFileNamePrefix(int32_t index, const WCHAR* folder, std::u16string* out) {
  if (!folder || !out) return 0;
  *out = std::u16string(folder) + u"Attachment" + QelFromUTF8(std::to_string(index));
  return 1;
}

int64_t SD_GetFileSize(const WCHAR* path) {
  struct stat st;
  // stat follows links, unlike CheckMailFile; a failure gives 0.
  if (!path || ::stat(QelToUTF8(path).c_str(), &st) != 0) return 0;
  return int64_t(st.st_size);
}

std::u16string MailFileName(const std::u16string& path) {
  // A path without "/" is returned whole.
  const size_t slash = path.rfind(u'/');
  return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

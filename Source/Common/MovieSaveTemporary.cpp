/*
 * Names, creates and sweeps the hidden files that movie saves encode into. Creating and sweeping
 * both go through the image library's locked-temporary helpers, and the name test and the
 * movie-header test are the sweep's two filters.
 */
#include "MovieSaveTemporary.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "img/ImageFile.h"

namespace {

constexpr char kPrefix[] = ".tmpSaveMov-";
constexpr char kSuffix[] = ".noindex";

bool IsMovieSaveTemporary(const char* name) {
  // sizeof counts the closing NUL, hence the -1. A match needs exactly six alphanumeric characters
  // between the prefix and the suffix, as the XXXXXX placeholder leaves.
  const size_t prefix = sizeof kPrefix - 1, suffix = sizeof kSuffix - 1, n = std::strlen(name);
  if (n != prefix + 6 + suffix || std::strncmp(name, kPrefix, prefix) != 0 ||
      std::strcmp(name + prefix + 6, kSuffix) != 0)
    return false;
  return std::all_of(name + prefix, name + prefix + 6, [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
}

// The movie writer begins every file with its file-type box.
bool BeginsAsMovie(const uint8_t* head, size_t size) { return size >= 8 && std::memcmp(head + 4, "ftyp", 4) == 0; }

}  // namespace

int CreateMovieSaveTemporary(const std::string& folder, std::string* path) {
  std::string pattern = folder + "/" + kPrefix + "XXXXXX" + kSuffix;
  const int fd = img::CreateLockedTemporary(pattern, int(sizeof kSuffix - 1));
  if (fd >= 0 && path) *path = pattern;
  return fd;
}

int32_t SweepMovieSaveTemporaries(const std::string& folder) {
  return img::SweepUnlockedTemporaries(folder, &IsMovieSaveTemporary, &BeginsAsMovie);
}

/*
 * Splits a UTF-8 path into folder and name. It checks the name against the folder's name limit and
 * the whole path against PATH_MAX, and words the first limit crossed.
 */
#include "NameTooLong.h"

#include <climits>
#include <unistd.h>

#include "qel/QelWideText.h"

std::u16string NameTooLongText(const std::u16string& path) {
  const std::string bytes = QelToUTF8(path);
  const size_t slash = bytes.rfind('/');
  // "a.mov" gives folder "." and "/a.mov" gives "/"; "/x/a.mov" gives folder "/x" and name
  // "a.mov".
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : bytes.substr(0, slash);
  const std::string name = bytes.substr(slash == std::string::npos ? 0 : slash + 1);
  // The folder's own bound where it says one (most say 255 bytes).
  const long most = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  const size_t limit = most > 0 ? size_t(most) : size_t(NAME_MAX);
  if (name.size() > limit) {
    return qel_format(u"The name %s is too long: with its extension it takes %d bytes, and a file name in that "
                      u"folder may take at most %d. Choose a shorter name.",
                      QelIsolatedName(QelFromUTF8(name)).c_str(), int(name.size()), int(limit));
  }
  // PATH_MAX counts the closing NUL, so a path of exactly PATH_MAX bytes already fails, and the
  // text states PATH_MAX - 1 as the most.
  if (bytes.size() >= PATH_MAX) {
    return qel_format(u"The path of %s is too long: it takes %d bytes, and the system takes at most %d. Choose a "
                      u"shorter name or a folder nearer the top.",
                      QelIsolatedName(QelFromUTF8(name)).c_str(), int(bytes.size()), int(PATH_MAX - 1));
  }
  return {};
}

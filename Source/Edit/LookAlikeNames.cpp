#include "LookAlikeNames.h"

#include <filesystem>
#include <system_error>

#include "DlgWarning.h"
#include "EditFiles.h"
#include "EditGlobals.h"
#include "EditTexts.h"
#include "qel/QelWideText.h"

bool AgreeToALookAlike(WindowRef parent, const std::u16string& chosen, const std::u16string& own, bool movie) {
  if (!ReadsTheSameAs(chosen, own)) return true;
  const std::u16string name = chosen.substr(chosen.rfind(u'/') + 1);
  const std::u16string text =
      movie ? vLoadResFormat(77,
                             u"\u201C%s\u201D reads the same as the movie\u2019s own name but is another name: a "
                             u"second file would be made beside the movie, which is kept as it is.",
                             name) +
                  u"\n\n" + ResText(78, u"Save the edited movie as that second file?")
            : vLoadResFormat(74,
                             u"\u201C%s\u201D reads the same as the photo\u2019s own name but is another name: a "
                             u"second file would be made beside the photo, which is kept as it is.",
                             name) +
                  u"\n\n" + ResText(75, u"Save the edited photo as that second file?");
  const WarningButtons words{ResText(69, u"Save"), {}, false};
  return vMessageBox(parent, text.c_str(), nullptr, kWarnOKCancel, words) == 0;
}

bool HasALookAlike(const std::u16string& path) {
  const size_t slash = path.rfind(u'/');
  const std::u16string own = path.substr(slash + 1);
  const std::u16string shown = QelDisplayName(own);
  // Only a name shown with U+FFFD in it can read the same as another.
  if (shown.find(u'\uFFFD') == std::u16string::npos) return false;
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path folder(slash == std::u16string::npos ? std::string(".") : QelToUTF8(path.substr(0, slash + 1)));
  for (fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::u16string name = QelFromUTF8(it->path().filename().string());
    if (name != own && QelDisplayName(name) == shown) return true;
  }
  return false;
}

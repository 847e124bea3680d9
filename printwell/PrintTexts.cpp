/*
 * Picks a table text only when its conversions match, otherwise the built-in one. Also builds file
 * names for messages, either one name isolated for display or a quoted list.
 */
#include "PrintTexts.h"

#include <filesystem>

#include "AppHelper.h"
#include "qel/QelWideText.h"

std::u16string PrintText(uint32_t id, const char* conversions, const char16_t* builtIn) {
  CQelStringW text = g_AppHelper.LoadString(id);
  if (text.IsEmpty() || !qel_format_matches(text.c_str(), conversions)) return builtIn;
  return text.c_str();
}

std::u16string ShownFileName(const std::u16string& path) {
  return QelIsolatedName(QelFromUTF8(std::filesystem::path(QelToUTF8(path)).filename().string()));
}

std::u16string QuotedNames(const std::vector<std::u16string>& paths) {
  constexpr size_t kShown = 4;
  // Five paths give three names, then " and 2 more"; four paths give all four, the last after "
  // and ".
  const size_t shown = paths.size() > kShown ? kShown - 1 : paths.size();
  std::u16string out;
  for (size_t i = 0; i < shown; ++i) {
    if (i) out += i + 1 == paths.size() ? u" and " : u", ";
    out += u"\"" + ShownFileName(paths[i]) + u"\"";
  }
  if (shown < paths.size()) out += qel_format(u" and %d more", int(paths.size() - shown));
  return out;
}

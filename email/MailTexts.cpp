#include "MailTexts.h"

#include "AppHelper.h"
#include "MailFiles.h"
#include "qel/QelWideText.h"

std::u16string MailText(uint32_t id, const char* conversions, const char16_t* builtIn) {
  CQelStringW text = g_AppHelper.LoadString(id);
  if (text.IsEmpty() || !qel_format_matches(text.c_str(), conversions)) return builtIn;
  return text.c_str();
}

std::u16string MailDefaultSubject(const std::vector<std::u16string>& paths) {
  std::u16string names;
  for (const std::u16string& path : paths) {
    if (!names.empty()) names += u", ";
    names += QelDisplayName(MailFileName(path));  // readable, and no control character in a header
  }
  // Without a text that takes the names, the names alone.
  return qel_format(MailText(kTextSubject, "s", u"%s").c_str(), names.c_str());
}

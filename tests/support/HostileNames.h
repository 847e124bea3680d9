#pragma once
// File names a user may meet, and each as the suite shows it inside a longer
// text (a tip, a message): controls, the controls of text direction, bytes
// that are not UTF-8 and characters that show as nothing (a byte order mark,
// the line and paragraph separators, which would break the text) as U+FFFD,
// the name set between U+2068 and U+2069. A right-to-left override that
// would make a movie read as a photo, ESC, BEL, the one-character CSI
// (U+009B), a carriage return and a Latin-1 byte; and two names that differ
// only by Unicode normalisation (a composed and a decomposed "é"), shown
// as they are.
#include <string>
#include <vector>

namespace testenv {

struct HostileName {
  std::string file;      // the name's bytes
  std::u16string shown;  // isolated, as read
};

inline const std::vector<HostileName>& HostileNames() {
  static const std::vector<HostileName> names{
      {"rtl\xE2\x80\xAEgpj.mov", u"\u2068rtl\uFFFDgpj.mov\u2069"},
      {"esc\x1B[31m bel\x07.jpg", u"\u2068esc\uFFFD[31m bel\uFFFD.jpg\u2069"},
      {"csi\xC2\x9B" "2J cr\r.jpg", u"\u2068csi\uFFFD2J cr\uFFFD.jpg\u2069"},
      {"caf\xE9.jpg", u"\u2068caf\uFFFD.jpg\u2069"},
      {"\xEF\xBB\xBF" "bom.jpg", u"\u2068\uFFFDbom.jpg\u2069"},
      {"two\xE2\x80\xA8lines.jpg", u"\u2068two\uFFFDlines.jpg\u2069"},
      {"two\xE2\x80\xA9paragraphs.jpg", u"\u2068two\uFFFDparagraphs.jpg\u2069"},
      {"twin caf\xC3\xA9.jpg", u"\u2068twin caf\u00E9.jpg\u2069"},
      {"twin cafe\xCC\x81.jpg", u"\u2068twin cafe\u0301.jpg\u2069"},
  };
  return names;
}

}  // namespace testenv

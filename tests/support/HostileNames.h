#pragma once
// File names a user may meet, and each as the suite shows it inside a longer
// text (a tip, a message): controls, the controls of text direction and
// bytes that are not UTF-8 as U+FFFD, the name set between U+2068 and
// U+2069. A right-to-left override that would make a movie read as a
// photo, ESC, BEL, the one-character CSI (U+009B), a carriage return and a
// Latin-1 byte.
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
  };
  return names;
}

}  // namespace testenv

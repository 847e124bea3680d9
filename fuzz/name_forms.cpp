// File names of any bytes as the suite shows them: in a window (display
// name, isolated), on a terminal, and whether two read alike.
#include <cstdint>

#include "FuzzSupport.h"
#include "qel/QelWideText.h"

namespace {

// Counts C0 controls, DEL and the C1 range as controls, so 0x85 fails here but 0xA0 passes.
bool IsControl(char16_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  // Picks where the remaining bytes split into two names; either part may come out empty.
  const size_t split = size_t(in.Range(0, int64_t(in.left())));
  const std::string_view rest = in.Rest();
  // std::min keeps substr from throwing out_of_range when split passes the end.
  const std::string_view first = rest.substr(0, split), second = rest.substr(std::min(split, rest.size()));
  for (const std::string_view bytes : {first, second}) {
    const std::u16string name = QelFromUTF8(bytes);
    // Bytes that are not UTF-8 must still come back exactly, so the wide form keeps them.
    if (QelToUTF8(name) != bytes) fuzz::Fail("a name's bytes did not come back");
    const std::u16string shown = QelDisplayName(name);
    if (QelHoldsRawBytes(shown)) fuzz::Fail("a shown name holds a byte that is not UTF-8");
    for (const char16_t c : shown) {
      // Also rejects a byte order mark, line and paragraph separators, bidi embeddings and
      // overrides, and bidi isolates.
      if (IsControl(c) || c == 0xFEFF || c == 0x2028 || c == 0x2029 || (c >= 0x202A && c <= 0x202E) ||
          (c >= 0x2066 && c <= 0x2069))
        fuzz::Fail("a shown name holds a control or a character that shows as nothing");
    }
    if (QelDisplayName(shown) != shown) fuzz::Fail("a shown name is shown otherwise again");
    const std::u16string isolated = QelIsolatedName(name);
    // A non-empty name is its shown form between U+2068 and U+2069; an empty name is not checked.
    if (!name.empty() && isolated != u"\u2068" + shown + u"\u2069") fuzz::Fail("an isolated name is not its shown one");
    for (const char byte : QelTerminalText(bytes)) {
      // The byte >= 0 test lets high bytes through where char is signed.
      if ((byte >= 0 && byte < 0x20) || byte == 0x7F) fuzz::Fail("a terminal line holds a control byte");
    }
    if (!QelNamesReadAlike(name, name)) fuzz::Fail("a name does not read as itself");
  }
  const std::u16string a = QelFromUTF8(first), b = QelFromUTF8(second);
  if (QelNamesReadAlike(a, b) != QelNamesReadAlike(b, a)) fuzz::Fail("reading alike is not mutual");
  return 0;
}

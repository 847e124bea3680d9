/*
 * Converts zero-ended UTF-16 text to UTF-8 and compares a UTF-16 column name with a narrow one,
 * ignoring ASCII case. In ToUtf8 a surrogate pair becomes one code point, units 0xDC80–0xDCFF
 * become single raw bytes, and any other lone surrogate fails the whole call.
 */
#include "SQText.h"

namespace vdlsq {

bool ToUtf8(const char16_t* text, std::string* out) {
  if (!text || !out) return false;
  out->clear();
  for (const char16_t* p = text; *p; ++p) {
    uint32_t c = *p;
    if (c >= 0xD800 && c <= 0xDBFF) {
      // Reading p[1] stays in bounds because at worst it is the terminating 0, which is below
      // 0xDC00 and so fails the pair.
      uint32_t low = p[1];
      if (low < 0xDC00 || low > 0xDFFF) return false;
      // For example, 0xD83D 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
      ++p;
    } else if (c >= 0xDC80 && c <= 0xDCFF) {
      // A file name's byte that is not UTF-8, as the suite's wide text
      // carries it: stored as that byte, so the name matches byte for byte.
      out->push_back(char(c - 0xDC00));
      continue;
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      // On failure `out` keeps the bytes written so far.
      return false;
    }
    if (c < 0x80) {
      out->push_back(char(c));
    } else if (c < 0x800) {
      out->push_back(char(0xC0 | (c >> 6)));
      out->push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out->push_back(char(0xE0 | (c >> 12)));
      out->push_back(char(0x80 | ((c >> 6) & 0x3F)));
      out->push_back(char(0x80 | (c & 0x3F)));
    } else {
      out->push_back(char(0xF0 | (c >> 18)));
      out->push_back(char(0x80 | ((c >> 12) & 0x3F)));
      out->push_back(char(0x80 | ((c >> 6) & 0x3F)));
      out->push_back(char(0x80 | (c & 0x3F)));
    }
  }
  return true;
}

bool ColumnNameEquals(const char16_t* a, const char* b) {
  if (!a || !b) return false;
  auto lower = [](uint32_t c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
  for (; *a && *b; ++a, ++b) {
    // Only A–Z are folded, and `b` is read unsigned, so a byte of 0x80 or more matches only the
    // UTF-16 unit of the same value.
    if (lower(*a) != lower(uint8_t(*b))) return false;
  }
  // Both must end together, so a prefix of the other is no match.
  return *a == 0 && *b == 0;
}

}  // namespace vdlsq

#include "qel/QelWideText.h"

#include <glib.h>
#include <unicode/uspoof.h>

#include <climits>
#include <vector>

#include "UnseenCharacters.h"

size_t qel_wcslen(const WCHAR* s) {
  if (!s) return 0;
  const WCHAR* p = s;
  while (*p) ++p;
  return static_cast<size_t>(p - s);
}

WCHAR* qel_wcscpy(WCHAR* dst, const WCHAR* src) {
  WCHAR* d = dst;
  while ((*d++ = *src++) != 0) {}
  return dst;
}

WCHAR* qel_wcscat(WCHAR* dst, const WCHAR* src) {
  qel_wcscpy(dst + qel_wcslen(dst), src);
  return dst;
}

WCHAR* qel_wcsncpy(WCHAR* dst, const WCHAR* src, size_t n) {
  size_t i = 0;
  for (; i < n && src[i]; ++i) dst[i] = src[i];
  for (; i < n; ++i) dst[i] = 0;
  return dst;
}

bool qel_wcslcpy(WCHAR* dst, const WCHAR* src, size_t size) {
  if (size == 0) return false;
  size_t i = 0;
  if (src) {
    for (; i + 1 < size && src[i]; ++i) dst[i] = src[i];
  }
  dst[i] = 0;
  return !src || src[i] == 0;
}

bool qel_wcslcat(WCHAR* dst, const WCHAR* src, size_t size) {
  size_t used = 0;
  while (used < size && dst[used]) ++used;
  if (used == size) return false;  // not even terminated: leave it alone
  return qel_wcslcpy(dst + used, src, size - used);
}

int qel_wcscmp(const WCHAR* a, const WCHAR* b) {
  if (!a || !b) return (a ? 1 : 0) - (b ? 1 : 0);
  while (*a && *a == *b) ++a, ++b;
  return static_cast<int>(*a) - static_cast<int>(*b);
}

WCHAR qel_towlower(WCHAR c) {
  if (c < 0x80) return (c >= u'A' && c <= u'Z') ? static_cast<WCHAR>(c + 32) : c;
  if (c >= 0xD800 && c <= 0xDFFF) return c;  // half of a pair: leave as is
  gunichar l = g_unichar_tolower(c);
  return l <= 0xFFFF ? static_cast<WCHAR>(l) : c;
}

int qel_wcsnicmp(const WCHAR* a, const WCHAR* b, size_t n) {
  if (!a || !b) return (a ? 1 : 0) - (b ? 1 : 0);
  for (size_t i = 0; i < n; ++i) {
    int ca = qel_towlower(a[i]);
    int cb = qel_towlower(b[i]);
    if (ca != cb || ca == 0) return ca - cb;
  }
  return 0;
}

int qel_wcscmpi(const WCHAR* a, const WCHAR* b) { return qel_wcsnicmp(a, b, SIZE_MAX); }

const WCHAR* qel_wcsstr(const WCHAR* s, const WCHAR* sub) {
  if (!s || !sub) return nullptr;
  if (!*sub) return s;
  for (; *s; ++s) {
    size_t i = 0;
    while (sub[i] && s[i] == sub[i]) ++i;
    if (!sub[i]) return s;
  }
  return nullptr;
}

int32_t qel_wtoi(const WCHAR* s) {
  if (!s) return 0;
  while (*s == u' ' || (*s >= u'\t' && *s <= u'\r')) ++s;
  bool negative = false;
  if (*s == u'+' || *s == u'-') negative = (*s++ == u'-');
  int64_t value = 0;
  for (; *s >= u'0' && *s <= u'9'; ++s) {
    value = value * 10 + (*s - u'0');
    if (value > int64_t(INT32_MAX) + 1) value = int64_t(INT32_MAX) + 1;
  }
  if (negative) value = -value;
  if (value > INT32_MAX) value = INT32_MAX;
  return static_cast<int32_t>(value);
}

int _cstrcmpi(const WCHAR* a, const WCHAR* b) { return qel_wcscmpi(a, b); }

const WCHAR* _cstrchr(const WCHAR* s, WCHAR c) {
  if (!s) return nullptr;
  for (;; ++s) {
    if (*s == c) return s;
    if (!*s) return nullptr;
  }
}

const WCHAR* _cstrstr(const WCHAR* s, const WCHAR* sub) { return qel_wcsstr(s, sub); }

// ---- UTF-16 <-> UTF-8 ----

namespace {

// A byte that is not UTF-8 travels in UTF-16 as U+DC00 plus the byte (the
// byte is 0x80 or above: below it every byte is ASCII). EncodeUTF8 writes
// such a code point back as the byte alone.
constexpr char32_t kRawByteBase = 0xDC00;
constexpr char32_t kRawByteFirst = 0xDC80;
constexpr char32_t kRawByteLast = 0xDCFF;

bool IsRawByte(char32_t c) { return c >= kRawByteFirst && c <= kRawByteLast; }

// Next code point of UTF-16 text; a pair gives its character, an unpaired
// U+DC80..U+DCFF is kept (a raw byte), any other unpaired surrogate gives
// U+FFFD.
char32_t NextUTF16(const WCHAR* s, size_t n, size_t& i) {
  char32_t c = s[i++];
  if (c >= 0xD800 && c <= 0xDBFF) {
    if (i < n && s[i] >= 0xDC00 && s[i] <= 0xDFFF) {
      return 0x10000 + ((c - 0xD800) << 10) + (s[i++] - 0xDC00);
    }
    return 0xFFFD;
  }
  if (IsRawByte(c)) return c;
  if (c >= 0xDC00 && c <= 0xDFFF) return 0xFFFD;
  return c;
}

int EncodeUTF8(char32_t c, char* out) {
  if (IsRawByte(c)) { out[0] = char(c - kRawByteBase); return 1; }
  if (c < 0x80) { out[0] = char(c); return 1; }
  if (c < 0x800) { out[0] = char(0xC0 | (c >> 6)); out[1] = char(0x80 | (c & 0x3F)); return 2; }
  if (c < 0x10000) {
    out[0] = char(0xE0 | (c >> 12)); out[1] = char(0x80 | ((c >> 6) & 0x3F));
    out[2] = char(0x80 | (c & 0x3F)); return 3;
  }
  out[0] = char(0xF0 | (c >> 18)); out[1] = char(0x80 | ((c >> 12) & 0x3F));
  out[2] = char(0x80 | ((c >> 6) & 0x3F)); out[3] = char(0x80 | (c & 0x3F)); return 4;
}

// Next code point of UTF-8 text; the first byte of a malformed sequence
// is consumed alone and given as a raw byte.
char32_t NextUTF8(const unsigned char* s, size_t n, size_t& i) {
  unsigned char b = s[i];
  int more = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
  if (more == 0) { ++i; return b; }
  const char32_t raw = kRawByteBase + b;
  if (more < 0 || i + more >= n) { ++i; return raw; }
  char32_t c = b & (0x3F >> more);
  for (int k = 1; k <= more; ++k) {
    if ((s[i + k] & 0xC0) != 0x80) { ++i; return raw; }
    c = (c << 6) | (s[i + k] & 0x3F);
  }
  static const char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
  if (c < kMin[more] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) { ++i; return raw; }
  i += more + 1;
  return c;
}

int EncodeUTF16(char32_t c, WCHAR* out) {
  if (c < 0x10000) { out[0] = WCHAR(c); return 1; }
  c -= 0x10000;
  out[0] = WCHAR(0xD800 + (c >> 10)); out[1] = WCHAR(0xDC00 + (c & 0x3FF));
  return 2;
}

}  // namespace

int QelUTF16ToUTF8(const WCHAR* src, int length, char* dst, size_t size) {
  size_t n = length < 0 ? qel_wcslen(src) : size_t(length);
  if (size == 0) return n == 0 ? 0 : -1;
  size_t used = 0;
  size_t i = 0;
  while (i < n) {
    char tmp[4];
    int k = EncodeUTF8(NextUTF16(src, n, i), tmp);
    if (used + k + 1 > size) { dst[used] = 0; return -1; }
    for (int j = 0; j < k; ++j) dst[used++] = tmp[j];
  }
  dst[used] = 0;
  return int(used);
}

int QelUTF8ToUTF16(const char* src, int length, WCHAR* dst, size_t size) {
  size_t n = length < 0 ? (src ? std::char_traits<char>::length(src) : 0) : size_t(length);
  if (size == 0) return n == 0 ? 0 : -1;
  const auto* s = reinterpret_cast<const unsigned char*>(src);
  size_t used = 0;
  size_t i = 0;
  while (i < n) {
    WCHAR tmp[2];
    int k = EncodeUTF16(NextUTF8(s, n, i), tmp);
    if (used + k + 1 > size) { dst[used] = 0; return -1; }
    for (int j = 0; j < k; ++j) dst[used++] = tmp[j];
  }
  dst[used] = 0;
  return int(used);
}

std::string QelToUTF8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    char tmp[4];
    int k = EncodeUTF8(NextUTF16(text.data(), text.size(), i), tmp);
    out.append(tmp, k);
  }
  return out;
}

std::u16string QelFromUTF8(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  size_t i = 0;
  while (i < text.size()) {
    WCHAR tmp[2];
    int k = EncodeUTF16(NextUTF8(s, text.size(), i), tmp);
    out.append(tmp, k);
  }
  return out;
}

namespace {

bool IsUnpaired(const std::u16string_view text, size_t i) {
  const char16_t c = text[i];
  if (c >= 0xD800 && c <= 0xDBFF) return i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF;
  if (c >= 0xDC00 && c <= 0xDFFF) return i == 0 || text[i - 1] < 0xD800 || text[i - 1] > 0xDBFF;
  return false;
}

}  // namespace

bool QelHoldsRawBytes(std::u16string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (IsUnpaired(text, i)) return true;
  }
  return false;
}

std::u16string QelDisplayText(std::u16string_view text) {
  std::u16string out(text);
  for (size_t i = 0; i < text.size(); ++i) {
    if (IsUnpaired(text, i)) out[i] = u'\uFFFD';
  }
  return out;
}

namespace {

// The code points of wide text: a pair as its character, a byte that is
// not UTF-8 as U+DC80..U+DCFF, another unpaired surrogate as U+FFFD.
std::u32string CodePoints(std::u16string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) out += NextUTF16(text.data(), text.size(), i);
  return out;
}

bool IsControlPoint(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }
bool IsSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// Whether a name shows the character at `i` as U+FFFD: a control, a byte
// that is not UTF-8 and a character that shows as nothing there.
bool Marked(const std::u32string& text, size_t i) {
  return IsControlPoint(text[i]) || IsSurrogate(text[i]) || qel::sys::IsUnseen(text, i);
}

std::u16string FromCodePoints(const std::u32string& text) {
  std::u16string out;
  out.reserve(text.size());
  for (const char32_t c : text) {
    WCHAR units[2];
    out.append(units, size_t(EncodeUTF16(c, units)));
  }
  return out;
}

std::string Compatible(const std::string& utf8) {
  gchar* normal = g_utf8_normalize(utf8.data(), gssize(utf8.size()), G_NORMALIZE_ALL_COMPOSE);
  std::string out = normal ? normal : utf8;
  g_free(normal);
  return out;
}

// A blank that is no space to Unicode's forms: the Braille pattern with no
// dots shows as one, and so does every space of another width.
bool ShowsAsASpace(char32_t c) {
  return c == 0x2800 || (c <= 0x10FFFF && !IsSurrogate(c) && g_unichar_type(gunichar(c)) == G_UNICODE_SPACE_SEPARATOR);
}

// A name as a program reads it that shows nothing of the unseen kind (a
// file manager, a chooser), in Unicode's compatibility form (NFKC): a
// composed and a decomposed "é" are one, so are a no-break space, a Braille
// blank and a space.
std::string UnmarkedReading(std::u16string_view name) {
  const std::u32string text = CodePoints(name);
  std::u32string kept;
  kept.reserve(text.size());
  for (const char32_t c : text) {
    if (qel::sys::IsUnseenKind(c)) continue;
    kept += IsControlPoint(c) || IsSurrogate(c) ? char32_t(0xFFFD) : ShowsAsASpace(c) ? char32_t(0x20) : c;
  }
  return Compatible(QelToUTF8(FromCodePoints(kept)));
}

// Unicode's confusable skeleton of a reading (UTS #39): letters of scripts
// that pass for one another (a Cyrillic "о" for a Latin "o", an Armenian
// "օ", a Greek "ο") come out as one. The checker is made once and only
// read after, which ICU allows from any thread.
std::string Skeleton(const std::string& utf8) {
  static USpoofChecker* const checker = [] {
    UErrorCode status = U_ZERO_ERROR;
    USpoofChecker* made = uspoof_open(&status);
    return U_SUCCESS(status) ? made : nullptr;
  }();
  if (!checker || utf8.size() > size_t(INT32_MAX)) return utf8;
  std::string out(utf8.size() * 2 + 16, '\0');
  for (int round = 0; round < 2; ++round) {
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n = uspoof_getSkeletonUTF8(checker, 0, utf8.data(), int32_t(utf8.size()), out.data(),
                                             int32_t(out.size()), &status);
    if (U_SUCCESS(status)) {
      out.resize(size_t(n));
      return out;
    }
    if (status != U_BUFFER_OVERFLOW_ERROR || n <= 0) break;
    out.assign(size_t(n) + 1, '\0');
  }
  return utf8;
}

}  // namespace

std::u16string QelDisplayName(std::u16string_view name) {
  std::u32string text = CodePoints(name);
  std::u32string out(text);
  for (size_t i = 0; i < text.size(); ++i) {
    if (Marked(text, i)) out[i] = 0xFFFD;
  }
  return FromCodePoints(out);
}

bool QelNamesReadAlike(std::u16string_view a, std::u16string_view b) {
  if (Compatible(QelToUTF8(QelDisplayName(a))) == Compatible(QelToUTF8(QelDisplayName(b)))) return true;
  const std::string readA = UnmarkedReading(a), readB = UnmarkedReading(b);
  return readA == readB || Skeleton(readA) == Skeleton(readB);
}

std::string QelTerminalText(std::string_view bytes) {
  // Each character with the bytes it came from: whether one shows as
  // nothing depends on its neighbours.
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  std::u32string text;
  std::vector<size_t> starts;
  text.reserve(bytes.size());
  starts.reserve(bytes.size() + 1);
  for (size_t i = 0; i < bytes.size();) {
    starts.push_back(i);
    text += NextUTF8(s, bytes.size(), i);
  }
  starts.push_back(bytes.size());
  std::string out;
  out.reserve(bytes.size());
  for (size_t k = 0; k < text.size(); ++k) {
    if (text[k] == u'\\') {
      out += "\\\\";
    } else if (Marked(text, k)) {
      for (size_t b = starts[k]; b < starts[k + 1]; ++b) {
        const char escaped[] = {'\\', char('0' + (s[b] >> 6)), char('0' + ((s[b] >> 3) & 7)), char('0' + (s[b] & 7))};
        out.append(escaped, sizeof escaped);
      }
    } else {
      out.append(bytes.substr(starts[k], starts[k + 1] - starts[k]));
    }
  }
  return out;
}

std::string QelTerminalText(std::u16string_view text) { return QelTerminalText(QelToUTF8(text)); }

std::string QelTerminalPath(std::u16string_view path) {
  const std::string bytes = QelToUTF8(path);
  if (bytes.size() <= kQelTerminalPathBytes) return '"' + QelTerminalText(bytes) + '"';
  // Cut between characters: the last start within the head's bytes, the
  // first start within the tail's.
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  size_t head = 0, tail = bytes.size();
  for (size_t i = 0; i < bytes.size();) {
    if (i <= kQelTerminalPathEnds) head = i;
    if (i >= bytes.size() - kQelTerminalPathEnds) {
      tail = i;
      break;
    }
    NextUTF8(s, bytes.size(), i);
  }
  const std::string_view all(bytes);
  return '"' + QelTerminalText(all.substr(0, head)) + "\u2026" + QelTerminalText(all.substr(tail)) + "\" (a path of " +
         std::to_string(bytes.size()) + " bytes, its middle left out)";
}

std::u16string QelIsolatedName(std::u16string_view name) {
  if (name.empty()) return {};
  return u"\u2068" + QelDisplayName(name) + u"\u2069";
}

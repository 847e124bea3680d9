#pragma once
// Wide text on 2-byte UTF-16 units (char16_t). The C library's wchar_t
// functions work on 4-byte units on Linux, so none of them may touch this text.
#include <cstdarg>
#include <cstddef>
#include <string>
#include <string_view>

#include "qel/QelTypes.h"

// Length in units, 0 for null.
QEL_API size_t qel_wcslen(const WCHAR* s);
// Unbounded copy / append, as their C namesakes; prefer the bounded forms.
QEL_API WCHAR* qel_wcscpy(WCHAR* dst, const WCHAR* src);
QEL_API WCHAR* qel_wcscat(WCHAR* dst, const WCHAR* src);
// Copies at most n units and pads with 0 up to n, as wcsncpy: the result is
// not terminated when src has n units or more.
QEL_API WCHAR* qel_wcsncpy(WCHAR* dst, const WCHAR* src, size_t n);
// Bounded copy / append into a buffer of `size` units, always terminated.
// Returns false when the text had to be cut.
QEL_API bool qel_wcslcpy(WCHAR* dst, const WCHAR* src, size_t size);
QEL_API bool qel_wcslcat(WCHAR* dst, const WCHAR* src, size_t size);
QEL_API int qel_wcscmp(const WCHAR* a, const WCHAR* b);
// Case-insensitive comparisons (simple case folding); <0, 0, >0. Null sorts
// before any text.
QEL_API int qel_wcscmpi(const WCHAR* a, const WCHAR* b);
QEL_API int qel_wcsnicmp(const WCHAR* a, const WCHAR* b, size_t n);
// First occurrence of sub in s; s itself for an empty sub; null when absent.
QEL_API const WCHAR* qel_wcsstr(const WCHAR* s, const WCHAR* sub);
// Leading blanks, an optional sign, then decimal digits; 0 when there are
// none. Values beyond 32 bits saturate.
QEL_API int32_t qel_wtoi(const WCHAR* s);
// One unit in simple lower case.
QEL_API WCHAR qel_towlower(WCHAR c);

// Formats into a buffer of `count` units, always terminated (nothing is
// written when count is 0). Returns the units written without the
// terminator, or -1 when the result was cut to fit.
// Conversions: %s and %S take const WCHAR* (null prints "(null)"), %c and %C
// a WCHAR (passed as int), %d %i %u %x %X %o (h, l = 32-bit, ll, z), %f %e %g,
// %p, %%; flags - + space 0 #, width and precision (also *), both bounded to
// kQelFormatMaxWidth. Conversions are read as qel_parse_format_spec reads them.
QEL_API int qel_swprintf(WCHAR* buffer, size_t count, const WCHAR* format, ...);
QEL_API int qel_vswprintf(WCHAR* buffer, size_t count, const WCHAR* format, va_list args);
// The same formatter appending to a growing string (no length limit).
QEL_API void qel_vformat(std::u16string& out, const WCHAR* format, va_list args);
QEL_API std::u16string qel_format(const WCHAR* format, ...);

// True when the conversions of format are exactly `expected`, in order,
// written as in a format without the '%' ("sd" for "%s=%d", "llds" for
// "%lld %s"; flags and widths are free, "%%" is no conversion, 'i' is 'd',
// 'S' is 's'). A '*' width or precision, an unknown letter or a trailing '%'
// never match: texts from string tables are checked with it before they are
// used as formats, so a bad translation cannot read the wrong arguments.
QEL_API bool qel_format_matches(const WCHAR* format, const char* expected);

// The toolkit's comparison helpers.
QEL_API int _cstrcmpi(const WCHAR* a, const WCHAR* b);
QEL_API const WCHAR* _cstrchr(const WCHAR* s, WCHAR c);
QEL_API const WCHAR* _cstrstr(const WCHAR* s, const WCHAR* sub);
inline WCHAR* _cstrchr(WCHAR* s, WCHAR c) {
  return const_cast<WCHAR*>(_cstrchr(static_cast<const WCHAR*>(s), c));
}
inline WCHAR* _cstrstr(WCHAR* s, const WCHAR* sub) {
  return const_cast<WCHAR*>(_cstrstr(static_cast<const WCHAR*>(s), sub));
}

// UTF-16 <-> UTF-8. File names on Linux are bytes, not always UTF-8, and a
// name must come back byte for byte however often it is converted: a byte
// that is no part of well-formed UTF-8 (0x80..0xFF) becomes the unpaired
// surrogate U+DC80..U+DCFF, which turns back into that byte. Any other
// unpaired surrogate becomes U+FFFD. Text converted this way may so hold
// bytes that are not UTF-8: what is shown, or written where UTF-8 is
// required (XML, GTK), goes through QelDisplayText first.
// The bounded forms write at most `size` bytes / units including the
// terminator, never split a character, always terminate (when size > 0) and
// return the length written, or -1 when the text did not fit (what fitted is
// kept). `length` < 0 means "up to the terminator".
QEL_API int QelUTF16ToUTF8(const WCHAR* src, int length, char* dst, size_t size);
QEL_API int QelUTF8ToUTF16(const char* src, int length, WCHAR* dst, size_t size);
QEL_API std::string QelToUTF8(std::u16string_view text);
QEL_API std::u16string QelFromUTF8(std::string_view text);

// True when the text holds a byte that is not UTF-8 (see above) or another
// unpaired surrogate: its UTF-8 form would not be well-formed.
QEL_API bool QelHoldsRawBytes(std::u16string_view text);
// The text with every unpaired surrogate (a byte that is not UTF-8 among
// them) as U+FFFD: well-formed UTF-16, for showing and for formats that
// hold only UTF-8. Only for showing: the file is reached by the original.
QEL_API std::u16string QelDisplayText(std::u16string_view text);
// A file name or path as a user reads it: QelDisplayText, and as U+FFFD
// too: control characters (which show as nothing or break a line) and the
// characters that show as nothing where they stand (the controls and marks
// of text direction, which also turn the text after them, the byte order
// mark, zero-width characters, the soft hyphen; the line and paragraph
// separators, which break a line). A joiner that shapes the letters of its
// script or an emoji, and an emoji's variation selector, stay.
QEL_API std::u16string QelDisplayName(std::u16string_view name);
// Whether two names read alike: the same as shown here (QelDisplayName), or
// the same where the characters that show as nothing are left out (as
// another program shows them), each in Unicode's compatibility form (NFKC):
// a composed and a decomposed "é" read alike, so do a no-break space, a
// Braille blank and a space; or the same by Unicode's confusable skeleton
// (UTS #39), which takes letters of scripts that pass for one another as
// one (a Cyrillic "о" for a Latin "o").
QEL_API bool QelNamesReadAlike(std::u16string_view a, std::u16string_view b);
// Text bound for a terminal or a log (standard error, syslog): UTF-8 as it
// is, but what QelDisplayName shows as U+FFFD (every control character:
// C0, DEL, C1; the characters that show as nothing, the controls of text
// direction among them, which a terminal may obey) and every byte that is
// not UTF-8 written as a backslash and three octal digits a byte ("\033"
// for ESC), and a backslash as two, so a name can neither drive the
// terminal nor forge a line, and its bytes can still be told from the text.
QEL_API std::string QelTerminalText(std::string_view bytes);
QEL_API std::string QelTerminalText(std::u16string_view text);
// A path for a terminal line, in double quotes, as QelTerminalText writes
// it. One of more than kQelTerminalPathBytes bytes keeps its first and last
// kQelTerminalPathEnds (whole characters) with "…" between, and its length
// follows the quotes: "/home/ann/ddd…ddd/a.mov" (a path of 4100 bytes, its
// middle left out), so a log of thousands of long paths stays readable.
inline constexpr size_t kQelTerminalPathBytes = 200;
inline constexpr size_t kQelTerminalPathEnds = 80;
QEL_API std::string QelTerminalPath(std::u16string_view path);
// A name put into a longer text (a window title, a message): its display
// name between U+2068 FIRST STRONG ISOLATE and U+2069 POP DIRECTIONAL
// ISOLATE, so that its own direction (a Hebrew or Arabic name) cannot move
// the text around it. No name stays empty.
QEL_API std::u16string QelIsolatedName(std::u16string_view name);

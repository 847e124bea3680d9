#include "UnseenCharacters.h"

#include <glib.h>

#include <string_view>

namespace qel::sys {

namespace {

struct Range {
  char32_t first, last;
};

// Unicode's Default_Ignorable_Code_Point.
constexpr Range kDefaultIgnorable[] = {
    {0x00AD, 0x00AD},   {0x034F, 0x034F},   {0x061C, 0x061C},   {0x115F, 0x1160},   {0x17B4, 0x17B5},
    {0x180B, 0x180F},   {0x200B, 0x200F},   {0x202A, 0x202E},   {0x2060, 0x206F},   {0x3164, 0x3164},
    {0xFE00, 0xFE0F},   {0xFEFF, 0xFEFF},   {0xFFA0, 0xFFA0},   {0xFFF0, 0xFFF8},   {0x1BCA0, 0x1BCA3},
    {0x1D173, 0x1D17A}, {0xE0000, 0xE0FFF},
};

// Format characters that show: signs drawn over the digits that follow them.
constexpr Range kShownFormat[] = {
    {0x0600, 0x0605}, {0x06DD, 0x06DD}, {0x070F, 0x070F}, {0x0890, 0x0891},
    {0x08E2, 0x08E2}, {0x110BD, 0x110BD}, {0x110CD, 0x110CD},
};

template <size_t N>
bool In(const Range (&ranges)[N], char32_t c) {
  for (const Range& r : ranges) {
    if (c >= r.first && c <= r.last) return true;
  }
  return false;
}

bool IsChar(char32_t c) { return c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF); }

GUnicodeType TypeOf(char32_t c) { return IsChar(c) ? g_unichar_type(gunichar(c)) : G_UNICODE_UNASSIGNED; }

bool IsMark(char32_t c) {
  const GUnicodeType t = TypeOf(c);
  return t == G_UNICODE_NON_SPACING_MARK || t == G_UNICODE_SPACING_MARK || t == G_UNICODE_ENCLOSING_MARK;
}

// Scripts whose letters a joiner or a non-joiner shapes (cursive joining,
// conjuncts).
bool JoinsLetters(char32_t c) {
  if (!IsChar(c)) return false;
  switch (g_unichar_get_script(gunichar(c))) {
    case G_UNICODE_SCRIPT_ARABIC: case G_UNICODE_SCRIPT_SYRIAC: case G_UNICODE_SCRIPT_NKO:
    case G_UNICODE_SCRIPT_MONGOLIAN: case G_UNICODE_SCRIPT_MANDAIC: case G_UNICODE_SCRIPT_ADLAM:
    case G_UNICODE_SCRIPT_DEVANAGARI: case G_UNICODE_SCRIPT_BENGALI: case G_UNICODE_SCRIPT_GURMUKHI:
    case G_UNICODE_SCRIPT_GUJARATI: case G_UNICODE_SCRIPT_ORIYA: case G_UNICODE_SCRIPT_TAMIL:
    case G_UNICODE_SCRIPT_TELUGU: case G_UNICODE_SCRIPT_KANNADA: case G_UNICODE_SCRIPT_MALAYALAM:
    case G_UNICODE_SCRIPT_SINHALA: case G_UNICODE_SCRIPT_MYANMAR: case G_UNICODE_SCRIPT_KHMER:
    case G_UNICODE_SCRIPT_TIBETAN:
      return true;
    default:
      return false;
  }
}

// A symbol a joiner or a selector may shape; not the replacement character
// a name shows in place of what it hides.
bool IsPictograph(char32_t c) { return TypeOf(c) == G_UNICODE_OTHER_SYMBOL && c != 0xFFFC && c != 0xFFFD; }
bool IsSkinTone(char32_t c) { return c >= 0x1F3FB && c <= 0x1F3FF; }
bool IsVariationSelector(char32_t c) {
  return (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF);
}

// The character a joiner at `i` follows, over the marks on it that show.
char32_t BaseBefore(const std::u32string& text, size_t i) {
  while (i > 0 && IsMark(text[i - 1]) && !IsUnseenKind(text[i - 1])) --i;
  return i > 0 ? text[i - 1] : 0;
}

// A letter of a script a joiner shapes, itself seen.
bool JoinableLetter(char32_t c) { return c && !IsUnseenKind(c) && JoinsLetters(c); }

// The pictograph before `i`: right before it, or before its emoji
// presentation selector or its skin tone.
bool PictographBefore(const std::u32string& text, size_t i) {
  if (i > 0 && text[i - 1] == 0xFE0F) --i;
  if (i > 0 && IsSkinTone(text[i - 1])) --i;
  return i > 0 && IsPictograph(text[i - 1]);
}

// Whether the character at `i`, one of the unseen kind, shapes what is
// around it. It looks only at neighbours that always show, so that a name
// shown once is shown the same again.
bool ShapesAround(const std::u32string& text, size_t i) {
  const char32_t c = text[i];
  const char32_t before = i > 0 ? text[i - 1] : 0;
  const char32_t next = i + 1 < text.size() ? text[i + 1] : 0;
  if (c == 0x200C || c == 0x200D) {
    if (JoinableLetter(BaseBefore(text, i)) && JoinableLetter(next)) return true;
    return c == 0x200D && PictographBefore(text, i) && IsPictograph(next);
  }
  if (IsVariationSelector(c)) {
    if (IsPictograph(before) || TypeOf(before) == G_UNICODE_MATH_SYMBOL || IsSkinTone(before)) return true;
    if (IsChar(before) && before > 0 && g_unichar_get_script(gunichar(before)) == G_UNICODE_SCRIPT_HAN) return true;
    // A keycap: a digit, "#" or "*", the selector, the enclosing keycap.
    return next == 0x20E3 && before && std::u32string_view(U"0123456789#*").find(before) != std::u32string_view::npos;
  }
  if (c >= 0x180B && c <= 0x180F && c != 0x180E) {
    return IsChar(before) && before > 0 && !IsUnseenKind(before) &&
           g_unichar_get_script(gunichar(before)) == G_UNICODE_SCRIPT_MONGOLIAN;
  }
  if (c >= 0xE0020 && c <= 0xE007F) {
    // A subdivision flag: the black flag, tag letters, the cancel tag.
    size_t from = i, to = i;
    while (from > 0 && text[from - 1] >= 0xE0020 && text[from - 1] <= 0xE007E) --from;
    while (to < text.size() && text[to] >= 0xE0020 && text[to] <= 0xE007E) ++to;
    return from > 0 && text[from - 1] == 0x1F3F4 && to < text.size() && text[to] == 0xE007F && to > from;
  }
  return false;
}

}  // namespace

bool IsUnseenKind(char32_t c) {
  if (In(kDefaultIgnorable, c)) return true;
  const GUnicodeType t = TypeOf(c);
  if (t == G_UNICODE_LINE_SEPARATOR || t == G_UNICODE_PARAGRAPH_SEPARATOR) return true;
  return t == G_UNICODE_FORMAT && !In(kShownFormat, c);
}

bool IsUnseen(const std::u32string& text, size_t i) {
  return i < text.size() && IsUnseenKind(text[i]) && !ShapesAround(text, i);
}

}  // namespace qel::sys

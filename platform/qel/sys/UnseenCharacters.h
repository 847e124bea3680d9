#pragma once
// Characters that show as nothing where a name is shown, so that two names
// read the same though their bytes differ, or a name breaks its line.
#include <string>

namespace qel::sys {

// Of the kind that shows as nothing: Unicode's default-ignorable code
// points (joiners, direction marks and controls, the byte order mark,
// variation selectors, tags, fillers, the soft hyphen), the other format
// characters but the signs that show over the digits after them, and the
// line and paragraph separators, which break a line.
bool IsUnseenKind(char32_t c);

// Whether the character at `i` of `text` shows as nothing there: one of
// the unseen kind that does not shape what is around it. Kept as shaping:
// a joiner between letters of a script it joins or breaks (a Persian name's
// zero-width non-joiner) or between pictographs (a family emoji), a
// variation selector after a pictograph or an ideograph or of a keycap,
// the tags of a subdivision flag.
bool IsUnseen(const std::u32string& text, size_t i);

}  // namespace qel::sys

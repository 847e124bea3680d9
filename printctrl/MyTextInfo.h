#pragma once
// The content of a text resource: the text and its font. Plain value types,
// compared exactly (letter case counts) to tell whether a text changed.
#include <cstdint>

#include "CQelStringW.h"

class CMyFontInfo {
 public:
  CQelStringW faceName;  // empty: the desktop's sans-serif face
  int32_t size = 12;     // points
  // Style and colour values in the order the toolkit's text-info record
  // supplies them (see ZylText2MyTextInfo), attr[0] being attribute 1:
  // 1 kept, not drawn; 2 alignment of the lines (0 left, 1 centred,
  // 2 right); 3 style bits (1 bold, 2 italic, 4 underline, 8 struck
  // through); 4 and 5 the shadow's offset across and down in points; 6 a
  // shadow is drawn when non-zero; 7 the colour and 8 the shadow's colour,
  // 0x00BBGGRR.
  int32_t attr[8] = {};

  bool operator==(const CMyFontInfo& o) const;
  bool operator!=(const CMyFontInfo& o) const { return !(*this == o); }
};

class CMyTextInfo {
 public:
  CQelStringW text;
  CMyFontInfo font;

  bool operator==(const CMyTextInfo& o) const { return text == o.text && font == o.font; }
  bool operator!=(const CMyTextInfo& o) const { return !(*this == o); }
};

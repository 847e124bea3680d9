#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "qel/QelFormatSpec.h"

#include "qel/QelWideText.h"

namespace {

std::u16string Fmt(const WCHAR* format, ...) {
  WCHAR buffer[256];
  va_list args;
  va_start(args, format);
  int n = qel_vswprintf(buffer, 256, format, args);
  va_end(args);
  EXPECT_GE(n, 0);
  return buffer;
}

}  // namespace

TEST(QelWideText, WtoiTable) {
  struct Case {
    const WCHAR* text;
    int32_t value;
  } cases[] = {
      {u"42", 42},          {u"  17abc", 17},       {u"\t-8", -8},
      {u"+5", 5},           {u"abc", 0},            {u"", 0},
      {u"- 3", 0},          {u"007", 7},            {u"2147483647", 2147483647},
      {u"99999999999", 2147483647}, {u"-2147483648", INT32_MIN},
      {u"-99999999999", INT32_MIN}, {u"12 34", 12}, {nullptr, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(qel_wtoi(c.text), c.value) << (c.text ? QelToUTF8(c.text) : "null");
  }
}

TEST(QelWideText, CopyCompareAndSearch) {
  WCHAR buf[8];
  EXPECT_TRUE(qel_wcslcpy(buf, u"abc", 8));
  EXPECT_EQ(std::u16string(buf), u"abc");
  EXPECT_FALSE(qel_wcslcat(buf, u"defghij", 8));
  EXPECT_EQ(std::u16string(buf), u"abcdefg");  // cut, terminated
  EXPECT_EQ(qel_wcslen(buf), 7u);
  EXPECT_EQ(qel_wcslen(nullptr), 0u);

  WCHAR pad[6] = {1, 1, 1, 1, 1, 1};
  qel_wcsncpy(pad, u"ab", 5);
  EXPECT_EQ(pad[2], 0);
  EXPECT_EQ(pad[4], 0);
  EXPECT_EQ(pad[5], 1);

  EXPECT_EQ(qel_wcscmpi(u"Capture", u"cAPTURE"), 0);
  EXPECT_LT(qel_wcscmpi(u"abc", u"ABD"), 0);
  EXPECT_GT(qel_wcscmpi(u"abcd", u"ABC"), 0);
  EXPECT_EQ(qel_wcscmpi(u"\u00C9t\u00E9", u"\u00E9T\u00C9"), 0);
  EXPECT_EQ(qel_wcsnicmp(u"ZoomIn", u"zoomout", 4), 0);
  EXPECT_NE(qel_wcsnicmp(u"ZoomIn", u"zoomout", 5), 0);
  EXPECT_EQ(_cstrcmpi(u"Record", u"RECORD"), 0);

  const WCHAR* text = u"-Capture/Zoomin";
  EXPECT_EQ(_cstrchr(text, u'/'), text + 8);
  EXPECT_EQ(_cstrchr(text, u'#'), nullptr);
  EXPECT_EQ(_cstrstr(text, u"Zoom"), text + 9);
  EXPECT_EQ(_cstrstr(text, u""), text);
  EXPECT_EQ(_cstrstr(text, u"zoom"), nullptr);
  const WCHAR* aab = u"aab";
  EXPECT_EQ(qel_wcsstr(aab, u"ab"), aab + 1);
}

TEST(QelWideText, FormatterConversions) {
  struct Case {
    std::u16string got;
    std::u16string want;
  } cases[] = {
      {Fmt(u"%s=%d", u"w", 5), u"w=5"},
      {Fmt(u"%S|%c|%C", u"\u00E9t\u00E9", int(u'x'), int(u'\u00FC')), u"\u00E9t\u00E9|x|\u00FC"},
      {Fmt(u"%i %u %ld", -3, 4000000000u, int32_t(-7)), u"-3 4000000000 -7"},
      {Fmt(u"%x %X %04x", 255, 255, 10), u"ff FF 000a"},
      {Fmt(u"%f", 1.5), u"1.500000"},
      {Fmt(u"%.1f|%2.2f", 2.25, 3.14159), u"2.2|3.14"},
      {Fmt(u"[%5d][%-5d][%05d]", 42, 42, 42), u"[   42][42   ][00042]"},
      {Fmt(u"[%6s][%-6s][%.2s]", u"ab", u"ab", u"abcdef"), u"[    ab][ab    ][ab]"},
      {Fmt(u"100%%"), u"100%"},
      {Fmt(u"%s", static_cast<const WCHAR*>(nullptr)), u"(null)"},
      {Fmt(u"%lld", (long long)1 << 40), u"1099511627776"},
      {Fmt(u"%*d", 4, 7), u"   7"},
      {Fmt(u"%s_%s%d.%s", u"pre", u"IMG", 12, u"jpg"), u"pre_IMG12.jpg"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << QelToUTF8(c.want);
}

TEST(QelWideText, FormatterIsBoundedAndTerminated) {
  WCHAR buf[6];
  for (auto& c : buf) c = u'#';
  EXPECT_EQ(qel_swprintf(buf, 6, u"%s", u"abcdefgh"), -1);
  EXPECT_EQ(std::u16string(buf), u"abcde");
  EXPECT_EQ(qel_swprintf(buf, 6, u"%d", 12345), 5);
  EXPECT_EQ(std::u16string(buf), u"12345");
  EXPECT_EQ(qel_swprintf(buf, 0, u"x"), -1);
  // A pair is never cut in half.
  WCHAR small[3];
  EXPECT_EQ(qel_swprintf(small, 3, u"a\U0001F600"), -1);
  EXPECT_EQ(std::u16string(small), u"a");
}

TEST(QelWideText, UTF8Conversions) {
  const std::u16string text = u"Caf\u00E9 \u65E5\U0001F600";
  std::string utf8 = QelToUTF8(text);
  EXPECT_EQ(utf8, "Caf\xC3\xA9 \xE6\x97\xA5\xF0\x9F\x98\x80");
  EXPECT_EQ(QelFromUTF8(utf8), text);

  char small[8];
  EXPECT_EQ(QelUTF16ToUTF8(text.c_str(), -1, small, sizeof small), -1);
  EXPECT_EQ(std::string(small), "Caf\xC3\xA9 ");  // stops before a whole character
  char big[32];
  EXPECT_EQ(QelUTF16ToUTF8(text.c_str(), -1, big, sizeof big), int(utf8.size()));

  WCHAR wide[4];
  EXPECT_EQ(QelUTF8ToUTF16("abcdef", -1, wide, 4), -1);
  EXPECT_EQ(std::u16string(wide), u"abc");

  // A lone surrogate that stands for no byte never passes through unchecked.
  const WCHAR lone[] = {u'a', 0xD800, u'b', 0xDC41, 0};
  EXPECT_EQ(QelToUTF8(lone), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
}

// File names are bytes: whatever is not UTF-8 in them comes back byte for
// byte, by every conversion, and is shown as U+FFFD.
TEST(QelWideText, BytesThatAreNotUTF8ComeBackByteForByte) {
  struct Case {
    std::string bytes;
    std::u16string wide;
    std::u16string shown;
  } cases[] = {
      {"caf\xE9.jpg", u"caf\xDCE9.jpg", u"caf\uFFFD.jpg"},                     // Latin-1
      {"x\xC3", u"x\xDCC3", u"x\uFFFD"},                                        // cut short
      {"\xC0\xAF", u"\xDCC0\xDCAF", u"\uFFFD\uFFFD"},                           // overlong
      {"\xED\xB3\xA9", u"\xDCED\xDCB3\xDCA9", u"\uFFFD\uFFFD\uFFFD"},           // a surrogate written as UTF-8
      {"\xF0\x9F\x98\x80\xFF", u"\U0001F600\xDCFF", u"\U0001F600\uFFFD"},      // a pair beside a byte
      {"ctl\x01\xC3\xA9", u"ctl\x01\u00E9", u"ctl\x01\u00E9"},                  // well-formed: as it was
  };
  for (const Case& c : cases) {
    EXPECT_EQ(QelFromUTF8(c.bytes), c.wide) << c.bytes;
    EXPECT_EQ(QelToUTF8(c.wide), c.bytes) << c.bytes;
    WCHAR wide[32];
    ASSERT_EQ(QelUTF8ToUTF16(c.bytes.c_str(), -1, wide, 32), int(c.wide.size())) << c.bytes;
    char bytes[32];
    ASSERT_EQ(QelUTF16ToUTF8(wide, -1, bytes, sizeof bytes), int(c.bytes.size())) << c.bytes;
    EXPECT_EQ(std::string(bytes), c.bytes);
    EXPECT_EQ(QelHoldsRawBytes(c.wide), c.shown != c.wide) << c.bytes;
    EXPECT_EQ(QelDisplayText(c.wide), c.shown) << c.bytes;
  }
  // Every byte string of two bytes, and every one of three from a set that
  // makes sequences broken in each way, comes back whole.
  std::vector<unsigned char> some{0x00, 0x41, 0x7F, 0x80, 0xA9, 0xBF, 0xC2, 0xC3, 0xDF, 0xE0, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF};
  for (int a = 1; a < 256; ++a) {
    for (int b = 1; b < 256; ++b) {
      const std::string s{char(a), char(b)};
      ASSERT_EQ(QelToUTF8(QelFromUTF8(s)), s);
    }
  }
  for (unsigned char a : some) {
    for (unsigned char b : some) {
      for (unsigned char c : some) {
        const std::string s{char(a), char(b), char(c)};
        ASSERT_EQ(QelToUTF8(QelFromUTF8(s)), s);
      }
    }
  }
  // A name as a user reads it: control characters too are shown as U+FFFD,
  // and so are the controls and the marks of text direction.
  EXPECT_EQ(QelDisplayName(u"ctl\x01\n\x7F\u0085caf\xDCE9 \u00E9.jpg"), u"ctl\uFFFD\uFFFD\uFFFD\uFFFDcaf\uFFFD \u00E9.jpg");
  EXPECT_EQ(QelDisplayName(u"\u202A\u202B\u202C\u202D\u202E\u2066\u2067\u2068\u2069\u200E\u200F\u05E9.jpg"),
            u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\u05E9.jpg");
}

// What shows as nothing where it stands (a byte order mark, a zero-width
// space, a line separator that breaks the line) is shown as U+FFFD and
// escaped on a terminal, as a control is; a joiner or a variation selector
// that shapes a Persian word, an emoji or a flag stays, on the terminal too.
TEST(QelWideText, CharactersThatShowAsNothingAreShownAndEscaped) {
  const struct {
    std::string name;
    std::u16string shown;
    std::string terminal;
  } cases[] = {
      {"\xEF\xBB\xBF" "bom.jpg", u"\uFFFDbom.jpg", "\\357\\273\\277bom.jpg"},
      {"line\xE2\x80\xA8" "sep", u"line\uFFFDsep", "line\\342\\200\\250sep"},
      {"para\xE2\x80\xA9" "sep", u"para\uFFFDsep", "para\\342\\200\\251sep"},
      {"zero\xE2\x80\x8Bwidth", u"zero\uFFFDwidth", "zero\\342\\200\\213width"},
      {"soft\xC2\xADhyphen", u"soft\uFFFDhyphen", "soft\\302\\255hyphen"},
      {"rlm\xE2\x80\x8F.jpg", u"rlm\uFFFD.jpg", "rlm\\342\\200\\217.jpg"},
      {"alm\xD8\x9C.jpg", u"alm\uFFFD.jpg", "alm\\330\\234.jpg"},
      {"word\xE2\x81\xA0joiner", u"word\uFFFDjoiner", "word\\342\\201\\240joiner"},
      {"filler\xE3\x85\xA4", u"filler\uFFFD", "filler\\343\\205\\244"},
      {"tag\xF3\xA0\x81\x81", u"tag\uFFFD", "tag\\363\\240\\201\\201"},
      {"anno\xEF\xBF\xB9tation", u"anno\uFFFDtation", "anno\\357\\277\\271tation"},
      // Among Latin letters a joiner and a variation selector change nothing.
      {"a\xE2\x80\x8D" "b", u"a\uFFFDb", "a\\342\\200\\215b"},
      {"a\xEF\xB8\x8F.jpg", u"a\uFFFD.jpg", "a\\357\\270\\217.jpg"},
      // They shape these.
      {"\xD9\x85\xDB\x8C\xE2\x80\x8C\xD8\xAE\xD9\x88\xD8\xA7\xD9\x87\xD9\x85.jpg",
       u"\u0645\u06CC\u200C\u062E\u0648\u0627\u0647\u0645.jpg",
       "\xD9\x85\xDB\x8C\xE2\x80\x8C\xD8\xAE\xD9\x88\xD8\xA7\xD9\x87\xD9\x85.jpg"},
      {"\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7.jpg",
       u"\U0001F468\u200D\U0001F469\u200D\U0001F467.jpg",
       "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7.jpg"},
      {"\xE2\x9D\xA4\xEF\xB8\x8F 1\xEF\xB8\x8F\xE2\x83\xA3", u"\u2764\uFE0F 1\uFE0F\u20E3",
       "\xE2\x9D\xA4\xEF\xB8\x8F 1\xEF\xB8\x8F\xE2\x83\xA3"},
      {"\xF0\x9F\x8F\xB4\xF3\xA0\x81\xA7\xF3\xA0\x81\xA2\xF3\xA0\x81\xA5\xF3\xA0\x81\xAE\xF3\xA0\x81\xA7"
       "\xF3\xA0\x81\xBF",
       u"\U0001F3F4\U000E0067\U000E0062\U000E0065\U000E006E\U000E0067\U000E007F",
       "\xF0\x9F\x8F\xB4\xF3\xA0\x81\xA7\xF3\xA0\x81\xA2\xF3\xA0\x81\xA5\xF3\xA0\x81\xAE\xF3\xA0\x81\xA7"
       "\xF3\xA0\x81\xBF"},
      // An emoji's presentation selector before the joiner that joins it
      // to the next (a heart on fire), and a variation sequence after an
      // ideograph, shape them.
      {"\xE2\x9D\xA4\xEF\xB8\x8F\xE2\x80\x8D\xF0\x9F\x94\xA5", u"\u2764\uFE0F\u200D\U0001F525",
       "\xE2\x9D\xA4\xEF\xB8\x8F\xE2\x80\x8D\xF0\x9F\x94\xA5"},
      {"\xE8\x91\x9B\xF3\xA0\x84\x80.jpg", u"\u845B\U000E0100.jpg", "\xE8\x91\x9B\xF3\xA0\x84\x80.jpg"},
      // Tags after the black flag that no cancel tag ends make no flag.
      {"\xF0\x9F\x8F\xB4\xF3\xA0\x81\xA7\xF3\xA0\x81\xA2.jpg", u"\U0001F3F4\uFFFD\uFFFD.jpg",
       "\xF0\x9F\x8F\xB4\\363\\240\\201\\247\\363\\240\\201\\242.jpg"},
      // A joiner after a mark that shows as nothing joins nothing seen.
      {"\xD9\x85\xCD\x8F\xE2\x80\x8C\xD8\xAE", u"\u0645\uFFFD\uFFFD\u062E", "\xD9\x85\\315\\217\\342\\200\\214\xD8\xAE"},
      // A sign that shows over the digits after it is no hidden character.
      {"\xD8\x80" "12", u"\u0600" u"12", "\xD8\x80" "12"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(QelDisplayName(QelFromUTF8(c.name)), c.shown) << c.terminal;
    EXPECT_EQ(QelDisplayName(c.shown), c.shown) << "shown otherwise again: " << c.terminal;
    EXPECT_EQ(QelTerminalText(c.name), c.terminal);
    EXPECT_EQ(QelIsolatedName(QelFromUTF8(c.name)), u"\u2068" + c.shown + u"\u2069") << c.terminal;
  }
}

// Names read alike when they show the same here, or the same where what
// shows as nothing is left out, after Unicode's compatibility normalisation,
// or by Unicode's confusable skeleton.
TEST(QelWideText, NamesThatReadAlike) {
  const struct {
    std::u16string a, b;
    bool alike;
  } cases[] = {
      {u"caf\u00E9.jpg", u"cafe\u0301.jpg", true},   // composed and decomposed
      {u"bom.jpg", u"\uFEFFbom.jpg", true},
      {u"ab.jpg", u"a\u200Bb.jpg", true},
      {u"ab.jpg", u"a\u2028b.jpg", true},
      {u"ab.jpg", u"a\u2029b.jpg", true},
      {u"a b.jpg", u"a\u00A0b.jpg", true},              // a no-break space
      {u"\u0645\u06CC\u062E.jpg", u"\u0645\u06CC\u200C\u062E.jpg", true},
      {u"caf\xDCE9.jpg", u"caf\uFFFD.jpg", true},       // a byte that is not UTF-8
      {u"bell\x07.jpg", u"bell\x1B.jpg", true},         // both shown as U+FFFD
      {u"rtl\u202Egpj.mov", u"rtl\x07gpj.mov", true},
      // Letters of other scripts that pass for Latin ones, by Unicode's
      // confusable skeleton; a Braille blank for a space.
      {u"photo.jpg", u"phot\u043E.jpg", true},          // Cyrillic o
      {u"photo.jpg", u"ph\u0585to.jpg", true},          // Armenian oh
      {u"photo.jpg", u"ph\u03BFto.jpg", true},          // Greek omicron
      {u"paper.jpg", u"\u0440\u0430\u0440\u0435r.jpg", true},  // Cyrillic er, a, ie
      {u"x y.jpg", u"x\u2800y.jpg", true},
      {u"photo.jpg", u"\u0444\u043E\u0442\u043E.jpg", false},  // a Russian word
      {u"caf\u00E9.jpg", u"Caf\u00E9.jpg", false},
      {u"cafe.jpg", u"caf\u00E9.jpg", false},
      {u"a.jpg", u"a .jpg", false},
      {u"a.jpg", u"b.jpg", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(QelNamesReadAlike(c.a, c.b), c.alike) << QelTerminalText(c.a) << " / " << QelTerminalText(c.b);
    EXPECT_EQ(QelNamesReadAlike(c.b, c.a), c.alike) << QelTerminalText(c.b) << " / " << QelTerminalText(c.a);
  }
}

TEST(QelWideText, ANameInALongerTextIsIsolated) {
  // Its display name between FIRST STRONG ISOLATE and POP DIRECTIONAL
  // ISOLATE; no control of its own can end the isolate early.
  struct Case {
    std::u16string name;
    std::u16string isolated;
  } cases[] = {
      {u"13 rtl\u202Egpj.mov", u"\u2068" u"13 rtl\uFFFDgpj.mov\u2069"},
      {u"a\u2069\u202Eb", u"\u2068" u"a\uFFFD\uFFFDb\u2069"},
      {u"\u05E9\u05DC\u05D5\u05DD 2.jpg", u"\u2068\u05E9\u05DC\u05D5\u05DD 2.jpg\u2069"},
      {u"caf\xDCE9\n", u"\u2068" u"caf\uFFFD\uFFFD\u2069"},
      {u"", u""},
  };
  for (const Case& c : cases) EXPECT_EQ(QelIsolatedName(c.name), c.isolated) << QelToUTF8(c.name);
}

// What goes to a terminal or a log holds no byte that drives the terminal:
// a name's ESC, BEL, newline, C1 controls and bytes that are not UTF-8 are
// written as octal escapes; text, and characters of any script, stay.
TEST(QelWideText, TerminalTextEscapesWhatWouldDriveTheTerminal) {
  const struct {
    std::string bytes;
    std::string shown;
  } cases[] = {
      {"notes \x1b[31mred\x1b]0;title\x07.txt", "notes \\033[31mred\\033]0;title\\007.txt"},
      {"two\nlines\r\tand\x7f", "two\\012lines\\015\\011and\\177"},
      {"csi \xc2\x9b" "2J", "csi \\302\\2332J"},  // U+009B, the one-character CSI
      {"caf\xe9 \x9b", "caf\\351 \\233"},            // Latin-1, and a lone C1 byte
      {"back\\slash", "back\\\\slash"},
      {"rtl\xe2\x80\xaegpj.mov", "rtl\\342\\200\\256gpj.mov"},  // U+202E, which reorders the line
      {"\xe2\x81\xa8\xd7\xa9.mov\xe2\x81\xa9", "\\342\\201\\250\xd7\xa9.mov\\342\\201\\251"},  // isolates
      {"caf\xc3\xa9 \xe6\x97\xa5 \xf0\x9f\x8e\xac.mov", "caf\xc3\xa9 \xe6\x97\xa5 \xf0\x9f\x8e\xac.mov"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(QelTerminalText(c.bytes), c.shown);
    EXPECT_EQ(QelTerminalText(QelFromUTF8(c.bytes)), c.shown) << "as wide text";
    for (const char byte : QelTerminalText(c.bytes)) {
      EXPECT_FALSE((byte >= 0 && byte < 0x20) || byte == 0x7f) << c.shown;
    }
  }
}

// A path on a terminal line: in quotes, escaped; one longer than the
// terminal's share keeps its start and its end, whole characters, and says
// how long it is.
TEST(QelWideText, ATerminalPathOfThousandsOfBytesKeepsItsStartAndEnd) {
  const struct {
    std::string path;
    std::string head;  // what the line starts with
    std::string tail;  // and ends with
  } cases[] = {
      {"/home/ann/a.mov", "\"/home/ann/a.mov\"", "\"/home/ann/a.mov\""},
      {"/tmp/" + std::string(4000, 'l') + "/x\x1b.mov", "\"/tmp/lll",
       "lll/x\\033.mov\" (a path of 4012 bytes, its middle left out)"},
      {"/first/" + std::string(4200, '\xe9') + "/x.mov", "\"/first/\\351\\351",
       "\\351/x.mov\" (a path of 4213 bytes, its middle left out)"},
  };
  for (const auto& c : cases) {
    const std::string line = QelTerminalPath(QelFromUTF8(c.path));
    EXPECT_EQ(line.rfind(c.head, 0), 0u) << line;
    EXPECT_TRUE(line.size() >= c.tail.size() && line.compare(line.size() - c.tail.size(), c.tail.size(), c.tail) == 0)
        << line;
    EXPECT_LT(line.size(), 2 * 4 * kQelTerminalPathEnds + 80) << line;  // each byte at most "\\ooo"
  }
  // Characters of three bytes are never cut in two.
  std::string wide = "/";
  for (int i = 0; i < 1397; ++i) wide += "\xe6\x97\xa5";
  wide += "/abc.mov";
  ASSERT_EQ(wide.size(), 4200u);
  const std::string line = QelTerminalPath(QelFromUTF8(wide));
  EXPECT_FALSE(QelHoldsRawBytes(QelFromUTF8(line))) << line;
  EXPECT_NE(line.find("\xe6\x97\xa5\u2026\xe6\x97\xa5"), std::string::npos) << line;
  EXPECT_NE(line.find("/abc.mov\" (a path of 4200 bytes"), std::string::npos) << line;
}

TEST(QelWideText, WidthsAndPrecisionsAreBounded) {
  // Digit runs of any length, and widths from the arguments, stop at the
  // bound instead of overflowing or padding billions of units.
  struct Case {
    std::u16string got;
    size_t units;
  } cases[] = {
      {qel_format(u"%2147483648s", u"ab"), size_t(kQelFormatMaxWidth)},
      {qel_format(u"%4294967298s", u"ab"), size_t(kQelFormatMaxWidth)},
      {qel_format(u"%-99999999999999999999d|", 5), size_t(kQelFormatMaxWidth) + 1},
      {qel_format(u"%.2147483649s", u"abc"), 3},
      {qel_format(u"%*d", INT_MIN, 7), size_t(kQelFormatMaxWidth)},
      {qel_format(u"%*d", INT_MAX, 7), size_t(kQelFormatMaxWidth)},
      {qel_format(u"%.*s", INT_MIN, u"abc"), 3},
      // A long number is written whole, not cut at a fixed buffer.
      {qel_format(u"%.4096f", 1e308), 309 + 1 + 4096},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got.size(), c.units) << QelToUTF8(c.got.substr(0, 40));
  EXPECT_EQ(qel_format(u"%-*d|", -3, 7), u"7  |");
}

TEST(QelWideText, FormatChecksForTableTexts) {
  struct Case {
    const WCHAR* format;
    const char* expected;
    bool matches;
  } cases[] = {
      {u"%s=%d", "sd", true},
      {u"%S: %5.2f%% %ld", "sfd", true},
      {u"%i files in %-12s", "ds", true},
      {u"no conversions 100%%", "", true},
      {u"%lld bytes, %zu left", "lldzu", true},
      {u"%d=%s", "sd", false},
      {u"%s %s", "s", false},
      {u"%s %", "s", false},
      // Read differently by the formatter than they look: refused.
      {u"%*s has %d files", "sd", false},
      {u"%.*s has %d files", "sd", false},
      {u"%llld", "d", false},
      {u"%5-d", "d", false},
      {u"%lld", "d", false},
      {u"%d", "lld", false},
      {u"%n%d", "d", false},
      {u"%q", "", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(qel_format_matches(c.format, c.expected), c.matches) << QelToUTF8(c.format);
  EXPECT_FALSE(qel_format_matches(nullptr, ""));
}

TEST(QelWideText, CheckedTableTextReadsOnlyItsArguments) {
  // Every text the check lets through for (text, int) formats safely with
  // exactly those arguments; the formatter shows refused pieces as text.
  const WCHAR* texts[] = {u"%s has %d files", u"%-20s|%+05d", u"%.3S %i", u"%s%%%d"};
  for (const WCHAR* t : texts) {
    ASSERT_TRUE(qel_format_matches(t, "sd")) << QelToUTF8(t);
    EXPECT_FALSE(qel_format(t, u"disk", 3).empty());
  }
  EXPECT_EQ(qel_format(u"%5-d|%llld", 1, 2), u"%5-d|%llld");
}

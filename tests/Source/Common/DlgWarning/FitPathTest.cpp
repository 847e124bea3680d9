// A long path on one line of a dialog: the middle of its folder gives way,
// the file's name stays whole as long as it fits alone.
#include <gtest/gtest.h>

#include <string>

#include "DlgLayoutHelpers.h"
#include "qel/QelPaint.h"
#include "qel/QelWideText.h"

namespace {

constexpr double kFont = 12;

int32_t Width(const std::u16string& text) { return qel::MeasureText(text, kFont, 0).cx; }

TEST(FitPath, TheNameStaysWholeAndTheFolderGivesWayInItsMiddle) {
  const std::u16string path = u"/home/ann/Documents/Document Camera Media/Capture/Lesson 4 experiment (edited).mov";
  const std::u16string name = u"/Lesson 4 experiment (edited).mov";
  struct Case {
    const char* what;
    int32_t width;
    bool whole;      // the path as it is
    bool nameWhole;  // the name whole at its end
  };
  const Case cases[] = {
      {"room for all", Width(path) + 10, true, true},
      {"room for all but a little", Width(path) - 20, false, true},
      {"room for the name and a few letters", Width(u"/home/\u2026" + name), false, true},
      {"room for less than the name", Width(name) / 2, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::u16string fitted = dlg::FitPath(path, kFont, c.width);
    EXPECT_LE(Width(fitted), c.width) << QelToUTF8(fitted);
    EXPECT_EQ(fitted == path, c.whole) << QelToUTF8(fitted);
    const bool endsWithName = fitted.size() > name.size() && fitted.compare(fitted.size() - name.size(), name.size(), name) == 0;
    EXPECT_EQ(endsWithName, c.nameWhole) << QelToUTF8(fitted);
    if (!c.whole) {
      EXPECT_NE(fitted.find(u'\u2026'), std::u16string::npos) << QelToUTF8(fitted);
      EXPECT_EQ(fitted[0], c.nameWhole ? u'/' : u'L') << "the path's start, or the name's";
    }
  }
  // Characters outside the basic plane are never cut in half.
  const std::u16string emoji = u"/home/\U0001F4F7\U0001F4F7\U0001F4F7\U0001F4F7\U0001F4F7\U0001F4F7/a.mov";
  for (int32_t width = Width(u"\u2026/a.mov"); width < Width(emoji); ++width) {
    const std::u16string fitted = dlg::FitPath(emoji, kFont, width);
    EXPECT_EQ(QelFromUTF8(QelToUTF8(fitted)), fitted) << width;
  }
}

}  // namespace

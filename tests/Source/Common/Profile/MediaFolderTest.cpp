// The media folder as every page reads it: exactly as stored, or the
// default folder when none is stored.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "MediaFolder.h"
#include "Profile.h"
#include "TestEnvironment.h"
#include "os/Preferences.h"
#include "qel/QelWideText.h"

namespace fs = std::filesystem;

namespace {

void Store(const std::u16string& text) {
  ASSERT_TRUE(plat::Preferences::ForDomain(plat::kMainPreferencesDomain).SetText("Media Folder", text));
}

std::u16string Default() {
  return QelFromUTF8((fs::path(std::getenv("HOME")) / "Documents" / "Document Camera Media").string());
}

TEST(MediaFolder, IsReadAsStoredBlanksAndAll) {
  const std::u16string longest = u"/" + std::u16string(size_t(kMediaFolderUnits) - 2, u'm');
  struct Case {
    const char* what;
    std::u16string stored;
    std::u16string read;  // empty: none (the default is taken)
  } cases[] = {
      {"a blank at the end", u"/home/anna/Media ", u"/home/anna/Media "},
      {"blanks at both ends of a name", u"/home/anna/ Media\t/", u"/home/anna/ Media\t/"},
      {"a folder named only of blanks", u"/home/anna/   ", u"/home/anna/   "},
      {"the longest path", longest, longest},
      {"one unit past it", longest + u"m", u""},
      {"a relative path", u"Media", u""},
      {"only blanks", u"   ", u""},
      {"a blank before the root", u" /home/anna/Media", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Store(c.stored);
    EXPECT_EQ(StoredMediaFolder(), c.read);
    WCHAR buffer[kMediaFolderUnits] = {};
    EXPECT_EQ(vGetCurrentMediaFolder(buffer, kMediaFolderUnits), c.read.empty() ? 0 : 1);
    EXPECT_EQ(std::u16string(buffer), c.read);
    bool defaulted = false;
    EXPECT_EQ(MediaFolderOrDefault(&defaulted), c.read.empty() ? Default() : c.read);
    EXPECT_EQ(defaulted, c.read.empty());
    // A folder that was read stays stored as it was; otherwise the default
    // is stored in its place.
    EXPECT_EQ(StoredMediaFolder(), c.read.empty() ? Default() : c.read);
  }
}

TEST(MediaFolder, TheCaptureFolderIsInsideIt) {
  EXPECT_EQ(CaptureFolderOf(u"/home/anna/Media "), u"/home/anna/Media /Capture");
  EXPECT_EQ(CaptureFolderOf(u"/home/anna/Media /"), u"/home/anna/Media /Capture");
  EXPECT_EQ(CaptureFolderOf(u"/home/anna/   "), u"/home/anna/   /Capture");
  EXPECT_EQ(CaptureFolderOf(u""), u"");
}

TEST(MediaFolder, NoneStoredTakesTheDefaultFolderAndStoresIt) {
  bool defaulted = false;
  EXPECT_EQ(StoredMediaFolder(), u"");
  EXPECT_EQ(MediaFolderOrDefault(&defaulted), Default());
  EXPECT_TRUE(defaulted);
  EXPECT_TRUE(fs::is_directory(QelToUTF8(Default())));
  EXPECT_EQ(MediaFolderOrDefault(&defaulted), Default());
  EXPECT_FALSE(defaulted);
}

}  // namespace

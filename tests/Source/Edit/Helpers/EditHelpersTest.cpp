// The edit plug-in's helpers: which files it edits, the texts of the
// property dialogs, fit arithmetic, the free-space rule, write tests, paths
// and the crop distances of its Module.xml.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "CPath.h"
#include "EditFiles.h"
#include "EditGlobals.h"
#include "EditSettingData.h"
#include "EditTexts.h"
#include "ModuleInstance.h"
#include "TestEnvironment.h"
#include "qel/QelWideText.h"

namespace fs = std::filesystem;

namespace {

// The helpers take UTF-16 paths; this converts from the filesystem path.
std::u16string W(const fs::path& p) { return QelFromUTF8(p.string()); }

// Files are judged by extension in any case: jpg and bmp give type 1 and mov gives type 2. jpeg,
// png, a bare "jpg" and a name ending in .txt are refused.
TEST(EditFiles, PhotosAndMoviesAreKnownByTheirExtensionInAnyCase) {
  const fs::path dir = testenv::MakeTempDir("files");
  const struct {
    const char* name;
    int answer;
    int type;
  } cases[] = {{"a.JpG", 1, 1}, {"b.bmp", 1, 1}, {"c.MOV", 1, 2}, {"d.jpeg", 0, -1}, {"e.png", 0, -1},
               {"jpg", 0, -1},  {"f.mov.txt", 0, -1}};
  for (const auto& c : cases) {
    // Each file exists with content, so existence is never the reason for a refusal.
    testenv::WriteFile(dir / c.name, "x");
    // Starts at -1 so the test shows a refusal leaves the type untouched.
    int type = -1;
    EXPECT_EQ(vIsSupportFile(W(dir / c.name).c_str(), &type), c.answer) << c.name;
    EXPECT_EQ(type, c.type) << c.name;
  }
  int type = -1;
  EXPECT_EQ(vIsSupportFile(W(dir / "missing.jpg").c_str(), &type), 0);
  EXPECT_EQ(vIsSupportFile(u"", &type), 0);
  EXPECT_EQ(vIsSupportFile(nullptr, &type), 0);
}

// Sizes round up to whole KiB with comma groups. 0 stays 0, 1025 bytes gives 2, and 1234567 / 1024
// = 1205.6 gives 1,206.
TEST(EditTexts, SizesInWholeKilobytesWithGroups) {
  const fs::path dir = testenv::MakeTempDir("sizes");
  const struct {
    size_t bytes;
    const char16_t* text;
  } cases[] = {{0, u"0 KiB"}, {1, u"1 KiB"}, {1024, u"1 KiB"}, {1025, u"2 KiB"}, {1234567, u"1,206 KiB"}};
  for (const auto& c : cases) {
    const fs::path file = dir / ("f" + std::to_string(c.bytes));
    testenv::WriteFile(file, std::string(c.bytes, 'x'));
    std::u16string text;
    ASSERT_EQ(vGetFileSize(W(file).c_str(), text), 1);
    EXPECT_EQ(text, c.text) << c.bytes;
  }
  std::u16string text;
  EXPECT_EQ(vGetFileSize(W(dir / "missing").c_str(), text), 0);
}

// Known dimensions get a label after the size; 1000 x 1000 matches none and gets only the numbers.
TEST(EditTexts, PictureSizesNameTheCommonFormats) {
  const struct {
    SIZE size;
    const char16_t* text;
  } cases[] = {{{1280, 960}, u"1280 x 960 (1.3MP)"}, {{1280, 720}, u"1280 x 720 (HD 720P)"},
               {{1000, 1000}, u"1000 x 1000"},       {{2560, 1440}, u"2560 x 1440 (4MP)"},
               {{2560, 1920}, u"2560 x 1920 (5MP)"}, {{4096, 3072}, u"4096 x 3072 (12MP)"},
               {{640, 480}, u"640 x 480 (VGA)"}};
  for (const auto& c : cases) {
    std::u16string text;
    EXPECT_EQ(vSizeToString(c.size, text), 1);
    EXPECT_EQ(text, c.text);
  }
}

// Times round down to a multiple of 40: 1999 gives 1960, 39 gives 0. The string reads its value as
// seconds: 3725 = 3600 + 120 + 5 gives 01:02:05.
TEST(EditTexts, TimesAndFrameBoundaries) {
  EXPECT_EQ(vTimeToFrameTime(1999), 1960);
  EXPECT_EQ(vTimeToFrameTime(2000), 2000);
  EXPECT_EQ(vTimeToFrameTime(39), 0);
  std::u16string text;
  vTimeToString(3725, text);
  EXPECT_EQ(text, u"01:02:05");
}

// The ratio fits the first size inside the box without enlarging: 200x100 into 100x100 gives 0.5,
// and 50x100 is capped at 1.0. TLFitIn scales in place: 201x100 becomes 100x50, where 100 times
// 100/201 gives 49.75, rounded to 50. A zero width returns 0.0.
TEST(EditFiles, FitRatios) {
  EXPECT_DOUBLE_EQ(vFitInRatio(200, 100, 100, 100), 0.5);
  EXPECT_DOUBLE_EQ(vFitInRatio(50, 100, 100, 100), 1.0);
  int32_t w = 201, h = 100;
  TLFitIn(&w, &h, 100, 100);
  EXPECT_EQ(w, 100);
  EXPECT_EQ(h, 50);
  w = 0;
  EXPECT_EQ(TLFitIn(&w, &h, 100, 100), 0.0);
}

// Space is enough only when the free bytes exceed the needed bytes plus kSpareBytes; equality
// fails. When both values are UINT64_MAX, where the sum would overflow, the answer is 0.
TEST(EditFiles, EnoughSpaceMeansMoreThanTheBytesAndFiftyMebibytes) {
  EXPECT_EQ(vIsEnoughSpaceFor(1000 + kSpareBytes, 1000), 0);
  EXPECT_EQ(vIsEnoughSpaceFor(1001 + kSpareBytes, 1000), 1);
  EXPECT_EQ(vIsEnoughSpaceFor(UINT64_MAX, UINT64_MAX), 0);
  EXPECT_EQ(vIsEnoughSpace(W(testenv::MakeTempDir("space")).c_str(), 0), 1);
  EXPECT_EQ(vIsEnoughSpace(u"/no/such/folder", 0), 0);
}

// The probe works for an existing file and a new name alike. Afterwards a file of the probe's own
// name keeps its contents, and no extra file remains.
TEST(EditFiles, CheckCanSaveLeavesNothingBehind) {
  const fs::path dir = testenv::MakeTempDir("save");
  testenv::WriteFile(dir / "photo.jpg", "x");
  testenv::WriteFile(dir / "TestFile1.noindex", "someone else's");
  EXPECT_EQ(vCheckCanSave(W(dir / "photo.jpg").c_str()), 1);
  EXPECT_EQ(vCheckCanSave(W(dir / "new.jpg").c_str()), 1);
  EXPECT_EQ(testenv::ReadFile(dir / "TestFile1.noindex"), "someone else's");
  size_t entries = 0;
  // Counts the regular files to prove no probe file is left in the folder.
  for (const auto& e : fs::directory_iterator(dir)) entries += e.is_regular_file() ? 1 : 0;
  EXPECT_EQ(entries, 2u);
  EXPECT_EQ(vCheckCanSave(nullptr), 0);
  EXPECT_EQ(vCheckCanSave(u"/proc/no-file-can-be-made-here"), 0);
}

// CreatePath and CreateFile return 0 when the target already exists. CreateFile also makes the
// missing parent folder "x".
TEST(CPathTest, CreatesFoldersAndFilesOnlyWhereNothingIs) {
  const fs::path dir = testenv::MakeTempDir("paths");
  EXPECT_EQ(CPath::CreatePath(W(dir / "a" / "b" / "c").c_str()), 1);
  EXPECT_TRUE(fs::is_directory(dir / "a" / "b" / "c"));
  EXPECT_EQ(CPath::CreatePath(W(dir / "a").c_str()), 0);
  EXPECT_EQ(CPath::CreateFile(W(dir / "x" / "y.txt").c_str()), 1);
  EXPECT_EQ(CPath::CreateFile(W(dir / "x" / "y.txt").c_str()), 0);
  EXPECT_EQ(CPath::IsFileExist(W(dir / "x" / "y.txt").c_str()), 1);
  CPath::DeleteFile(W(dir / "x" / "y.txt").c_str());
  EXPECT_EQ(CPath::IsFileExist(W(dir / "x" / "y.txt").c_str()), 0);
  CPath::DeleteFile(W(dir / "a").c_str());  // folders are left alone
  EXPECT_TRUE(fs::is_directory(dir / "a"));
  // A name with the separators of other systems is one folder here.
  EXPECT_EQ(CPath::CreatePath(W(dir / "Scans: 2024\\old").c_str()), 1);
  EXPECT_TRUE(fs::is_directory(dir / "Scans: 2024\\old"));
  // Exactly one separator ends up between the parts, whichever side brings a slash.
  EXPECT_EQ(PathJoin(u"/a/", u"b"), u"/a/b");
  EXPECT_EQ(PathJoin(u"/a", u"/b"), u"/a/b");
}

// An attribute that is absent, not a number, negative or too large keeps its value from the
// no-attribute case: 8 for points and 5 for lines. An empty file answers 0, yet the data still
// holds those values.
TEST(EditSettings, CropDistancesComeFromTheModuleFile) {
  const struct {
    const char* element;
    int answer;
    uint32_t point, line;
  } cases[] = {
      {"<CropDistance MaxPointDistance=\"12\" MaxLineDistance=\"3\"/>", 1, 12, 3},
      {"<CropDistance MaxLineDistance=\"7\"/>", 1, 8, 7},
      {"<CropDistance MaxPointDistance=\"-4\" MaxLineDistance=\"9x\"/>", 1, 8, 5},
      {"<CropDistance MaxPointDistance=\"99999\"/>", 1, 8, 5},
      {"", 0, 8, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.element);
    const fs::path modules = testenv::MakeTempDir("module");
    // Info.plist makes the folder a bundle that AtPath accepts; Module.xml sits beside the bundle,
    // in its parent.
    const fs::path bundle = modules / "ZylEdit.bundle";
    fs::create_directories(bundle / "Contents");
    testenv::WriteFile(bundle / "Contents" / "Info.plist",
                       "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleIdentifier</key>"
                       "<string>test.edit</string></dict></plist>");
    testenv::WriteFile(modules / "Module.xml", std::string("<ModuleConfig>") + c.element + "</ModuleConfig>");
    std::optional<plat::Bundle> b = plat::Bundle::AtPath(bundle.string());
    ASSERT_TRUE(b);
    vStoreModuleInst(&*b);
    ORVGF::CEditSettingData data;
    EXPECT_EQ(ORVGF::GetSetData(&data), c.answer);
    EXPECT_EQ(data.MaxPointDistance, c.point);
    EXPECT_EQ(data.MaxLineDistance, c.line);
    // Cleared so the next case, and the check after the loop, see no stored bundle.
    vStoreModuleInst(nullptr);
  }
  ORVGF::CEditSettingData data;
  EXPECT_EQ(ORVGF::GetSetData(&data), 0);  // no module bundle at all
}

// With no string table the given format is used: each %s argument is wrapped in U+2068 and U+2069
// isolate marks, and %% becomes a single %.
TEST(EditGlobals, FormatsFromTheStringTableFallBackWhenTheyAskForOtherArguments) {
  // Without a string table every text is missing: the built-in one is used,
  // the name in it set apart from the words around it.
  EXPECT_EQ(vLoadResFormat(48, u"Save %s?", u"a.jpg"), u"Save \u2068a.jpg\u2069?");
  EXPECT_EQ(vLoadResFormat(48, u"100%% of %s", u"x"), u"100% of \u2068x\u2069");
}

}  // namespace

/*
 * Tests the app helper's string loading from a resource table and the reference it keeps on that
 * table, the code-unit ordering of CQelStringW, which paths the device helper accepts, and that
 * the hooks do nothing. The fixture writes a two-string AUI file and loads it into table_.
 * TearDown clears the helper's table before releasing the fixture's own reference, so each test
 * starts with no table set.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "CQelStringW.h"
#include "DeviceHelper.h"
#include "TestEnvironment.h"
#include "VdlAppHelper.h"
#include "VdlCriticalSection.h"
#include "VdlHooks.h"
#include "qel/QelCore.h"
#include "qel/QelLayout.h"
#include "qel/QelPath.h"
#include "qel/QelWideText.h"

using Vardel::g_AppHelper;

namespace {

class VdlAppHelperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto file = testenv::MakeTempDir("aui") / "VistrelRes.aui";
    testenv::WriteFile(file, "<strings><s id=\"66\">Photo Viewer</s><s id=\"11\">%d x %d</s></strings>");
    table_ = QelCreateAUI(file.c_str());
    ASSERT_NE(table_, nullptr);
  }
  void TearDown() override {
    // Cleared first so the helper drops its reference before ours is released.
    g_AppHelper.SetResAui(nullptr);
    if (table_) Qel0Release(table_);
  }
  QelObject table_ = nullptr;
};

}  // namespace

TEST_F(VdlAppHelperTest, LoadStringNeedsATableAndRoomForTheTerminator) {
  uint32_t length = 0;
  WCHAR buffer[16] = u"default";
  // With no table set, loading fails whatever the id.
  EXPECT_EQ(g_AppHelper.LoadString(66, buffer, &length), 0);  // no table yet

  g_AppHelper.SetResAui(static_cast<PubQelmar::QelAUI*>(table_));
  // A null buffer only asks for the length: "Photo Viewer" is 12 code units.
  ASSERT_EQ(g_AppHelper.LoadString(66, nullptr, &length), 1);
  EXPECT_EQ(length, 12u);
  EXPECT_EQ(g_AppHelper.LoadString(99, nullptr, &length), 0);

  // 12 leaves no room for the terminator, so the load fails and the buffer keeps "default".
  length = 12;  // exactly the text's length
  EXPECT_EQ(g_AppHelper.LoadString(66, buffer, &length), 0);
  EXPECT_EQ(length, 12u);
  EXPECT_EQ(std::u16string(buffer), u"default");
  // 13 = 12 characters + terminator, so the load succeeds, and length is set back to the text's
  // 12.
  length = 13;
  ASSERT_EQ(g_AppHelper.LoadString(66, buffer, &length), 1);
  EXPECT_EQ(length, 12u);
  EXPECT_EQ(std::u16string(buffer), u"Photo Viewer");
  EXPECT_EQ(g_AppHelper.LoadString(66, buffer, nullptr), 0);
}

TEST_F(VdlAppHelperTest, TheHelperKeepsItsOwnReferenceToTheTable) {
  g_AppHelper.SetResAui(static_cast<PubQelmar::QelAUI*>(table_));
  // Retain returns the new count, so the Release right after undoes this test's own retain.
  EXPECT_EQ(Qel0Retain(table_), 3);  // ours, the helper's, this one
  Qel0Release(table_);
  g_AppHelper.SetResAui(nullptr);
  // Back to 2 after the retain: SetResAui(nullptr) dropped the helper's reference.
  EXPECT_EQ(Qel0Retain(table_), 2);
  Qel0Release(table_);
}

TEST(VdlStringOrderTest, CodeUnitOrderPutsUpperCaseBeforeLowerCase) {
  // Compared by code unit, 'Z' (0x5A) comes before 'a' (0x61).
  EXPECT_TRUE(CQelStringW(u"Z") < CQelStringW(u"a"));
  EXPECT_FALSE(CQelStringW(u"a") < CQelStringW(u"Z"));
  EXPECT_TRUE(CQelStringW(u"Screen") < CQelStringW(u"screen"));
  EXPECT_TRUE(CQelStringW(u"") < CQelStringW(u"A"));
  EXPECT_EQ(CQelStringW(u"abc").Compare(u"abc"), 0);
  EXPECT_LT(CQelStringW(u"ab").Compare(u"abc"), 0);
  // A non-null string compares greater than null.
  EXPECT_GT(CQelStringW::_cstrcmp(u"b", nullptr), 0);
}

namespace {

// The file system a path lies on, as coreutils' stat names it ("tmpfs",
// "ext2/ext3", ...); empty when it cannot say.
std::string FileSystemName(const std::string& path) {
  std::string name;
  // Stat's errors go to /dev/null, so a failure leaves the name empty.
  if (FILE* p = ::popen(("stat -f -c %T '" + path + "' 2>/dev/null").c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, p)) name += buffer;
    ::pclose(p);
  }
  while (!name.empty() && (name.back() == '\n' || name.back() == ' ')) name.pop_back();
  return name;
}

}  // namespace

TEST(VdlDeviceHelperTest, OnlyExistingPathsOnFixedOrRemovableDrivesAreSupported) {
  EXPECT_EQ(Vardel::CDeviceHelper::IsSupportPath(nullptr), 0);
  EXPECT_EQ(Vardel::CDeviceHelper::IsSupportPath(u""), 0);
  EXPECT_EQ(Vardel::CDeviceHelper::IsSupportPath(u"/no/such/folder/x.jpg"), 0);
  const std::string folder = testenv::MakeTempDir("drive").string();
  testenv::WriteFile(folder + "/x.jpg", "picture");
  EXPECT_EQ(Vardel::CDeviceHelper::IsSupportPath(QelFromUTF8(folder + "/gone.jpg").c_str()), 0);
  // What a disk holds is supported; memory, network and optical file
  // systems are not. The kind comes from stat(1), not from the code under test.
  const std::set<std::string> unsupported = {"tmpfs", "ramfs", "nfs", "smb", "smb2", "cifs",
                                             "fuseblk", "fuse", "isofs", "udf"};
  std::vector<std::string> paths = {folder + "/x.jpg", folder, "/usr/bin"};
  // /dev/shm is checked only where it is tmpfs, to cover an unsupported file system.
  if (FileSystemName("/dev/shm") == "tmpfs") paths.push_back("/dev/shm");
  for (const std::string& path : paths) {
    const std::string kind = FileSystemName(path);
    // The expected answer needs the kind, so an unnamed file system fails the test.
    ASSERT_FALSE(kind.empty()) << path;
    EXPECT_EQ(Vardel::CDeviceHelper::IsSupportPath(QelFromUTF8(path).c_str()), unsupported.count(kind) ? 0 : 1)
        << path << " on " << kind;
  }
}

TEST(VdlHooksTest, HooksDoNothing) {
  EXPECT_EQ(CVdlMBEnvPath::SetMBEnvPath(), 1);
  EXPECT_EQ(Vardel::_TRACEA("Browsed %d \n", 3), 0);
  QelCriticalSection cs;
  QelInitCriticalSection(&cs);
  {
    Vardel::CQelCriticalSection outer(&cs);
    // The same section is entered twice on one thread and must not block.
    Vardel::CQelCriticalSection inner(&cs);  // recursive
  }
  QelDeleteCriticalSection(&cs);
}

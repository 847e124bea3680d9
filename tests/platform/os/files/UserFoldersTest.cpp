/*
 * Checks where the platform layer puts the user's folders and how it makes private files and
 * folders. It covers the runtime folder and its fallback under TMPDIR, numbered and random file
 * names, and the Documents and Pictures folders, read from the user-dirs file through GLib or
 * taken under HOME. The tests read the environment variables HOME, TMPDIR and XDG_*, and check
 * file modes with lstat.
 */
#include "os/UserFolders.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "ScopedEnv.h"
#include "TestEnvironment.h"

namespace {

namespace fs = std::filesystem;

// lstat reports on a link itself, not its target. The mask keeps the permission, set-id and sticky
// bits.
mode_t ModeOf(const std::string& p) {
  struct stat st;
  EXPECT_EQ(lstat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

TEST(UserFolders, RuntimeAndTemporaryFoldersArePrivate) {
  std::string runtime = plat::RuntimeFolder();
  EXPECT_EQ(runtime, std::string(std::getenv("XDG_RUNTIME_DIR")) + "/dunsellow");
  EXPECT_EQ(ModeOf(runtime), 0700u);
  std::string items = plat::TemporaryItemsFolder();
  EXPECT_EQ(ModeOf(items), 0700u);
  std::string a = plat::MakePrivateTempFolder("ORVSendmail-"), b = plat::MakePrivateTempFolder("ORVSendmail-");
  EXPECT_NE(a, b);
  EXPECT_EQ(ModeOf(a), 0700u);
  EXPECT_EQ(fs::path(a).parent_path().string(), items);
  // A prefix that climbs out of the folder is refused with an empty name.
  EXPECT_EQ(plat::MakePrivateTempFolder("../x"), "");
}

TEST(UserFolders, FallbackUnderTempRefusesLinksAndTightensMode) {
  // With no runtime directory set, the folder falls back to one under TMPDIR whose name ends in
  // the effective user id.
  const testenv::ScopedEnv runtime("XDG_RUNTIME_DIR", nullptr);
  std::string expect = std::string(std::getenv("TMPDIR")) + "/dunsellow-" + std::to_string(geteuid());
  // Somebody planted a link where our folder goes: refused, not followed.
  auto target = testenv::MakeTempDir("elsewhere");
  fs::create_directory_symlink(target, expect);
  EXPECT_EQ(plat::RuntimeFolder(), "");
  fs::remove(expect);
  // A folder of ours that is too open is made private.
  fs::create_directory(expect);
  chmod(expect.c_str(), 0777);
  EXPECT_EQ(plat::RuntimeFolder(), expect);
  EXPECT_EQ(ModeOf(expect), 0700u);
  // A plain file in the way is refused too.
  fs::remove(expect);
  testenv::WriteFile(expect, "x");
  EXPECT_EQ(plat::RuntimeFolder(), "");
}

TEST(UserFolders, ExclusiveFilesGetANumberedNameWhenTaken) {
  auto dir = testenv::MakeTempDir("excl").string();
  std::string p1, p2;
  int f1 = plat::CreateExclusiveFile(dir, "12_34.xml", &p1);
  int f2 = plat::CreateExclusiveFile(dir, "12_34.xml", &p2);
  ASSERT_GE(f1, 0);
  ASSERT_GE(f2, 0);
  close(f1);
  close(f2);
  EXPECT_EQ(p1, dir + "/12_34.xml");
  EXPECT_EQ(p2, dir + "/12_34_1.xml");
  EXPECT_EQ(ModeOf(p2), 0600u);
  // A name that holds a slash is refused with -1.
  EXPECT_EQ(plat::CreateExclusiveFile(dir, "a/b", &p1), -1);
}

TEST(UserFolders, UniqueFilesKeepTheirSuffixAndTakeTheUsersUmask) {
  const std::string dir = testenv::MakeTempDir("unique").string();
  // Each mask is set only around the two creations and restored right after them, so a failed
  // assertion below cannot leave it in place.
  for (mode_t mask : {mode_t(022), mode_t(077), mode_t(002)}) {
    SCOPED_TRACE(mask);
    const mode_t before = umask(mask);
    const std::string pattern = dir + "/.page-XXXXXX.jpg";
    std::string a = pattern, b = pattern;
    const int fa = plat::CreateUniqueFile(a, 4), fb = plat::CreateUniqueFile(b, 4);
    umask(before);
    ASSERT_GE(fa, 0);
    ASSERT_GE(fb, 0);
    close(fa);
    close(fb);
    EXPECT_NE(a, b);
    EXPECT_EQ(fs::path(a).extension(), ".jpg");
    EXPECT_NE(a, pattern);
    EXPECT_EQ(a.size(), pattern.size());
    // For mask 077 this is 0666 & ~077 = 0600; for mask 022 it is 0644.
    EXPECT_EQ(ModeOf(a), 0666u & ~mask);
  }
  std::string noRoom = dir + "/pageXXXXX.jpg", elsewhere = dir + "/missing/XXXXXX";
  // Five X's are refused, while the six-X pattern above works. A missing parent folder fails as
  // well.
  EXPECT_EQ(plat::CreateUniqueFile(noRoom, 4), -1);
  EXPECT_EQ(plat::CreateUniqueFile(elsewhere, 0), -1);
}

TEST(UserFolders, DocumentsAndPicturesFallBackUnderHome) {
  std::string home = std::getenv("HOME");
  EXPECT_EQ(plat::DocumentsFolder(), home + "/Documents");
  EXPECT_EQ(plat::PicturesFolder(), home + "/Pictures");
  // Documents is created on disk, not only named.
  EXPECT_TRUE(fs::is_directory(home + "/Documents"));
}

TEST(UserFolders, DocumentsFromUserDirsFile) {
  std::string home = std::getenv("HOME");
  const fs::path dirs = fs::path(std::getenv("XDG_CONFIG_HOME")) / "user-dirs.dirs";
  testenv::WriteFile(dirs, "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n");
  // GLib reads the file once per process: a test before this one may have
  // had it read already.
  g_reload_user_special_dirs_cache();
  EXPECT_EQ(plat::DocumentsFolder(), home + "/Dokumente");
  EXPECT_EQ(plat::PicturesFolder(), home + "/Bilder");
  fs::remove(dirs);
  // Reloading after the file is removed lets later tests see the fallback under HOME again.
  g_reload_user_special_dirs_cache();
}

}  // namespace

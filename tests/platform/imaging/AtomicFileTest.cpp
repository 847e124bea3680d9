// Temporary files of picture saves left by programs killed part-way are
// swept, at once and by the next save in their folder; those of writers
// still at work, and files that only look like them, are not.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <set>

#include "TestEnvironment.h"
#include "TestPictures.h"
#include "img/ImageFile.h"

namespace {

namespace fs = std::filesystem;

std::set<std::string> Names(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

TEST(AtomicFile, TemporariesOfKilledSavesAreSweptAndLiveOnesKept) {
  const fs::path dir = testenv::MakeTempDir("sweep");
  const img::Bitmap photo = imgtest::Scene(1600, 1200);
  // Programs killed while they save photos, again and again.
  for (int round = 0; round < 12; ++round) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (int n = 0;; ++n) img::SaveJpeg(photo, (dir / ("photo_" + std::to_string(n % 3) + ".jpg")).string(), {});
    }
    ::usleep(useconds_t(20000 + 7000 * round));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
  }
  // Make sure at least one was left, as a kill in the middle of a write
  // does, and one killed before it wrote anything.
  testenv::WriteFile(dir / ".photo_9.jpg.Ab12Cd.dunsellow-save", "\xFF\xD8\xFF\xE0half a photo");
  testenv::WriteFile(dir / ".photo_9.bmp.Ef34Gh.dunsellow-save", "");
  // A live writer's file: locked by its save at this very moment, in this
  // process; one in another process is locked the same way.
  std::string live = (dir / ".photo_8.png.XXXXXX.dunsellow-save").string();
  const int live_fd = img::CreateLockedTemporary(live, int(std::strlen(".dunsellow-save")));
  ASSERT_GE(live_fd, 0);
  ASSERT_EQ(::write(live_fd, "\x89PNG", 4), 4);
  // Files that are not temporaries of ours stay: other names, a name of
  // ours whose bytes are no picture, one with a second link, and another
  // program's copy on its way in (rsync names it so, without a lock).
  for (const char* keep : {".hidden", ".notes.txt.abcdef.dunsellow-save", "photo_7.jpg", ".photo_6.jpg.backup"})
    testenv::WriteFile(dir / keep, "a user's notes");
  testenv::WriteFile(dir / ".photo_4.jpg.Rs9ync", "\xFF\xD8\xFF\xE0half a copy");
  testenv::WriteFile(dir / ".photo_5.jpg.Linked.dunsellow-save", "\xFF\xD8\xFF\xE0");
  ASSERT_EQ(::link((dir / ".photo_5.jpg.Linked.dunsellow-save").c_str(),
                   (testenv::MakeTempDir("kept") / "photo.jpg").c_str()),
            0);

  const std::set<std::string> before = Names(dir);
  size_t temporaries = 0;
  for (const std::string& n : before) temporaries += n.ends_with(".dunsellow-save");
  // Not the live one, the notes or the linked one.
  EXPECT_EQ(img::SweepTemporaries(dir.string()), int32_t(temporaries - 3));

  std::set<std::string> after = Names(dir);
  std::set<std::string> want = {".hidden",
                                ".notes.txt.abcdef.dunsellow-save",
                                "photo_7.jpg",
                                ".photo_6.jpg.backup",
                                ".photo_4.jpg.Rs9ync",
                                ".photo_5.jpg.Linked.dunsellow-save",
                                fs::path(live).filename().string()};
  for (const std::string& n : before) {
    if (n.rfind("photo_", 0) == 0) want.insert(n);
  }
  EXPECT_EQ(after, want);
  ::close(live_fd);
  // Every photo that is there is whole.
  for (const std::string& n : after) {
    if (n.rfind("photo_", 0) != 0 || n == "photo_7.jpg") continue;
    img::Decoded d;
    EXPECT_EQ(img::DecodeFile((dir / n).string(), {}, d), img::Status::kOk) << n;
  }
  EXPECT_EQ(img::SweepTemporaries((dir / "missing").string()), 0);
}

// What a killed save left in a folder goes with the next save there.
TEST(AtomicFile, TheNextSaveInTheFolderSweepsIt) {
  const fs::path dir = testenv::MakeTempDir("next");
  testenv::WriteFile(dir / ".Doc.jpg.Qw12Er.dunsellow-save", "\xFF\xD8\xFF\xE0half a photo");
  testenv::WriteFile(dir / ".Doc.jpg.backup", "a user's notes");
  testenv::WriteFile(dir / ".Doc.jpg.Rs9ync", "\xFF\xD8\xFF\xE0" "another program's copy");
  ASSERT_EQ(img::SaveJpeg(imgtest::Scene(64, 48), (dir / "Other.jpg").string(), {}), img::Status::kOk);
  EXPECT_EQ(Names(dir), (std::set<std::string>{".Doc.jpg.Rs9ync", ".Doc.jpg.backup", "Other.jpg"}));
}

}  // namespace

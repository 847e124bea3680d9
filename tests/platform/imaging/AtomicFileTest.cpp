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

#include <atomic>
#include <cstring>
#include <functional>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "NameTakenMeanwhile.h"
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
  // Files that are not temporaries of ours stay: other names, our shape of
  // name for a file that is no picture, our name holding no picture, one
  // with a second link, and another program's copy on its way in (rsync
  // names it so, without a lock).
  const std::pair<const char*, const char*> kept[] = {
      {".hidden", "a user's notes"},
      {".notes.txt.abcdef.dunsellow-save", "a user's notes"},
      {".notes.txt.Gh56Ij.dunsellow-save", "\xFF\xD8\xFF\xE0 notes that begin as a photo"},
      {".photo_3.jpg.Nt78Uv.dunsellow-save", "a user's notes"},
      {"photo_7.jpg", "a user's notes"},
      {".photo_6.jpg.backup", "a user's notes"},
      {".photo_4.jpg.Rs9ync", "\xFF\xD8\xFF\xE0half a copy"},
  };
  for (const auto& [name, bytes] : kept) testenv::WriteFile(dir / name, bytes);
  testenv::WriteFile(dir / ".photo_5.jpg.Linked.dunsellow-save", "\xFF\xD8\xFF\xE0");
  ASSERT_EQ(::link((dir / ".photo_5.jpg.Linked.dunsellow-save").c_str(),
                   (testenv::MakeTempDir("kept") / "photo.jpg").c_str()),
            0);

  const std::set<std::string> before = Names(dir);
  size_t temporaries = 0;
  for (const std::string& n : before) temporaries += n.ends_with(".dunsellow-save");
  // Not the live one, the three of notes or the linked one.
  EXPECT_EQ(img::SweepTemporaries(dir.string()), int32_t(temporaries - 5));

  std::set<std::string> after = Names(dir);
  std::set<std::string> want = {".photo_5.jpg.Linked.dunsellow-save", fs::path(live).filename().string()};
  for (const auto& [name, bytes] : kept) {
    want.insert(name);
    EXPECT_EQ(testenv::ReadFile(dir / name), bytes) << name;
  }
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

// A save on a file system that cannot rename without replacing gives its
// file its name as a second link, then unlinks the first: a kill between
// the two leaves the hidden name a second link of the photo. The sweep takes
// that name (the photo keeps its bytes); a second link of a save still at
// work (locked), or whose other name is in another folder, stays.
TEST(AtomicFile, ASecondLinkOfANamedPhotoLeftByAKilledRenameIsSwept) {
  const fs::path dir = testenv::MakeTempDir("second_link");
  ASSERT_EQ(img::SaveJpeg(imgtest::Scene(64, 48), (dir / "Doc.jpg").string(), {}, img::SaveTarget::kNewFile),
            img::Status::kOk);
  const std::string photo = testenv::ReadFile(dir / "Doc.jpg");
  ASSERT_EQ(::link((dir / "Doc.jpg").c_str(), (dir / ".Doc.jpg.Kl12Ab.dunsellow-save").c_str()), 0);
  std::string live = (dir / ".Live.jpg.XXXXXX.dunsellow-save").string();
  const int liveFd = img::CreateLockedTemporary(live, int(std::strlen(".dunsellow-save")));
  ASSERT_GE(liveFd, 0);
  ASSERT_EQ(::write(liveFd, "\xFF\xD8\xFF\xE0 live", 9), 9);
  ASSERT_EQ(::link(live.c_str(), (dir / "Live.jpg").c_str()), 0);
  const fs::path away = testenv::MakeTempDir("away") / "Away.jpg";
  testenv::WriteFile(away, "\xFF\xD8\xFF\xE0 away");
  ASSERT_EQ(::link(away.c_str(), (dir / ".Away.jpg.Aw12Ay.dunsellow-save").c_str()), 0);

  EXPECT_EQ(img::SweepTemporaries(dir.string()), 1);
  EXPECT_EQ(Names(dir), (std::set<std::string>{"Doc.jpg", "Live.jpg", fs::path(live).filename().string(),
                                              ".Away.jpg.Aw12Ay.dunsellow-save"}));
  EXPECT_EQ(fs::hard_link_count(dir / "Doc.jpg"), 1u);
  EXPECT_EQ(testenv::ReadFile(dir / "Doc.jpg"), photo);
  ::close(liveFd);
}

// Where the file system refuses the rename without replacing, a new file
// takes its name by a link and an unlink: it leaves no second link, and a
// name another program takes at that moment is still never replaced.
TEST(AtomicFile, WhereRenamingWithoutReplacingIsRefusedANewFileLeavesNoSecondLink) {
  const fs::path dir = testenv::MakeTempDir("fallback");
  img::SetRenameHooks(true, &testenv::TakeTheNameAtTheRename);
  img::SetCommitHooks(nullptr, &testenv::CountLinksWhenNamed);
  EXPECT_EQ(img::SaveJpeg(imgtest::Scene(64, 48), (dir / "Doc.jpg").string(), {}, img::SaveTarget::kNewFile),
            img::Status::kOk);
  EXPECT_EQ(testenv::g_linksWhenNamed, 1u);
  testenv::g_nameTakenMeanwhile = dir / "Taken.jpg";
  EXPECT_EQ(img::SaveJpeg(imgtest::Scene(64, 48), (dir / "Taken.jpg").string(), {}, img::SaveTarget::kNewFile),
            img::Status::kNameTaken);
  img::SetRenameHooks(false, nullptr);
  img::SetCommitHooks(nullptr, nullptr);
  EXPECT_EQ(Names(dir), (std::set<std::string>{"Doc.jpg", "Taken.jpg"}));
  EXPECT_EQ(fs::hard_link_count(dir / "Doc.jpg"), 1u);
  img::Decoded d;
  EXPECT_EQ(img::DecodeFile((dir / "Doc.jpg").string(), {}, d), img::Status::kOk);
  EXPECT_EQ(testenv::ReadFile(dir / "Taken.jpg"), "another program's");
}

// A sweep holds a file it opened under a temporary name; by then the name
// may be another file's: the save that made the held one took its final
// name, and a save at work made the same name again. That file is left.
fs::path g_heldDir;
int g_newSaveFd = -1;

void FinishAndSaveAgainUnderTheName(const std::string& path) {
  if (g_newSaveFd >= 0) return;
  ASSERT_EQ(::rename(path.c_str(), (g_heldDir / "held.jpg").c_str()), 0);
  g_newSaveFd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  ASSERT_GE(g_newSaveFd, 0);
  ASSERT_EQ(::flock(g_newSaveFd, LOCK_EX), 0);
  ASSERT_EQ(::write(g_newSaveFd, "\xFF\xD8\xFF\xE0 new", 8), 8);
}

TEST(AtomicFile, ASweepRemovesOnlyTheFileItHolds) {
  g_heldDir = testenv::MakeTempDir("held");
  const fs::path name = g_heldDir / ".held.jpg.Hd12Lf.dunsellow-save";
  testenv::WriteFile(name, "\xFF\xD8\xFF\xE0 held");
  img::SetSweepOpenedHook(&FinishAndSaveAgainUnderTheName);
  EXPECT_EQ(img::SweepTemporaries(g_heldDir.string()), 0);
  img::SetSweepOpenedHook(nullptr);
  ASSERT_GE(g_newSaveFd, 0);
  EXPECT_EQ(testenv::ReadFile(g_heldDir / "held.jpg"), "\xFF\xD8\xFF\xE0 held");
  EXPECT_EQ(testenv::ReadFile(name), "\xFF\xD8\xFF\xE0 new");
  // Once its save is gone, it goes too.
  ::close(g_newSaveFd);
  g_newSaveFd = -1;
  EXPECT_EQ(img::SweepTemporaries(g_heldDir.string()), 1);
  EXPECT_EQ(Names(g_heldDir), std::set<std::string>{"held.jpg"});
}

// Saves on several threads into one folder while sweeps run beside them
// the whole time: a sweep never takes a save's file, neither while it is
// written nor while it takes its name, and every file ends whole.
TEST(AtomicFile, SavesBesideSweepsKeepEveryFile) {
  const fs::path dir = testenv::MakeTempDir("beside");
  constexpr int kWriters = 4, kSweepers = 2, kSaves = 150, kNames = 5;
  // Each save's bytes say which save it was, and begin as a picture does:
  // a sweep that found the file unlocked would take it.
  auto bytesOf = [](int writer, int n) {
    std::string s = "\xFF\xD8\xFF\xE0 save " + std::to_string(writer) + "/" + std::to_string(n) + " ";
    s.resize(4096, char('a' + n % 26));
    return std::vector<uint8_t>(s.begin(), s.end());
  };
  auto nameOf = [&](int writer, int n) {
    return "w" + std::to_string(writer) + "_" + std::to_string(n % kNames) + ".jpg";
  };
  std::atomic<int> writing{kWriters}, failed{0};
  std::vector<std::thread> threads;
  for (int w = 0; w < kWriters; ++w) {
    threads.emplace_back([&, w] {
      for (int n = 0; n < kSaves; ++n) {
        if (img::WriteFileAtomically((dir / nameOf(w, n)).string(), bytesOf(w, n)) != img::Status::kOk) ++failed;
      }
      --writing;
    });
  }
  for (int s = 0; s < kSweepers; ++s) {
    threads.emplace_back([&] {
      while (writing > 0) img::SweepTemporaries(dir.string());
    });
  }
  for (std::thread& t : threads) t.join();

  EXPECT_EQ(failed.load(), 0);
  // Each name holds its last save, whole; no temporary file is left.
  std::set<std::string> want;
  for (int w = 0; w < kWriters; ++w) {
    for (int n = kSaves - kNames; n < kSaves; ++n) {
      want.insert(nameOf(w, n));
      const std::vector<uint8_t> bytes = bytesOf(w, n);
      EXPECT_TRUE(testenv::ReadFile(dir / nameOf(w, n)) == std::string(bytes.begin(), bytes.end())) << nameOf(w, n);
    }
  }
  EXPECT_EQ(Names(dir), want);
}

// A sweep that runs while a save's file is being made, before the save has
// locked it (where a busy machine may hold the save for long), finds
// nothing to take: the save goes on with the file it made, at once.
int g_made = 0;
int32_t g_sweptAtMaking = 0;

void SweepAtMaking(const std::string& folder) {
  ++g_made;
  g_sweptAtMaking += img::SweepTemporaries(folder);
}

TEST(AtomicFile, ASweepWhileASavesFileIsMadeNeverTakesIt) {
  const fs::path dir = testenv::MakeTempDir("made");
  img::SetTemporaryMadeHook(&SweepAtMaking);
  std::string held;
  const int heldFd = img::CreateSaveTemporary((dir / "photo.jpg").string(), &held);
  const img::Status saved = img::WriteFileAtomically((dir / "saved.jpg").string(), {0xFF, 0xD8, 0xFF, 0xE0});
  img::SetTemporaryMadeHook(nullptr);
  ASSERT_GE(heldFd, 0);
  EXPECT_EQ(saved, img::Status::kOk);
  EXPECT_EQ(g_made, 2) << "each file made once";
  EXPECT_EQ(g_sweptAtMaking, 0);
  EXPECT_EQ(Names(dir), (std::set<std::string>{fs::path(held).filename().string(), "saved.jpg"}));
  ::close(heldFd);
}

// Another program gives a file the name a new file of ours is being saved
// under, while ours is written.
fs::path g_takenName;

int TakeTheNameThenSync(int fd) {
  struct stat st {};
  if (!g_takenName.empty() && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
    testenv::WriteFile(g_takenName, "another program's");
  return ::fsync(fd);
}

TEST(AtomicFile, ANewFileNeverReplacesOneMadeMeanwhile) {
  const fs::path dir = testenv::MakeTempDir("new_files");
  const img::Bitmap pixels = imgtest::Scene(32, 24);
  const std::vector<uint8_t> bytes{0xFF, 0xD8, 0xFF, 0xE0};
  using Save = std::function<img::Status(const std::string&, img::SaveTarget)>;
  const std::pair<const char*, Save> savers[] = {
      {"photo.jpg", [&](const std::string& p, img::SaveTarget t) { return img::SaveJpeg(pixels, p, {}, t); }},
      {"photo.bmp", [&](const std::string& p, img::SaveTarget t) { return img::SaveBmp(pixels, p, {}, t); }},
      {"photo.png", [&](const std::string& p, img::SaveTarget t) { return img::SavePng(pixels, {}, p, {}, t); }},
      {"photo.gif", [&](const std::string& p, img::SaveTarget t) { return img::SaveGif(pixels, p, t); }},
      {"bytes.jpg", [&](const std::string& p, img::SaveTarget t) { return img::WriteFileAtomically(p, bytes, t); }},
  };
  img::SetCommitHooks(&TakeTheNameThenSync, nullptr);
  std::set<std::string> names;
  for (const auto& [name, save] : savers) {
    const fs::path file = dir / name;
    names.insert(name);
    g_takenName = file;
    EXPECT_EQ(save(file.string(), img::SaveTarget::kNewFile), img::Status::kNameTaken) << name;
    EXPECT_EQ(testenv::ReadFile(file), "another program's") << name;
    // Taken before the save begins: refused as well.
    g_takenName.clear();
    EXPECT_EQ(save(file.string(), img::SaveTarget::kNewFile), img::Status::kNameTaken) << name;
    EXPECT_EQ(testenv::ReadFile(file), "another program's") << name;
    // A file the user chose to write over is replaced all the same.
    g_takenName = file;
    EXPECT_EQ(save(file.string(), img::SaveTarget::kReplace), img::Status::kOk) << name;
    EXPECT_NE(testenv::ReadFile(file), "another program's") << name;
  }
  img::SetCommitHooks(nullptr, nullptr);
  g_takenName.clear();
  EXPECT_EQ(Names(dir), names);  // no temporary left

  // A movie or document takes the next free name instead, and says which.
  testenv::WriteFile(dir / "clip.mov", "another program's");
  testenv::WriteFile(dir / "clip (2).mov", "another program's");
  for (const auto& [count, taken] : {std::pair<int, const char*>{3, "clip (3).mov"}, {3, ""}}) {
    std::string temporary = (dir / ".clip.mov.XXXXXX.part").string();
    const int fd = img::CreateLockedTemporary(temporary, 5);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "ours", 4), 4);
    std::string target = (dir / "clip.mov").string();
    const img::Status s = img::CommitNewLockedTemporary(fd, temporary, target, 0644, count);
    EXPECT_FALSE(fs::exists(temporary));
    if (*taken) {
      EXPECT_EQ(s, img::Status::kOk);
      EXPECT_EQ(target, (dir / taken).string());
      EXPECT_EQ(testenv::ReadFile(dir / taken), "ours");
    } else {
      EXPECT_EQ(s, img::Status::kNameTaken);  // every name it may take is taken
    }
  }
  EXPECT_EQ(testenv::ReadFile(dir / "clip.mov"), "another program's");
  EXPECT_EQ(testenv::ReadFile(dir / "clip (2).mov"), "another program's");
}

TEST(AtomicFile, NumberedNamesKeepTheExtension) {
  struct Case {
    const char* path;
    int n;
    const char* name;
  };
  for (const Case& c : {Case{"/m/Photo1.jpg", 2, "/m/Photo1 (2).jpg"}, Case{"/m/Photo1.jpg", 1, "/m/Photo1.jpg"},
                        Case{"/m.d/Notes", 3, "/m.d/Notes (3)"}, Case{"/m/.hidden", 2, "/m/.hidden (2)"},
                        Case{"a.b.pdf", 10, "a.b (10).pdf"}}) {
    EXPECT_EQ(img::NumberedName(c.path, c.n), c.name) << c.path;
  }
}

}  // namespace

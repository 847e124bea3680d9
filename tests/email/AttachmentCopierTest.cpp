// The copier on its own: only plain files are copied, a source that changes
// size while it is copied is left out and said, a cancelled copy leaves no
// folder behind, also while the dialog empties it, and cancelling never
// waits on a copy held in a read.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "AttachmentCopier.h"
#include "MailRunFolder.h"
#include "TestEnvironment.h"
#include "qel/QelWideText.h"

namespace fs = std::filesystem;

namespace {

std::u16string U16(const fs::path& p) { return QelFromUTF8(p.string()); }

// A 3 MB movie in `dir` (returned) and an empty folder "out" beside it
// for the copies.
fs::path MovieAndOutFolder(const fs::path& dir) {
  const fs::path source = dir / "movie.mov";
  testenv::WriteFile(source, std::string(3u << 20, 'm'));
  fs::create_directory(dir / "out");
  return source;
}

// Until `done` holds, at most 30 s; whether it came.
bool Eventually(const std::function<bool()>& done) {
  for (int i = 0; i < 3000 && !done(); ++i) ::usleep(10000);
  return done();
}

// Runs the copier to its end; the hook sees each block.
void CopyAll(CAttachmentCopier& copier) {
  copier.Start();
  copier.Wait();
  ASSERT_TRUE(copier.Done());
}

TEST(AttachmentCopier, ASourceThatChangesSizeWhileCopiedIsLeftOutAndSaid) {
  struct Case {
    const char* what;
    uint64_t newSize;  // set after the first block
  };
  for (const Case& c : {Case{"shrinks", 1 << 20}, Case{"grows", 5u << 20}, Case{"emptied", 0}}) {
    SCOPED_TRACE(c.what);
    const fs::path dir = testenv::MakeTempDir("copy");
    const fs::path source = MovieAndOutFolder(dir);
    CAttachmentCopier copier({U16(source), U16(source)}, U16(dir / "out") + u"/");
    copier.SetBlockHook([&](size_t index, uint64_t copied) {
      if (index == 0 && copied == (1u << 20)) { ASSERT_EQ(::truncate(source.c_str(), off_t(c.newSize)), 0); }
    });
    CopyAll(copier);
    ASSERT_EQ(copier.Failed().size(), 1u);
    EXPECT_EQ(copier.Failed()[0].problem, CAttachmentCopier::kChangedSize);
    EXPECT_FALSE(fs::exists(dir / "out" / "Attachment0.mov"));
    // The second copy sees the file as it now is, whole.
    ASSERT_EQ(copier.Copies().size(), 1u);
    EXPECT_EQ(fs::file_size(dir / "out" / "Attachment1.mov"), c.newSize);
  }
}

// Cancelled while a file is copied: the folder is left as the run found
// it, gone, even where the dialog emptied it before that file was made.
TEST(AttachmentCopier, ACancelledCopyTakesItsEmptiedFolderWithIt) {
  const fs::path dir = testenv::MakeTempDir("cancel");
  const fs::path source = MovieAndOutFolder(dir);
  CAttachmentCopier copier({U16(source), U16(source)}, U16(dir / "out") + u"/");
  copier.SetBlockHook([&](size_t index, uint64_t copied) {
    if (index == 1 && copied == (1u << 20)) {
      copier.Cancel();
      fs::remove(dir / "out" / "Attachment0.mov");  // as the dialog does
    }
  });
  copier.Start();
  ASSERT_TRUE(Eventually([&] { return copier.Done(); })) << "the cancelled copy never ended";
  EXPECT_FALSE(fs::exists(dir / "out"));
  EXPECT_TRUE(fs::exists(source));
}

// Cancelled while the second file is copied, the dialog lists the folder,
// then the copier removes what it was writing and cannot take the folder
// (the first copy is still there): the dialog still removes the first copy
// and the folder.
TEST(AttachmentCopier, TheDialogEmptiesTheFolderWhileTheCopierRemovesItsCopy) {
  const fs::path dir = testenv::MakeTempDir("both");
  const fs::path source = MovieAndOutFolder(dir);
  std::mutex m;
  std::condition_variable cv;
  bool held = false, open = false;
  CAttachmentCopier copier({U16(source), U16(source)}, U16(dir / "out") + u"/");
  copier.SetBlockHook([&](size_t index, uint64_t copied) {
    if (index != 1 || copied != (1u << 20)) return;
    std::unique_lock lock(m);
    held = true;
    cv.notify_all();
    cv.wait(lock, [&] { return open; });
  });
  copier.Start();
  {
    std::unique_lock lock(m);
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(30), [&] { return held; })) << "the second copy never began";
  }
  copier.Cancel();
  // The copy goes on and ends (it is never left holding this test's gate).
  auto letGo = [&] {
    {
      std::lock_guard lock(m);
      open = true;
    }
    cv.notify_all();
    return Eventually([&] { return copier.Done(); });
  };
  bool listed = false;
  SetMailRunFolderListedHook([&] {
    listed = true;
    EXPECT_TRUE(letGo()) << "the cancelled copy never ended";
    EXPECT_FALSE(fs::exists(dir / "out" / "Attachment1.mov"));
    EXPECT_TRUE(fs::exists(dir / "out" / "Attachment0.mov"));
  });
  RemoveMailRunFolder(U16(dir / "out") + u"/");
  SetMailRunFolderListedHook({});
  ASSERT_TRUE(letGo());
  EXPECT_TRUE(listed);
  EXPECT_FALSE(fs::exists(dir / "out"));
}

// What stands in a file's place when it is copied is taken only when it is
// the plain file itself: a link (to a private file, to a device), a FIFO or
// a folder is refused as no longer a plain file, never followed nor waited
// on, and nothing of it is written; the plain files around it are copied.
TEST(AttachmentCopier, OnlyThePlainFileItselfIsCopied) {
  const fs::path dir = testenv::MakeTempDir("plain");
  fs::create_directory(dir / "out");
  testenv::WriteFile(dir / "private", "secret");
  testenv::WriteFile(dir / "a.jpg", "picture a");
  testenv::WriteFile(dir / "d.jpg", "picture d");
  fs::create_symlink(dir / "private", dir / "link.jpg");
  fs::create_symlink("/dev/zero", dir / "zero.jpg");
  ASSERT_EQ(::mkfifo((dir / "fifo.jpg").c_str(), 0600), 0);
  fs::create_directory(dir / "folder.jpg");
  CAttachmentCopier copier({U16(dir / "a.jpg"), U16(dir / "link.jpg"), U16(dir / "zero.jpg"), U16(dir / "fifo.jpg"),
                            U16(dir / "folder.jpg"), U16(dir / "d.jpg")},
                           U16(dir / "out") + u"/");
  CopyAll(copier);
  std::vector<std::string> refused;
  for (const CAttachmentCopier::FailedFile& f : copier.Failed()) {
    EXPECT_EQ(f.problem, CAttachmentCopier::kNotAPlainFile) << QelToUTF8(f.path);
    refused.push_back(fs::path(QelToUTF8(f.path)).filename().string());
  }
  EXPECT_EQ(refused, (std::vector<std::string>{"link.jpg", "zero.jpg", "fifo.jpg", "folder.jpg"}));
  std::vector<std::string> written;
  for (const fs::directory_entry& e : fs::directory_iterator(dir / "out")) written.push_back(e.path().filename());
  std::sort(written.begin(), written.end());
  EXPECT_EQ(written, (std::vector<std::string>{"Attachment0.jpg", "Attachment5.jpg"}));
  EXPECT_EQ(testenv::ReadFile(dir / "out" / "Attachment5.jpg"), "picture d");
}

// A copy held in a read (a slow network file) does not hold up Cancel: the
// copier goes at once and the copy ends on its own, its target removed.
TEST(AttachmentCopier, CancelNeverWaitsOnACopyHeldInARead) {
  const fs::path dir = testenv::MakeTempDir("held");
  const fs::path source = MovieAndOutFolder(dir);
  struct Gate {
    std::mutex m;
    std::condition_variable cv;
    bool held = false, open = false;
  };
  auto gate = std::make_shared<Gate>();
  {
    CAttachmentCopier copier({U16(source)}, U16(dir / "out") + u"/");
    copier.SetBlockHook([gate](size_t, uint64_t) {
      std::unique_lock lock(gate->m);
      gate->held = true;
      gate->cv.notify_all();
      gate->cv.wait(lock, [&] { return gate->open; });
    });
    copier.Start();
    std::unique_lock lock(gate->m);
    ASSERT_TRUE(gate->cv.wait_for(lock, std::chrono::seconds(30), [&] { return gate->held; }))
        << "the copy never reached its first block";
    lock.unlock();
    copier.Cancel();
    EXPECT_FALSE(copier.Done());
  }  // gone while the copy is still held
  {
    std::lock_guard lock(gate->m);
    gate->open = true;
  }
  gate->cv.notify_all();
  // The copy ends on its own and removes what it wrote.
  EXPECT_TRUE(Eventually([&] { return !fs::exists(dir / "out" / "Attachment0.mov"); }))
      << "the held copy's target stayed";
}

}  // namespace

// Photos as the capture page writes them: new files that never replace
// another program's, on the disk before they are named, with the mode the
// user's new files get.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <latch>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ORVImageTools.h"
#include "PhotoWriter.h"
#include "TestEnvironment.h"
#include "img/ImageFile.h"
#include "os/Offscreen.h"
#include "qel/QelWideText.h"

namespace fs = std::filesystem;

namespace {

// A 64 x 48 picture of one colour (A, R, G, B).
PubImage::QelPicture* Plain(uint8_t r, uint8_t g, uint8_t b) {
  plat::Offscreen* frame = plat::NewOffscreen(64, 48, plat::kOffscreenARGB32);
  if (!frame) return nullptr;
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) {
      uint8_t* p = frame->pixels + y * frame->rowBytes + 4 * x;
      p[0] = 255, p[1] = r, p[2] = g, p[3] = b;
    }
  PubImage::QelPicture* picture = ORVGF::PixMapHandleToPict(frame);
  plat::DisposeOffscreen(frame);
  return picture;
}

// The red of a saved photo's middle, as a decoder reads it.
int RedOf(const fs::path& file) {
  img::Decoded d;
  if (img::DecodeFile(file.string(), {}, d) != img::Status::kOk) return -1;
  return d.pixels.row(24)[32 * 3 + 2];  // B, G, R
}

// As the capture page names photos: the next number whose name is free.
struct Namer {
  fs::path folder;
  int counter = 0;
  std::u16string Next() {
    for (;; ++counter) {
      const fs::path p = folder / ("Photo" + std::to_string(counter) + ".jpg");
      if (!fs::exists(p)) {
        ++counter;
        return QelFromUTF8(p.string());
      }
    }
  }
};

// What the commits did, in order: "fsync <path>" and "named <path>".
std::mutex g_callsLock;
std::vector<std::string> g_calls;
std::latch* g_bothSynced = nullptr;

// A file made unnamed and named later still reads as "/#<inode> (deleted)"
// through /proc: its name is found in its folder by its inode.
std::string PathOf(int fd) {
  char path[4096];
  const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), path, sizeof path);
  if (n <= 0) return std::string();
  const fs::path seen(std::string(path, size_t(n)));
  struct stat st {};
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) return seen.string();
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(seen.parent_path(), ec)) {
    struct stat named {};
    if (::lstat(entry.path().c_str(), &named) == 0 && named.st_ino == st.st_ino && named.st_dev == st.st_dev)
      return entry.path().string();
  }
  return seen.string();
}

int RecordedFsync(int fd) {
  const int r = ::fsync(fd);
  std::lock_guard lock(g_callsLock);
  g_calls.push_back("fsync " + PathOf(fd));
  return r;
}

void RecordNamed(const std::string& path) {
  std::lock_guard lock(g_callsLock);
  g_calls.push_back("named " + path);
}

// The first two photos wait for each other once synced, before either takes
// its name: both chose their name while it was free.
int MeetBeforeNaming(int fd) {
  const int r = ::fsync(fd);
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return r;
  std::latch* meet = nullptr;
  {
    std::lock_guard lock(g_callsLock);
    if (g_calls.size() < 2) meet = g_bothSynced;
    g_calls.emplace_back();
  }
  if (meet) meet->arrive_and_wait();
  return r;
}

struct HooksOff {
  ~HooksOff() {
    img::SetCommitHooks(nullptr, nullptr);
    std::lock_guard lock(g_callsLock);
    g_calls.clear();
  }
};

TEST(PhotoWriter, TwoProgramsSavingIntoOneFolderKeepEveryPhoto) {
  const fs::path dir = testenv::MakeTempDir("two_writers");
  HooksOff off;
  std::latch bothSynced(2);
  g_bothSynced = &bothSynced;
  img::SetCommitHooks(&MeetBeforeNaming, nullptr);
  constexpr int kPhotos = 12;
  // Each writer's photos are its own colour; both start at the same name.
  std::map<std::u16string, int> said[2];
  auto writer = [&](int which) {
    PubImage::QelPicture* picture = which == 0 ? Plain(250, 10, 10) : Plain(10, 10, 250);
    ASSERT_NE(picture, nullptr);
    Namer namer{dir};
    for (int i = 0; i < kPhotos; ++i) {
      PhotoRequest request;
      request.type = 1;
      request.quality = 100;
      request.path = namer.Next();
      request.nextPath = [&namer] { return namer.Next(); };
      if (WritePhoto(picture, request)) said[which][request.path] = which == 0 ? 250 : 10;
    }
    picture->Release();
  };
  std::thread first(writer, 0), second(writer, 1);
  first.join();
  second.join();
  g_bothSynced = nullptr;

  EXPECT_EQ(said[0].size() + said[1].size(), size_t(2 * kPhotos));
  size_t files = 0;
  for (const auto& e : fs::directory_iterator(dir)) files += e.is_regular_file();
  EXPECT_EQ(files, size_t(2 * kPhotos));  // nothing else left: no temporaries
  for (const auto& photos : said)
    for (const auto& [path, red] : photos) {
      const int got = RedOf(fs::path(QelToUTF8(path)));
      EXPECT_NEAR(got, red, 8) << QelToUTF8(path);
    }
}

TEST(PhotoWriter, APhotoIsOnTheDiskBeforeItTakesItsName) {
  const fs::path dir = testenv::MakeTempDir("synced");
  HooksOff off;
  img::SetCommitHooks(&RecordedFsync, &RecordNamed);
  PubImage::QelPicture* picture = Plain(120, 130, 140);
  ASSERT_NE(picture, nullptr);
  PhotoRequest request;
  request.type = 1;
  request.path = QelFromUTF8((dir / "Photo0.jpg").string());
  ASSERT_EQ(WritePhoto(picture, request), 1);
  picture->Release();
  // The photo under its hidden name, then its name, then the folder that
  // holds the name.
  std::lock_guard lock(g_callsLock);
  ASSERT_EQ(g_calls.size(), 3u);
  const std::string hidden = g_calls[0].substr(std::min<size_t>(6, g_calls[0].size()));
  EXPECT_TRUE(g_calls[0].starts_with("fsync ")) << g_calls[0];
  EXPECT_EQ(fs::path(hidden).parent_path(), dir);
  EXPECT_TRUE(fs::path(hidden).filename().string().starts_with(".Photo0.jpg.")) << hidden;
  EXPECT_EQ(g_calls[1], "named " + (dir / "Photo0.jpg").string());
  EXPECT_EQ(g_calls[2], "fsync " + dir.string());
}

TEST(PhotoWriter, ANewPhotosModeFollowsTheUmask) {
  const fs::path dir = testenv::MakeTempDir("umask");
  PubImage::QelPicture* picture = Plain(120, 130, 140);
  ASSERT_NE(picture, nullptr);
  struct Case {
    mode_t umask, mode;
  };
  for (const Case c : {Case{077, 0600}, Case{022, 0644}, Case{002, 0664}}) {
    const fs::path file = dir / ("Photo" + std::to_string(c.umask) + ".jpg");
    PhotoRequest request;
    request.type = 1;
    request.path = QelFromUTF8(file.string());
    const mode_t before = ::umask(c.umask);
    const int saved = WritePhoto(picture, request);
    ::umask(before);
    ASSERT_EQ(saved, 1);
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.mode) << std::oct << c.umask;
  }
  picture->Release();
}

}  // namespace

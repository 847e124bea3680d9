// The full screen during a recording, in the running program: the time
// counter on the page and on the full screen (fitted and filling it), the
// double click that switches the two, and what the page's timer does once
// the recording stopped.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "CaptureModuleFixture.h"
#include "PngColours.h"
#include "TestEnvironment.h"
#include "qel/QelHeadless.h"
#include "qel/QelInput.h"
#include "qel/QelMessage.h"
#include "qel/QelWideText.h"

namespace fs = std::filesystem;
namespace hl = qel::headless;

namespace {

// White pixels of a window's rendering inside a rectangle: the counter's
// text is pure white, and the still colour bars of the stand-in camera
// hold none at their top.
size_t WhitePixels(CQelWindow* window, const SRect32& area, const std::string& name) {
  const fs::path png = testenv::MakeTempDir("render") / name;
  if (!hl::RenderPng(window, png.string())) return 0;
  return testpng::PixelsOf(png, 0xFFFFFF, area.left, area.top, area.right, area.bottom);
}

// Where the counter goes on a view: its top-left corner.
SRect32 CounterCorner(const SRect32& view) { return SRect32{view.left, view.top, view.left + 260, view.top + 60}; }

class CaptureFullScreenTest : public CaptureModuleTest {
 protected:
  void SetUp() override {
    CaptureModuleTest::SetUp();
    ::setenv("DUNSELLOW_SYNTHETIC_CAMERA", "bounds=640x480,fps=30,pattern=bars", 1);
  }
  void TearDown() override {
    CaptureModuleTest::TearDown();
    if (mounted_) ::umount2(MediaFolder().c_str(), MNT_DETACH);
  }
  // The media folder on a disk of its own, `megabytes` large; false when
  // this machine lets no test mount one.
  bool SmallDisk(int megabytes) {
    fs::create_directories(MediaFolder());
    const std::string options = "size=" + std::to_string(megabytes) + "m";
    mounted_ = ::mount("tmpfs", MediaFolder().c_str(), "tmpfs", 0, options.c_str()) == 0;
    return mounted_;
  }
  // Takes `megabytes` of the media folder's disk.
  void Fill(int megabytes) {
    const fs::path filler = MediaFolder() / "filler.bin";
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::posix_fallocate(fd, 0, off_t(megabytes) << 20), 0);
    ::close(fd);
  }
  void Record() {
    Start();
    LaunchCapture();
    ASSERT_TRUE(WaitForPicture());
    Command(u"-Capture/Record");
    ASSERT_TRUE(WaitFor([this] { return !Trace("capture recording ").empty(); }));
  }
  qel::Element* PageView() { return Find("view_PreviewCamera"); }
  static qel::Element* View(CQelWindow* w) { return w->Root()->FindByName("view_PreviewCamera", true); }

  bool mounted_ = false;
};

// Record, full screen, Escape, Stop, on a disk that then has less room than
// a recording asks: the page shows its counter after the full screen as
// before it, and once stopped its timer is gone: no "not enough space"
// message comes for a recording that no longer runs.
TEST_F(CaptureFullScreenTest, ThePageKeepsItsCounterAfterFullScreenAndItsTimerEndsWithTheRecording) {
  // 400 MiB: above what a recording asks (300 MiB and 50 spare) until filled.
  if (!SmallDisk(400)) GTEST_SKIP() << "no disk of its own can be mounted here";
  Record();
  ASSERT_GT(WhitePixels(&Frame(), CounterCorner(PageView()->Bounds()), "page-before.png"), 50u);

  bool counted = false;
  hl::AnswerNextModalBy([&](CQelWindow* full) {
    counted = WhitePixels(full, CounterCorner(View(full)->Bounds()), "full.png") > 50;
    hl::PressKey(full, QEL_KEY_ESCAPE);
  });
  ASSERT_TRUE(hl::Click(&Frame(), "butn_fullScreen"));
  Pump();
  ASSERT_EQ(Trace("capture full screen closed").size(), 1u);
  EXPECT_TRUE(counted) << "the full screen showed no counter";
  EXPECT_GT(WhitePixels(&Frame(), CounterCorner(PageView()->Bounds()), "page-after.png"), 50u)
      << "the page lost its counter in full screen";

  Command(u"-Capture/Record");
  ASSERT_EQ(Trace("capture movie ").size(), 1u);
  EXPECT_EQ(WhitePixels(&Frame(), CounterCorner(PageView()->Bounds()), "page-stopped.png"), 0u);
  Fill(80);
  std::u16string said;
  hl::AnswerNextModalBy([&](CQelWindow* w) {
    said = hl::Read(w, "text_Msg").text;
    fs::remove(MediaFolder() / "filler.bin");  // so that it does not come again
  }, "butn_OK");
  // Three seconds of the page's life: a timer left running would have ticked.
  WaitFor([] { return false; }, 3);
  EXPECT_EQ(hl::PendingModalAnswers(), 1u) << "a message came after the stop: " << QelToUTF8(said);
  hl::ClearModalAnswers();
}

// Filling a screen of another shape, the picture reaches past the top: the
// counter moves down by as much and stays on the screen.
TEST_F(CaptureFullScreenTest, FillingTheScreenKeepsTheCounterOnIt) {
  Record();
  size_t fitted = 0, filled = 0;
  int32_t top = 0;
  hl::AnswerNextModalBy([&](CQelWindow* full) {
    fitted = WhitePixels(full, SRect32{0, 0, 400, 90}, "fit.png");
    full->SendMessage(3029, 0, 0);
    top = View(full)->Bounds().top;
    filled = WhitePixels(full, SRect32{0, 0, 400, 90}, "fill.png");
    hl::PressKey(full, QEL_KEY_ESCAPE);
  });
  ASSERT_TRUE(hl::Click(&Frame(), "butn_fullScreen"));
  Pump();
  // 640 x 480 on the 1440 x 900 screen: 1440 x 1080, 90 above its top.
  EXPECT_EQ(top, -90);
  EXPECT_GT(filled, 50u) << "the counter is off the screen";
  EXPECT_GT(fitted, 50u);  // fitted: at the picture's corner, 120 in
}

// One double click on the full screen's picture switches it once: fitted
// to filling, and again back.
TEST_F(CaptureFullScreenTest, ADoubleClickSwitchesFitAndFillOnce) {
  Start();
  LaunchCapture();
  ASSERT_TRUE(WaitForPicture());
  std::vector<int32_t> tops;
  hl::AnswerNextModalBy([&](CQelWindow* full) {
    // As a desktop delivers a double click: press, release (a click),
    // press, double press, release (a second click).
    auto doubleClick = [&] {
      const POINT at{720, 450};
      auto pointer = [&](qel::PointerInput::Kind kind) {
        qel::PointerInput in;
        in.kind = kind;
        in.at = at;
        qel::input::Pointer(full, in);
        if (kind == qel::PointerInput::kUp) qel::input::ClickAt(full, at);
      };
      for (auto kind : {qel::PointerInput::kDown, qel::PointerInput::kUp, qel::PointerInput::kDown,
                        qel::PointerInput::kDouble, qel::PointerInput::kUp})
        pointer(kind);
      hl::PumpUntilIdle();
      tops.push_back(View(full)->Bounds().top);
    };
    tops.push_back(View(full)->Bounds().top);
    doubleClick();
    doubleClick();
    hl::PressKey(full, QEL_KEY_ESCAPE);
  });
  ASSERT_TRUE(hl::Click(&Frame(), "butn_fullScreen"));
  Pump();
  EXPECT_EQ(tops, (std::vector<int32_t>{0, -90, 0}));
}

}  // namespace

#include <glib.h>
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "img/ImageFile.h"
#include "os/AppleEvents.h"
#include "qel/QelApp.h"
#include "qel/QelImage.h"
#include "qel/QelHeadless.h"
#include "qel/QelTimer.h"

namespace {

std::vector<std::string> g_steps;

class MainWnd : public CQelMainWind {
  int32_t DidCreate() override {
    g_steps.push_back("DidCreate");
    SetDefaultCallBackName("butn_close_mac", QEL_FRAME_CLOSE);
    return 0;
  }
  void DidClose() override { g_steps.push_back("DidClose"); }
};

class TestApp : public CQelApp {
 public:
  int32_t init_answer = 1;
  void (*during_loop)() = nullptr;
  MainWnd main;
  int32_t InitInstance() override {
    g_steps.push_back("InitInstance");
    if (!init_answer) return 0;
    SetQelMainWnd(&main);
    main.Create(QEL_TEST_LAYOUTS "/Dialog.aui", nullptr, nullptr);
    main.ShowWindow(5);
    QelInstallTimer(this, 1, 0, 0, [](void* self, uint32_t, void*) {
      static_cast<TestApp*>(self)->during_loop();
    }, nullptr);
    return 1;
  }
  int32_t ExitInstance() override {
    g_steps.push_back("ExitInstance");
    return 7;
  }
};

TEST(App, FailedStartEndsAtOnce) {
  g_steps.clear();
  TestApp app;
  app.init_answer = 0;
  char arg0[] = "test";
  char* argv[] = {arg0, nullptr};
  EXPECT_EQ(QelAppMain(1, argv), 1);
  EXPECT_EQ(g_steps, (std::vector<std::string>{"InitInstance", "ExitInstance"}));
  EXPECT_EQ(CQelApp::GetApp(), &app);
}

TEST(App, ClosingTheMainWindowEndsTheLoop) {
  g_steps.clear();
  TestApp app;
  app.during_loop = [] { qel::headless::Click(nullptr, "butn_close_mac"); };
  EXPECT_EQ(QelAppMain(0, nullptr), 7);
  EXPECT_EQ(g_steps, (std::vector<std::string>{"InitInstance", "DidCreate", "DidClose", "ExitInstance"}));
  EXPECT_EQ(app.GetQelMainWnd(), &app.main);
}

TEST(App, TerminationSignalEndsTheLoopCleanly) {
  g_steps.clear();
  TestApp app;
  app.during_loop = [] { raise(SIGTERM); };
  EXPECT_EQ(QelAppMain(0, nullptr), 7);
  EXPECT_EQ(g_steps.back(), "ExitInstance");
  EXPECT_TRUE(app.main.IsCreated());  // not closed, the loop just ended
}

}  // namespace

namespace {

// A window that only tells something waits for no one once the program is
// told to end: SIGTERM while one dialog is up ends it, and the dialog its
// caller then shows is not shown; the program ends.
TEST(App, ASignalEndsTheDialogUpAndNoneShownAfterItWaits) {
  g_steps.clear();
  TestApp app;
  app.during_loop = [] {
    namespace hl = qel::headless;
    hl::AnswerNextModalBy([](CQelWindow*) {
      g_steps.push_back("first shown");
      std::raise(SIGTERM);
    });
    hl::AnswerNextModalBy([](CQelWindow*) { g_steps.push_back("second shown"); }, "butn_OK");
    for (const char* which : {"first", "second"}) {
      CQelDialog dialog;
      dialog.Create(QEL_TEST_LAYOUTS "/Dialog.aui", nullptr, CQelApp::GetApp()->GetQelMainWnd()->GetWindowRef());
      g_steps.push_back(std::string(which) + " answered " + std::to_string(dialog.DoModal()));
    }
    hl::ClearModalAnswers();
  };
  EXPECT_EQ(QelAppMain(0, nullptr), 7);
  EXPECT_EQ(g_steps, (std::vector<std::string>{"InitInstance", "DidCreate", "first shown", "first answered 1",
                                               "second answered 1", "ExitInstance"}));
}

}  // namespace

namespace {

// SIGTERM is heard beside a window's thread that is busy (it never returns
// to its loop here): a picture's decode on any thread gives up at once, and
// decodes work again once the program says it keeps running.
TEST(App, ASignalStopsPictureDecodesWhateverThreadRunsThem) {
  const std::string path = ::testing::TempDir() + "/signal-decode.jpg";
  img::Bitmap picture = img::Bitmap::Create(640, 480);
  ASSERT_FALSE(picture.empty());
  ASSERT_EQ(img::SaveJpeg(picture, path, img::JpegOptions{}), img::Status::kOk);
  plat::WatchQuitSignals([] {});
  ASSERT_FALSE(plat::QuitSignalArrived());
  std::raise(SIGTERM);
  for (int i = 0; i < 1000 && !plat::QuitSignalArrived(); ++i) g_usleep(10000);
  EXPECT_TRUE(plat::QuitSignalArrived());
  EXPECT_EQ(qel::OpenPictureFile(path, nullptr), nullptr);
  plat::KeepRunningAfterQuitSignal();
  qel::Picture* opened = qel::OpenPictureFile(path, nullptr);
  EXPECT_NE(opened, nullptr);
  if (opened) opened->Release();
  plat::StopQuitSignals();
  // The signal's quit, pending on this thread's loop, finds no one watching.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

}  // namespace

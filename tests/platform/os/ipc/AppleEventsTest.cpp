/*
 * Tests the event layer. Handlers are installed by event class and id and get the reference value
 * given when they were installed. AEDispatch calls a handler at once, while AEPost queues the
 * event for the GLib main loop, and quit signals turn into quit events. Posted events run only
 * when the main context is iterated, so the tests drain the loop or iterate it blocking before
 * they check anything. Each test removes the handlers it installed so the next test starts without
 * them.
 */
#include "os/AppleEvents.h"

#include <gtest/gtest.h>

#include <glib.h>

#include <unistd.h>

#include <csignal>
#include <thread>

namespace {

using namespace plat;

// Runs the default main context without blocking until a pass dispatches nothing, so every posted
// event that can run has run.
void Drain() {
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

TEST(AppleEvents, DispatchesByClassAndIdWithRefCon) {
  intptr_t seen = 0;
  AEInstallEventHandler(kCoreEventClass, kAEOpenApplication,
                        [&](const AppleEvent& e, intptr_t ref) {
                          seen = ref;
                          return e.HasParam(kCommandLineParam) ? kAEEventNotHandled : kAENoErr;
                        },
                        42);
  // With no parameter the handler answers no error and records its reference value, 42.
  EXPECT_EQ(AEDispatch(AppleEvent(kCoreEventClass, kAEOpenApplication)), kAENoErr);
  EXPECT_EQ(seen, 42);
  AppleEvent withText(kCoreEventClass, kAEOpenApplication);
  withText.PutParam(kCommandLineParam, AEDesc::FromText(kCommandLineType, u"x"));
  EXPECT_EQ(AEDispatch(withText), kAEEventNotHandled);
  EXPECT_EQ(AEDispatch(AppleEvent(kCoreEventClass, kAEOpenDocuments)), kAEEventNotHandled);  // none installed
  EXPECT_TRUE(AERemoveEventHandler(kCoreEventClass, kAEOpenApplication));
  // A second removal finds nothing and answers false.
  EXPECT_FALSE(AERemoveEventHandler(kCoreEventClass, kAEOpenApplication));
}

TEST(AppleEvents, CommandLineParameterErrors) {
  std::u16string t = u"unchanged";
  EXPECT_EQ(AppleEvent(kCoreEventClass, kAEOpenDocuments).GetCommandLine(&t), kAEDescNotFound);
  AppleEvent wrongType(kCoreEventClass, kAEOpenDocuments);
  wrongType.PutParam(kCommandLineParam, AEDesc::FromText(FourCC("TEXT"), u"x"));
  // Text of another type is a coercion failure, and the output string stays as it was.
  EXPECT_EQ(wrongType.GetCommandLine(&t), kAECoercionFail);
  EXPECT_EQ(t, u"unchanged");
  EXPECT_EQ(MakeCommandLineEvent(u"-Capture/Record").GetCommandLine(&t), kAENoErr);
  EXPECT_EQ(t, u"-Capture/Record");
  // Data that carries its own terminator, and an odd trailing byte.
  AEDesc d{kCommandLineType, {'a', 0, 0, 0, 'b', 0}};
  // The text stops at the first zero 16-bit unit, and the bytes after it are ignored.
  EXPECT_EQ(d.Text(), u"a");
  AEDesc odd{kCommandLineType, {'a', 0, 'b'}};
  // A trailing byte that does not make up a whole 16-bit unit is dropped.
  EXPECT_EQ(odd.Text(), u"a");
}

TEST(AppleEvents, PostedEventsRunOnMainLoopInOrder) {
  std::vector<std::u16string> got;
  AEInstallEventHandler(kCoreEventClass, kAEOpenDocuments,
                        [&](const AppleEvent& e, intptr_t) {
                          std::u16string t;
                          e.GetCommandLine(&t);
                          got.push_back(t);
                          return kAENoErr;
                        },
                        0);
  AEPost(MakeCommandLineEvent(u"1"));
  // The post from another thread is joined before the check. It still runs only on the main loop,
  // and after the first post.
  std::thread([] { AEPost(MakeCommandLineEvent(u"2")); }).join();
  EXPECT_TRUE(got.empty());  // nothing runs before the loop does
  Drain();
  EXPECT_EQ(got, (std::vector<std::u16string>{u"1", u"2"}));
  AERemoveEventHandler(kCoreEventClass, kAEOpenDocuments);
}

TEST(AppleEvents, PostedEventWaitsForItsHandler) {
  AEPost(MakeCommandLineEvent(u"early"));
  AEPost(AppleEvent(kCoreEventClass, kAEOpenApplication));
  // Posted events with no handler stay queued instead of being dropped.
  Drain();  // no handler yet: nothing is lost
  std::vector<std::u16string> got;
  int opened = 0;
  AEInstallEventHandler(kCoreEventClass, kAEOpenApplication, [&](const AppleEvent&, intptr_t) {
    ++opened;
    return kAENoErr;
  }, 0);
  AEInstallEventHandler(kCoreEventClass, kAEOpenDocuments,
                        [&](const AppleEvent& e, intptr_t) {
                          std::u16string t;
                          e.GetCommandLine(&t);
                          got.push_back(t);
                          return kAENoErr;
                        },
                        0);
  AEPost(MakeCommandLineEvent(u"later"));
  Drain();
  EXPECT_EQ(opened, 1);
  // The queued text is delivered before the one posted after the handlers were installed.
  EXPECT_EQ(got, (std::vector<std::u16string>{u"early", u"later"}));
  AERemoveEventHandler(kCoreEventClass, kAEOpenDocuments);
  AERemoveEventHandler(kCoreEventClass, kAEOpenApplication);
}

TEST(AppleEvents, TermSignalBecomesQuitThatHandlerMaySwallow) {
  int quits = 0, defaults = 0;
  bool swallow = true;
  AEInstallEventHandler(kCoreEventClass, kAEQuitApplication,
                        [&](const AppleEvent&, intptr_t) {
                          ++quits;
                          return swallow ? kAENoErr : kAEEventNotHandled;
                        },
                        0);
  WatchQuitSignals([&] { ++defaults; });
  // raise delivers the signal, but the quit handler runs only when a blocking main loop iteration
  // picks it up.
  raise(SIGTERM);
  while (quits < 1) g_main_context_iteration(nullptr, TRUE);
  // A handler that answers no error takes the place of the default quit.
  EXPECT_EQ(defaults, 0);
  swallow = false;
  raise(SIGINT);
  while (quits < 2) g_main_context_iteration(nullptr, TRUE);
  EXPECT_EQ(defaults, 1);
  AERemoveEventHandler(kCoreEventClass, kAEQuitApplication);
  raise(SIGTERM);  // no handler: the default quit runs
  while (defaults < 2) g_main_context_iteration(nullptr, TRUE);
  // A quit asked from inside the program takes the same path.
  EXPECT_EQ(RequestQuit(), kAEEventNotHandled);
  // RequestQuit ran the default before it returned: the count went from 2 to 3 with no loop
  // iteration.
  EXPECT_EQ(defaults, 3);
  StopQuitSignals();
}

// Once the program stopped watching (it tears down), a signal ends it as
// if it had never been watched; the thread that hears it beside keeps no
// program alive that nothing would end.
TEST(AppleEventsDeathTest, ASignalAfterTheWatchStoppedEndsTheProgram) {
  // The threadsafe style runs the death test in a freshly started copy of the test program, not in
  // a plain fork of this one.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        WatchQuitSignals([] {});
        StopQuitSignals();
        alarm(120);  // a hang ends as another signal, failing the row
        raise(SIGTERM);
        for (;;) pause();
      },
      testing::KilledBySignal(SIGTERM), "");
}

}  // namespace

// The server runs on this test's main loop; clients run on a thread, as a
// peer process would.
#include "os/CommandLineServer.h"

#include <gtest/gtest.h>

#include <glib.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <set>
#include <thread>
#include <vector>

#include "os/AppleEvents.h"
#include "os/CommandLineClient.h"
#include "os/CommandLineFrame.h"
#include "os/UserFolders.h"
#include "qel/QelWideText.h"

namespace {

// Every server and sender in this file uses this id, which the test of a second server relies on.
const char* kId = "com.example.ServerTest";

class CommandLineServerTest : public ::testing::Test {
 protected:
  // Every open-documents event appends its text to `received` and returns the error from reading
  // it. A text that could not be read still leaves an entry.
  void SetUp() override {
    plat::AEInstallEventHandler(plat::kCoreEventClass, plat::kAEOpenDocuments,
                                [this](const plat::AppleEvent& e, intptr_t) {
                                  std::u16string t;
                                  int32_t err = e.GetCommandLine(&t);
                                  received.push_back(t);
                                  return err;
                                },
                                0);
  }
  // Removing the handler stops later events from reaching a fixture that no longer exists.
  void TearDown() override { plat::AERemoveEventHandler(plat::kCoreEventClass, plat::kAEOpenDocuments); }

  // Runs `client` on a thread while the main loop serves, then drains posted events.
  void RunClient(const std::function<void()>& client) {
    // The client blocks in sends that the server can answer only while this thread iterates the
    // loop, so the loop runs here until the client is done.
    std::atomic<bool> done{false};
    std::thread t([&] {
      client();
      done = true;
      // Wakes the blocking iteration below so it sees `done` even when no other source fires.
      g_main_context_wakeup(nullptr);
    });
    while (!done) g_main_context_iteration(nullptr, TRUE);
    t.join();
    // Events posted for the last frames run here, after the client thread has ended.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
  }

  std::vector<std::u16string> received;
};

// Senders in these tests may wait long on a loaded machine; only a lost
// command fails them.
constexpr std::chrono::milliseconds kGenerous{60000};

// Writes the decimal digits of `i` as UTF-16; for example, 42 becomes u"42".
std::u16string Text(int i) {
  std::string n = std::to_string(i);
  return std::u16string(n.begin(), n.end());
}

// Connects a raw stream socket to the server's path. The path is cut to fit sun_path.
int Connect(const std::string& path) {
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
  EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  return fd;
}

// Sends raw bytes and answers the status read back, or 1 when the server
// closed without answering.
int32_t Exchange(const std::string& path, const std::vector<uint8_t>& bytes, bool closeEarly = false) {
  // The bytes go out with MSG_NOSIGNAL, so a server that already closed the socket does not end
  // the test with SIGPIPE.
  int fd = Connect(path);
  (void)!send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  if (closeEarly) {
    close(fd);
    return 1;
  }
  uint8_t r[4];
  ssize_t n = recv(fd, r, 4, MSG_WAITALL);
  close(fd);
  // A short or failed read counts as the server closing without an answer.
  if (n != 4) return 1;
  // The status is little-endian: the bytes FF FF FF FF give -1, the refusal these tests expect.
  return int32_t(uint32_t(r[0]) | uint32_t(r[1]) << 8 | uint32_t(r[2]) << 16 | uint32_t(r[3]) << 24);
}

// Builds a frame header: four magic bytes, then the count in little-endian; for example, 6 gives
// 06 00 00 00.
std::vector<uint8_t> Header(const char* magic, uint32_t n) {
  std::vector<uint8_t> f(magic, magic + 4);
  for (int i = 0; i < 4; ++i) f.push_back(uint8_t(n >> (8 * i)));
  return f;
}

TEST_F(CommandLineServerTest, StartupTextComesFirstThenFramesInOrder) {
  plat::CommandLineServer server(kId);
  // The startup text given to Listen is handled before any frame sent later.
  ASSERT_TRUE(server.Listen(std::u16string(u"-first")));
  RunClient([] {
    EXPECT_EQ(plat::SendCommandLine(kId, u"-Capture/Zoomin", 64), plat::SendStatus::Accepted);
    EXPECT_EQ(plat::SendCommandLine(kId, u"-AssetFilePath \"/tmp/\u00e9.xml\" -MBStatus \"\"", 2048),
              plat::SendStatus::Accepted);
  });
  EXPECT_EQ(received, (std::vector<std::u16string>{u"-first", u"-Capture/Zoomin",
                                                    u"-AssetFilePath \"/tmp/\u00e9.xml\" -MBStatus \"\""}));
}

TEST_F(CommandLineServerTest, ABusyProgramCarriesOutExactlyWhatItsSendersWereToldWasAccepted) {
  plat::CommandLineServer server(kId);
  ASSERT_TRUE(server.Listen());
  // The program's main thread is busy (its loop does not run) for longer
  // than the first sender waits, and less than the second one does.
  std::atomic<bool> gaveUp{false};
  // Each result starts at the value the test does not expect, so a sender that never stored a
  // result fails the test.
  plat::SendStatus impatient = plat::SendStatus::Accepted, patient = plat::SendStatus::Failed;
  std::thread first([&] {
    // No loop runs on the main thread while this waits, so the server cannot answer, and after 200
    // ms the sender gives up.
    impatient = plat::SendCommandLine(kId, u"-impatient", 0, std::chrono::milliseconds(200));
    gaveUp = true;
  });
  while (!gaveUp) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  first.join();
  EXPECT_EQ(impatient, plat::SendStatus::Failed);
  // RunClient now iterates the loop. The loop reads the queued impatient frame as well as the
  // patient one.
  RunClient([&] { patient = plat::SendCommandLine(kId, u"-patient", 0, kGenerous); });
  EXPECT_EQ(patient, plat::SendStatus::Accepted);
  // The impatient frame was read once the loop ran again, and dropped.
  EXPECT_EQ(received, (std::vector<std::u16string>{u"-patient"}));
}

TEST_F(CommandLineServerTest, ProbeSeesTheListenerAndDeliversNothing) {
  // Before Listen, nothing is listening under kId.
  EXPECT_FALSE(plat::IsCommandLineListening(kId));
  plat::CommandLineServer server(kId);
  ASSERT_TRUE(server.Listen());
  RunClient([] {
    EXPECT_TRUE(plat::IsCommandLineListening(kId));
    // The probe hands no text to the handler: only -after is received.
    EXPECT_EQ(plat::SendCommandLine(kId, u"-after"), plat::SendStatus::Accepted);
  });
  EXPECT_EQ(received, (std::vector<std::u16string>{u"-after"}));
  server.Stop();
  // After Stop, the probe finds no listener.
  EXPECT_FALSE(plat::IsCommandLineListening(kId));
}

TEST_F(CommandLineServerTest, MalformedFramesAreRefusedAndServingGoesOn) {
  plat::CommandLineServer server(kId);
  ASSERT_TRUE(server.Listen());
  std::string path = server.socketPath();
  RunClient([&] {
    // Wrong magic, an odd count of 5, a count of 65538 and a count of 0 are each answered -1, and
    // no text reaches the handler.
    EXPECT_EQ(Exchange(path, Header("HTTP", 4)), -1);
    EXPECT_EQ(Exchange(path, Header("CMDL", 5)), -1);
    EXPECT_EQ(Exchange(path, Header("CMDL", 65538)), -1);
    EXPECT_EQ(Exchange(path, Header("CMDL", 0)), -1);
    // Short read: the count promises more than arrives before the client leaves.
    auto shortFrame = Header("CMDL", 100);
    shortFrame.insert(shortFrame.end(), {'x', 0});
    // No answer is read here. The test checks only that serving goes on afterwards.
    Exchange(path, shortFrame, /*closeEarly=*/true);
    // No terminator: the text is the whole payload.
    auto open = Header("CMDL", 6);
    open.insert(open.end(), {'a', 0, 'b', 0, 'c', 0});
    // Six bytes with no zero unit read as the three units a, b and c, and are answered 0.
    EXPECT_EQ(Exchange(path, open), 0);
    EXPECT_EQ(plat::SendCommandLine(kId, u"after"), plat::SendStatus::Accepted);
  });
  EXPECT_EQ(received, (std::vector<std::u16string>{u"abc", u"after"}));
}

TEST_F(CommandLineServerTest, StalledClientNeitherBlocksOthersNorStaysForever) {
  plat::CommandLineServer server(kId);
  // A client may sit on a partial frame for 200 ms before it is dropped.
  server.SetClientTimeout(std::chrono::milliseconds(200));
  ASSERT_TRUE(server.Listen());
  std::string path = server.socketPath();
  RunClient([&] {
    int stalled = Connect(path);
    const uint8_t part[] = {'C', 'M', 'D'};
    // Sends three of the four magic bytes, then nothing more.
    send(stalled, part, sizeof part, MSG_NOSIGNAL);
    // The stalled connection does not keep this sender from being served.
    EXPECT_EQ(plat::SendCommandLine(kId, u"meanwhile"), plat::SendStatus::Accepted);
    // The stalled client is dropped with a refusal once its time is up.
    uint8_t r[4] = {};
    EXPECT_EQ(recv(stalled, r, 4, MSG_WAITALL), 4);
    // The refusal's first byte is FF, as -1 is in little-endian.
    EXPECT_EQ(r[0], 0xFF);
    close(stalled);
  });
  EXPECT_EQ(received, (std::vector<std::u16string>{u"meanwhile"}));
}

TEST_F(CommandLineServerTest, SecondServerOfSameProgramIsRefused) {
  plat::CommandLineServer first(kId);
  // The first server claims the id. A second server with the same id becomes secondary and cannot
  // listen.
  ASSERT_EQ(first.ClaimInstance(), plat::CommandLineServer::Claim::Primary);
  plat::CommandLineServer second(kId);
  EXPECT_EQ(second.ClaimInstance(), plat::CommandLineServer::Claim::Secondary);
  EXPECT_FALSE(second.Listen());
  // The secondary did not listen and the primary never called Listen, so a sender finds nothing
  // running.
  EXPECT_EQ(plat::SendCommandLine(kId, u"x"), plat::SendStatus::NotRunning);
  EXPECT_EQ(plat::SendCommandLine("com.example.Nobody", u"x"), plat::SendStatus::NotRunning);
  // An id that would climb out of the runtime folder gives Failed, not NotRunning.
  EXPECT_EQ(plat::SendCommandLine("../escape", u"x"), plat::SendStatus::Failed);
}

TEST_F(CommandLineServerTest, EveryCommandOfABurstArrives) {
  plat::CommandLineServer server(kId);
  ASSERT_TRUE(server.Listen());
  constexpr int kSenders = 200;
  std::atomic<int> accepted{0};
  RunClient([&] {
    std::vector<std::thread> senders;
    for (int i = 0; i < kSenders; ++i)
      senders.emplace_back([&accepted, i] {
        std::u16string text = u"-Capture/" + Text(i);
        // kGenerous lets each of the 200 senders wait up to 60 s.
        if (plat::SendCommandLine(kId, text, 2048, kGenerous) == plat::SendStatus::Accepted) ++accepted;
      });
    for (auto& t : senders) t.join();
  });
  EXPECT_EQ(accepted, kSenders);
  std::set<std::u16string> distinct(received.begin(), received.end());
  EXPECT_EQ(received.size(), size_t(kSenders));
  // Equal counts of all texts and of distinct texts show that none was lost or doubled.
  EXPECT_EQ(distinct.size(), size_t(kSenders));
}

TEST_F(CommandLineServerTest, TricklingClientsCannotCrowdOutCommands) {
  plat::CommandLineServer server(kId);
  server.SetClientTimeout(std::chrono::minutes(10));  // they would hold their slots that long
  ASSERT_TRUE(server.Listen());
  std::string path = server.socketPath();
  constexpr int kTricklers = 40, kSenders = 50;
  std::vector<int> tricklers;
  std::atomic<int> accepted{0};
  RunClient([&] {
    for (int i = 0; i < kTricklers; ++i) {
      int fd = Connect(path);
      (void)!send(fd, "CMD", 3, MSG_NOSIGNAL);  // and nothing more
      tricklers.push_back(fd);
    }
    std::vector<std::thread> senders;
    for (int i = 0; i < kSenders; ++i)
      senders.emplace_back([&accepted, i] {
        if (plat::SendCommandLine(kId, Text(i), 0, kGenerous) == plat::SendStatus::Accepted) ++accepted;
      });
    for (auto& t : senders) t.join();
  });
  // Every sender is accepted even though 40 connections hold partial frames.
  EXPECT_EQ(accepted, kSenders);
  EXPECT_EQ(received.size(), size_t(kSenders));
  // The clients that made room were told "busy", never that a frame was taken.
  int busy = 0;
  for (int fd : tricklers) {
    uint8_t r[4];
    // MSG_DONTWAIT takes only an answer that was already sent. A trickler that was never dropped
    // yields nothing.
    if (recv(fd, r, 4, MSG_DONTWAIT) == 4) {
      EXPECT_EQ(r[0], plat::kCommandLineBusy);
      ++busy;
    }
    close(fd);
  }
  // At least one trickler was dropped to make room for the senders.
  EXPECT_GT(busy, 0);
}

TEST_F(CommandLineServerTest, RunningOutOfDescriptorsNeitherSpinsNorLosesTheClient) {
  plat::CommandLineServer server(kId);
  ASSERT_TRUE(server.Listen());
  // A client waits in the backlog when the process runs out of descriptors.
  int client = Connect(server.socketPath());
  // The frame is sent before the limit drops, so it waits in the socket until the server can
  // accept the connection.
  auto frame = plat::EncodeCommandLineFrame(u"-late");
  ASSERT_EQ(send(client, frame.data(), frame.size(), MSG_NOSIGNAL), ssize_t(frame.size()));
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit low = saved;
  // The soft limit drops to at most 512, so the dup loop ends quickly.
  low.rlim_cur = std::min<rlim_t>(saved.rlim_cur, 512);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  std::vector<int> fillers;
  // Every free descriptor is taken, so the server's accept fails with EMFILE.
  for (int fd; (fd = dup(client)) >= 0;) fillers.push_back(fd);
  ASSERT_EQ(errno, EMFILE);

  // The listening socket stays readable, yet the loop is not woken again
  // and again for it.
  int wakeups = 0;
  // Each call returns true when it dispatched something. Fewer than 50 of 1000 shows the loop is
  // not spinning on the readable listener.
  for (int i = 0; i < 1000; ++i) wakeups += g_main_context_iteration(nullptr, FALSE);
  EXPECT_LT(wakeups, 50);

  for (int fd : fillers) close(fd);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
  pollfd p{client, POLLIN, 0};
  // Iterates the loop until the answer reaches the client, at most 10000 times.
  for (int i = 0; i < 10000 && poll(&p, 1, 0) == 0; ++i) g_main_context_iteration(nullptr, TRUE);
  uint8_t r[4] = {0xEE, 0xEE, 0xEE, 0xEE};
  EXPECT_EQ(recv(client, r, 4, MSG_WAITALL), 4);
  // Status 0 is the accepted answer, the same one Exchange expects for a frame that was taken.
  EXPECT_EQ(r[0], 0);
  close(client);
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  EXPECT_EQ(received, (std::vector<std::u16string>{u"-late"}));
}

TEST(CommandLineClient, BusyAnswerIsRetriedUntilTaken) {
  // A stand-in program: "busy" to the first two connections, then takes the frame.
  std::string path = std::string(getenv("XDG_RUNTIME_DIR")) + "/dunsellow/com.example.Busy.cmdl";
  ASSERT_FALSE(plat::RuntimeFolder().empty());
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(listen(fd, 4), 0);
  std::thread program([fd] {
    // Busy twice, then accepted: the sender must connect three times.
    for (int32_t status : {plat::kCommandLineBusy, plat::kCommandLineBusy, plat::kCommandLineAccepted}) {
      int c = accept(fd, nullptr, nullptr);
      plat::CommandLineFrameReader reader;
      uint8_t buf[256];
      ssize_t n;
      while (reader.state() == plat::CommandLineFrameReader::State::NeedMore &&
             (n = recv(c, buf, std::min(sizeof buf, reader.Wanted()), 0)) > 0)
        reader.Feed(buf, size_t(n));
      EXPECT_EQ(reader.text(), u"-again");
      // The status bytes are written least significant first, as Exchange reads them.
      uint8_t r[4] = {uint8_t(status), uint8_t(status >> 8), uint8_t(status >> 16), uint8_t(status >> 24)};
      (void)!send(c, r, 4, MSG_NOSIGNAL);
      close(c);
    }
  });
  EXPECT_EQ(plat::SendCommandLine("com.example.Busy", u"-again", 0, kGenerous), plat::SendStatus::Accepted);
  program.join();
  close(fd);
}

TEST(CommandLineClient, ProgramThatStoppedServingDoesNotHangTheSender) {
  // A listener that never accepts or answers: its backlog fills up.
  std::string path = std::string(getenv("XDG_RUNTIME_DIR")) + "/dunsellow/com.example.Stuck.cmdl";
  ASSERT_FALSE(plat::RuntimeFolder().empty());
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  // A backlog of 0 and no accept: connections queue or stall, and nothing ever answers.
  ASSERT_EQ(listen(fd, 0), 0);
  // Each of the four sends must give up with Failed after its 100 ms wait instead of hanging.
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(plat::SendCommandLine("com.example.Stuck", u"x", 0, std::chrono::milliseconds(100)),
              plat::SendStatus::Failed);
  close(fd);
}

TEST(StartupCommandLine, TakesCmdlArgumentOrPlainArguments) {
  char prog[] = "prog", cmdl[] = "--cmdl=-AssetFilePath \"/x/\xC3\xA9\"", plain1[] = "-Capture/Record",
       plain2[] = "now", bad[] = "\xFF";
  char* a1[] = {prog, plain1, cmdl, nullptr};
  // --cmdl= wins over plain arguments, even one placed before it, and its UTF-8 is decoded.
  EXPECT_EQ(plat::StartupCommandLine(3, a1), u"-AssetFilePath \"/x/\u00e9\"");
  char* a2[] = {prog, plain1, plain2, nullptr};
  // Without --cmdl=, the plain arguments are joined with single spaces.
  EXPECT_EQ(plat::StartupCommandLine(3, a2), u"-Capture/Record now");
  char* a3[] = {prog, nullptr};
  // No arguments at all give no text, not an empty one.
  EXPECT_EQ(plat::StartupCommandLine(1, a3), std::nullopt);
  // A file name's bytes need not be UTF-8: they are kept, byte for byte.
  char* a4[] = {prog, bad, nullptr};
  // A byte that is not UTF-8 becomes the unit 0xDC00 plus the byte, here 0xDCFF.
  EXPECT_EQ(plat::StartupCommandLine(2, a4), u"\xDCFF");
  char odd[] = "--cmdl=\"/m/caf\xE9\x01.jpg\"";
  char* a5[] = {prog, odd, nullptr};
  // Converting back gives the original bytes, the non-UTF-8 byte included.
  EXPECT_EQ(QelToUTF8(*plat::StartupCommandLine(2, a5)), "\"/m/caf\xE9\x01.jpg\"");
}

}  // namespace

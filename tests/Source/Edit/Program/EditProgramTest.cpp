// The staged program driven from outside: a command line for the edit
// module starts it with its page ready, later command lines switch to the
// capture module and back over the command-line socket, and SIGTERM ends
// the program cleanly, also while a movie that takes long to open is
// opening.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "HostileMovies.h"
#include "ReadingProcesses.h"
#include "ProgramProcess.h"
#include "ScopedEnv.h"
#include "TestEnvironment.h"
#include "os/CommandLineClient.h"

namespace fs = std::filesystem;
using orvtest::ProgramProcess;
using orvtest::TraceLines;
using orvtest::WaitForTrace;

namespace {

constexpr char kId[] = "com.Talvexa.Orvenna";

size_t Count(const fs::path& trace, const std::string& prefix) {
  size_t n = 0;
  for (const std::string& line : TraceLines(trace)) n += line.rfind(prefix, 0) == 0 ? 1 : 0;
  return n;
}

TEST(EditProgram, CommandLinesOpenTheEditPageAndSwitchModules) {
  orvtest::AdoptOrphans();
  const fs::path media = fs::path(std::getenv("HOME")) / "Documents" / "Document Camera Media" / "Capture";
  fs::create_directories(media);
  testenv::WriteFile(media / "broken.jpg", "not a picture");
  const fs::path trace = testenv::MakeTempDir("trace") / "trace.log";
  ProgramProcess program(trace, {"--cmdl=-Edit/Open"});
  ASSERT_TRUE(WaitForTrace(trace, "edit panel ready"));
  ASSERT_TRUE(WaitForTrace(trace, "edit show photo broken.jpg"));

  // An argument for the module that is up is not for the edit module: it
  // takes none, and nothing changes.
  EXPECT_EQ(plat::SendCommandLine(kId, u"-Edit/Anything", 64, orvtest::kCommandWait), plat::SendStatus::Accepted);
  EXPECT_EQ(plat::SendCommandLine(kId, u"-Capture/Open", 64, orvtest::kCommandWait), plat::SendStatus::Accepted);
  ASSERT_TRUE(WaitForTrace(trace, "capture panel ready"));
  EXPECT_EQ(plat::SendCommandLine(kId, u"-edit/open", 64, orvtest::kCommandWait), plat::SendStatus::Accepted);
  ASSERT_TRUE(WaitForTrace(trace, "edit panel ready", 2));
  EXPECT_EQ(Count(trace, "edit panel ready"), 2u);
  // The photo that no picture can be made of is still there.
  EXPECT_TRUE(fs::exists(media / "broken.jpg"));
  ASSERT_TRUE(program.Terminate());
  EXPECT_EQ(TraceLines(trace).back(), "exit");
}

// A movie on a slow disk (stood in for by holding its open) is opening on
// the edit page: SIGTERM ends the program, the open given up. The open ran
// on the window's thread, which heard SIGTERM only once the movie was open.
TEST(EditProgram, SigtermDuringAMoviesOpenEndsTheProgram) {
  orvtest::AdoptOrphans();
  const fs::path media = fs::path(std::getenv("HOME")) / "Documents" / "Document Camera Media" / "Capture";
  fs::create_directories(media);
  // Held before a byte is read, whatever the file holds.
  testenv::WriteFile(media / "lesson.mov", "held before it is read");
  const fs::path hold = testenv::MakeTempDir("hold") / "hold";
  testenv::WriteFile(hold, "");
  testenv::ScopedEnv held("DUNSELLOW_HOLD_OPEN", hold.c_str());
  const fs::path trace = testenv::MakeTempDir("trace") / "trace.log";
  ProgramProcess program(trace, {"--cmdl=-Edit/Open"});
  ASSERT_TRUE(WaitForTrace(trace, "edit movie opening lesson.mov"));
  // A hang guard: the hold is never let go, so only a given-up open ends.
  ASSERT_TRUE(program.TerminateWithin(60)) << "the program did not end";
  EXPECT_EQ(Count(trace, "edit movie open given up lesson.mov"), 1u);
  EXPECT_EQ(TraceLines(trace).back(), "exit");
  EXPECT_TRUE(fs::exists(hold));
}

// A movie FFmpeg would spend minutes on inside one call (a compressed movie
// box of segment indexes, read from memory) is opening on the edit page and
// in its album: the reading processes spend it, held there for good
// (stopped), and SIGTERM ends the program, and the children with it. The
// opens ran in the program, which heard SIGTERM only once FFmpeg was done
// with them.
TEST(EditProgram, SigtermDuringAnOpenFFmpegSpendsInOneCallEndsTheProgram) {
  orvtest::AdoptOrphans();
  const fs::path media = fs::path(std::getenv("HOME")) / "Documents" / "Document Camera Media" / "Capture";
  fs::create_directories(media);
  testenv::WriteSquareCostFile(media / "lesson.mov", testenv::SquareCost::kCompressedIndexes, 65535);
  const fs::path trace = testenv::MakeTempDir("trace") / "trace.log";
  ProgramProcess program(trace, {"--cmdl=-Edit/Open"});
  ASSERT_TRUE(WaitForTrace(trace, "edit movie opening lesson.mov"));
  const std::vector<pid_t> children = testenv::StopReadingProcesses(program.pid());
  ASSERT_FALSE(children.empty()) << "no reading process opened the movie";
  ASSERT_TRUE(program.TerminateWithin(60)) << "the program did not end";
  EXPECT_EQ(TraceLines(trace).back(), "exit");
  for (const pid_t child : children) {
    int waited = 0;
    while (!testenv::Ended(child) && waited++ < 3000) ::usleep(20000);
    EXPECT_TRUE(testenv::Ended(child)) << "a reading process stays";
  }
}

}  // namespace

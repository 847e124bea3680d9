// The options every program answers before it starts: what each command
// line does, what is printed where, and what is left for the program.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "os/ProgramOptions.h"

namespace {

constexpr plat::ProgramUsage kUsage{"dunsellow-player", "[FILE…]", "Plays movies.\n"};

struct Case {
  std::vector<std::string> args;
  std::optional<int> answer;
  std::string out;              // start of standard output
  std::string err;              // start of standard error
  std::vector<std::string> left;  // the arguments the program gets (answer == nullopt)
};

TEST(ProgramOptions, EachCommandLineIsAnsweredOrLeftToTheProgram) {
  const std::string usage =
      "Usage:\n  dunsellow-player [OPTION…] [FILE…]\n\nPlays movies.\n\nHelp Options:\n  -h, --help";
  const std::string version = std::string("dunsellow-player ") + EXPECTED_VERSION + "\n";
  const Case cases[] = {
      {{"--help"}, 0, usage, "", {}},
      {{"-h"}, 0, usage, "", {}},
      {{"a.mov", "--help", "b.mov"}, 0, usage, "", {}},
      {{"--version"}, 0, version, "", {}},
      {{"--bogus", "--version"}, 0, version, "", {}},
      {{"--bogus"}, 2, "", "dunsellow-player: unknown option --bogus\n\n" + usage, {}},
      {{"a.mov", "--help=x"}, 2, "", "dunsellow-player: unknown option --help=x\n", {}},
      {{"--cmdl"}, 2, "", "dunsellow-player: unknown option --cmdl\n", {}},
      // What the programs hand each other, and what the albums send.
      {{"--cmdl=-AssetFilePath \"/tmp/a b.xml\" -MBStatus \"\""}, std::nullopt, "", "",
       {"--cmdl=-AssetFilePath \"/tmp/a b.xml\" -MBStatus \"\""}},
      {{"-Capture/Record"}, std::nullopt, "", "", {"-Capture/Record"}},
      {{"-debug", "YES"}, std::nullopt, "", "", {"-debug", "YES"}},
      {{"a.mov", "-"}, std::nullopt, "", "", {"a.mov", "-"}},
      {{}, std::nullopt, "", "", {}},
      // After a lone "--" nothing is an option; the "--" itself goes.
      {{"a.mov", "--", "--help", "--x.mp3"}, std::nullopt, "", "", {"a.mov", "--help", "--x.mp3"}},
      {{"--", "--"}, std::nullopt, "", "", {"--"}},
      {{"--bogus", "--", "x"}, 2, "", "dunsellow-player: unknown option --bogus\n", {}},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& a : c.args) line += " [" + a + "]";
    SCOPED_TRACE(line);
    std::vector<std::string> copies = c.args;
    std::vector<char*> argv{const_cast<char*>("program")};
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    int argc = int(argv.size()) - 1;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const std::optional<int> answer = plat::AnswerStandardOptions(argc, argv.data(), kUsage);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(answer, c.answer);
    EXPECT_EQ(out.substr(0, c.out.size()), c.out) << out;
    EXPECT_EQ(out.empty(), c.out.empty()) << out;
    EXPECT_EQ(err.substr(0, c.err.size()), c.err) << err;
    EXPECT_EQ(err.empty(), c.err.empty()) << err;
    if (answer) continue;
    std::vector<std::string> left;
    for (int i = 1; i < argc; ++i) left.emplace_back(argv[size_t(i)]);
    EXPECT_EQ(left, c.left);
    EXPECT_EQ(argv[size_t(argc)], nullptr);
  }
}

}  // namespace

/*
 * Handles the options shared by the suite's programs: --help or -h prints usage, --version prints
 * the command and the suite's version, and any other word starting with "--" before a lone "--" is
 * refused.
 */
#include "os/ProgramOptions.h"
#include "qel/QelWideText.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#ifndef DUNSELLOW_VERSION
#error "the build names the suite's version"
#endif

namespace plat {

namespace {

void PrintUsage(std::FILE* to, const ProgramUsage& usage) {
  std::fprintf(to, "Usage:\n  %s [OPTION…]%s%s\n\n", usage.command, *usage.arguments ? " " : "", usage.arguments);
  if (*usage.description) std::fprintf(to, "%s\n", usage.description);
  std::fprintf(to,
               "Help Options:\n"
               "  -h, --help         Show help options\n"
               "\n"
               "Application Options:\n"
               "  --version          Show the application's version\n");
}

}  // namespace

const char* SuiteVersion() { return DUNSELLOW_VERSION; }

// Returns the exit status when the program should stop: 0 after help or version, 2 for an unknown
// option. Help and version are looked for first, so "--bogus --help" still prints help.
std::optional<int> AnswerStandardOptions(int& argc, char** argv, const ProgramUsage& usage) {
  int end = argc;  // where the options end (a lone "--")
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--") == 0) {
      end = i;
      break;
    }
  }
  for (int i = 1; i < end; ++i) {
    const std::string_view word = argv[i];
    if (word == "--help" || word == "-h") {
      PrintUsage(stdout, usage);
      return 0;
    }
    if (word == "--version") {
      std::printf("%s %s\n", usage.command, SuiteVersion());
      return 0;
    }
  }
  for (int i = 1; i < end; ++i) {
    const std::string_view word = argv[i];
    // Single-dash words other than -h, and words starting "--cmdl=", pass through to the program.
    if (word.substr(0, 2) != "--" || word.substr(0, 7) == "--cmdl=") continue;
    std::fprintf(stderr, "%s: unknown option %s\n\n", usage.command, QelTerminalText(argv[i]).c_str());
    PrintUsage(stderr, usage);
    return 2;
  }
  if (end < argc) {
    // Shifting through argv[argc], which the language guarantees is null, drops the "--" and keeps
    // argv null-terminated.
    for (int i = end; i < argc; ++i) argv[i] = argv[i + 1];
    --argc;
  }
  return std::nullopt;
}

}  // namespace plat

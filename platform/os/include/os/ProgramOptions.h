#pragma once
// The options every program of the suite answers before anything else (no
// window, no instance lock, no socket): "--help" or "-h" prints the usage
// and "--version" the version, both on standard output; any other word
// that begins with "--" is refused with the usage on standard error. The
// suite's own hand-over "--cmdl=TEXT" passes, and a lone "--" ends the
// options: what follows it is never one (a file may be named "--x").
#include <optional>

namespace plat {

struct ProgramUsage {
  const char* command;      // as the user types it: "dunsellow-player"
  const char* arguments;    // what follows "[OPTION…]" in the usage: "[FILE…]"
  const char* description;  // a paragraph or more, each line ending in '\n'
};

// nullopt: the program goes on (a lone "--" was taken out of argv, which
// stays null-terminated); else its exit status: 0 after "--help" or
// "--version", 2 after an unknown option.
std::optional<int> AnswerStandardOptions(int& argc, char** argv, const ProgramUsage& usage);

// The suite's version, as the build gave it.
const char* SuiteVersion();

}  // namespace plat

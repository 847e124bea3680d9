#pragma once
// The files a start of the viewer or the player was given, on their way to
// the program: written into a private asset list, whose path alone travels
// on the command line ("-NamedFiles -AssetFilePath "<list>""). A list takes
// any number of files (a command-line frame holds 64 KiB) and any name (a
// quoted path cannot hold a double quote).
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace Vardel {

struct StartCommand {
  // The command line for the program; nothing when the start was given none.
  std::optional<std::u16string> text;
  // The private list written for `text`, if any: it goes when the text
  // does not reach the program.
  std::u16string list;
};

enum class StartFor {
  Self,             // the first instance: its own first command line
  RunningInstance,  // a second start: handed over the socket
};

// What the arguments become: a "--cmdl=<text>" as it is (one too long for a
// frame, when handed over, has its quoted paths put into a list); files as
// quoted paths for the program itself, unless a name holds a double quote,
// and always in a list for a running instance. When the list cannot be
// written, the quoted paths (names with a double quote left out, see
// CommandLineFromArguments).
StartCommand CommandForStart(int argc, char** argv, const char* programName, StartFor who);

// The paths a list of given files holds, in order, empty entries left out;
// the list, one of ours, is removed once opened. false when it cannot be
// read as one (missing, not XML, another root). A list past `maxBytes`
// gives the paths before the bound, and `cut` says so.
bool ReadGivenFiles(const std::u16string& list, size_t maxBytes, std::vector<std::u16string>& paths,
                    bool* cut = nullptr);

}  // namespace Vardel

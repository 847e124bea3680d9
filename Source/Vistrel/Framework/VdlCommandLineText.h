#pragma once
// The command-line text shared by the viewer and the player: the album's
// form (the asset-list switch and a quoted list path), the same form naming
// the files a start was given ("-NamedFiles" before the switch), and the
// plain form (double-quoted paths, as the desktop's arguments are handed
// over).
#include <optional>
#include <string>
#include <vector>

namespace Vardel {

// Where the asset-list switch "-AssetFilePath" stands, or npos: a word of
// its own outside double quotes (a quoted path may hold the same letters).
size_t FindAssetSwitch(const std::u16string& text);

// The asset list named after the switch at `at`: the text between the next
// two double quotes; empty when a quote is missing.
std::u16string AssetListAfterSwitch(const std::u16string& text, size_t at);

// A list that holds the files and folders a start of the program was given
// (read as if they stood on its command line: folders listed, one photo
// standing for its folder), not an album's choice: the word "-NamedFiles"
// stands before the switch. Readers that do not know the word skip it, as
// any text before the switch.
bool NamesGivenFiles(const std::u16string& text);
// "-NamedFiles -AssetFilePath "<list>"".
std::u16string NamedFilesCommandLine(const std::u16string& list);

// The double-quoted items in order; text outside quotes plays no part, and
// an item without its closing quote ends the list.
std::vector<std::u16string> QuotedItems(const std::u16string& text);

// True when the system takes `path` whole: under PATH_MAX (4096) bytes as
// the file system is given it. A longer one is never cut (a cut path could
// name another file).
bool PathFitsTheSystem(const std::u16string& path);

// True when one argument is "--cmdl=<text>" (how launchers pass a command line).
bool HasCommandLineArgument(int argc, char** argv);

// The arguments as absolute paths, in order (empty ones left out).
std::vector<std::u16string> PathsFromArguments(int argc, char** argv);

// The command line a program was started with: the text of a
// "--cmdl=<text>" argument, else each argument as a double-quoted absolute
// path (the desktop's "%F"); nothing without arguments. An argument holding
// a double quote cannot travel as a path: it is left out, said on standard
// error under `programName` and kept in RefusedArguments() for the
// program's window to say.
std::optional<std::u16string> CommandLineFromArguments(int argc, char** argv, const char* programName);

// The paths CommandLineFromArguments left out, in order.
const std::vector<std::u16string>& RefusedArguments();
// Empties that list: a test that starts a program's window more than once
// in one process leaves it as it found it.
void ForgetRefusedArguments();

}  // namespace Vardel

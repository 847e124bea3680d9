/*
 * Builds and reads the command-line text that the viewer takes. The asset switch is found only as
 * a word of its own outside double quotes, and the list path is the quoted text after it. Plain
 * paths travel as double-quoted items. CommandLineFromArguments adds each path it cannot quote to
 * one list kept for the whole process, which RefusedArguments reads and ForgetRefusedArguments
 * empties.
 */
#include "VdlCommandLineText.h"

#include <limits.h>

#include <cstdio>
#include <filesystem>
#include <string_view>

#include "os/CommandLineServer.h"
#include "qel/QelWideText.h"

namespace Vardel {

namespace {

constexpr std::u16string_view kAssetSwitch = u"-AssetFilePath";
constexpr std::u16string_view kNamedFilesWord = u"-NamedFiles";

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; }

// Where `word` stands as a word of its own outside double quotes, or npos.
size_t FindWord(const std::u16string& text, std::u16string_view word) {
  // Flips at each double quote, so letters inside a quoted path never match; a quote left open
  // hides the rest of the text.
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'"') {
      quoted = !quoted;
      continue;
    }
    if (quoted || text.compare(i, word.size(), word) != 0) continue;
    const size_t end = i + word.size();
    // Example: in `-NamedFiles -AssetFilePath "x"` the switch at 12 has a blank before it and
    // after it, so it matches, while "-AssetFilePathX" does not; a quote straight after the word
    // also ends it.
    if ((i == 0 || IsBlank(text[i - 1])) && (end == text.size() || IsBlank(text[end]) || text[end] == u'"')) {
      return i;
    }
  }
  return std::u16string::npos;
}

// A function-local static, made on first use and shared by every caller in the process.
std::vector<std::u16string>& Refused() {
  static std::vector<std::u16string> refused;
  return refused;
}

}  // namespace

size_t FindAssetSwitch(const std::u16string& text) { return FindWord(text, kAssetSwitch); }

std::u16string AssetListAfterSwitch(const std::u16string& text, size_t at) {
  if (at >= text.size()) return {};
  const size_t open = text.find(u'"', at);
  if (open == std::u16string::npos) return {};
  const size_t close = text.find(u'"', open + 1);
  if (close == std::u16string::npos) return {};
  return text.substr(open + 1, close - open - 1);
}

bool NamesGivenFiles(const std::u16string& text) {
  const size_t at = FindAssetSwitch(text);
  // Only the text before the switch is searched, so the word standing after the list path does not
  // count.
  return at != std::u16string::npos && FindWord(text.substr(0, at), kNamedFilesWord) != std::u16string::npos;
}

std::u16string NamedFilesCommandLine(const std::u16string& list) {
  return std::u16string(kNamedFilesWord) + u" " + std::u16string(kAssetSwitch) + u" \"" + list + u"\"";
}

std::vector<std::u16string> QuotedItems(const std::u16string& text) {
  std::vector<std::u16string> items;
  size_t pos = 0;
  for (;;) {
    const size_t open = text.find(u'"', pos);
    if (open == std::u16string::npos) break;
    const size_t close = text.find(u'"', open + 1);
    if (close == std::u16string::npos) break;
    items.push_back(text.substr(open + 1, close - open - 1));
    // The search goes on after the closing quote, so `"a" x "b"` gives a and b.
    pos = close + 1;
  }
  return items;
}

const std::vector<std::u16string>& RefusedArguments() { return Refused(); }

void ForgetRefusedArguments() { Refused().clear(); }

// Counts UTF-8 bytes, not UTF-16 units; a path must stay below PATH_MAX, which leaves room for the
// terminating null.
bool PathFitsTheSystem(const std::u16string& path) { return QelToUTF8(path).size() < PATH_MAX; }

bool HasCommandLineArgument(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]).rfind("--cmdl=", 0) == 0) return true;
  }
  return false;
}

std::vector<std::u16string> PathsFromArguments(int argc, char** argv) {
  std::vector<std::u16string> paths;
  for (int i = 1; i < argc; ++i) {
    std::error_code ec;
    std::filesystem::path p = std::filesystem::absolute(argv[i], ec);
    // When absolute() fails, the argument is kept as given; lexically_normal drops "." and ".."
    // parts without asking the file system.
    std::u16string path = QelFromUTF8(ec ? std::string(argv[i]) : p.lexically_normal().string());
    if (!path.empty()) paths.push_back(std::move(path));
  }
  return paths;
}

std::optional<std::u16string> CommandLineFromArguments(int argc, char** argv, const char* programName) {
  // An argument starting with "--cmdl=" wins, and no argument is then read as a path.
  if (HasCommandLineArgument(argc, argv)) return plat::StartupCommandLine(argc, argv);
  std::u16string text;
  for (const std::u16string& path : PathsFromArguments(argc, argv)) {
    if (path.find(u'"') != std::u16string::npos) {
      // Paths travel in double quotes: one holding a quote cannot be sent.
      std::fprintf(stderr, "%s: %s has a double quote in its name and cannot be opened\n", programName,
                   QelTerminalPath(path).c_str());
      Refused().push_back(path);
      continue;
    }
    if (!text.empty()) text += u' ';
    text += u'"' + path + u'"';
  }
  // Also nothing when every argument was refused.
  if (text.empty()) return std::nullopt;
  return text;
}

}  // namespace Vardel

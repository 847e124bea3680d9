/*
 * Builds the command line that carries a start's files to the program and reads back the private
 * asset lists that carry them. CommandForStart chooses between the raw start-up text, a list
 * written by InList and quoted paths from CommandLineFromArguments. When it writes a list, the
 * list's path also goes out in StartCommand::list, so the caller can delete the list if the text
 * never arrives. ReadGivenFiles is the receiving side: it collects the list's paths and deletes
 * the list whether or not it could be read.
 */
#include "VdlGivenFiles.h"

#include "AssetListFile.h"
#include "VdlCommandLineText.h"
#include "os/CommandLineFrame.h"
#include "os/CommandLineServer.h"

namespace Vardel {

namespace {

// The command line naming a new private list of `paths`; nothing when the
// list cannot be written.
std::optional<StartCommand> InList(const std::vector<std::u16string>& paths) {
  // With no paths there is no list, and the caller falls back to the plain command line.
  if (paths.empty()) return std::nullopt;
  std::vector<CQelStringW> files;
  files.reserve(paths.size());
  for (const std::u16string& path : paths) files.emplace_back(path.c_str());
  // front() is valid here because the empty case returned above; an empty returned path counts as
  // a failed write.
  CQelStringW list = ORVGF::CreateXMLFile(files, files.front());
  if (list.IsEmpty()) return std::nullopt;
  // The same path goes in `list` so that a failed hand-over can delete the file.
  return StartCommand{NamedFilesCommandLine(list.c_str()), list.c_str()};
}

bool HoldsDoubleQuote(const std::vector<std::u16string>& paths) {
  for (const std::u16string& path : paths) {
    if (path.find(u'"') != std::u16string::npos) return true;
  }
  return false;
}

}  // namespace

StartCommand CommandForStart(int argc, char** argv, const char* programName, StartFor who) {
  const bool handOver = who == StartFor::RunningInstance;
  // A start-up text given directly is passed on unchanged unless the hand-over case below applies.
  if (HasCommandLineArgument(argc, argv)) {
    std::optional<std::u16string> text = plat::StartupCommandLine(argc, argv);
    // Quoted paths past what a frame carries still reach the running program.
    if (handOver && text && FindAssetSwitch(*text) == std::u16string::npos &&
        plat::EncodeCommandLineFrame(*text).empty()) {
      // This applies only to a hand-over whose text has no asset switch and which the frame
      // encoder rejects. Its quoted items are re-sent as a list; if that list cannot be written,
      // the original text is returned anyway.
      if (std::optional<StartCommand> listed = InList(QuotedItems(*text))) return *listed;
    }
    return StartCommand{text, {}};
  }
  const std::vector<std::u16string> paths = PathsFromArguments(argc, argv);
  // A hand-over always uses a list, while the program's own start uses one only for a double
  // quote. For example, an own start with a.jpg and b.jpg goes out as quoted paths.
  if (handOver || HoldsDoubleQuote(paths)) {
    if (std::optional<StartCommand> listed = InList(paths)) return *listed;
  }
  return StartCommand{CommandLineFromArguments(argc, argv, programName), {}};
}

bool ReadGivenFiles(const std::u16string& list, size_t maxBytes, std::vector<std::u16string>& paths, bool* cut) {
  // `cut` is cleared first so that a false return never leaves a stale true behind.
  if (cut) *cut = false;
  if (list.empty()) return false;
  std::vector<std::u16string> found;
  const ORVGF::AssetListRead read = ORVGF::ReadAssetList(list, maxBytes, [&](ORVGF::AssetListEntry&& entry) {
    // Only entries whose `first` flag is unset are kept, in the order the reader delivers them.
    if (!entry.first) found.push_back(std::move(entry.path));
  });
  // Read or not, it has done its work.
  ORVGF::RemoveAssetList(list);
  // Only kRead and kCut count as success; on failure `paths` is left untouched, and the list is
  // already gone.
  if (read != ORVGF::AssetListRead::kRead && read != ORVGF::AssetListRead::kCut) return false;
  if (cut) *cut = read == ORVGF::AssetListRead::kCut;
  // The result replaces the caller's vector rather than appending to it.
  paths = std::move(found);
  return true;
}

}  // namespace Vardel

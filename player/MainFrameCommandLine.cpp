// Command lines that reach the player and the asset lists they name.
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "App.h"
#include "AssetListFile.h"
#include "ErrorMsgDlg.h"
#include "GlobalFun.h"
#include "HandedFiles.h"
#include "MainFrame.h"
#include "VdlCommandLineText.h"
#include "VdlProgramMain.h"
#include "qel/QelWideText.h"

namespace {

// However the files come (an album's list, a later start's, quoted paths),
// the first 10000 that play are taken and the rest said. Lists are read
// entry by entry up to their bound, and entries past the last one taken
// are only counted, so a list made to be hostile costs a few megabytes
// while it is read, never hundreds.
constexpr size_t kMaxListBytes = ORVGF::kAssetListMaxBytes;
constexpr size_t kMaxListEntries = 10000;

// The path as the file system resolves it (links followed), so that two
// spellings of one file compare equal; the text itself when it cannot be
// resolved.
std::u16string Resolved(const std::u16string& path) {
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(QelToUTF8(path).c_str(), nullptr), &std::free);
  return real ? QelFromUTF8(real.get()) : path;
}

// A playlist entry as the player builds them.
tag_FILE_INFO* NewEntry(std::u16string path) {
  auto* info = new tag_FILE_INFO;
  info->szFilePath = std::move(path);
  info->nReserved1 = info->nReserved3 = info->nReserved4 = 0;
  return info;
}

}  // namespace

void CMainFrame::OnConmmandLine(const WCHAR* text) {
  int found = 1, start = 0;
  bool read = false;
  if (ProcessCommandLine(text, found, start, &read)) {
    // A command line that read no list leaves the entry being played alone.
    if (read) {
      m_nCurrentIndex = m_FileList.empty() ? -1 : start;
      PrepareToPlay(1);
    }
    if (IsMinimized()) ShowWindow(9);
    ShowWindow(5);
    ReportUnreadableList();
  }
  m_bNavigationReady = 1;
}

void CMainFrame::Say(uint32_t id, const char16_t* builtIn, const std::u16string& text) {
  SayText(CErrorMsgDlg::Format(id, builtIn, text));
}

void CMainFrame::SayName(uint32_t id, const char16_t* builtIn, const std::u16string& path) {
  const size_t slash = path.rfind(u'/');
  const std::u16string name = slash == std::u16string::npos ? path : path.substr(slash + 1);
  // Readable whatever bytes the name is made of, and nothing in it turns the message round.
  SayText(CErrorMsgDlg::Format(id, builtIn, QelIsolatedName(name)), {name});
}

void CMainFrame::SayText(const std::u16string& text, const std::vector<std::u16string>& names) {
  CErrorMsgDlg dialog;
  dialog.ShowText(g_pApp->GetBundleContents(), m_bFullScreen ? m_FullScreenWnd.GetWindowRef() : GetWindowRef(), text,
                  names);
}

void CMainFrame::ReportUnreadableList() {
  if (m_bGivenTooMany) {
    m_bGivenTooMany = false;
    Say(kStrGivenTooMany,
        u"The names of the files handed to the player come to more than the %s it reads at once: the first of them "
        u"are played.",
        u"64 MB");
  }
  if (!m_strLeftOut.empty()) {
    const std::u16string text = std::move(m_strLeftOut);
    const std::vector<std::u16string> names = std::move(m_leftOutNames);
    m_strLeftOut.clear();
    m_leftOutNames.clear();
    SayText(text, names);
  }
  if (m_strUnreadableList.empty()) return;
  const std::u16string path = std::move(m_strUnreadableList);
  m_strUnreadableList.clear();
  // A list of ours is no file the user knows of: what it carried is said.
  if (ORVGF::IsOurAssetList(path)) {
    SayText(CGlobalFun::LoadString(kStrGivenUnreadable, u"The files handed to the player cannot be read."));
    return;
  }
  SayName(kStrListUnreadable, u"The list of files to play, \u201C%s\u201D, cannot be read.", path);
}

void CMainFrame::ReportRefusedArguments() {
  // The window is made once, at start: each name refused then is said once.
  for (const std::u16string& path : Vardel::RefusedArguments())
    SayName(kStrNameHasQuote, u"\u201C%s\u201D cannot be opened: its name holds a double quote.", path);
}

void CMainFrame::ReportUnreachable() {
  static bool said = false;
  if (said || Vardel::UnreachableReason().empty()) return;
  said = true;
  CErrorMsgDlg dialog;
  dialog.ShowText(g_pApp->GetBundleContents(), GetWindowRef(),
                  CErrorMsgDlg::Format(kStrUnreachable, u"Files opened while this player runs cannot be handed to it: %s.",
                                       QelFromUTF8(Vardel::UnreachableReason())));
}

int CMainFrame::ProcessCommandLine(const WCHAR* text, int& found, int& start, bool* read) {
  if (read) *read = false;
  if (!text || !*text) {
    found = 0;
    return 0;
  }
  const std::u16string line(text);
  const size_t at = Vardel::FindAssetSwitch(line);
  found = at != std::u16string::npos ? 1 : 0;
  // Without the switch the text may name files itself, in double quotes, as
  // the desktop hands them over (one instance gets every later file).
  bool parsed = false;
  if (!found) {
    parsed = TakePaths(Vardel::QuotedItems(line), start, kMaxListEntries);
  } else if (Vardel::NamesGivenFiles(line)) {
    parsed = TakeGivenFiles(Vardel::AssetListAfterSwitch(line, at), start);
  } else {
    parsed = ParseCmdLine(Vardel::AssetListAfterSwitch(line, at), start);
  }
  if (read) *read = parsed;
  return 1;
}

bool CMainFrame::TakeGivenFiles(const std::u16string& path, int& start) {
  CHandedFiles handed(kMaxListEntries);
  std::vector<std::u16string> paths;
  const ORVGF::AssetListRead read = ORVGF::ReadAssetList(path, kMaxListBytes, [&](ORVGF::AssetListEntry&& entry) {
    // Past the last one taken, what plays is only counted.
    if (!entry.first && handed.Take(entry.path)) paths.push_back(std::move(entry.path));
  });
  // Read (or unreadable): it has done its work.
  ORVGF::RemoveAssetList(path);
  if (read == ORVGF::AssetListRead::kUnreadable || read == ORVGF::AssetListRead::kOtherRoot) {
    m_strUnreadableList = path;
    return false;
  }
  if (read == ORVGF::AssetListRead::kCut) m_bGivenTooMany = true;
  return TakePlayable(handed, std::move(paths), start);
}

bool CMainFrame::TakePaths(std::vector<std::u16string> paths, int& start, size_t most) {
  CHandedFiles handed(most);
  std::vector<std::u16string> playable;
  for (std::u16string& path : paths) {
    if (handed.Take(path)) playable.push_back(std::move(path));
  }
  return TakePlayable(handed, std::move(playable), start);
}

bool CMainFrame::TakePlayable(const CHandedFiles& handed, std::vector<std::u16string> playable, int& start) {
  m_strLeftOut = handed.Message();
  m_leftOutNames = handed.Names();
  // Files of which none plays leave what is playing alone.
  if (playable.empty()) return false;
  ClearFileList();
  for (std::u16string& path : playable) m_FileList.push_back(NewEntry(std::move(path)));
  start = 0;
  return true;
}

bool CMainFrame::ParseCmdLine(const std::u16string& path, int& start) {
  if (path.empty()) return false;
  // Read whole before the playlist changes: one that cannot be read leaves it.
  CHandedFiles handed(kMaxListEntries);
  PlayList found;
  int first = start;
  std::u16string firstFile;
  const ORVGF::AssetListRead read = ORVGF::ReadAssetList(path, kMaxListBytes, [&](ORVGF::AssetListEntry&& entry) {
    if (entry.first) {
      firstFile = entry.path.empty() ? std::u16string() : Resolved(entry.path);
      return;
    }
    if (!handed.Take(entry.path)) return;
    if (!firstFile.empty() && Resolved(entry.path) == firstFile) first = int(found.size());
    found.push_back(NewEntry(std::move(entry.path)));
  });
  // Read (or unreadable): an album's list has done its work.
  ORVGF::RemoveAssetList(path);
  if (read == ORVGF::AssetListRead::kUnreadable) {
    for (tag_FILE_INFO* info : found) delete info;
    // Not a regular file, not XML: said, not an empty window.
    m_strUnreadableList = path;
    return false;
  }
  if (read == ORVGF::AssetListRead::kCut) m_bGivenTooMany = true;
  m_strLeftOut = handed.Message();
  m_leftOutNames = handed.Names();
  ClearFileList();
  m_FileList = std::move(found);
  start = first;
  // The list it replaced goes back to the system, not only to the
  // allocator's free lists.
  ::malloc_trim(0);
  return true;
}

void CMainFrame::ClearFileList() {
  for (tag_FILE_INFO* info : m_FileList) delete info;
  PlayList().swap(m_FileList);
}

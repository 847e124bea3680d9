// Command lines that reach the player and the asset lists they name.
#include <malloc.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "App.h"
#include "AssetListFile.h"
#include "ErrorMsgDlg.h"
#include "GlobalFun.h"
#include "MainFrame.h"
#include "VdlCommandLineText.h"
#include "VdlGivenFiles.h"
#include "VdlProgramMain.h"
#include "VdlXmlParser.h"
#include "qel/QelWideText.h"

namespace {

// Paths from 1024 units up do not fit an entry; they are skipped, never cut.
constexpr size_t kMaxPathUnits = 1023;
// An album's list names each chosen file once, some hundred bytes a file:
// a megabyte (as for label files) holds thousands of them. Larger lists are
// not read, and entries past the last one played are left out, so a list
// made to be hostile costs a few megabytes while it is read, never hundreds.
constexpr size_t kMaxListBytes = size_t(1) << 20;
constexpr size_t kMaxListEntries = 10000;

// The path as the file system resolves it (links followed), so that two
// spellings of one file compare equal; the text itself when it cannot be
// resolved.
std::u16string Resolved(const std::u16string& path) {
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(QelToUTF8(path).c_str(), nullptr), &std::free);
  return real ? QelFromUTF8(real.get()) : path;
}

// An entry the player may open: a full local path of a supported file.
bool IsPlayableEntry(const std::u16string& path) {
  return !path.empty() && path.size() <= kMaxPathUnits && path[0] == u'/' &&
         CGlobalFun::IsSupportedFile(path.c_str());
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

void CMainFrame::Say(uint32_t id, const char16_t* builtIn, const std::u16string& path) {
  const size_t slash = path.rfind(u'/');
  const std::u16string name = slash == std::u16string::npos ? path : path.substr(slash + 1);
  CErrorMsgDlg dialog;
  dialog.ShowText(g_pApp->GetBundleContents(), m_bFullScreen ? m_FullScreenWnd.GetWindowRef() : GetWindowRef(),
                  CErrorMsgDlg::Format(id, builtIn, name));
}

void CMainFrame::ReportUnreadableList() {
  if (m_nGivenCut != 0) {
    const std::u16string count = QelFromUTF8(std::to_string(m_nGivenCut));
    m_nGivenCut = 0;
    Say(kStrGivenCut, u"%s files were handed to the player: the first 10000 of them are played.", count);
  }
  if (m_bGivenTooMany) {
    m_bGivenTooMany = false;
    Say(kStrGivenTooMany,
        u"The files handed to the player were not taken: their names come to more than the %s it reads at once.",
        u"1 MB");
  }
  if (!m_strCutList.empty()) {
    const std::u16string path = std::move(m_strCutList);
    m_strCutList.clear();
    Say(kStrListCut, u"The list of files to play, \u201C%s\u201D, names more than 10000 files: the first 10000 are played.",
        path);
  }
  if (m_strUnreadableList.empty()) return;
  const std::u16string path = std::move(m_strUnreadableList);
  m_strUnreadableList.clear();
  Say(kStrListUnreadable, u"The list of files to play, \u201C%s\u201D, cannot be read.", path);
}

void CMainFrame::ReportRefusedArguments() {
  // The window is made once, at start: each name refused then is said once.
  for (const std::u16string& path : Vardel::RefusedArguments())
    Say(kStrNameHasQuote, u"\u201C%s\u201D cannot be opened: its name holds a double quote.", path);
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
    parsed = TakePaths(Vardel::QuotedItems(line), start);
  } else if (Vardel::NamesGivenFiles(line)) {
    parsed = TakeGivenFiles(Vardel::AssetListAfterSwitch(line, at), start);
  } else {
    parsed = ParseCmdLine(Vardel::AssetListAfterSwitch(line, at), start);
  }
  if (read) *read = parsed;
  return 1;
}

bool CMainFrame::TakeGivenFiles(const std::u16string& path, int& start) {
  struct stat st;
  const bool tooLarge = ::stat(QelToUTF8(path).c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
                        uint64_t(st.st_size) > kMaxListBytes;
  std::vector<std::u16string> paths;
  if (!Vardel::ReadGivenFiles(path, kMaxListBytes, paths)) {
    if (tooLarge) {
      m_bGivenTooMany = true;
    } else {
      m_strUnreadableList = path;
    }
    return false;
  }
  return TakePaths(std::move(paths), start, kMaxListEntries);
}

bool CMainFrame::TakePaths(std::vector<std::u16string> paths, int& start, size_t most) {
  std::vector<std::u16string> playable;
  for (std::u16string& path : paths) {
    if (IsPlayableEntry(path)) {
      playable.push_back(std::move(path));
    } else if (!path.empty()) {
      std::fprintf(stderr, "Dunsellow Playvane: \"%s\" is not a movie or sound file it plays; skipped\n",
                   QelToUTF8(path).c_str());
    }
  }
  // Files of which none plays leave what is playing alone.
  if (playable.empty()) return false;
  if (playable.size() > most) {
    m_nGivenCut = playable.size();
    playable.resize(most);
  }
  ClearFileList();
  for (std::u16string& path : playable) m_FileList.push_back(NewEntry(std::move(path)));
  start = 0;
  return true;
}

bool CMainFrame::ParseCmdLine(const std::u16string& path, int& start) {
  if (path.empty()) return false;
  Vardel::CVdlXmlParser parser;
  const bool opened = parser.Open(path.c_str(), kMaxListBytes);
  // Read (or unreadable): an album's list has done its work.
  ORVGF::RemoveAssetList(path);
  if (!opened) {
    // Over the size limit, too deep, a FIFO or a device, not XML: said, not an empty window.
    m_strUnreadableList = path;
    return false;
  }
  ClearFileList();
  int count = -1;
  std::u16string first;
  Vardel::CVdlXmlNode root = parser.GetRootNode();
  if (root.IsValid() && root.CompareNodeName(u"SelectedAssetList")) {
    for (Vardel::CVdlXmlNode node = root.GetChild(); node.IsValid(); node = node.NextSibling()) {
      if (node.GetType() != 1) continue;
      CQelStringW value;
      if (node.CompareNodeName(u"FirstFile")) {
        if (node.GetContentValue(value)) first = Resolved(value.c_str());
      } else if (node.CompareNodeName(u"FilePath")) {
        if (!node.GetContentValue(value)) continue;
        std::u16string entry(value.c_str());
        if (!IsPlayableEntry(entry)) continue;
        if (m_FileList.size() == kMaxListEntries) {
          m_strCutList = path;
          break;
        }
        ++count;
        if (!first.empty() && Resolved(entry) == first) start = count;
        m_FileList.push_back(NewEntry(std::move(entry)));
      }
    }
  }
  parser.Close();
  // The document and the list it replaced go back to the system, not only
  // to the allocator's free lists.
  ::malloc_trim(0);
  return true;
}

void CMainFrame::ClearFileList() {
  for (tag_FILE_INFO* info : m_FileList) delete info;
  PlayList().swap(m_FileList);
}

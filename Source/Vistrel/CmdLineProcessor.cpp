#include "CmdLineProcessor.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include "App.h"
#include "AssetListFile.h"
#include "DeviceHelper.h"
#include "GlobalFun.h"
#include "VdlCommandLineText.h"
#include "VdlGivenFiles.h"
#include "qel/QelWideText.h"

const WCHAR* CCmdLineProcessor::m_lpCmdLine = nullptr;
int CCmdLineProcessor::m_bCmdlineProcessed = 0;
int CCmdLineProcessor::m_bInitShowFullScreen = 0;

namespace {

// Lists are read up to this size, entry by entry.
constexpr size_t kMaxListBytes = ORVGF::kAssetListMaxBytes;

// A path the file system cannot take is skipped, never cut short: a cut
// path could name another file.
bool PathFits(const std::u16string& path) {
  if (Vardel::PathFitsTheSystem(path)) return true;
  std::fprintf(stderr, "Dunsellow Vistrel: %s is longer than the system takes (4095 bytes); skipped\n",
               QelTerminalPath(path).c_str());
  return false;
}

bool Accepts(const std::u16string& path) {
  return !path.empty() && CGlobalFun::IsSupportedImageFile(path.c_str()) && PathFits(path);
}

std::string Resolved(const std::u16string& path) {
  std::string utf8 = QelToUTF8(path);
  char buffer[PATH_MAX];
  return realpath(utf8.c_str(), buffer) ? std::string(buffer) : utf8;
}

// Two paths name one file when they are equal, or equal once resolved (the
// file system tells letter case apart).
bool SamePath(const std::u16string& a, const std::u16string& b) {
  if (a == b) return true;
  return !a.empty() && !b.empty() && Resolved(a) == Resolved(b);
}

namespace fs = std::filesystem;

bool IsFolder(const std::u16string& path) {
  std::error_code ec;
  return fs::is_directory(fs::path(QelToUTF8(path)), ec);
}

// The name a user knows a file or folder by: its last part, readable
// whatever bytes it is made of, isolated from the message it stands in.
std::u16string ShownName(const std::u16string& path) {
  fs::path p(QelToUTF8(path));
  if (!p.has_filename()) p = p.parent_path();
  const std::string name = p.filename().string();
  return QelIsolatedName(QelFromUTF8(name.empty() ? QelToUTF8(path) : name));
}


std::u16string Quoted(const std::u16string& path) { return u"\u201C" + ShownName(path) + u"\u201D"; }

// Why a list handed over shows nothing: one of ours is no file the user
// knows; one named on a command line is said by name.
std::u16string UnreadableList(const std::u16string& list) {
  if (list.empty() || ORVGF::IsOurAssetList(list)) return u"The pictures handed to the viewer cannot be read";
  return Quoted(list) + u" cannot be read as a list of pictures";
}

// The names of the pictures in `folder` in code-unit order, hidden files
// left out unless it is `keep`; false when the folder cannot be read.
bool PictureNamesIn(const fs::path& folder, const std::u16string& keep, std::vector<std::u16string>& names) {
  std::error_code ec;
  fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, ec);
  if (ec) return false;
  for (fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
    std::u16string name = QelFromUTF8(it->path().filename().string());
    if (name.empty() || (name[0] == u'.' && name != keep)) continue;  // hidden files
    std::error_code typeError;
    if (!fs::is_regular_file(it->path(), typeError)) continue;
    if (!CGlobalFun::IsSupportedImageFile(name.c_str())) continue;
    names.push_back(std::move(name));
  }
  std::sort(names.begin(), names.end());
  return true;
}

}  // namespace

std::u16string CCmdLineProcessor::m_strRefusal;

void CCmdLineProcessor::SetCommandLine(const WCHAR* lpCmdLine) { m_lpCmdLine = lpCmdLine; }

tag_FILE_INFO* CCmdLineProcessor::NewFileInfo(const std::u16string& path, uint32_t libId) {
  auto* info = new tag_FILE_INFO;
  info->szFilePath = path;
  info->dwLibID = libId;
  info->bInLibrary = libId != 0 ? 1 : 0;
  info->nFileType = CGlobalFun::IsSupportImage(path.c_str());
  info->bSupportRating = Vardel::CDeviceHelper::IsSupportPath(path.c_str());
  return info;
}

int CCmdLineProcessor::ProcessCommandLine(int& bFromNuvo, int& nCurIndex, int /*bPreProcess*/) {
  if (!m_lpCmdLine) return 0;
  m_bInitShowFullScreen = 0;
  m_strRefusal.clear();
  const std::u16string text(m_lpCmdLine);

  size_t option = Vardel::FindAssetSwitch(text);
  if (option != std::u16string::npos) {
    // The asset list is the text between the next two double quotes;
    // everything else ("-MBStatus" and its empty argument) plays no part.
    std::u16string assetList = Vardel::AssetListAfterSwitch(text, option);
    // A list that cannot be read is said in the window, which then shows
    // nothing rather than go on with what it showed before.
    const std::u16string unreadable = UnreadableList(assetList);
    if (Vardel::NamesGivenFiles(text)) {
      // Files a later start was given: read as if named here.
      std::vector<std::u16string> paths;
      bool cut = false;
      if (!Vardel::ReadGivenFiles(assetList, kMaxListBytes, paths, &cut)) {
        std::fprintf(stderr, "Dunsellow Vistrel: the files handed over in \"%s\" cannot be read\n",
                     QelTerminalText(assetList).c_str());
        m_strRefusal = unreadable;
        return 0;
      }
      if (cut) std::fprintf(stderr, "Dunsellow Vistrel: only the files named in the first %zu MB handed over are shown\n",
                            kMaxListBytes >> 20);
      return ProcessPaths(paths, bFromNuvo, nCurIndex);
    }
    int index = 0;
    if (!ParseCmdLine(assetList.c_str(), index)) {
      std::fprintf(stderr, "Dunsellow Vistrel: the asset list \"%s\" cannot be read\n",
                   QelTerminalText(assetList).c_str());
      m_strRefusal = unreadable;
      return 0;
    }
    bFromNuvo = 1;
    nCurIndex = index;
    m_bCmdlineProcessed = 1;
    return 1;
  }

  // Plain form: quoted paths; text outside quotes plays no part.
  return ProcessPaths(Vardel::QuotedItems(text), bFromNuvo, nCurIndex);
}

int CCmdLineProcessor::ProcessPaths(const std::vector<std::u16string>& paths, int& bFromNuvo, int& nCurIndex) {
  m_strRefusal.clear();
  auto refuse = [](std::u16string why) {
    if (m_strRefusal.empty()) m_strRefusal = std::move(why);  // the first says why
  };
  FileList found;
  std::u16string picture;
  int pictures = 0, folders = 0;
  for (const std::u16string& path : paths) {
    if (path.empty()) continue;
    if (IsFolder(path)) {
      ++folders;
      const size_t before = found.size();
      std::vector<std::u16string> names;
      if (!PathFits(path) || !PictureNamesIn(fs::path(QelToUTF8(path)), u"", names)) {
        refuse(Quoted(path) + u" cannot be read");
        continue;
      }
      const std::u16string prefix = path.back() == u'/' ? path : path + u"/";
      for (const std::u16string& name : names) {
        if (PathFits(prefix + name)) found.push_back(NewFileInfo(prefix + name));
      }
      if (found.size() == before) refuse(Quoted(path) + u" holds no pictures to show");
      continue;
    }
    if (!Accepts(path)) {
      std::error_code ec;
      const bool there = fs::exists(fs::path(QelToUTF8(path)), ec);
      refuse(Quoted(path) + (there ? u" is not a picture the viewer can show" : u" cannot be found"));
      continue;
    }
    ++pictures;
    picture = path;
    found.push_back(NewFileInfo(path));
  }
  if (found.empty()) return 0;
  m_strRefusal.clear();
  g_pApp->ClearFileList();
  FileList* list = g_pApp->GetFilelist();
  bFromNuvo = 0;
  nCurIndex = 0;
  if (pictures == 1 && folders == 0) {
    // One picture alone: the pictures of its folder, starting with it.
    for (tag_FILE_INFO* info : found) delete info;
    FindImageFilesInFolder(picture.c_str(), list, picture.c_str(), nCurIndex);
  } else {
    list->insert(list->end(), found.begin(), found.end());
  }
  m_bCmdlineProcessed = 1;
  return 1;
}

int CCmdLineProcessor::ParseCmdLine(const WCHAR* lpCmdPath, int& nCurIndex) {
  if (!lpCmdPath || !*lpCmdPath) return 0;
  // Read whole before the list changes: one that cannot be read leaves it.
  FileList found;
  std::u16string firstFile;
  int counter = -1, first = nCurIndex;
  const ORVGF::AssetListRead read =
      ORVGF::ReadAssetList(lpCmdPath, kMaxListBytes, [&](ORVGF::AssetListEntry&& entry) {
        if (entry.first) {
          firstFile = std::move(entry.path);
          return;
        }
        if (!Accepts(entry.path)) return;
        ++counter;
        if (!firstFile.empty() && SamePath(entry.path, firstFile)) first = counter;
        const uint32_t libId = entry.libFileId ? static_cast<uint32_t>(qel_wtoi(entry.libFileId->c_str())) : 0;
        found.push_back(NewFileInfo(entry.path, libId));
      });
  // Read (or unreadable): an album's list has done its work.
  ORVGF::RemoveAssetList(lpCmdPath);
  if (read == ORVGF::AssetListRead::kUnreadable) {
    for (tag_FILE_INFO* info : found) delete info;
    return 0;
  }
  if (read == ORVGF::AssetListRead::kCut)
    std::fprintf(stderr, "Dunsellow Vistrel: only the pictures named in the first %zu MB of the list are shown\n",
                 kMaxListBytes >> 20);
  g_pApp->ClearFileList();
  FileList* list = g_pApp->GetFilelist();
  list->insert(list->end(), found.begin(), found.end());
  nCurIndex = first;
  return 1;
}

void CCmdLineProcessor::FindImageFilesInFolder(const WCHAR* lpszFolder, FileList* pFileList,
                                               const WCHAR* lpszCurrentFile, int& nCurIndex) {
  nCurIndex = 0;
  if (!pFileList || !lpszCurrentFile) return;
  const std::u16string current(lpszCurrentFile);
  fs::path folder = fs::path(QelToUTF8(lpszFolder ? lpszFolder : lpszCurrentFile)).parent_path();
  std::u16string currentName = QelFromUTF8(fs::path(QelToUTF8(current)).filename().string());

  std::vector<std::u16string> names;
  PictureNamesIn(folder, currentName, names);

  if (std::find(names.begin(), names.end(), currentName) == names.end()) {
    pFileList->push_back(NewFileInfo(current));
    return;
  }
  std::u16string prefix = current.substr(0, current.size() - currentName.size());
  for (const std::u16string& name : names) {
    if (name == currentName) {
      nCurIndex = static_cast<int>(pFileList->size());
      pFileList->push_back(NewFileInfo(current));
      continue;
    }
    std::u16string path = prefix + name;
    if (PathFits(path)) pFileList->push_back(NewFileInfo(path));
  }
}

std::optional<std::u16string> CCmdLineProcessor::FromArguments(int argc, char** argv) {
  return Vardel::CommandLineFromArguments(argc, argv, "Dunsellow Vistrel");
}

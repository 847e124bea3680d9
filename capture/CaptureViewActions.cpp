// The capture album's actions: add, delete, play or view, properties,
// select all, refresh, navigate, print, e-mail, reveal, album switch and
// folder change.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <list>

#include "AlbumRecords.h"
#include "AssetListFile.h"
#include "CaptureView.h"
#include "ShowInFolder.h"
#include "DibHelper.h"
#include "DlgProperty.h"
#include "DlgWarning.h"
#include "MediaTexts.h"
#include "NuvoDlgParam.h"
#include "ORVGF.h"
#include "ORVPubTools.h"
#include "img/ImageFile.h"
#include "qel/QelMessage.h"
#include "qel/QelPath.h"
#include "qel/QelWideText.h"

namespace {

// Identifiers of the texts loaded for this file's prompts and messages; some have a built-in
// English text passed alongside them where they are loaded.
constexpr uint32_t kTextNoSelection = 53;  // 3 is the module's name
constexpr uint32_t kTextDeleteQuestion = 20;
constexpr uint32_t kTextFileMissing = 52;      // "%s" the path
constexpr uint32_t kTextRemoveMissing = 54;
constexpr uint32_t kTextNotTrashed = 55;       // followed by the paths
constexpr uint32_t kTextProgramMissing = 56;   // "%s" the program
constexpr uint32_t kTextBundleMissing = 57;    // "%s" the bundle
constexpr uint32_t kTextCannotStart = 58;      // "%s" the program
constexpr uint32_t kTextNotPrinted = 61;
constexpr uint32_t kTextMoviesNotPrinted = 71;
constexpr uint32_t kTextMovieLeftOut = 82;
constexpr uint32_t kTextMoviesLeftOut = 83;
constexpr uint32_t kWordTrash = 62;
constexpr uint32_t kWordRemove = 64;

// The button that answers yes, in its own word.
WarningButtons Verb(uint32_t id, const char16_t* builtIn, bool destructive = false) {
  // The yes-button's text is loaded for id with builtIn passed as well, and destructive goes into
  // the third field, so a caller can keep a risky button from being the default answer.
  return WarningButtons{ORVGF::vLoadResFormat(id, "", builtIn), {}, destructive};
}

// The loaded format takes one string argument, and value is put into it once. For example, the
// file-missing format with "/cam/a.jpg" gives: The file "/cam/a.jpg" no longer exists.
std::u16string Format(uint32_t id, const std::u16string& value, const char16_t* builtIn) {
  std::u16string format = ORVGF::vLoadResFormat(id, "s", builtIn);
  CQelStringW text;
  text.Format(format.c_str(), value.c_str());
  return text.c_str();
}

// An empty path is false without asking the file system.
bool Exists(const std::u16string& path) { return !path.empty() && QelPathFileExists(path.c_str()); }

// Gives the full path of name inside the module's content folder.
std::u16string ContentsItem(const char16_t* name) {
  return ORVGF::PathAppend(ORVGF::GetModuleContentPath(nullptr), name);
}

}  // namespace

// Any detail goes after the loaded text, separated by a blank line. When the loaded text is empty,
// the detail stands alone with no leading blank line.
void CCaptureView::Message(uint32_t id, const std::u16string& detail, uint32_t flags) {
  std::u16string text = ORVGF::vLoadResString(id);
  if (!detail.empty()) text += (text.empty() ? u"" : u"\n\n") + detail;
  vMessageBox(ORVGF::vGetLastPopupWindow(), text.c_str(), u"", flags);
}

// Returns the shown album's selected records in the order GetSelectItems reports them. When
// indexes is given, it gets the album index of each returned record at the same position; selected
// items without data are skipped in both. With no album or no selection, both stay empty.
std::vector<_THUMBDATA*> CCaptureView::SelectedRecords(std::vector<int32_t>* indexes) const {
  std::vector<_THUMBDATA*> out;
  PubQelmar::QelAlbum* shown = ShownAlbum();
  if (!shown) return out;
  int32_t n = shown->GetSelectCount();
  if (n <= 0) return out;
  // The buffer is sized from the selection count and starts at -1.
  std::vector<int32_t> picked(size_t(n), -1);
  n = shown->GetSelectItems(n, picked.data());
  // GetSelectItems may report fewer items than asked for, and a negative count leaves nothing.
  picked.resize(size_t(std::max(n, 0)));
  for (int32_t i : picked) {
    if (auto* r = static_cast<_THUMBDATA*>(shown->GetItemDataByIndex(i))) {
      out.push_back(r);
      if (indexes) indexes->push_back(i);
    }
  }
  return out;
}

// Returns true only when the record's file still exists. Otherwise the user is offered Remove;
// either answer returns false, so the caller stops its action.
bool CCaptureView::ConfirmExists(_THUMBDATA* record, int32_t index) {
  if (QelPathFileExists(record->path)) return true;
  std::u16string text = Format(kTextFileMissing, record->path, u"The file \"%s\" no longer exists.") + u"\n\n" +
                        ORVGF::vLoadResString(kTextRemoveMissing);
  if (vMessageBox(ORVGF::vGetLastPopupWindow(), text.c_str(), u"", kWarnOKCancel, Verb(kWordRemove, u"Remove")) ==
      0) {
    {
      std::lock_guard<std::mutex> lock(m_lock);
      // Type 0 is what RemoveBroken and the worker treat as gone. It is set under m_lock because
      // the worker reads records under that lock.
      record->type = 0;
    }
    // The removal is posted, not done here. OnMessage's case 0 later runs CleanBroken from the
    // message loop, after the caller has returned.
    PostMessage(m_hWindow, kAlbumMessage, 0, index);
  }
  return false;
}

// Adds one photo (type 1) or movie (type 2) at the head of both its type's album and album 0.
// Returns 1 when added and 0 when rejected. A rejected call changes nothing, and album 0 must
// exist.
int32_t CCaptureView::AddFile(int32_t type, const WCHAR* path) {
  if ((type != 1 && type != 2) || !path || !QelPathFileExists(path) || !m_pAlbums[0]) return 0;
  auto* record = new _THUMBDATA(type, path);
  ORVGF::vGetFileModifyTime(path, record->fileTime);
  record->SetDib(MakeThumbnail(type, path));
  // A file no thumbnail can be made of still belongs to the album.
  if (!record->dib) m_broken.insert(record);
  m_records.push_back(record);
  // While this flag is set, OnAlbumEvent ignores the selection and current-item events that
  // InsertHead may raise.
  m_bInserting = true;
  if (PubQelmar::QelAlbum* typed = m_pAlbums[TypeAlbum(type)]) typed->InsertHead(record);
  m_pAlbums[0]->InsertHead(record);
  m_bInserting = false;
  // The new file would be hidden in the other type's album, so album 0 is shown instead.
  if (m_nShown != 0 && m_nShown != TypeAlbum(type)) {
    // The new file is not in the shown album: show every file.
    reinterpret_cast<PubQelmar::QelElement*>(ShownAlbum())->Show(0);
    m_nShown = 0;
    reinterpret_cast<PubQelmar::QelElement*>(ShownAlbum())->Show(1);
  }
  if (m_pSelector) m_pSelector->SetSel(m_nShown);
  // Index 0 is where InsertHead put the new record.
  ResetFocus(ShownAlbum(), 0, true);
  // The cache is only a cache: a file it cannot take stays in the album.
  if (record->dib && !(m_pDB && m_pDB->InsertOneRecord(record))) {
    std::fprintf(stderr, "capture album: thumbnail of %s not stored\n", QelTerminalText(path).c_str());
  }
  return 1;
}

// Drops every item that has no data, has type 0 or has no file, from every album. The walk goes
// from the last index down so that DeleteItem never shifts an index still to be visited. A record
// shared by two albums is collected once, and it is forgotten only after all albums let go of it.
void CCaptureView::RemoveBroken() {
  std::vector<_THUMBDATA*> gone;
  m_bDeleting = true;
  for (PubQelmar::QelAlbum* album : m_pAlbums) {
    if (!album) continue;
    for (int32_t i = album->GetNumOfItem() - 1; i >= 0; --i) {
      auto* r = static_cast<_THUMBDATA*>(album->GetItemDataByIndex(i));
      if (r && r->type != 0 && QelPathFileExists(r->path)) continue;
      album->DeleteItem(i);
      if (r) {
        r->type = 0;
        if (std::find(gone.begin(), gone.end(), r) == gone.end()) gone.push_back(r);
      }
    }
  }
  m_bDeleting = false;
  for (_THUMBDATA* r : gone) {
    if (m_pDB) m_pDB->DeleteOneRecord(r);
    Forget(r);
  }
}

int32_t CCaptureView::DeleteSelection() {
  std::vector<int32_t> indexes;
  std::vector<_THUMBDATA*> picked = SelectedRecords(&indexes);
  if (picked.empty()) return 0;
  std::u16string question = ORVGF::vLoadResString(kTextDeleteQuestion);
  // Moving files to the Trash is never what Return does.
  if (vMessageBox(ORVGF::vGetLastPopupWindow(), question.c_str(), u"", kWarnYesNo,
                  Verb(kWordTrash, u"Move to Trash", true)) != 0)
    return 0;
  // The worker is stopped and its finished thumbnails are taken first. This way no helper thread
  // still holds a record, and m_ready holds none, when RemoveBroken forgets it.
  StopThumbThread();
  TakeReady();
  std::list<CQelStringW> paths;
  for (_THUMBDATA* r : picked) paths.emplace_back(r->path);
  std::vector<CQelStringW> failed;
  CORVPubTools::DeleteFile(paths, nullptr, 1, 1, &failed);
  // Only the files that went to the Trash leave the album and the cache.
  std::u16string stayed;
  for (_THUMBDATA* r : picked) {
    // A file reported as failed but already gone from disk still leaves the album.
    bool kept = std::any_of(failed.begin(), failed.end(), [&](const CQelStringW& f) { return f == r->path; });
    if (kept && QelPathFileExists(r->path)) {
      stayed += std::u16string(r->path) + u"\n";
      continue;
    }
    std::lock_guard<std::mutex> lock(m_lock);
    r->type = 0;
  }
  RemoveBroken();
  if (PubQelmar::QelAlbum* shown = ShownAlbum()) {
    int32_t n = shown->GetNumOfItem();
    // Focus goes to the first selected index, clamped to the new last item. For example, with
    // items 7 to 9 deleted out of 10, n is 7 and 7 becomes 6. An emptied album gives -1.
    int32_t current = indexes.empty() ? 0 : indexes.front();
    if (current >= n) current = n - 1;
    ResetFocus(shown, current, true);
  }
  if (!stayed.empty()) Message(kTextNotTrashed, stayed);
  return stayed.size() < paths.size() ? 1 : 0;
}

// The command line is "program", then extra if any, then -AssetFilePath with the list and an empty
// -MBStatus. Whenever the program is not launched, the asset list is removed and 0 is returned.
// Execute must return exactly 1 for success.
int32_t CCaptureView::RunApplication(const std::u16string& program, const std::u16string& assetList,
                                     const std::u16string& extra) {
  if (!Exists(program)) {
    ORVGF::RemoveAssetList(assetList);  // nobody will read it
    Message(0, Format(kTextProgramMissing, program, u"The program \"%s\" is not installed."));
    return 0;
  }
  if (!Exists(assetList)) return 0;
  std::u16string line = u"\"" + program + u"\"";
  if (!extra.empty()) line += u" " + extra;
  line += u" -AssetFilePath \"" + assetList + u"\" -MBStatus \"\"";
  if (CORVPubTools::Execute(nullptr, line.c_str()) == 1) return 1;
  ORVGF::RemoveAssetList(assetList);
  Message(0, Format(kTextCannotStart, program, u"The program \"%s\" could not be started."));
  return 0;
}

// The first selected record decides the type and is the file opened. With one selection, every
// item of that type in the shown album is listed. With several, only the selected ones of that
// type are listed.
int32_t CCaptureView::PlaySelection() {
  std::vector<int32_t> indexes;
  std::vector<_THUMBDATA*> picked = SelectedRecords(&indexes);
  if (picked.empty()) return 0;
  _THUMBDATA* first = picked.front();
  if (!ConfirmExists(first, indexes.front())) return 0;
  int32_t type = first->type;
  // The file may have changed since its thumbnail was made.
  if (unsigned char* fresh = MakeThumbnail(type, first->path)) {
    {
      std::lock_guard<std::mutex> lock(m_lock);
      first->SetDib(fresh);
    }
    if (PubQelmar::QelAlbum* shown = ShownAlbum()) PutThumbnail(shown->GetItemByIndex(indexes.front()), first);
  }
  std::vector<CQelStringW> files;
  PubQelmar::QelAlbum* shown = ShownAlbum();
  if (picked.size() == 1) {
    for (int32_t i = 0, n = shown->GetNumOfItem(); i < n; ++i) {
      auto* r = static_cast<_THUMBDATA*>(shown->GetItemDataByIndex(i));
      if (r && r->type == type) files.emplace_back(r->path);
    }
  } else {
    for (_THUMBDATA* r : picked) {
      if (r->type == type) files.emplace_back(r->path);
    }
  }
  CQelStringW list = ORVGF::CreateXMLFile(files, CQelStringW(first->path));
  // An empty list name means the asset list was not made, so nothing is launched.
  if (list.IsEmpty()) return 0;
  // Type 1 opens the first bundle in the module's content folder; any other type opens the second.
  std::u16string program = ContentsItem(type == 1 ? u"Dunsellow Vistrel.app" : u"Dunsellow Playvane.app");
  return RunApplication(program, list.c_str(), u"");
}

int32_t CCaptureView::ShowProperties() {
  std::vector<int32_t> indexes;
  std::vector<_THUMBDATA*> picked = SelectedRecords(&indexes);
  // The dialog describes exactly one file.
  if (picked.size() != 1) return 0;
  _THUMBDATA* r = picked.front();
  if (!ConfirmExists(r, indexes.front())) return 0;
  std::u16string path = r->path;
  // The folder is the text before the last '/'. For example, "/cam/a.jpg" gives "/cam". A path
  // with no '/' is kept whole, since substr takes npos as the end.
  std::u16string folder = path.substr(0, path.rfind(u'/'));
  std::u16string size, date = ORVGF::vFileTimeToString(r->fileTime);
  ORVGF::vGetFileSizeText(path, size);
  std::u16string name = QelPathFindFileName(path.c_str());
  WindowRef parent = ORVGF::vGetLastPopupWindow();
  // Type 1 gets the image dialog, and every other type the video dialog.
  if (r->type == 1) {
    tagIMAGE_PROPERTY property{name, folder, size, date, {}};
    ORVGF::vGetImageFileResolution(path, property.fileFormat);
    CDlgImageProperty dialog(property, parent);
    // When the dialog cannot be created, 0 is returned and nothing is shown.
    if (!dialog.Create(u"ImageProperty.aui", nullptr, parent)) return 0;
    dialog.DoModal();
    return 1;
  }
  tagVIDEO_PROPERTY property{name, folder, size, date, {}, {}, {}};
  ORVGF::vGetVideoFileProperty(path, property.mediaDuration, property.audioFormat, property.videoFormat);
  CDlgVideoProperty dialog(property, parent);
  if (!dialog.Create(u"VideoProperty.aui", nullptr, parent)) return 0;
  dialog.DoModal();
  return 1;
}

int32_t CCaptureView::SelectAll() {
  PubQelmar::QelAlbum* shown = ShownAlbum();
  if (!shown || shown->GetNumOfItem() == 0) return 0;
  // Index -1 applies to every item, and 1 selects them. SwitchAlbum passes 0 to clear instead.
  tagAlbumSeleNotify all{{-1, 1, 0}};
  shown->SetSelect(&all);
  return 1;
}

int32_t CCaptureView::Refresh() {
  std::error_code ec;
  // The error_code overload makes an unreadable path return 0 instead of throwing, before anything
  // is unloaded.
  if (!std::filesystem::is_directory(QelToUTF8(m_strFolder), ec)) return 0;
  // Everything loaded is dropped first; the result is LoadFolder's.
  UnInit();
  return LoadFolder();
}

int32_t CCaptureView::Navigate() {
  if (PubQelmar::QelAlbum* shown = ShownAlbum()) shown->NavigateItem(0);
  return 1;
}

int32_t CCaptureView::HandOver(bool print) {
  // Only the records are needed here, not their indexes.
  std::vector<_THUMBDATA*> picked = SelectedRecords();
  if (picked.empty()) {
    vMessageBox(m_hWindow, ORVGF::vLoadResString(kTextNoSelection).c_str(), u"", kWarnOK);
    return 0;
  }
  const char16_t* bundleName = print ? u"Printwell.bundle" : u"ZylEmail.bundle";
  std::vector<std::u16string> files;
  std::vector<std::u16string> leftOut;
  for (_THUMBDATA* record : picked) {
    // Photos are printed; movies chosen with them stay out.
    if (!print || record->type == 1) files.emplace_back(record->path);
    else leftOut.emplace_back(record->path);
  }
  // Only movies were chosen for printing, so there is nothing to print.
  if (files.empty()) {
    const std::u16string text = ORVGF::vLoadResFormat(
        kTextMoviesNotPrinted, "", u"Movies cannot be printed. Choose one or more photos to print.");
    vMessageBox(m_hWindow, text.c_str(), u"", kWarnOK);
    return 0;
  }
  if (!leftOut.empty()) {
    // Said before the print dialog, which shows the photos alone.
    const std::u16string text = MoviesLeftOutText(
        leftOut,
        ORVGF::vLoadResFormat(kTextMovieLeftOut, "s",
                              u"Movies cannot be printed, so the movie you chose is left out: %s. The photos are "
                              u"printed."),
        ORVGF::vLoadResFormat(kTextMoviesLeftOut, "d",
                              u"Movies cannot be printed, so the %d movies you chose are left out. The photos are "
                              u"printed."));
    vMessageBox(m_hWindow, text.c_str(), u"", kWarnOK);
  }
  bool found = false;
  const int32_t result =
      CallBundleDialog(bundleName, print ? "NuvoPrintDlg" : "OrvMailDlg", files, m_hWindow, print, nullptr, &found);
  // A missing bundle is checked before its result is read.
  if (!found) {
    Message(0, Format(kTextBundleMissing, bundleName, u"\"%s\" is not installed."));
    return 0;
  }
  if (print) {
    // For printing, a result of 0 counts as success, and 5 also tells the user nothing was
    // printed.
    if (result == 5) vMessageBox(m_hWindow, ORVGF::vLoadResString(kTextNotPrinted).c_str(), u"", kWarnOK);
    return result ? 0 : 1;
  }
  return result == 1 ? 1 : 0;  // done; nothing sent and a refused record are not
}

int32_t CCaptureView::Reveal() {
  std::vector<int32_t> indexes;
  std::vector<_THUMBDATA*> picked = SelectedRecords(&indexes);
  // Only one selected, existing file is revealed.
  if (picked.size() != 1 || !ConfirmExists(picked.front(), indexes.front())) return 0;
  return ORVGF::ShowInFolder(m_hWindow, picked.front()->path);
}

int32_t CCaptureView::SwitchAlbum() {
  if (!m_pSelector) return 0;
  int32_t chosen = m_pSelector->GetSel();
  // Only an existing album 0 to 2 other than the shown one is switched to.
  if (chosen < 0 || chosen > 2 || chosen == m_nShown || !m_pAlbums[chosen]) return 0;
  // The worker walks the shown album's items, so it is stopped before another album is shown.
  StopThumbThread();
  PubQelmar::QelAlbum* old = ShownAlbum();
  reinterpret_cast<PubQelmar::QelElement*>(old)->Show(0);
  tagAlbumSeleNotify none{{-1, 0, 0}};
  // With m_bDeleting set, OnAlbumEvent sends no notification for the cleared selection.
  m_bDeleting = true;  // its selection goes quietly
  old->SetSelect(&none);
  m_bDeleting = false;
  m_nShown = chosen;
  reinterpret_cast<PubQelmar::QelElement*>(ShownAlbum())->Show(1);
  // An empty album gets -1 instead of 0.
  ResetFocus(ShownAlbum(), ShownAlbum()->GetNumOfItem() > 0 ? 0 : -1, true);
  return 1;
}

int32_t CCaptureView::ChangeFolder(const WCHAR* folder) {
  if (!folder) return 0;
  // Letter case makes another folder on Linux: compared exactly.
  std::u16string path = folder;
  while (path.size() > 1 && path.back() == u'/') path.pop_back();
  std::u16string current = m_strFolder;
  while (current.size() > 1 && current.back() == u'/') current.pop_back();
  if (path == current) return 1;
  m_strFolder = path;
  // The new folder is stored before Refresh checks that it is a directory.
  return Refresh();
}

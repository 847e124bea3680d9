/*
 * Keeps a list of formats and a selected index, turns them into a request for the desktop file
 * chooser and runs that chooser modally. While the chooser is up, Told relays its show, filter and
 * selection moments to the virtual handlers. After it returns, RunNavDialog builds the reply, then
 * calls accept, the format follow-up, the user action and terminate, in that order. The save
 * subclass keeps its name in step with the chosen format through SetFormatSelection, both during
 * the dialog and once afterwards. The reply stays readable until ReleaseNavDialog or the next run.
 */
#include "NavDialog.h"

#include <filesystem>

#include "qel/QelWideText.h"
#include "qel/QelWindow.h"

namespace {

std::vector<std::string> SplitExtensions(const WCHAR* list) {
  std::vector<std::string> out;
  if (!list) return out;
  std::u16string all(list), one;
  // The trailing "|" flushes the last piece, and empty pieces are dropped, so "|.JPG||.JPEG" gives
  // ".JPG" and ".JPEG".
  for (char16_t c : all + u"|") {
    if (c == u'|') {
      if (!one.empty()) out.push_back(QelToUTF8(one));
      one.clear();
    } else {
      one.push_back(c);
    }
  }
  return out;
}

bool EndsWith(const std::u16string& s, const std::u16string& tail) {
  return tail.size() <= s.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The folder a location stands for: itself, or the folder holding a file.
std::string StartFolder(const FSRef* location) {
  if (!location || location->path.empty()) return {};
  std::error_code ec;
  std::filesystem::path p(location->path);
  if (std::filesystem::is_directory(p, ec)) return p.string();
  // A path that does not exist yields empty, which leaves the start folder to the chooser; errors
  // count as false rather than throwing.
  if (std::filesystem::exists(p, ec) && std::filesystem::is_directory(p.parent_path(), ec))
    return p.parent_path().string();
  return {};
}

}  // namespace

CNavDialog::CNavDialog() = default;

CNavDialog::~CNavDialog() {
  ReleaseNavDialog();
  ClearNavFormat();
}

int32_t CNavDialog::InitNavDialog(CQelWindow* parent, const WCHAR* title, uint32_t flags) {
  parent_ = parent;
  title_ = title ? std::u16string(title) : std::u16string();
  flags_ = flags;
  return 1;
}

void CNavDialog::ClearNavFormat() { formats_.clear(); }

void CNavDialog::ResetNavFormat(const tagNavFormat* formats, int32_t count, int32_t selected) {
  ClearNavFormat();
  // A null array adds no formats, yet the selection is still taken; null descriptions become
  // empty.
  for (int32_t i = 0; formats && i < count; ++i) {
    Format f;
    if (formats[i].description) f.description = formats[i].description;
    f.extensions = SplitExtensions(formats[i].extensions);
    formats_.push_back(std::move(f));
  }
  selected_ = selected;
}

void CNavDialog::SetFormatSelection(int32_t index) { selected_ = index; }

bool CNavDialog::FilterAccepts(const std::u16string& name, bool isFolder) const {
  if (isFolder || formats_.empty()) return true;
  // A selection out of range hides every file, while folders stay listed.
  if (name.empty() || selected_ < 0 || size_t(selected_) >= formats_.size()) return false;
  return qel::NameHasExtension(QelToUTF8(name), formats_[size_t(selected_)].extensions);
}

int32_t CNavDialog::RunNavDialog(NAV_TYPE type, const FSRef* location) {
  // Clears the previous run's reply first, so a handler asking during this run sees an empty
  // reply, not the last one.
  ReleaseNavDialog();
  qel::FileChooserRequest request;
  request.action = type == NAV_SAVE     ? qel::FileChooserRequest::kSave
                   : type == NAV_FOLDER ? qel::FileChooserRequest::kSelectFolder
                                        : qel::FileChooserRequest::kOpen;
  request.parent = CQelWindow::FetchQelWindow(parent_);
  request.title = title_;
  request.folder = StartFolder(location);
  if (type != NAV_FOLDER) {
    for (const Format& f : formats_) request.filters.push_back({f.description, f.extensions});
    request.selectedFilter = selected_;
  }
  // Only the user's own Return, Enter or Escape answers the dialog.
  request.realAnswerKeysOnly = true;
  // In the middle of the main screen, whatever window it is over.
  request.onMainScreen = true;
  request.told = [this](qel::FileChooserEvent& event) { Told(event); };
  PrepareRequest(request);
  // A pane hears the user's format choices itself (and shows what they
  // change); each choice reaches SetFormatSelection once.
  pane_tells_format_ = request.pane && request.pane->changed;
  has_dialog_ = true;
  NavDialogCreated();

  qel::FileChooserResult result = qel::RunFileChooser(request);
  NavCBRec record;
  if (result.chosen) {
    record.event = kNavCBAccept;
    // Accept is sent before the reply is built, so a handler sees only the cleared reply at this
    // point.
    HandleNavEventMessage(kNavCBAccept, record);
  }
  reply_ = NavReplyRecord{};
  reply_.validRecord = result.chosen;
  reply_.format = result.filter;
  for (const std::string& path : result.paths) {
    FSRef ref;
    // Items whose reference cannot be made are skipped.
    if (FSPathMakeRef(path.c_str(), &ref, nullptr) == noErr || type == NAV_SAVE) {
      if (ref.path.empty()) ref.path = path;
      reply_.selection.push_back(ref);
    }
  }
  // A chooser answer whose items were all skipped becomes invalid, and is then reported as a
  // cancel.
  if (reply_.selection.empty()) reply_.validRecord = false;
  // A choice the chooser could not tell while it was up (a portal's).
  if (type == NAV_OPEN && result.filter >= 0 && result.filter != selected_) {
    SetFormatSelection(result.filter);
  } else if (type == NAV_SAVE && reply_.validRecord) {
    // Only a valid save gets here, so FollowFormat can rely on the selection holding an item.
    FollowFormat(reply_, result.filter);
  }
  // Nothing the program can use counts as cancelled.
  record = NavCBRec{};
  record.event = kNavCBUserAction;
  record.userAction = !reply_.validRecord ? kNavUserActionCancel
                      : type == NAV_SAVE  ? kNavUserActionSaveAs
                      : type == NAV_OPEN  ? kNavUserActionOpen
                                          : kNavUserActionChoose;
  HandleUserAction(record.userAction, reply_);
  record = NavCBRec{};
  record.event = kNavCBTerminate;
  HandleNavEventMessage(kNavCBTerminate, record);
  return 1;
}

void CNavDialog::Told(qel::FileChooserEvent& event) {
  NavCBRec record;
  switch (event.kind) {
    case qel::FileChooserEvent::kShown:
      record.event = kNavCBStart;
      HandleNavStartEventMessage(record);
      // The list shows the format selected now.
      if (selected_ >= 0 && size_t(selected_) < formats_.size()) event.filter = selected_;
      break;
    case qel::FileChooserEvent::kFilter:
      // Every choice of the user's, the format selected already included.
      if (event.filter >= 0 && !pane_tells_format_) SetFormatSelection(event.filter);
      break;
    case qel::FileChooserEvent::kSelection:
      record.event = kNavCBSelectEntry;
      record.item = event.file;
      HandleNavEventMessage(kNavCBSelectEntry, record);
      break;
  }
}

void CNavDialog::ReleaseNavDialog() {
  has_dialog_ = false;
  reply_ = NavReplyRecord{};
}

bool CNavDialog::GetNavReply(NavReplyRecord& reply) const {
  if (!has_dialog_) return false;
  reply = reply_;
  return true;
}

int32_t CNavDialog::GetFSRefFromNavReply(const NavReplyRecord& reply, FSRef* out) {
  // Only the first item is taken; later items of a multiple choice are ignored.
  if (!out || !reply.validRecord || reply.selection.empty()) return 0;
  *out = reply.selection.front();
  return 1;
}

// ---- save dialog ----

void CNavSaveDialog::SetDefaultSaveName(const WCHAR* name) { save_name_ = name ? std::u16string(name) : u""; }

std::u16string CNavDialog::NameForFormat(const std::u16string& saveName, int32_t index) const {
  std::u16string name = saveName;
  // Dots are trimmed from both ends first: "..photo.JPG." becomes "photo.JPG", and a name made
  // only of dots becomes empty.
  size_t first = name.find_first_not_of(u'.');
  name = first == std::u16string::npos ? std::u16string() : name.substr(first);
  while (!name.empty() && name.back() == u'.') name.pop_back();

  std::u16string wanted;
  // An index out of range, or a format without extensions, leaves wanted empty, so a known
  // extension is only removed: "a.JPG" becomes "a".
  if (index >= 0 && size_t(index) < formats_.size() && !formats_[size_t(index)].extensions.empty())
    wanted = QelFromUTF8(formats_[size_t(index)].extensions.front());
  bool replaced = false;
  // Formats and their extensions are tried in list order, and only the first match is replaced.
  // With .JPG and .JPEG listed and .PNG chosen, ".JPG" does not end "photo.JPEG" but ".JPEG" does,
  // so the result is "photo.PNG".
  for (const Format& f : formats_) {
    for (const std::string& ext : f.extensions) {
      std::u16string e = QelFromUTF8(ext);
      if (!replaced && EndsWith(name, e)) {
        name = name.substr(0, name.size() - e.size()) + wanted;
        replaced = true;
      }
    }
  }
  if (!replaced) name += wanted;
  return name;
}

void CNavSaveDialog::SetFormatSelection(int32_t index) {
  // The name is rewritten from the new index before that index is stored. NameForFormat takes the
  // index as an argument and does not read selected_.
  save_name_ = NameForFormat(save_name_, index);
  selected_ = index;
}

void CNavSaveDialog::HandleUserAction(int32_t action, NavReplyRecord& reply) {
  if (action == kNavUserActionSaveAs) NavSave(reply);
}

void CNavDialog::FollowFormatName(NavReplyRecord& reply, int32_t format, std::u16string& saveName) {
  // A chooser that cannot follow the format while it is up: the name takes
  // the chosen format's extension now.
  std::filesystem::path chosen(reply.selection.front().path);
  saveName = QelFromUTF8(chosen.filename().string());
  // Called from CNavSaveDialog::FollowFormat, saveName is save_name_ itself, so the virtual
  // SetFormatSelection rewrites it in place before the path is rebuilt. A negative format keeps
  // the current selection. For "/home/u/pic.JPG" and the .PNG format, the path becomes
  // "/home/u/pic.PNG".
  SetFormatSelection(format >= 0 ? format : selected_);
  reply.selection.front().path = (chosen.parent_path() / QelToUTF8(saveName)).string();
}

void CNavSaveDialog::FollowFormat(NavReplyRecord& reply, int32_t format) {
  FollowFormatName(reply, format, save_name_);
}

// The chooser opens with the current save name filled in.
void CNavSaveDialog::PrepareRequest(qel::FileChooserRequest& request) { request.name = save_name_; }

/*
 * Entry for the mail dialog. It rejects a malformed parameter block with -1, then splits the items
 * into sendable files and skipped names with their reasons. It loads the string table, reports
 * skipped files, and shows the confirm dialog. On OK it copies the files into a private folder
 * through CMailRun, showing a progress window when one can be created. It returns 0 when nothing
 * was attempted or nothing could be sent, and 1 once the confirm dialog is reached or its layout
 * fails.
 */
#include "MailEntry.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "AppHelper.h"
#include "DlgEmail.h"
#include "DlgWarning.h"
#include "MailFiles.h"
#include "MailRun.h"
#include "MailRunFolder.h"
#include "MailTexts.h"
#include "MyProgress.h"
#include "qel/QelCore.h"
#include "qel/QelLayout.h"
#include "qel/QelObject.h"
#include "qel/QelWideText.h"

// Left pointing at the caller's block for code elsewhere that reads it.
NuvoDLGPARAM* g_pDlgParam = nullptr;

namespace {

// The string table for the length of the call.
class ResourceTable {
 public:
  // Installs the table for the length of the call; the destructor clears and releases it on every
  // return path.
  explicit ResourceTable(QelObject table) : m_table(table) {
    g_AppHelper.SetResAui(reinterpret_cast<PubQelmar::QelAUI*>(table));
  }
  ~ResourceTable() {
    g_AppHelper.SetResAui(nullptr);
    Qel0Release(m_table);
  }
  ResourceTable(const ResourceTable&) = delete;
  ResourceTable& operator=(const ResourceTable&) = delete;

 private:
  QelObject m_table;
};

// kMailMissing, and kMailSendable (never passed here), fall out of the switch into the "not found"
// text.
std::u16string WhyNotSent(MailFileCheck check) {
  switch (check) {
    case kMailNameUnreadable:
      return MailText(kTextNameUnreadable, "", u"its name is not valid text, so it cannot be found");
    case kMailLink:
      return MailText(kTextIsALink, "", u"a link: only files themselves are sent");
    case kMailNotAFile:
      return MailText(kTextNotAFile, "", u"not a plain file");
    case kMailOtherType:
      return MailText(kTextOtherType, "", u"only JPEG and BMP photos and QuickTime movies are sent");
    case kMailMissing:
    case kMailSendable:
      break;
  }
  return MailText(kTextMissing, "", u"not found: it was moved or deleted");
}

}  // namespace

int32_t DoMailDlg(NuvoDLGPARAM* param, void*) {
  // A size different from this build's structure, or a negative count, is refused before any item
  // is read.
  if (!param || param->size != sizeof(NuvoDLGPARAM) || param->count < 0) return -1;
  if (param->count != 0 && !param->items) return -1;
  g_pDlgParam = param;

  std::vector<std::unique_ptr<_EMAILFILEINFO>> owned;
  EmailFileList files;
  std::vector<std::pair<std::u16string, MailFileCheck>> left;  // what cannot be sent, with why
  for (int32_t i = 0; i < param->count; ++i) {
    int32_t kind = 0;
    const WCHAR* path = param->items[i].path;
    const MailFileCheck check = CheckMailFile(path, &kind);
    if (check != kMailSendable) {
      // As the name is read, and set apart: a right-to-left name cannot turn the line round.
      if (path && *path) left.emplace_back(QelIsolatedName(MailFileName(path)), check);
      continue;
    }
    owned.push_back(std::make_unique<_EMAILFILEINFO>());
    owned.back()->path = path;
    owned.back()->kind = kind;
    files.push_back(owned.back().get());
  }
  // An empty selection shows nothing.
  if (files.empty() && left.empty()) return 0;

  std::u16string ui;
  if (!GetUIPath(&ui)) return 0;
  QelObject table = QelCreateAUIW((ui + u"AUIUEmailRes.aui").c_str());
  if (!table) std::fprintf(stderr, "e-mail: the texts \"%sAUIUEmailRes.aui\" cannot be loaded\n",
                           QelTerminalText(ui).c_str());
  ResourceTable texts(table);

  // Files deleted outside the program, links, names that are not text: said, never dropped quietly.
  std::u16string skipped;
  // One line per file, "name (reason)", joined by newlines.
  for (const auto& [name, check] : left) skipped += (skipped.empty() ? u"" : u"\n") + name + u" (" + WhyNotSent(check) + u")";
  // When nothing is sendable, the warning replaces the dialog; otherwise the warning comes first
  // and the dialog follows.
  if (files.empty()) {
    const std::u16string text =
        qel_format(MailText(kTextNoneSendable, "s", u"None of these files can be sent:\n%s").c_str(), skipped.c_str());
    vMessageBox(param->parent, text.c_str(), nullptr, kWarnOK);
    return 0;
  }
  if (!skipped.empty()) {
    const std::u16string text = qel_format(
        MailText(kTextSomeNotSendable, "s", u"These files cannot be sent and are left out:\n%s").c_str(),
        skipped.c_str());
    vMessageBox(param->parent, text.c_str(), nullptr, kWarnOK);
  }

  CDlgEmail confirm(&files, param->parent);
  if (!confirm.Create((ui + u"Email.aui").c_str(), nullptr, param->parent)) {
    std::fprintf(stderr, "e-mail: the layout \"%sEmail.aui\" cannot be created\n", QelTerminalText(ui).c_str());
    return 1;
  }
  confirm.RepositionWindow(param->parent ? 1 : 0);
  const int32_t answer = confirm.DoModal();
  // Stops preview reading as soon as the modal loop returns, whatever the answer.
  confirm.StopPreview();
  if (answer != CQelDialog::kResultOK) return 1;

  std::u16string folder;
  if (!GetSaveFilePath(&folder)) {
    const std::u16string text =
        MailText(kTextNoFolder, "", u"The files cannot be copied: no private folder could be made for them.");
    vMessageBox(nullptr, text.c_str(), nullptr, kWarnOK);
    return 1;
  }
  std::vector<std::u16string> sources;
  for (const _EMAILFILEINFO* file : files) sources.emplace_back(file->path.c_str());
  // Passes whether the user left the generated subject unchanged, along with the text itself.
  CMailRun run(std::move(sources), folder, confirm.GetEmailSubject().c_str(), confirm.SubjectIsDefault());
  CMyProgress progress(param->parent);
  // Without a progress window the copy still runs, with null in place of the window.
  if (progress.Create((ui + u"processing.aui").c_str(), nullptr, param->parent)) {
    progress.RepositionWindow(param->parent ? 1 : 0);
    run.Run(&progress);
  } else {
    run.Run(nullptr);
  }
  return 1;
}

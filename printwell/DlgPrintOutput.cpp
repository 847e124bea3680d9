// What the print dialog makes: a print job (to a printer or a PDF file) or
// the pages as picture files, with what the footer says afterwards.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "CPrintManager.h"
#include "DlgPrint.h"
#include "DlgWarning.h"
#include "NameTooLong.h"
#include "PrintTexts.h"
#include "ReplaceFinalName.h"
#include "os/UserFolders.h"
#include "print/PrintSystem.h"
#include "qel/QelFileChooser.h"
#include "qel/QelWideText.h"

namespace {

// Both values go only into picture-file requests, as the resolution and the quality that
// OnSaveImages hands to the progress run.
constexpr int32_t kPictureResolution = 300;
constexpr int32_t kPictureQuality = 90;

}  // namespace

// Called only after a print or picture save that succeeded; from then on the outcome reads as
// printed and the Cancel button is labelled Close.
void CDlgPrint::Done() {
  m_outcome = kPrinted;
  if (qel::Element* cancel = Find("butn_Cancel")) cancel->SetText(PrintText(kTextClose, "", u"Close"));
}

// Any printer but the file destination passes at once. For that destination, a save chooser asks
// for a PDF path, and no output file is set when the user backs out or the name is too long.
bool CDlgPrint::EnsureOutputFile() {
  WCHAR current[kZylTextUnits] = {};
  m_pManager->GetCurrentPrinterName(current);
  if (QelToUTF8(current) != print::kPrintToFileName) return true;
  qel::FileChooserRequest ask;
  ask.action = qel::FileChooserRequest::kSave;
  ask.parent = this;
  ask.folder = plat::DocumentsFolder();
  ask.name = u"Photos.pdf";
  ask.filters.push_back({u"PDF (*.pdf)", {".pdf"}});
  // The replace question is asked about the name as WithExtension gives it with ".pdf"; the
  // integer argument is not used.
  AskBeforeReplacingFinalName(ask, GetWindowRef(), [](const std::string& path, int32_t) {
    return WithExtension(path, ".pdf", {".pdf"});
  });
  qel::FileChooserResult answer = qel::RunFileChooser(ask);
  if (!answer.chosen || answer.paths.empty()) return false;
  const std::string& path = answer.paths.front();
  // A name that is too long is shown and refused here, so OnPrint stops before any page is drawn.
  if (const std::u16string tooLong = NameTooLongText(QelFromUTF8(path)); !tooLong.empty()) {
    vMessageBox(GetWindowRef(), tooLong.c_str(), nullptr, kWarnOK);
    return false;
  }
  m_pManager->SetOutputFile(path, answer.replaces);
  return true;
}

// The Away guard holds back printers found during the job: while it lives, m_nAway is above zero,
// so OnPrintersFound only sets m_bFoundLater, and the guard's destructor posts the message once it
// is gone.
void CDlgPrint::OnPrint() {
  if (Busy()) return;
  Away printing(this);
  if (!EnsureOutputFile()) return;
  uint32_t first = 1, last = 0;
  // Any nonzero result is taken as no range, so printing falls back to the whole document: first
  // page 1, last page 0.
  if (m_pManager->GetPrintFromAndTo(first, last) != 0) first = 1, last = 0;
  tagDOPRINTINFO request{};
  request.kind = PRTC_PRINT_PAGES;
  request.firstPage = int32_t(first);
  request.lastPage = int32_t(last);  // past the end (or 0): to the last page
  const CPrintProgress::Outcome outcome = m_pProgress->Run(request);
  // Nothing was printed, so Done is not called and the Cancel button keeps its label.
  if (outcome == CPrintProgress::kCancelled || outcome == CPrintProgress::kNotRun) {
    SetStatus(u"");
    return;
  }
  // The pages were drawn; the job may still have failed on its way out.
  if (outcome == CPrintProgress::kFailed || !m_pManager->LastJobError().empty()) {
    // A failure that came with no text of its own still gets a reason for the footer.
    std::string why = m_pManager->LastJobError().empty() ? "the job was not accepted" : m_pManager->LastJobError();
    while (!why.empty() && (why.back() == '.' || why.back() == ' ')) why.pop_back();  // the text ends it
    SetStatus(qel_format(PrintText(kTextPrintFailed, "s", u"The pages could not be printed: %s.").c_str(),
                         QelFromUTF8(why).c_str()));
    return;
  }
  WCHAR printer[kZylTextUnits] = {};
  m_pManager->GetCurrentPrinterName(printer);
  // The footer names the printer unless the job went to the PDF file.
  SetStatus(QelToUTF8(printer) == print::kPrintToFileName
                ? PrintText(kTextPdfSaved, "", u"The PDF file is saved.")
                : qel_format(PrintText(kTextSentTo, "s", u"Sent to %s").c_str(), printer));
  Done();
  // Cells left out, one message naming each file once.
  std::u16string names;
  std::vector<std::u16string> seen;
  for (const std::u16string& file : m_pProgress->Skipped()) {
    if (std::find(seen.begin(), seen.end(), file) != seen.end()) continue;
    seen.push_back(file);
    if (!names.empty()) names += u", ";
    names += ShownFileName(file);
  }
  // This message comes after Done, so the footer already reports success for the rest of the
  // pages.
  if (!names.empty()) {
    vMessageBox(GetWindowRef(),
                qel_format(PrintText(kTextCellFailed, "s", u"These photos could not be printed and were left out: %s").c_str(),
                           names.c_str()).c_str(),
                nullptr, kWarnOK);
  }
}

// A single existing file with nothing stale gets the short question that names it. Otherwise the
// message says whether one file or several exist, adds the stale files that will be removed, and
// ends with one question for them all.
bool CDlgPrint::AgreeToReplace(const std::vector<std::u16string>& existing, const std::vector<std::u16string>& stale) {
  std::u16string question;
  if (existing.size() == 1 && stale.empty()) {
    question = qel_format(PrintText(kTextReplace, "s", u"\"%s\" already exists. Replace it?").c_str(),
                          ShownFileName(existing.front()).c_str());
  } else {
    question = existing.size() == 1
                   ? qel_format(PrintText(kTextOneExists, "s", u"%s already exists.").c_str(), QuotedNames(existing).c_str())
                   : qel_format(PrintText(kTextSetExists, "s", u"%s already exist.").c_str(), QuotedNames(existing).c_str());
    if (!stale.empty()) {
      question += u" " + qel_format(PrintText(kTextStaleSet, "s",
                                              u"%s, left from an earlier set with more pages, will be removed.").c_str(),
                                    QuotedNames(stale).c_str());
    }
    question += u" " + PrintText(kTextReplaceSet, "", u"Replace these pictures?");
  }
  // Replacing files is never what Return does.
  const WarningButtons words{PrintText(kWordReplace, "", u"Replace"), {}, true};
  // Only the first button, Replace, counts as agreement.
  return vMessageBox(GetWindowRef(), question.c_str(), nullptr, kWarnYesNo, words) == 0;
}

// The first run goes without PRTC_STILL_REPLACE. When the progress reports files of the set
// already there, the user is asked once, and on agreement the same request runs again with the
// flag.
void CDlgPrint::OnSaveImages() {
  if (Busy()) return;
  Away saving(this);
  qel::FileChooserRequest ask;
  ask.action = qel::FileChooserRequest::kSave;
  ask.parent = this;
  ask.title = PrintText(kTextSaveTitle, "", u"Save Pages as Pictures");
  ask.folder = plat::PicturesFolder();
  ask.name = u"Page.jpg";
  ask.filters.push_back({u"JPEG (*.jpg)", {".jpg", ".jpeg"}});
  ask.filters.push_back({u"PNG (*.png)", {".png"}});
  // The pages other than the first have files of their own: the question
  // about replacing comes once, for them all.
  ask.confirmOverwrite = false;
  qel::FileChooserResult answer = qel::RunFileChooser(ask);
  if (!answer.chosen || answer.paths.empty()) return;
  std::string path = answer.paths.front();
  // Filter 1 is the PNG filter, the second one added. With the JPEG filter, "Page" becomes
  // "Page.jpg" and "Page.jpeg" stays as it is, while "Shot.png" still counts as PNG.
  const bool png = answer.filter == 1 || qel::NameHasExtension(path, {".png"});
  if (!qel::NameHasExtension(path, {".jpg", ".jpeg", ".png"})) path += png ? ".png" : ".jpg";
  const std::u16string file = QelFromUTF8(path);
  // The type comes from the final name, so ".jpeg" is written as "jpg".
  const std::u16string type = qel::NameHasExtension(path, {".png"}) ? u"png" : u"jpg";
  tagDOPRINTINFO request{};
  request.kind = PRTC_PRINT_STILL;
  // The request holds pointers into file and type, which live until the function returns, so the
  // second run can use them too.
  request.filePath = file.c_str();
  request.fileType = type.c_str();
  request.resolution = kPictureResolution;
  request.quality = kPictureQuality;
  CPrintProgress::Outcome outcome = m_pProgress->Run(request);
  // No file of the set is replaced unasked: one question for all of them.
  if (!m_pProgress->Existing().empty()) {
    if (!AgreeToReplace(m_pProgress->Existing(), m_pProgress->Stale())) {
      SetStatus(u"");
      return;
    }
    request.flags = PRTC_STILL_REPLACE;
    outcome = m_pProgress->Run(request);
  }
  // Only kDone counts as saved. Otherwise the footer names the file that could not be written, if
  // the progress has one, and is cleared if not.
  if (outcome == CPrintProgress::kDone) {
    SetStatus(PrintText(kTextSaved, "", u"The pictures are saved."));
    Done();
  } else if (!m_pProgress->Unwritten().empty()) {
    SetStatus(qel_format(PrintText(kTextNotWritten, "s", u"\"%s\" could not be written.").c_str(),
                         m_pProgress->Unwritten().c_str()));
  } else {
    SetStatus(u"");
  }
}

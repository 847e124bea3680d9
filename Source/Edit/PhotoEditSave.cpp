// The button bar of the photo editor: Reset goes back to the file as it is
// stored, Save writes the edited photo over its file, Save As writes it to
// a file chosen in the save dialog. Every write is whole or absent: a
// temporary file beside the target is renamed over it, so a failed or
// interrupted save leaves the file that was there. A save keeps the
// history: the photo as it was is one Undo and one Save away.
#include <filesystem>
#include <system_error>

#include "AppHelper.h"
#include "CPath.h"
#include "DlgWarning.h"
#include "EditFiles.h"
#include "EditGlobals.h"
#include "EditTexts.h"
#include "EditPanel.h"
#include "ImgFunc.h"
#include "LookAlikeNames.h"
#include "NameTooLong.h"
#include "Page.h"
#include "PhotoEdit.h"
#include "img/ImageFile.h"
#include "qel/QelWideText.h"

namespace {

// {0, quality}: JPEG at quality 90.
constexpr int32_t kJpegOptions[2] = {0, 90};

bool IsJpegExtension(const std::u16string& ext) {
  std::u16string e = ext;
  for (char16_t& c : e) {
    if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
  }
  return e == u".jpg" || e == u"jpg" || e == u".jpeg" || e == u"jpeg";
}

tagOutputOption PlainOption() {
  tagOutputOption o{};
  o.nStructSize = int32_t(sizeof o);
  o.reserved2 = 1;  // the record's third word
  return o;
}

}  // namespace

// The current file has gone: the user may drop it from the album. True
// when it has gone (and nothing is to be done with it).
bool CPhotoEdit::AskIfFileGone() {
  if (CPath::IsFileExist(m_strFile.c_str())) return false;
  std::u16string text = vLoadResFormat(35, u"The file %s cannot be found.", m_strFile) + u"\n\n" +
                        ResText(37, u"Remove it from the album?");
  const WarningButtons words{ResText(68, u"Remove"), {}, false};
  if (vMessageBox(m_hMainWnd, text.c_str(), nullptr, kWarnOKCancel, words) == 0) {
    if (CEditPanel* panel = vGetPanelHandle()) {
      panel->SetReset();
      panel->RefreshforSave();
    }
  }
  return true;
}

int32_t CPhotoEdit::OnResetProc(QELLPARAM) {
  if (AskIfFileGone() || !m_pPage) return 0;
  if (s_pBkActionMan) s_pBkActionMan->ClearActionData();
  m_bFitMode = 1;
  m_pPage->ReloadPicture();
  m_pPage->RestroePicture();
  AdjustImageView(0);
  SetZoom(m_Zoom.num, m_Zoom.den);
  Invalidate();
  PrepareOp();
  UpdateAllUI();
  BringWindowForward();
  return 0;
}

int32_t CPhotoEdit::OnDoneProc(QELLPARAM) {
  if (!AskIfFileGone()) DoSave();
  return 0;
}

int32_t CPhotoEdit::OnSaveasProc(QELLPARAM) {
  if (!AskIfFileGone()) AskSaveChange();
  return 0;
}

int32_t CPhotoEdit::DoSave() {
  if (!m_pPage || m_strFile.empty()) return 0;
  PubImage::QelPicture* picture = m_pPage->GetResultPict();
  if (!picture) return 0;
  tagOutputOption option = PlainOption();
  std::u16string ext;
  SplitPath(m_strFile, nullptr, nullptr, &ext);
  if (IsJpegExtension(ext)) option.options = kJpegOptions;
  const int32_t r = SaveImgFile(picture, m_strFile.c_str(), &option);
  picture->Release();
  if (r != 0) return 0;
  KeepSaved();
  return 1;
}

void CPhotoEdit::KeepSaved() {
  // The photo on screen is the file now; its history stays, so undo and a
  // second Save can put the photo as it was back.
  if (s_pBkActionMan) s_pBkActionMan->MarkSaved();
  m_bModified = 0;
  if (CEditPanel* panel = vGetPanelHandle()) panel->RefreshforSave(true);
  UpdateUndoUI();
}

int32_t CPhotoEdit::AskSaveChange() {
  if (!m_pPage) return 0;
  std::u16string folder, name, ext;
  SplitPath(m_strFile, &folder, &name, &ext);
  // A path of the system's 4095 bytes never takes more units.
  std::vector<WCHAR> buffer(4096, 0);
  if (name.size() >= buffer.size()) name.resize(buffer.size() - 1);
  std::copy(name.begin(), name.end(), buffer.begin());
  PubImage::QelPicture* picture = m_pPage->GetResultPict();
  if (!picture) return 0;
  tagOutputOption option = PlainOption();
  bool replaces = false;
  if (!GetOpenSaveFileName(m_hMainWnd, 0, buffer.data(), int32_t(buffer.size()), 0, ext.c_str(), folder.c_str(),
                           0x00000000FFFFFFFFull, &option, picture, &replaces)) {
    picture->Release();
    return 0;
  }
  const std::u16string chosen(buffer.data());
  // The chooser shows a name that is not text as U+FFFD and may give that back.
  if (!AgreeToALookAlike(m_hMainWnd, chosen, m_strFile, false, replaces)) {
    picture->Release();
    return 0;
  }
  if (const std::u16string tooLong = NameTooLongText(chosen); !tooLong.empty()) {
    picture->Release();
    vMessageBox(m_hMainWnd, tooLong.c_str(), nullptr, 0);
    return 0;
  }
  if (!vCheckCanSave(chosen.c_str())) {
    picture->Release();
    vMessageBox(m_hMainWnd, ResText(56, u"The photo cannot be saved there. Choose another folder.").c_str(), nullptr, 0);
    return 0;
  }
  // A file the user agreed to replace is replaced; else the photo is a new
  // file, and one that another program saves under its name meanwhile
  // makes it take the next free name.
  std::u16string saved = chosen;
  int32_t r = 0;
  if (replaces) {
    r = SaveImgFile(picture, chosen.c_str(), &option);
  } else {
    int n = 1;
    r = SaveNewImgFile(picture, saved, &option, [&] {
      return ++n < 1000 ? QelFromUTF8(img::NumberedName(QelToUTF8(chosen), n)) : std::u16string();
    });
  }
  picture->Release();
  if (r != 0) {
    vMessageBox(m_hMainWnd, ResText(47, u"The photo could not be saved.").c_str(), nullptr, 0);
  }
  if (r == 0 && SameFile(saved, m_strFile)) {
    KeepSaved();
  } else if (CEditPanel* panel = vGetPanelHandle()) {
    panel->RefreshforSave();
  }
  return 0;
}

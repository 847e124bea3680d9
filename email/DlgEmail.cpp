/*
 * Wires the confirm dialog to its layout. Each button callback is a static function that casts its
 * data argument back to this dialog. DidCreate builds the preview only when the layout has the
 * preview control, so every navigation method checks for it first. Pictures read on the reader's
 * thread arrive as kMsgPictureRead messages and are collected here on the window's thread.
 * AttachProc stores the subject as typed and ends the dialog with OK.
 */
#include "DlgEmail.h"

#include "MailTexts.h"
#include "qel/QelWideText.h"

namespace {

// Searches the whole tree by name; a window without a root finds nothing.
qel::Element* Find(CQelWindow* window, const char* name) {
  return window->Root() ? window->Root()->FindByName(name, true) : nullptr;
}

}  // namespace

CDlgEmail::CDlgEmail(const EmailFileList* files, WindowRef) : CEMailDlgBase(1), m_pFiles(files) {}

CDlgEmail::~CDlgEmail() = default;

void CDlgEmail::RegisterCallBacks() {
  CEMailDlgBase::RegisterCallBacks();
  // These names must match the layout exactly, including the lowercase "butn_next".
  RegisterCallBack("butn_Attach", QEL_EV_CLICK, &CDlgEmail::Attach_Proc, this);
  RegisterCallBack("butn_Previous", QEL_EV_CLICK, &CDlgEmail::Previous_Proc, this);
  RegisterCallBack("butn_next", QEL_EV_CLICK, &CDlgEmail::Next_Proc, this);
  RegisterCallBack("butn_Cancel", QEL_EV_CLICK, &CDlgEmail::Cancel_Proc, this);
}

int32_t CDlgEmail::DidCreate() {
  int32_t r = CEMailDlgBase::DidCreate();
  // Without that control m_pShowImage stays null: no counter appears, and back and next do
  // nothing.
  if (auto* preview = qel::ImageControl::From(Find(this, "imgc_EmailPreview"))) {
    m_pShowImage = std::make_unique<CShowEmailImage>(preview);
    m_pShowImage->Initialize(m_pFiles, GetWindowRef());
  }
  SetAttachNumText();
  m_strSubject = GetDefaultSubject();
  if (qel::Element* edit = Find(this, "edit_Subject")) {
    // The same limit that AttachProc applies to the text read back.
    edit->SetTextLimit(uint32_t(kSubjectLimit));
    edit->SetText(m_strSubject.c_str());
  }
  return r;
}

intptr_t CDlgEmail::ProcessMessage(uint32_t msg, QELWPARAM wp, QELLPARAM lp, bool& handled) {
  // Posted by the preview reader's thread; handled here so that the pictures are taken on the
  // dialog's own thread.
  if (msg == CEmailPreviewReader::kMsgPictureRead) {
    if (m_pShowImage) m_pShowImage->TakeReadPictures();
    handled = true;
    return 0;
  }
  return CEMailDlgBase::ProcessMessage(msg, wp, lp, handled);
}

CQelStringW CDlgEmail::GetDefaultSubject() const {
  std::vector<std::u16string> paths;
  if (m_pFiles) {
    // Every accepted file's name goes into the default subject, in list order.
    for (const _EMAILFILEINFO* file : *m_pFiles) paths.emplace_back(file->path.c_str());
  }
  return CQelStringW(MailDefaultSubject(paths).c_str());
}

void CDlgEmail::SetAttachNumText() {
  if (!m_pShowImage) return;
  int32_t position = 0, count = 0;
  m_pShowImage->GetCurrentPicID(&position, &count);
  // Shows the position and the total, e.g. "2/5", and enables back and next only where a step is
  // possible.
  if (qel::Element* counter = Find(this, "view_AttachNum")) counter->SetText(qel_format(u"%d/%d", position, count));
  if (qel::Element* back = Find(this, "butn_Previous")) back->Enable(m_pShowImage->CanBackword());
  if (qel::Element* next = Find(this, "butn_next")) next->Enable(m_pShowImage->CanForward());
}

void CDlgEmail::AttachProc() {
  if (qel::Element* edit = Find(this, "edit_Subject")) {
    std::u16string text = edit->Text();
    // A longer pasted subject, such as one of 1500 UTF-16 units, keeps only its first 1024.
    if (text.size() > kSubjectLimit) text.resize(kSubjectLimit);
    m_strSubject = text.c_str();
  }
  EndModal(kResultOK);
}

void CDlgEmail::butnbackward() {
  if (!m_pShowImage) return;
  m_pShowImage->StepBackward();
  SetAttachNumText();
}

void CDlgEmail::butnForward() {
  if (!m_pShowImage) return;
  m_pShowImage->StepForward();
  SetAttachNumText();
}

int32_t CDlgEmail::Attach_Proc(QelObject, int32_t, QELLPARAM, void* data) {
  static_cast<CDlgEmail*>(data)->AttachProc();
  return 0;
}

int32_t CDlgEmail::Previous_Proc(QelObject, int32_t, QELLPARAM, void* data) {
  static_cast<CDlgEmail*>(data)->butnbackward();
  return 0;
}

int32_t CDlgEmail::Next_Proc(QelObject, int32_t, QELLPARAM, void* data) {
  static_cast<CDlgEmail*>(data)->butnForward();
  return 0;
}

int32_t CDlgEmail::Cancel_Proc(QelObject, int32_t, QELLPARAM, void* data) {
  // Cancel gives up through the same path as Escape.
  static_cast<CDlgEmail*>(data)->OnQelCancel();
  return 0;
}

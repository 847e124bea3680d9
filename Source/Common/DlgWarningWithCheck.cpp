// The warning with a "do not show again" box.
#include <algorithm>

#include "DlgLayoutHelpers.h"
#include "DlgWarning.h"
#include "qel/QelCore.h"
#include "qel/QelMessage.h"

// The parent and the third argument are dropped; only the text and okOnly are kept.
CDlgWarningWithCheck::CDlgWarningWithCheck(WindowRef, const WCHAR* text, int32_t, int32_t okOnly)
    : m_text(text ? text : u""), m_bOkOnly(okOnly) {}

// Continue and OK share one handler; the check box is registered for all events, and its handler
// reads the box's state each time.
void CDlgWarningWithCheck::RegisterCallBacks() {
  RegisterCallBack("butn_Continue", QEL_EV_CLICK, &CDlgWarningWithCheck::OnContinueProc_Proc, this);
  RegisterCallBack("butn_Ok", QEL_EV_CLICK, &CDlgWarningWithCheck::OnContinueProc_Proc, this);
  RegisterCallBack("chck_NotShowAgain", CQelCallbackMap::kAllEvents, &CDlgWarningWithCheck::OnNotShowAgainProc_Proc,
                   this);
}

// The box is set from m_nCheck before SetUpFrame measures "cata_111" and "view"; the buttons are
// swapped and aligned afterwards.
int32_t CDlgWarningWithCheck::DidCreate() {
  CQelDialog::DidCreate();
  // "Cancel" only closes; it answers the dialog's cancel result.
  SetDefaultCallBackName("butn_Cancel", QEL_FRAME_CLOSE);
  qel::Element* root = Root();
  if (qel::Element* check = dlg::Find(root, "chck_NotShowAgain")) check->SetCheck(m_nCheck);
  dlg::SetText(root, "view", m_text);
  SetUpFrame("cata_111", "view");
  if (m_bOkOnly) {
    dlg::Show(root, "butn_Continue", false);
    dlg::Show(root, "butn_Cancel", false);
    dlg::Show(root, "butn_Ok", true);
  }
  dlg::AlignButtonsRight(dlg::Find(root, "cata_butn"));
  Qel0SetGValue(1, 0);
  return QEL_S_OK;
}

int32_t CDlgWarningWithCheck::DoModal() {
  // The growth is reduced by 35 × ratio, e.g. 70 px at ratio 2.
  if (!GrowToMessage("view", int32_t(35 * m_dRatio))) return kResultCancel;
  return CQelDialog::DoModal();
}

intptr_t CDlgWarningWithCheck::ProcessMessage(uint32_t msg, QELWPARAM wp, QELLPARAM lp, bool& handled) {
  // Return or Enter always continues and answers OK, whichever buttons are shown.
  if (msg == QEL_WM_KEYDOWN && (wp == QEL_KEY_RETURN || wp == QEL_KEY_ENTER)) {
    handled = true;
    OnContinueProc(nullptr, 0);
    return 0;
  }
  // Escape: the dialog's own cancel.
  return CWarningDialogBase::ProcessMessage(msg, wp, lp, handled);
}

int32_t CDlgWarningWithCheck::OnContinueProc_Proc(QelObject element, int32_t event, QELLPARAM param, void* data) {
  // Only clicks continue; other events on the buttons are ignored.
  if (!data || event != QEL_EV_CLICK) return 0;
  return static_cast<CDlgWarningWithCheck*>(data)->OnContinueProc(element, param);
}

int32_t CDlgWarningWithCheck::OnNotShowAgainProc_Proc(QelObject element, int32_t, QELLPARAM param, void* data) {
  return data ? static_cast<CDlgWarningWithCheck*>(data)->OnNotShowAgainProc(element, param) : 0;
}

int32_t CDlgWarningWithCheck::OnContinueProc(QelObject, QELLPARAM) {
  EndModal(kResultOK);
  return 0;
}

// Stores the box's current state, which ShowAgain reports after DoModal.
int32_t CDlgWarningWithCheck::OnNotShowAgainProc(QelObject element, QELLPARAM) {
  if (qel::Element* check = qel::Element::From(element)) m_nCheck = check->Check();
  return 0;
}

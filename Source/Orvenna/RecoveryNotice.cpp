#include "RecoveryNotice.h"

#include <cstdio>

#include "qel/QelWideText.h"

namespace {

// A window of this class is no dialog that holds the program: the toolkit
// counts classes below 5 as modal.
constexpr int32_t kBesideClass = 6;

}  // namespace

CRecoveryNotice::CRecoveryNotice(const WCHAR* text, WindowRef parent)
    : CDlgWarning(kWarnOK, text, 0, nullptr, 0), m_owner(parent) {}

bool CRecoveryNotice::Show() {
  const CQelStringW layout = vGetWarningUI(u"WaringMsg.aui", 1);
  if (layout.IsEmpty() || !Create(layout.c_str(), nullptr, m_owner)) {
    std::fprintf(stderr, "recovery notice: layout \"%s\" cannot be created\n", QelTerminalText(layout.c_str()).c_str());
    return false;
  }
  if (!GrowToMessage("text_Msg", 0)) return false;
  RepositionWindow(1);
  ShowWindow(5);
  return true;
}

int32_t CRecoveryNotice::PreCreateWind(QelCreateStruct* cs) {
  CDlgWarning::PreCreateWind(cs);
  if (cs) cs->windowClass = kBesideClass;
  return QEL_S_OK;
}

void CRecoveryNotice::RegisterCallBacks() {
  CDlgWarning::RegisterCallBacks();
  // Its buttons end a modal loop; without one they close the window.
  RegisterCallBack("butn_OK", QEL_EV_CLICK, &CRecoveryNotice::CloseProc, this);
}

int32_t CRecoveryNotice::CloseProc(QelObject, int32_t, QELLPARAM, void* data) {
  if (auto* self = static_cast<CRecoveryNotice*>(data); self && self->IsCreated()) self->Close();
  return 0;
}

intptr_t CRecoveryNotice::ProcessMessage(uint32_t msg, QELWPARAM wp, QELLPARAM lp, bool& handled) {
  if (msg == QEL_WM_KEYDOWN && (wp == QEL_KEY_RETURN || wp == QEL_KEY_ENTER || wp == QEL_KEY_ESCAPE)) {
    handled = true;
    Close();
    return 0;
  }
  return CDlgWarning::ProcessMessage(msg, wp, lp, handled);
}

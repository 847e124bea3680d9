/*
 * A progress dialog for a conversion: a bar from 0 to 100, an info line, and a cancel request that
 * the converting code reads back as a flag instead of being interrupted. The constructor publishes
 * the instance in sConvertProgress, and the destructor withdraws it only if it still points here.
 * Cancel comes from either close button or from Enter, Return or Escape, and every route ends in
 * DoCancel, which records it only while cancel is enabled.
 */
#include "ConvertProgress.h"

#include "DlgLayoutHelpers.h"
#include "qel/QelElement.h"

CConvertProgress* CConvertProgress::sConvertProgress = nullptr;

namespace {
constexpr uint32_t kKeyDown = 256;
constexpr QELWPARAM kKeyEnter = 3, kKeyReturn = 13, kKeyEscape = 27;
}  // namespace

CConvertProgress::CConvertProgress(WindowRef owner, int32_t reserved) : m_hOwner(owner), m_nReserved(reserved) {
  m_bHideClose = 0;
  sConvertProgress = this;
}

CConvertProgress::~CConvertProgress() {
  if (sConvertProgress == this) sConvertProgress = nullptr;
}

void CConvertProgress::RegisterCallBacks() {
  CDlgBase::RegisterCallBacks();
  RegisterCallBack("butn_Cancel", QEL_EV_CLICK, &CConvertProgress::OnCancelProc, this);
  RegisterCallBack("butn_close_mac", QEL_EV_CLICK, &CConvertProgress::OnCancelProc, this);
}

int32_t CConvertProgress::DidCreate() {
  int32_t r = CDlgBase::DidCreate();
  InitControls();
  return r;
}

void CConvertProgress::InitControls() {
  // The bar's range matches the percent that UpdateProgress takes, and the cancel button follows
  // m_bEnableCancel as it stands when the dialog is created.
  if (qel::Element* bar = Root() ? Root()->FindByName("hscl_Progress", true) : nullptr) {
    bar->SetScrollRange(0, 100);
    bar->SetScrollPage(0);
    bar->SetScrollPos(0);
  }
  if (qel::Element* cancel = Root() ? Root()->FindByName("butn_Cancel", true) : nullptr) cancel->Enable(m_bEnableCancel != 0);
}

intptr_t CConvertProgress::ProcessMessage(uint32_t msg, QELWPARAM wp, QELLPARAM lp, bool& handled) {
  // Enter, Return and Escape on key-down all cancel rather than confirm, and they are marked
  // handled; every other message goes to the base dialog.
  if (msg == kKeyDown && (wp == kKeyEnter || wp == kKeyReturn || wp == kKeyEscape)) {
    DoCancel();
    handled = true;
    return 0;
  }
  return CDlgBase::ProcessMessage(msg, wp, lp, handled);
}

void CConvertProgress::ShowProgress(const WCHAR* info) {
  // A new run starts uncancelled at zero, so a cancel from an earlier run does not carry over.
  m_bCanceled = 0;
  UpdateProgress(0);
  // The target's name stays in sight however deep its folder is.
  if (info) dlg::SetPathText(Root() ? Root()->FindByName("view_Info", true) : nullptr, info);
  ShowWindow(5);
}

void CConvertProgress::UpdateProgress(int32_t percent) {
  if (qel::Element* bar = Root() ? Root()->FindByName("hscl_Progress", true) : nullptr) bar->SetScrollPos(percent);
}

int32_t CConvertProgress::Percent() const {
  qel::Element* root = const_cast<CConvertProgress*>(this)->Root();
  qel::Element* bar = root ? root->FindByName("hscl_Progress", true) : nullptr;
  // Answers 0 when the bar cannot be found.
  return bar ? bar->Scroll().pos : 0;
}

void CConvertProgress::HideProgress() { ShowWindow(0); }

void CConvertProgress::EndProgress() {
  // A modal run returns through EndModal, and a modeless one is closed.
  if (InModal()) EndModal(0);
  else Close();
}

void CConvertProgress::DoCancel() {
  // With cancel disabled the request is dropped, not deferred.
  if (m_bEnableCancel) m_bCanceled = 1;
}

int32_t CConvertProgress::OnCancelProc(QelObject, int32_t, QELLPARAM, void* data) {
  if (auto* self = static_cast<CConvertProgress*>(data)) self->DoCancel();
  return 0;
}

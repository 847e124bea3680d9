#pragma once
// What a recovery tells while a page's work runs (a recording): the same
// message as the warning dialog, shown beside the window rather than over
// it. Nothing waits for it: the page's own buttons (Stop) answer while it
// is up; OK, Return, Escape or its close box close it.
#include "DlgWarning.h"

class CRecoveryNotice : public CDlgWarning {
 public:
  CRecoveryNotice(const WCHAR* text, WindowRef parent);

  // Makes the window from the warning layout and shows it over its parent's
  // middle, without a modal loop; false (and nothing shown) when it cannot.
  bool Show();

  int32_t PreCreateWind(QelCreateStruct* cs) override;
  void RegisterCallBacks() override;
  intptr_t ProcessMessage(uint32_t msg, QELWPARAM wp, QELLPARAM lp, bool& handled) override;

 private:
  static int32_t CloseProc(QelObject element, int32_t event, QELLPARAM param, void* data);
  WindowRef m_owner;
};

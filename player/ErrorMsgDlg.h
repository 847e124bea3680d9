#pragma once
// The open-error dialog: the title, the message naming the file, OK, the
// close button and "Don't show this again", which is written to the
// player's preferences the moment it is clicked. Where no one can answer
// it (no display), its text goes to standard error instead and nothing
// waits.
#include <cstdint>
#include <string>
#include <vector>

#include "CDlgBase.h"

namespace qel {
class Element;
}

class CErrorMsgDlg : public CDlgBase {
 public:
  static constexpr int32_t kEndOK = 1;
  static constexpr int32_t kEndClosed = 2;
  static constexpr int32_t kNotShown = -1;

  CErrorMsgDlg();

  // Shows the dialog over `parent` (the layout from `bundleContents`'s UI
  // folder) and answers its end code: 1 OK, 2 closed, -1 not shown. The
  // message names `fileName` (the file that cannot be played), isolated.
  int32_t ShowErrorMsg(const std::string& bundleContents, WindowRef parent, int32_t errorCode,
                       const std::u16string& fileName = {});
  // The same dialog with another text and without "Don't show this again"
  // (which is for files that cannot be played). `names` are the names the
  // text holds isolated, in order, as they are: standard error shows them
  // so, escaped, where there is no window.
  int32_t ShowText(const std::string& bundleContents, WindowRef parent, const std::u16string& text,
                   const std::vector<std::u16string>& names = {});
  int32_t DoModal() override;
  int32_t GetErrorCode() const { return m_nErrorCode; }
  // Text `id` of the string table with its one %s replaced by `name`
  // (`builtIn` when the table's text does not take one name).
  static std::u16string Format(uint32_t id, const char16_t* builtIn, const std::u16string& name);

  // CQelWindow.
  void RegisterCallBacks() override;
  intptr_t ProcessMessage(uint32_t msg, QELWPARAM wp, QELLPARAM lp, bool& handled) override;
  void OnQelOK() override { EndModal(kEndOK); }
  void OnQelCancel() override { EndModal(kEndClosed); }

 private:
  int InitUI();
  std::u16string Message() const;
  // The message for standard error, one line a line of it.
  std::vector<std::string> TerminalLines() const;
  // Makes the dialog as much taller as its message needs.
  void GrowToText(qel::Element* text);
  static int32_t OnOK(QelObject, int32_t, QELLPARAM, void* data);
  static int32_t OnClose(QelObject, int32_t, QELLPARAM, void* data);
  static int32_t DontShowAgainProc(QelObject element, int32_t event, QELLPARAM, void* data);

  std::string m_strBundleContents;
  WindowRef m_hParent = nullptr;
  int32_t m_nErrorCode = 0;
  std::u16string m_strText;  // empty: the open error's own text
  std::u16string m_strFileName;
  std::vector<std::u16string> m_names;  // the names the text holds, as they are
};

#pragma once
// The plug-ins' own warning and question dialogs (not the system alert):
// CDlgWarning, shown through vMessageBox / vMessageBox2 / vMessageBox3, and
// CDlgWarningWithCheck, a warning with a "do not show again" box. Both load
// their layouts from the main bundle's "UI" folder and have a frame with
// rounded top corners.
//
// Answers: Yes, OK and Return give 0; No, Cancel and Escape give 1;
// vMessageBox3 gives 2 when Cancel or Escape ended it. A dialog that could
// not be shown answers the negative button (1, or 2 for vMessageBox3) and
// logs why: a caller must never act as if the user had agreed.
#include <cstdint>
#include <string>

#include "CQelStringW.h"
#include "CornerRegion.h"
#include "WindowOutline.h"
#include "qel/QelWindow.h"

// Button sets of CDlgWarning (low four bits of the flags).
enum : uint32_t {
  kWarnOK = 0,            // butn_OK
  kWarnOKCancel = 1,      // butn_OK, butn_Cancel
  kWarnYesNoCancel = 3,   // butn_Yes, butn_No, butn_Cancel
  kWarnYesNo = 4,         // butn_Yes, butn_No
};

// The question's own words for its buttons: GNOME names what a button does
// ("Move to Trash", "Cancel") where "Yes" and "No" send the reader back to
// the question. A destructive answer is drawn in the destructive colour and
// is not the default: Return answers No or Cancel.
struct WarningButtons {
  std::u16string yes;  // Yes or OK; empty: the layout's word
  std::u16string no;   // No or Cancel; empty: the layout's word (its Cancel, with a verb for yes)
  bool destructive = false;
};

// What both warning dialogs share: the frame with rounded top corners, the
// title bar that drags and closes, the content panel "cata_112" grown to
// the message with the window, and the guard that keeps the window in
// reach.
class CWarningDialogBase : public CQelDialog {
 public:
  ~CWarningDialogBase() override;
  int32_t PreCreateWind(QelCreateStruct* cs) override;
  intptr_t ProcessMessage(uint32_t msg, QELWPARAM wp, QELLPARAM lp, bool& handled) override;

 protected:
  // The frame and the title bar; the least content height is 10 x ratio
  // + the height of `least`, the content's height now that of `content`.
  void SetUpFrame(const char* least, const char* content);
  // The window grows by (10 x ratio + the height of `message`'s text, at
  // least the least content height) - the content's height - `less`
  // before it runs; false (and nothing shown) when it has no size.
  bool GrowToMessage(const char* message, int32_t less);
  // Words, widths and colour of the buttons; each button is as wide as
  // its word needs.
  void ApplyButtons(const char* yes, const char* no, const WarningButtons& words);

  double m_dRatio = 1.0;
  int32_t m_contentHeight = 0;
  int32_t m_minContentHeight = 0;
  WindowOutline m_outline;
};

class CDlgWarning : public CWarningDialogBase {
 public:
  // textStyle 1 shows the element "TextInfo" beside the message, 0
  // "TextBox"; defaultIsCancel makes Return answer Cancel.
  CDlgWarning(uint32_t flags, const WCHAR* text, int32_t textStyle, WindowRef parent, int32_t defaultIsCancel);

  // Before Create: the buttons' own words (a destructive one makes Return
  // answer Cancel).
  void SetButtons(const WarningButtons& words);

  void RegisterCallBacks() override;
  intptr_t ProcessMessage(uint32_t msg, QELWPARAM wp, QELLPARAM lp, bool& handled) override;
  int32_t DidCreate() override;
  // Grows the window to the message, then runs it; the answer. A window
  // with no size does not run and answers Cancel.
  int32_t DoModal() override;
  // Closing the window (its title bar, the window manager) is Cancel, never
  // a three-way question's No, which would throw the user's edits away.
  int32_t AskForClose() override;

  // Cancel (the button, Escape or closing the window) ended the dialog.
  int32_t IsCancel() const { return m_bCancel; }

 private:
  static int32_t YesProc_Proc(QelObject element, int32_t event, QELLPARAM param, void* data);
  static int32_t NoProc_Proc(QelObject element, int32_t event, QELLPARAM param, void* data);
  static int32_t OkProc_Proc(QelObject element, int32_t event, QELLPARAM param, void* data);
  static int32_t CancelProc_Proc(QelObject element, int32_t event, QELLPARAM param, void* data);
  int32_t YesProc(QelObject element, QELLPARAM param);
  int32_t NoProc(QelObject element, QELLPARAM param);
  int32_t OkProc(QelObject element, QELLPARAM param);
  int32_t CancelProc(QelObject element, QELLPARAM param);
  void OnKeyDown(uint32_t key, bool& handled);

  WindowRef m_parent;
  uint32_t m_flags;
  std::u16string m_text;
  int32_t m_bDefaultCancel;
  int32_t m_textStyle;
  WarningButtons m_words;
  int32_t m_bCancel = 0;
};

class CDlgWarningWithCheck : public CWarningDialogBase {
 public:
  // The third argument is not used; okOnly shows "butn_Ok" in place of
  // "butn_Continue" and "butn_Cancel". The caller creates the dialog from
  // its layout, runs DoModal and, on 0, asks ShowAgain.
  CDlgWarningWithCheck(WindowRef parent, const WCHAR* text, int32_t unused, int32_t okOnly);

  void RegisterCallBacks() override;
  intptr_t ProcessMessage(uint32_t msg, QELWPARAM wp, QELLPARAM lp, bool& handled) override;
  int32_t DidCreate() override;
  int32_t DoModal() override;

  // True while "chck_NotShowAgain" is not ticked.
  bool ShowAgain() const { return m_nCheck == 0; }

 private:
  static int32_t OnContinueProc_Proc(QelObject element, int32_t event, QELLPARAM param, void* data);
  static int32_t OnNotShowAgainProc_Proc(QelObject element, int32_t event, QELLPARAM param, void* data);
  int32_t OnContinueProc(QelObject element, QELLPARAM param);
  int32_t OnNotShowAgainProc(QelObject element, QELLPARAM param);

  std::u16string m_text;
  int32_t m_bOkOnly;
  int32_t m_nCheck = 0;
};

int32_t vMessageBox(WindowRef parent, const WCHAR* text, const WCHAR* caption, uint32_t flags);
// The same with the buttons' own words.
int32_t vMessageBox(WindowRef parent, const WCHAR* text, const WCHAR* caption, uint32_t flags,
                    const WarningButtons& words);
// As vMessageBox, with the "TextInfo" style and over the parent.
int32_t vMessageBox2(WindowRef parent, const WCHAR* text, const WCHAR* caption, uint32_t flags);
// As vMessageBox2; 2 when Cancel or Escape ended it.
int32_t vMessageBox3(WindowRef parent, const WCHAR* text, const WCHAR* caption, uint32_t flags);
// The same with the buttons' own words ("Save", "Don't Save"; Cancel stays).
int32_t vMessageBox3(WindowRef parent, const WCHAR* text, const WCHAR* caption, uint32_t flags,
                     const WarningButtons& words);

// "$M\" (when withRoot) and the path of `name` in the main bundle's
// Contents/UI folder; empty when there is no main bundle.
CQelStringW vGetWarningUI(const WCHAR* name, int32_t withRoot);
// The path of `name` in the main bundle's Contents/Resources folder.
CQelStringW vGetWarningResource(const WCHAR* name);

// The window definition of these dialogs and of the plug-ins' dialog base:
// the outline's answers (OutlineWindowDef); the shape is the window's
// rectangle minus the cut part of the corner masks of its 'QELA'/'CORW'
// table (top masks: black is the window's; bottom ones: black is cut).
namespace DlgWarningDef {
intptr_t myWindowDef(int16_t variant, WindowRef window, int16_t message, intptr_t parameter);
}  // namespace DlgWarningDef

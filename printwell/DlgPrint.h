#pragma once
// The print dialog: printer and paper, the layout (brand and template of
// the label catalogue), copies, the preview of the pages with its zoom and
// the strip of pages, the photos' cell actions (a menu on a cell and keys),
// and Print with progress and Cancel. The print layout control
// ('prtc_Print') holds the pictures and pages, draws the preview and the
// strip; the dialog drives it only through its commands and hears its
// notifications. Cancel, Escape and the close button end the dialog, or
// stop a job while one runs. The last choices are kept for the next time.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "DlgBase.h"
#include "PageStrip.h"
#include "PreviewZoom.h"
#include "PrintChoices.h"
#include "PrintProgress.h"

class CZylPrintManager;

class CDlgPrint : public Orvenna::CDlgBase {
 public:
  // How the dialog ended.
  enum Outcome : int32_t { kClosed = 0, kPrinted = 1 };

  // `manager` stays the caller's; `labels` is the label catalogue's folder.
  CDlgPrint(CZylPrintManager* manager, std::u16string labels, std::vector<std::u16string> files);
  ~CDlgPrint() override;

  void RegisterCallBacks() override;
  int32_t DidCreate() override;
  void DidClose() override;
  int32_t AskForClose() override;
  void OnQelOK() override {}
  void OnQelCancel() override;
  intptr_t ProcessMessage(uint32_t msg, QELWPARAM wp, QELLPARAM lp, bool& handled) override;

  // Printed, or the pages saved as pictures, before the dialog closed.
  Outcome Result() const { return m_outcome; }
  // Files the control took (0 when none could be laid out).
  int32_t FilesAdded() const { return m_nAdded; }
  // The control's command interface.
  intptr_t Command(uint32_t command, intptr_t w = 0, const void* l = nullptr);

  void OnPrinter();
  void OnPaper();
  void OnBrand();
  void OnTemplate();
  void OnCopies(int32_t step);
  void OnPrinterSettings();
  void OnPrint();
  void OnSaveImages();
  void OnCancel();
  // `anchor`: a window point whose spot of the paper stays under it.
  void OnZoom(CPreviewZoom::Step step, const POINT* anchor = nullptr);
  // A cell action (CellActions.h) on the selected cell, when it applies.
  void OnCellAction(int32_t action);
  int32_t OnControl(int32_t code, QELLPARAM value);

 private:
  qel::Element* Find(const char* name);
  void FillPrinters();
  void FillPapers();
  void FillBrands(const std::u16string& keep);
  // `keep`: the layout to stay on (empty: the first).
  void FillTemplates(const std::u16string& keep);
  // The choices of the last time, where they still exist.
  void Restore(const PrintChoices& last);
  PrintChoices Choices();
  // Makes the chosen template the manager's and lays the pictures out on
  // it; with `bringPaper` a layout made for one paper selects that paper.
  void ApplyTemplate(bool bringPaper);
  // After the paper or printer changed: margins, generic layouts, pages.
  void PaperChanged();
  void ShowCopies();
  // Asks whether the changed copies of these files may go; true: yes.
  bool AgreeToLose(const std::vector<std::u16string>& files);
  // Asks once whether the set's files that exist may be replaced (and an
  // earlier set's rest removed); true: yes.
  bool AgreeToReplace(const std::vector<std::u16string>& existing, const std::vector<std::u16string>& stale);
  void SetStatus(const std::u16string& text);
  // The pages, the paper or the zoom changed: the zoom's buttons follow.
  void ShowZoom();
  void LaterShowZoom();
  uint32_t States();
  // The menu of the selected cell at a screen point, with `states` as the
  // right press (or the menu key) found them.
  void CellMenu(uint32_t states, POINT at);
  // Something was printed or saved: Cancel now only closes.
  void Done();
  bool EnsureOutputFile();
  bool OnlyFileDestination() const;
  bool Busy() const { return m_pProgress && m_pProgress->Running(); }
  int32_t PrinterIndex(const std::u16string& name) const;
  static constexpr uint32_t kMsgPrintersFound = 0x8000 + 47;  // posted to ourselves

  // Printers found after the dialog opened (DlgPrintPrinters.cpp): the
  // lists follow, and an untouched dialog takes the printer of the last
  // time (or the default) once it is found. Not while a job, a chooser or
  // a question runs: then once it is over.
  void ListenForPrinters();
  void StopListening();
  void OnPrintersFound();
  void TakeInPrinters();
  // The note under the printer: still looking, or none set up.
  void ShowPrinterNote();
  // Saved choices: the last printer and paper stay while none was found.
  PrintChoices ChoicesToKeep();
  class Away {
   public:
    explicit Away(CDlgPrint* dialog);
    ~Away();
    Away(const Away&) = delete;
    Away& operator=(const Away&) = delete;

   private:
    CDlgPrint* m_pDialog;
  };

  static int32_t Printer_Proc(QelObject, int32_t, QELLPARAM, void* data);
  static int32_t Paper_Proc(QelObject, int32_t, QELLPARAM, void* data);
  static int32_t Brand_Proc(QelObject, int32_t, QELLPARAM, void* data);
  static int32_t Template_Proc(QelObject, int32_t, QELLPARAM, void* data);
  static int32_t CopiesLess_Proc(QelObject, int32_t, QELLPARAM, void* data);
  static int32_t CopiesMore_Proc(QelObject, int32_t, QELLPARAM, void* data);
  static int32_t Settings_Proc(QelObject, int32_t, QELLPARAM, void* data);
  static int32_t Print_Proc(QelObject, int32_t, QELLPARAM, void* data);
  static int32_t SaveImages_Proc(QelObject, int32_t, QELLPARAM, void* data);
  static int32_t Cancel_Proc(QelObject, int32_t, QELLPARAM, void* data);
  static int32_t Control_Proc(QelObject, int32_t, QELLPARAM, void* data);

  CZylPrintManager* m_pManager;
  std::u16string m_labels;
  std::vector<std::u16string> m_files;
  qel::Element* m_pControl = nullptr;
  std::unique_ptr<CPageStrip> m_pStrip;
  std::unique_ptr<CPreviewZoom> m_pZoom;
  std::unique_ptr<CPrintProgress> m_pProgress;
  int32_t m_nCopies = 1;
  int32_t m_nAdded = 0;
  bool m_bFilling = false;  // combo boxes being filled: their changes are ours
  bool m_bQuiet = false;    // the control rebuilds its pages: told once it is done
  // A right press on a cell: its menu opens when the button goes up.
  bool m_bMenuPending = false;
  uint32_t m_nMenuStates = 0;
  POINT m_menuAt{0, 0};  // where it opens
  bool m_bZoomPosted = false;
  Outcome m_outcome = kClosed;
  PrintChoices m_last;           // as the dialog opened
  bool m_bUserChose = false;     // a printer, paper or layout chosen here
  int m_nPrintersListener = 0;
  int32_t m_nAway = 0;           // nested jobs, choosers and questions
  bool m_bFoundLater = false;    // printers found while away
  std::u16string m_noPrinterText;
};

// The printers as the print system finds them: the dialog opens at once
// with what is known (at the first opening of a session perhaps only the
// PDF file) and says it is still looking; printers and papers found later
// join the lists, and a dialog the user has not changed yet takes the
// printer and paper of the last time, or the default printer.
#include "CPrintManager.h"
#include "DlgPrint.h"
#include "PrintTexts.h"
#include "print/PrintSystem.h"
#include "qel/QelMessage.h"

CDlgPrint::Away::Away(CDlgPrint* dialog) : m_pDialog(dialog) { ++m_pDialog->m_nAway; }

CDlgPrint::Away::~Away() {
  if (--m_pDialog->m_nAway == 0 && m_pDialog->m_bFoundLater)
    ::PostMessage(m_pDialog->GetWindowRef(), kMsgPrintersFound, 0, 0);
}

void CDlgPrint::ListenForPrinters() {
  WindowRef self = GetWindowRef();
  m_nPrintersListener = print::AddPrintersListener([self] { ::PostMessage(self, kMsgPrintersFound, 0, 0); });
  // Found before anyone listened.
  if (m_pManager->PrintersOutOfDate()) ::PostMessage(self, kMsgPrintersFound, 0, 0);
}

void CDlgPrint::StopListening() {
  if (m_nPrintersListener) print::RemovePrintersListener(m_nPrintersListener);
  m_nPrintersListener = 0;
}

void CDlgPrint::OnPrintersFound() {
  if (Busy() || m_nAway > 0) {
    m_bFoundLater = true;
    return;
  }
  TakeInPrinters();
}

void CDlgPrint::TakeInPrinters() {
  m_bFoundLater = false;
  m_pManager->RefreshPrinters();
  if (!m_bUserChose) {
    int32_t want = PrinterIndex(m_last.printer);
    if (want < 0) want = m_pManager->DefaultPrinterIndex();
    if (want >= 0 && want != m_pManager->GetCurrentPrinterIndex()) m_pManager->SelectPrinter(want);
    if (!m_last.paper.empty()) m_pManager->SelectPaperName(m_last.paper.c_str());
  }
  m_bFilling = true;
  FillPrinters();
  FillPapers();
  m_bFilling = false;
  ShowPrinterNote();
  PaperChanged();
}

void CDlgPrint::ShowPrinterNote() {
  qel::Element* note = Find("view_NoPrinter");
  if (!note) return;
  if (m_noPrinterText.empty()) m_noPrinterText = note->Text();
  note->SetText(m_pManager->LookingForPrinters() ? PrintText(kTextLooking, "", u"Looking for printers…")
                                                 : m_noPrinterText);
  note->Show(OnlyFileDestination());
}

PrintChoices CDlgPrint::ChoicesToKeep() {
  PrintChoices c = Choices();
  // Closed before the printers were found: the file destination shown
  // then was no choice of the user's.
  if (!m_bUserChose && (m_pManager->LookingForPrinters() || m_bFoundLater)) {
    c.printer = m_last.printer;
    c.paper = m_last.paper;
  }
  return c;
}

int32_t CDlgPrint::PrinterIndex(const std::u16string& name) const {
  WCHAR each[kZylTextUnits] = {};
  for (int32_t i = 0; i < m_pManager->GetPrinterCount() && !name.empty(); ++i) {
    if (m_pManager->GetPrinterNameByIndex(i, each) && std::u16string(each) == name) return i;
  }
  return -1;
}

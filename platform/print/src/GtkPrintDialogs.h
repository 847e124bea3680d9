#pragma once
// GTK's print and page set-up dialogs (built when GTK 3 is found).
#include "print/PrintDialogs.h"

namespace print {
// The paper of a size picked in a dialog (the paper's own width and height):
// the current printer's paper of that size, else a size of the user's own.
void TakePaperSize(PrintDialogState& state, double widthMm, double heightMm);

bool RunGtkPrintDialog(WindowRef parent, PrintDialogState& state);
bool RunGtkPageSetupDialog(WindowRef parent, PrintDialogState& state);
}  // namespace print

#pragma once
// The texts of the bundle's string table "UI/PrintwellRes.aui".
#include <cstdint>
#include <string>
#include <vector>

enum PrintTextId : uint32_t {
  kTextNoPrinter = 1,      // no printer on the system
  kTextPageOf = 2,         // %d page, %d pages
  kTextNoPages = 3,
  kTextPrinting = 4,       // %d percent
  kTextCancelling = 5,
  kTextSentTo = 6,         // %s the printer
  kTextPrintFailed = 7,    // %s why
  kTextSaving = 8,         // %d percent
  kTextSaved = 9,
  kTextReplace = 10,       // %s the file name
  kTextCellFailed = 11,    // %s the file name
  kTextSaveTitle = 14,
  kTextNotWritten = 15,    // %s the path
  kTextPdfSaved = 16,
  kTextClose = 17,         // Cancel once something was printed or saved
  // 20 to 33: the cell menu (CellActions.h)
  kWordReplace = 34,       // the button that replaces a file
  kTextFewerCopies = 35,   // %s the photos whose changed copies would go
  kWordFewerCopies = 36,   // the button that takes them away
  kTextSetExists = 37,     // %s the files of the set that exist
  kTextStaleSet = 38,      // %s the files of an earlier, longer set
  kTextReplaceSet = 39,    // the question after those
  kTextOneExists = 40,     // %s the one file of the set that exists
  kTextLooking = 41,       // the printers are still being looked for
};

// Text `id` when it takes exactly `conversions`, otherwise `builtIn`: a bad
// translation never reads the wrong arguments.
std::u16string PrintText(uint32_t id, const char* conversions, const char16_t* builtIn);

// A path's file name as the user reads it (bytes that are not text, and
// control characters, as U+FFFD), set apart by the directional isolates so
// that a right-to-left name cannot move the message's words round it.
std::u16string ShownFileName(const std::u16string& path);

// The files' names for a message: "a.jpg", "b.jpg" and "c.jpg"; past four
// names the rest are counted ("and 3 more").
std::u16string QuotedNames(const std::vector<std::u16string>& paths);

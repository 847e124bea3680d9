#pragma once
// The user's last choices in the print dialog, kept in the preferences
// ("com.Talvexa.Printwell"): printer, paper, brand and layout by their
// names, and the copies. The dialog chooses them again at its next opening
// where they still exist.
#include <cstdint>
#include <string>

struct PrintChoices {
  std::u16string printer, paper, brand, layout;
  int32_t copies = 1;

  static PrintChoices Load();
  // false when the preferences could not be written.
  bool Save() const;
};

/*
 * Keeps the dialog's last choices in a preferences domain. Load reads four names, each capped at
 * kMaxName, and a copy count; missing keys give empty names and 1 copy. Save writes only the
 * values that differ from what is stored, goes on after a failed write, and returns false if any
 * write failed.
 */
#include "PrintChoices.h"

#include <algorithm>

#include "os/Preferences.h"

namespace {

constexpr const char* kDomain = "com.Talvexa.Printwell";
constexpr size_t kMaxName = 1024;
constexpr int32_t kMaxCopies = 100;

}  // namespace

PrintChoices PrintChoices::Load() {
  plat::Preferences& prefs = plat::Preferences::ForDomain(kDomain);
  PrintChoices c;
  c.printer = prefs.GetText("Printer", kMaxName).value_or(u"");
  c.paper = prefs.GetText("Paper", kMaxName).value_or(u"");
  c.brand = prefs.GetText("Brand", kMaxName).value_or(u"");
  c.layout = prefs.GetText("Layout", kMaxName).value_or(u"");
  // A stored 0 loads as 1 copy, and 250 loads as 100.
  c.copies = std::clamp(prefs.GetInt("Copies", 1), 1, kMaxCopies);
  return c;
}

bool PrintChoices::Save() const {
  plat::Preferences& prefs = plat::Preferences::ForDomain(kDomain);
  bool ok = true;
  for (const auto& [key, value] : {std::pair{"Printer", &printer}, std::pair{"Paper", &paper},
                                   std::pair{"Brand", &brand}, std::pair{"Layout", &layout}}) {
    // The write comes before "&& ok", so an earlier failure does not skip the later keys.
    if (prefs.GetText(key) != *value) ok = prefs.SetText(key, *value) && ok;
  }
  // Copies are written as they stand, without the clamp that Load applies.
  if (prefs.GetInt("Copies", 1) != copies) ok = prefs.SetInt("Copies", copies) && ok;
  return ok;
}

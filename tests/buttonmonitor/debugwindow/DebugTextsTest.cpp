// The debug window's texts for every value the monitor reports.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "Vesperl/BMDebugTexts.h"

namespace {

TEST(DebugTexts, FieldsForEveryReportedValue) {
  // Status values 3, 7 and -1 all expect "Waiting App, Dev", so any value outside 0 to 2 falls to
  // that text.
  const std::vector<std::pair<int, const char*>> status = {
      {0, "Dev <---> App"}, {1, "Waiting Dev"}, {2, "Waiting App"}, {3, "Waiting App, Dev"}, {7, "Waiting App, Dev"},
      {-1, "Waiting App, Dev"}};
  for (const auto& [value, text] : status) EXPECT_STREQ(BMSystemStatusText(value), text) << value;
  // Each of 1, 2 and 3 turns on one field, in the order zoom in, zoom out, record; -1, 0 and 4
  // leave all three OFF.
  const std::vector<std::tuple<int, std::string>> buttons = {
      {-1, "OFF OFF OFF"}, {0, "OFF OFF OFF"}, {1, "ON OFF OFF"}, {2, "OFF ON OFF"}, {3, "OFF OFF ON"}, {4, "OFF OFF OFF"}};
  for (const auto& [value, text] : buttons) {
    BMButtonTexts t = BMButtonStatusTexts(value);
    // Joining the fields with spaces checks all three at once; for example, 2 gives "OFF ON OFF".
    EXPECT_EQ(std::string(t.zoomIn) + " " + t.zoomOut + " " + t.record, text) << value;
  }
}

}  // namespace

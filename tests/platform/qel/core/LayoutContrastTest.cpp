// Every layout of the tree can be read: each element that draws text is laid
// out at its layout's size and its text colour compared with the colour
// painted beneath it (its own face, else its parents', else the window's).
// Body text needs 4.5 : 1 (WCAG AA), a symbolic icon without text 3 : 1.
#include <gtest/gtest.h>
#include <libxml/parser.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "qel/QelLayout.h"
#include "qel/QelPaint.h"
#include "qel/QelTheme.h"

namespace fs = std::filesystem;

namespace {

constexpr double kTextContrast = 4.5;
constexpr double kIconContrast = 3.0;

std::string Hex(uint32_t argb) {
  char s[8];
  std::snprintf(s, sizeof s, "#%06x", unsigned(argb & 0xffffffu));
  return s;
}

bool IsStringTable(const fs::path& file) {
  xmlDocPtr doc = xmlReadFile(file.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (!doc) return false;
  xmlNodePtr root = xmlDocGetRootElement(doc);
  const bool strings = root && xmlStrcmp(root->name, BAD_CAST "strings") == 0;
  xmlFreeDoc(doc);
  return strings;
}

// The layouts of the source tree: not those of build folders (copies, and
// the scratch tree of scripts/mutants in build-mutants/) nor the fuzzers'
// inputs, which are made to be odd.
std::vector<fs::path> TreeLayouts() {
  std::vector<fs::path> out;
  const fs::path top(QEL_SOURCE_DIR);
  for (auto it = fs::recursive_directory_iterator(top); it != fs::recursive_directory_iterator(); ++it) {
    const fs::path& p = it->path();
    if (it->is_directory()) {
      const std::string name = p.filename().string();
      if (name.empty() || name[0] == '.' || p == top / "fuzz" || fs::exists(p / "CMakeCache.txt") ||
          (p.parent_path() == top && name.starts_with("build")))
        it.disable_recursion_pending();
      continue;
    }
    if (p.extension() == ".aui" && !IsStringTable(p)) out.push_back(p);
  }
  return out;
}

// "<layout>: <element> ..." for every element below the contrast it needs.
std::vector<std::string> Unreadable(const fs::path& file) {
  std::vector<std::string> faults;
  qel::Element* root = qel::LoadLayoutFile(file.string());
  if (!root) return {file.string() + ": does not load"};
  root->LayoutNow();
  std::vector<qel::Element*> todo{root};
  while (!todo.empty()) {
    qel::Element* e = todo.back();
    todo.pop_back();
    for (qel::Element* c : e->Children()) todo.push_back(c);
    const SRect32 b = e->Bounds();
    qel::TextOnFace ink;
    if (b.right <= b.left || b.bottom <= b.top || !qel::ElementInk(e, &ink)) continue;
    const double need = ink.icon ? kIconContrast : kTextContrast;
    const double ratio = qel::ContrastRatio(ink.text, ink.beneath);
    if (ratio >= need) continue;
    char line[512];
    std::snprintf(line, sizeof line, "%s: %s \"%s\" (%s): %s %s on %s is %.2f : 1, below %.1f : 1",
                  fs::relative(file, QEL_SOURCE_DIR).c_str(), e->ClassName().c_str(), e->Name().c_str(),
                  ink.icon ? "icon" : "text", ink.icon ? "icon" : "text", Hex(ink.text).c_str(),
                  Hex(ink.beneath).c_str(), ratio, need);
    faults.push_back(line);
  }
  root->Release();
  return faults;
}

TEST(LayoutContrast, EveryTextOfEveryLayoutOfTheTreeCanBeRead) {
  const std::vector<fs::path> layouts = TreeLayouts();
  // The programs' dialogs are among them (a walk that found none tests nothing).
  ASSERT_GT(layouts.size(), 30u);
  for (const fs::path& file : layouts) {
    for (const std::string& fault : Unreadable(file)) ADD_FAILURE() << fault;
  }
}

// The check itself: what the painter draws is what it judges.
TEST(LayoutContrast, JudgesTheFaceTheElementIsPaintedOn) {
  const char* xml = R"(<layout w="200" h="100">
    <element type="card" name="card_a" x="0" y="0" w="200" h="50">
      <element type="text" name="view_plain" x="4" y="4" w="100" h="18" text="Plain"/>
      <element type="text" name="view_white" x="4" y="24" w="100" h="18" fg="#ffffff" text="White"/>
    </element>
    <element type="card" name="card_b" x="0" y="50" w="200" h="50" bg="#ffffff">
      <element type="text" name="view_lost" x="4" y="4" w="100" h="18" fg="#f0f0f0" text="Lost"/>
    </element>
  </layout>)";
  qel::Element* root = qel::LoadLayoutString(xml, ".");
  ASSERT_NE(root, nullptr);
  root->LayoutNow();
  qel::TextOnFace ink;
  ASSERT_TRUE(qel::ElementInk(root->FindByName("view_plain", true), &ink));
  EXPECT_EQ(ink.beneath, qel::kTheme.card);  // a card without a colour takes the theme's
  EXPECT_EQ(ink.text, qel::kTheme.foreground);
  EXPECT_GE(qel::ContrastRatio(ink.text, ink.beneath), kTextContrast);
  ASSERT_TRUE(qel::ElementInk(root->FindByName("view_lost", true), &ink));
  EXPECT_EQ(ink.beneath, 0xffffffffu);
  EXPECT_LT(qel::ContrastRatio(ink.text, ink.beneath), 1.2);
  EXPECT_FALSE(qel::ElementInk(root->FindByName("card_a", true), &ink));  // draws no text
  root->Release();
}

// Text sizes follow the desktop's body text; a layout's 13 pixels is it.
TEST(TextSize, TheDesktopsBodyTextOr11Points) {
  struct {
    double points, scaling, px;
  } cases[] = {{11, 1, 14.6667}, {10, 1, 13.3333}, {11, 1.25, 18.3333}, {0, 1, 14.6667}, {500, 1, 14.6667},
               {11, 9, 14.6667}};
  for (const auto& c : cases) EXPECT_NEAR(qel::BodyTextPixelsFor(c.points, c.scaling), c.px, 1e-3) << c.points;
  const double before = qel::BodyTextPixels();
  qel::Element* root = qel::LoadLayoutString(R"(<layout w="100" h="40">
    <element type="text" name="view_body" w="90" h="20" size="13" text="Body"/>
    <element type="text" name="view_title" w="90" h="20" size="26" text="Title"/></layout>)", ".");
  ASSERT_NE(root, nullptr);
  qel::SetBodyTextPixels(16.0);
  EXPECT_DOUBLE_EQ(root->FindByName("view_body", true)->FontSize(), 16.0);
  EXPECT_DOUBLE_EQ(root->FindByName("view_title", true)->FontSize(), 32.0);
  qel::SetBodyTextPixels(before);
  root->Release();
}

TEST(LayoutContrast, RatiosAsWcagGivesThem) {
  EXPECT_NEAR(qel::ContrastRatio(0xffffffffu, 0xff000000u), 21.0, 1e-9);
  EXPECT_NEAR(qel::ContrastRatio(0xff777777u, 0xffffffffu), 4.48, 0.01);
  EXPECT_EQ(qel::Over(0x80ffffffu, 0xff000000u), 0xff808080u);
  EXPECT_EQ(qel::Over(0xff123456u, 0xffabcdefu), 0xff123456u);
}

}  // namespace

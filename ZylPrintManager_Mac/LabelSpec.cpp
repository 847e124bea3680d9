/*
 * Reads label layout XML files into a catalogue of brands, each holding templates whose cells are
 * laid out in 1/600 inch. ParseFileFactors clears the catalogue and skips files that cannot be
 * sized, are too large or lack a top-level PaperDefinition. It hands the rest to
 * PharseOldVersionFile, which reads each definition's size, flags, layouts and perforation and
 * asks GetLabelOldeVersion for each layout's cell grid; the brands are then merged and sorted. The
 * counters m_definitions and m_cells and the running paper size carry across all files of one run.
 * ReArrangeLable centres a template's cells in an area, both here and for the generic templates.
 */
#include "LabelSpec.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "CQelStringW.h"
#include "qel/QelWideText.h"

// These are static, so every CLabelSpec shares one custom grid, 4 by 4 until set.
int32_t CLabelSpec::m_nCustomXCount = 4;
int32_t CLabelSpec::m_nCustomYCount = 4;

namespace {

// A layout with more cells than any sheet could hold is not a layout.
constexpr int64_t kMaxCells = 4096;
// A label file is a few kilobytes: one past these bounds is read no
// further, so a hostile file costs megabytes, not gigabytes. (Nesting is
// bounded by the XML reader's own depth limit.)
constexpr uintmax_t kMaxFileBytes = 1u << 20;
// Counted over all files of one ParseFileFactors run, not per file.
constexpr size_t kMaxDefinitions = 1000;


// Any node not of type 1 gets an empty name, so such nodes never match a tag.
std::u16string NameOf(const Vardel::CVdlXmlNode& node) {
  return node.GetType() == 1 ? std::u16string(node.GetName().c_str()) : std::u16string();
}

std::u16string Text(const Vardel::CVdlXmlNode& node) {
  CQelStringW value;
  if (!node.GetContentValue(value)) return {};
  return value.c_str();
}

// The fallback is used only when the property is absent; a property that is present but empty
// reads as empty.
std::u16string Prop(const Vardel::CVdlXmlNode& node, const char16_t* name, const char16_t* fallback = u"") {
  CQelStringW value;
  if (!node.GetPropValue(name, value)) return fallback;
  return value.c_str();
}

// The first element child of exactly this name.
Vardel::CVdlXmlNode Child(const Vardel::CVdlXmlNode& node, const char16_t* name) {
  for (Vardel::CVdlXmlNode c = node.GetChild(); c.IsValid(); c = c.NextSibling())
    if (NameOf(c) == name) return c;
  return {};
}

// Number of k >= 0 with start + size + k x step <= end.
int64_t FitCount(int64_t start, int64_t size, int64_t step, int64_t end) {
  if (step <= 0 || start + size > end) return 0;
  return (end - start - size) / step + 1;
}

// Drops everything up to the last '/' and the last extension, so "a/b.c.xml" gives "b.c". A name
// whose only dot comes first, such as ".xml", is kept whole.
std::u16string BaseName(const std::u16string& path) {
  size_t slash = path.find_last_of(u'/');
  std::u16string name = slash == std::u16string::npos ? path : path.substr(slash + 1);
  size_t dot = name.find_last_of(u'.');
  return dot == std::u16string::npos || dot == 0 ? name : name.substr(0, dot);
}

// NaN gives 0. Other values are held within plus or minus 2^30 and truncated toward zero, so a
// coordinate plus a width at that bound still fits in int32.
int32_t Clamp32(double v) {
  if (std::isnan(v)) return 0;
  return int32_t(std::clamp(v, -1073741824.0, 1073741824.0));
}

// Both dimensions must match one entry exactly, and each size has a separate entry for each
// orientation; any other size gives 0.
uint32_t FilterBit(int32_t w, int32_t h) {
  static const struct { int32_t w, h; uint32_t bit; } kSizes[] = {
      {900, 900, 0x1},     {1500, 2100, 0x2},   {2100, 1500, 0x4},   {2100, 3000, 0x8},
      {3000, 2100, 0x10},  {2400, 3600, 0x20},  {3600, 2400, 0x40},  {3000, 4200, 0x80},
      {4200, 3000, 0x100}, {4800, 6000, 0x200}, {6000, 4800, 0x400},
  };
  for (const auto& s : kSizes)
    if (s.w == w && s.h == h) return s.bit;
  return 0;
}

}  // namespace

// For example, 2.5 gives 3 and -2.5 gives -3; the result is then clamped as in Clamp32.
int32_t ZylRound(double v) { return Clamp32(v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5)); }

CLabelSpec::CLabelSpec(CZylPrintManager* parent) : m_parent(parent) {}
CLabelSpec::~CLabelSpec() = default;

// Skips leading blanks and a single '+', which std::from_chars would reject, then collects up to
// 64 ASCII digits, dots, signs and exponent letters. from_chars reads the number at the start of
// that text, so "12.5mm" gives 12.5. No number, a second '+' as in "++1", an out-of-range value or
// a non-finite result all give 0.
double CLabelSpec::ParseNumber(const WCHAR* text) {
  if (!text) return 0;
  std::string ascii;
  const WCHAR* p = text;
  while (*p == u' ' || *p == u'\t' || *p == u'\n' || *p == u'\r') ++p;
  if (*p == u'+') ++p;
  for (; *p && ascii.size() < 64; ++p) {
    if (*p > 0x7F) break;
    char c = char(*p);
    if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == 'e' || c == 'E' || c == '+'))
      break;
    ascii += c;
  }
  double v = 0;
  auto result = std::from_chars(ascii.data(), ascii.data() + ascii.size(), v, std::chars_format::general);
  if (result.ec != std::errc() || !std::isfinite(v)) return 0;
  return v;
}

// For example, 1.25 inch gives 750; 2.54 cm gives 600.5, truncated to 600; 0.25 percentage of 5100
// gives 1275.5, truncated to 1275. A percentage with reference 0, or any unknown unit, falls
// through to the bare number, truncated.
int32_t CLabelSpec::GetValue(const WCHAR* text, const WCHAR* unit, int32_t reference) {
  double v = ParseNumber(text);
  std::u16string u = unit ? unit : u"";
  if (u == u"inch") return Clamp32(v * 600.0);
  if (u == u"cm") return Clamp32(v * 600.0 / 2.54 + 0.5);
  if (u == u"mm") return Clamp32(v * 600.0 / 25.4 + 0.5);
  if (u == u"percentage" && reference != 0) return Clamp32(v * reference + 0.5);
  return Clamp32(v);
}

// Each file is opened twice: here to look for a PaperDefinition among the root's children, and
// again by PharseOldVersionFile. A file that cannot be opened as XML is passed over without a
// message. Always returns 1.
int CLabelSpec::ParseFileFactors(const std::vector<std::u16string>& files) {
  m_brands.clear();
  m_generics.clear();
  m_genericsFor.reset();
  m_curWidth = m_curHeight = 0;
  m_definitions = 0;
  m_cells = 0;
  for (const std::u16string& path : files) {
    std::error_code ec;
    // With the error_code overload, a missing or unreadable file is reported in ec instead of
    // throwing.
    const uintmax_t bytes = std::filesystem::file_size(QelToUTF8(path), ec);
    if (ec || bytes > kMaxFileBytes) {
      std::fprintf(stderr, "labels: \"%s\" is skipped: %s\n", QelTerminalText(path).c_str(),
                   ec ? "it cannot be read" : "larger than any label file");
      continue;
    }
    if (!m_parser.Open(path.c_str())) continue;
    bool hasDefinition = false;
    Vardel::CVdlXmlNode root = m_parser.GetRootNode();
    for (Vardel::CVdlXmlNode c = root.GetChild(); c.IsValid() && !hasDefinition; c = c.NextSibling())
      hasDefinition = NameOf(c) == u"PaperDefinition";
    m_parser.Close();
    if (hasDefinition) PharseOldVersionFile(path.c_str());
  }
  MergeBrands();
  SortBrands();
  return 1;
}

// The root's Orientation (Portrait by default) and Unit (inch by default) apply to every
// definition, though a definition may set its own Unit. The file's base name is the brand unless a
// Brand element names one, and "HP Greeting Card" files count as HP.
int CLabelSpec::PharseOldVersionFile(const WCHAR* path) {
  if (!path || !m_parser.Open(path)) return 0;
  m_lastFile = path;
  m_genericsFor.reset();  // the brands change
  Vardel::CVdlXmlNode root = m_parser.GetRootNode();
  const std::u16string orientation = Prop(root, u"Orientation", u"Portrait");
  const std::u16string rootUnit = Prop(root, u"Unit", u"inch");
  const std::u16string fileBase = BaseName(path);
  const std::u16string defaultBrand = fileBase == u"HP Greeting Card" ? u"HP" : fileBase;

  for (Vardel::CVdlXmlNode def = root.GetChild(); def.IsValid(); def = def.NextSibling()) {
    if (NameOf(def) != u"PaperDefinition") continue;
    // Once the bound is reached this file stops here, and every later file of the run stops at its
    // first definition.
    if (m_definitions >= kMaxDefinitions) {
      std::fprintf(stderr, "labels: \"%s\" is read only up to %zu paper definitions\n", QelTerminalText(path).c_str(),
                   kMaxDefinitions);
      break;
    }
    ++m_definitions;
    const std::u16string unit = Prop(def, u"Unit", rootUnit.c_str());
    // A definition without children still counts against the bound.
    if (!def.GetChild().IsValid()) continue;
    // Percentages of the paper need a paper: the paper's own size is read in inches.
    const std::u16string sizeUnit = unit == u"percentage" ? u"inch" : unit;

    std::u16string brandName = defaultBrand;
    if (Vardel::CVdlXmlNode b = Child(def, u"Brand"); b.IsValid()) brandName = Text(b);
    tagFILEFACTOR* brand = nullptr;
    // Brands are matched by exact name against everything read so far, so definitions of one brand
    // from several files share one entry.
    for (auto& f : m_brands)
      if (f->brand == brandName) brand = f.get();
    if (!brand) {
      auto made = std::make_unique<tagFILEFACTOR>();
      made->brand = brandName;
      made->filePath = path;
      made->fileBaseName = fileBase;
      brand = made.get();
      // A brand first created from a file named Generic is marked generic and placed after earlier
      // generic brands but before every other brand.
      if (fileBase == u"Generic") {
        made->generic = 1;
        auto at = std::find_if(m_brands.begin(), m_brands.end(), [](const auto& f) { return !f->generic; });
        m_brands.insert(at, std::move(made));
      } else {
        m_brands.push_back(std::move(made));
      }
    }

    // Marks where this definition's templates begin; the perforation settings and placement below
    // touch only templates from here on.
    const size_t before = brand->templates.size();
    // Type flags apply only to the Layout elements that follow them within this definition.
    int32_t perforated = 0, greeting = 0, roll = 0;
    std::u16string current;
    for (Vardel::CVdlXmlNode c = def.GetChild(); c.IsValid(); c = c.NextSibling()) {
      const std::u16string name = NameOf(c);
      if (name == u"Brand") {
        brand->order = qel_wtoi(Prop(c, u"Order").c_str());
      } else if (name == u"Name") {
        current = Text(c);
      } else if (name == u"Size") {
        Vardel::CVdlXmlNode w = Child(c, u"PaperWidth"), h = Child(c, u"PaperHeight");
        // A size with empty text keeps the previous value, which may come from an earlier
        // definition or file.
        if (w.IsValid() && !Text(w).empty()) m_curWidth = GetValue(Text(w).c_str(), sizeUnit.c_str(), 0);
        if (h.IsValid() && !Text(h).empty()) m_curHeight = GetValue(Text(h).c_str(), sizeUnit.c_str(), 0);
      } else if (name == u"Type") {
        if (Prop(c, u"IsPerforated") == u"TRUE") perforated = 1;
        if (Prop(c, u"GoodForGreetingCard") == u"TRUE") greeting = 1;
        if (Prop(c, u"IsRollPaper") == u"TRUE") roll = 1;
      } else if (name == u"Layout") {
        auto label = std::make_unique<tagTPLABEL>();
        label->portrait = orientation == u"Portrait" ? 1 : 0;
        label->fileBaseName = brand->fileBaseName;
        label->filePath = path;
        label->paperWidth = m_curWidth;
        label->paperHeight = m_curHeight;
        label->unit = unit;
        label->perforated = perforated;
        label->greetingCard = greeting;
        label->roll = roll;
        // A LayoutName replaces the current name for this layout and every later one, until the
        // next Name or LayoutName.
        if (std::u16string layoutName = Prop(c, u"LayoutName"); !layoutName.empty()) current = layoutName;
        label->name = current;
        // A layout with no cells, or one that would pass the bounds, is dropped and leaves m_cells
        // unchanged.
        if (GetLabelOldeVersion(label.get(), c, unit.c_str(), m_curWidth, m_curHeight)) {
          m_cells += label->cells.size();
          brand->templates.push_back(std::move(label));
        }
      } else if (name == u"PerforationDefinition") {
        std::u16string type;
        int32_t h = 0, v = 0;
        if (Vardel::CVdlXmlNode t = Child(c, u"PerforationType"); t.IsValid()) type = Text(t);
        for (Vardel::CVdlXmlNode a = c.GetChild(); a.IsValid(); a = a.NextSibling()) {
          // With several adjustments the last one found wins, and a missing child keeps the
          // earlier value. Percentages are taken of the current paper size.
          if (NameOf(a) != u"PerforationAdjustment") continue;
          if (Vardel::CVdlXmlNode x = Child(a, u"HorizontalAdjustment"); x.IsValid())
            h = GetValue(Text(x).c_str(), unit.c_str(), m_curWidth);
          if (Vardel::CVdlXmlNode y = Child(a, u"VerticalAdjustment"); y.IsValid())
            v = GetValue(Text(y).c_str(), unit.c_str(), m_curHeight);
        }
        // Reaches only this definition's templates that were read before the PerforationDefinition
        // element.
        for (size_t i = before; i < brand->templates.size(); ++i) {
          brand->templates[i]->perforationType = type;
          brand->templates[i]->hAdjust = h;
          brand->templates[i]->vAdjust = v;
        }
      }
    }
    // Only this definition's templates: the brand's earlier ones are placed
    // already, and placing them all again made a long file quadratic.
    for (size_t i = before; i < brand->templates.size(); ++i) {
      tagTPLABEL* t = brand->templates[i].get();
      // Templates are read at 600 by 600, so this centres generic and roll layouts on the whole
      // paper without scaling them.
      if (brand->generic || t->roll) ReArrangeLable(t, 600, 600, SRect32{0, 0, t->paperWidth, t->paperHeight});
    }
  }
  m_parser.Close();
  return 1;
}

int CLabelSpec::GetLabelOldeVersion(tagTPLABEL* label, const Vardel::CVdlXmlNode& layout, const WCHAR* unit,
                                    int32_t W, int32_t H) {
  if (!label || !unit || !layout.IsValid()) return 0;
  // The geometry is the Layout's first element, however the file is indented.
  Vardel::CVdlXmlNode geometry;
  for (Vardel::CVdlXmlNode c = layout.GetChild(); c.IsValid() && !geometry.IsValid(); c = c.NextSibling())
    if (c.GetType() == 1) geometry = c;
  if (!geometry.IsValid() || !geometry.GetChild().IsValid()) return 0;

  CQelStringW scaling;
  // RecommendedScaling is a percentage: "80" gives 0.8, and an absent property gives 1.0.
  label->scaling = geometry.GetPropValue(u"RecommendedScaling", scaling) ? ParseNumber(scaling.c_str()) / 100.0 : 1.0;

  const bool percent = std::u16string(unit) == u"percentage";
  // All six children are required, and a missing one rejects the layout. Percentages of the
  // horizontal values are taken of the paper width, and of the vertical values of the paper
  // height.
  const char16_t* names[6] = {u"LeftOffset", u"TopOffset", u"Width", u"Height", u"HorizontalPitch", u"VerticalPitch"};
  const bool horizontal[6] = {true, false, true, false, true, false};
  int64_t v[6];
  for (int i = 0; i < 6; ++i) {
    Vardel::CVdlXmlNode n = Child(geometry, names[i]);
    if (!n.IsValid()) return 0;
    // Percentages are fractions of the paper (the value is kept whole until then).
    v[i] = GetValue(Text(n).c_str(), unit, percent ? (horizontal[i] ? W : H) : 0);
  }
  const int64_t left = v[0], top = v[1], width = v[2], height = v[3], hp = v[4], vp = v[5];
  if (hp <= 0 || vp <= 0 || width <= 0 || height <= 0) return 0;
  const int64_t columns = FitCount(left, width, hp, W), rows = FitCount(top, height, vp, H);
  if (columns * rows == 0 || columns * rows > kMaxCells) return 0;
  // One past the catalogue's bound is not built only to be dropped: a long
  // file would build thousands of them.
  if (m_cells + size_t(columns * rows) > kMaxCatalogueCells) return 0;

  label->cells.clear();
  label->cells.reserve(size_t(columns * rows));
  label->filterState = 0;
  // Cells are stored column by column: every row of column 0, then column 1.
  for (int64_t c = 0; c < columns; ++c) {
    for (int64_t r = 0; r < rows; ++r) {
      tagCELLINFO cell;
      cell.x = Clamp32(double(left + c * hp));
      cell.y = Clamp32(double(top + r * vp));
      cell.width = int32_t(width);
      cell.height = int32_t(height);
      label->cells.push_back(cell);
    }
  }
  label->filterState = FilterBit(int32_t(width), int32_t(height));
  // The three square sizes also set kFilterUniformSquare on top of any FilterBit, so a 900 square
  // gets both bits.
  if (width == height && (width == 900 || width == 1200 || width == 1800)) label->filterState |= kFilterUniformSquare;
  return 1;
}

void CLabelSpec::MergeBrands() {
  // For each of the three names, the first brand of that name keeps its place; every later one
  // hands over its templates in order and is erased.
  for (const char16_t* name : {u"Avery", u"HP", u"Kodak"}) {
    tagFILEFACTOR* first = nullptr;
    for (auto it = m_brands.begin(); it != m_brands.end();) {
      if ((*it)->brand != name) {
        ++it;
      } else if (!first) {
        first = it->get();
        ++it;
      } else {
        for (auto& t : (*it)->templates) first->templates.push_back(std::move(t));
        it = m_brands.erase(it);
      }
    }
  }
}

// Builds a new list by insertion, and an order of 0 becomes 4. A brand whose order is not 4 goes
// before the first brand of greater order, after those of equal order. A brand at 4 also goes
// before any brand at 4 with a greater name. For example, orders 2, 4 Zeta, 4 Acme and 7 give 2,
// Acme, Zeta, 7.
void CLabelSpec::SortBrands() {
  std::vector<std::unique_ptr<tagFILEFACTOR>> sorted;
  for (auto& b : m_brands) {
    if (b->order == 0) b->order = 4;
    auto at = std::find_if(sorted.begin(), sorted.end(), [&b](const auto& e) {
      if (b->order != 4) return e->order > b->order;
      return e->order > 4 || (e->order == 4 && e->brand > b->brand);
    });
    sorted.insert(at, std::move(b));
  }
  m_brands = std::move(sorted);
}

tagFILEFACTOR* CLabelSpec::FindGeneric(const WCHAR* brand) const {
  if (!brand) return nullptr;
  for (const auto& f : m_generics)
    if (f->brand == brand) return f.get();
  return nullptr;
}

tagFILEFACTOR* CLabelSpec::FindBrand(const WCHAR* brand, bool genericFirst) const {
  if (!brand) return nullptr;
  if (genericFirst)
    if (tagFILEFACTOR* g = FindGeneric(brand)) return g;
  for (const auto& f : m_brands)
    if (f->brand == brand) return f.get();
  return nullptr;
}

void CLabelSpec::SetFitAreaGenericName(const WCHAR* name) {
  // A null name is ignored. A new name changes the generic key, so the next reload rebuilds the
  // list.
  if (name) m_fitAreaName = name;
}

void CLabelSpec::SetCustomX(int32_t x) {
  // The counts are static but m_needReload is set only on this instance; other instances still
  // rebuild on their next reload because the key holds the counts.
  if (x < 1 || x == m_nCustomXCount) return;
  m_nCustomXCount = x;
  m_needReload = 1;
}
void CLabelSpec::SetCustomY(int32_t y) {
  if (y < 1 || y == m_nCustomYCount) return;
  m_nCustomYCount = y;
  m_needReload = 1;
}
void CLabelSpec::GetCustomXY(int32_t& x, int32_t& y) {
  x = m_nCustomXCount;
  y = m_nCustomYCount;
}

void CLabelSpec::InitLabel(tagTPLABEL* label) {
  if (!label) return;
  *label = tagTPLABEL{};
  label->spareText = u"0";
  label->portrait = 1;
  label->scaling = 1.0;
  label->perforated = 1;
}

void CLabelSpec::SetHeadTailHeight(int32_t head, int32_t tail) {
  // Negative heights are ignored. BuildCustom starts its grid head below the area's top and leaves
  // tail out of the height.
  if (head < 0 || tail < 0 || (head == m_head && tail == m_tail)) return;
  m_head = head;
  m_tail = tail;
  m_needReload = 1;
}

void CLabelSpec::GetHeadTailHeight(int32_t& head, int32_t& tail) const {
  head = m_head;
  tail = m_tail;
}

int CLabelSpec::GetPaperType(const WCHAR* brand, const WCHAR* name, int32_t* type, WCHAR* media, WCHAR* unit,
                             int32_t* width, int32_t* height, int32_t* xres, int32_t* yres) const {
  tagFILEFACTOR* generic = FindGeneric(brand);
  tagFILEFACTOR* f = generic ? generic : FindBrand(brand, false);
  if (!f || !name) return 0;
  const tagTPLABEL* t = nullptr;
  // If several templates share the name, the last one wins.
  for (const auto& l : f->templates)
    if (l->name == name) t = l.get();
  if (!t) return 0;
  // Later tests override earlier ones: greeting card over roll, roll over perforated, and
  // perforated over the generic or brand value.
  if (type) {
    *type = generic ? 0 : 1;
    if (t->perforated) *type = 3;
    if (t->roll) *type = 4;
    if (t->greetingCard) *type = 2;
  }
  // Both media and unit must have room for 1024 characters.
  if (media) qel_wcslcpy(media, t->mediaType.empty() ? u"GLOSSY" : t->mediaType.c_str(), 1024);
  if (unit) qel_wcslcpy(unit, t->unit.c_str(), 1024);
  // Size is written only when both pointers are given, and resolution only when the size is
  // written too.
  if (width && height) {
    *width = t->paperWidth;
    *height = t->paperHeight;
    if (xres && yres) {
      *xres = t->xres;
      *yres = t->yres;
    }
  }
  return 1;
}

void ReArrangeLable(tagTPLABEL* label, int32_t xres, int32_t yres, SRect32 area, int32_t) {
  if (!label || xres <= 0 || yres <= 0) return;
  // The area is given at (xres, yres) and scaled to the template's own resolution.
  const double fx = double(label->xres) / xres, fy = double(label->yres) / yres;
  const int64_t L = ZylRound(area.left * fx), R = ZylRound(area.right * fx);
  const int64_t T = ZylRound(area.top * fy), B = ZylRound(area.bottom * fy);
  // A template without cells gets one cell that fills the area.
  if (label->cells.empty()) {
    tagCELLINFO cell;
    cell.x = int32_t(L);
    cell.y = int32_t(T);
    cell.width = int32_t(R - L);
    cell.height = int32_t(B - T);
    label->cells.push_back(cell);
    return;
  }
  int64_t minX = INT64_MAX, minY = INT64_MAX, maxX = INT64_MIN, maxY = INT64_MIN;
  for (const tagCELLINFO& c : label->cells) {
    minX = std::min<int64_t>(minX, c.x);
    minY = std::min<int64_t>(minY, c.y);
    maxX = std::max<int64_t>(maxX, int64_t(c.x) + c.width);
    maxY = std::max<int64_t>(maxY, int64_t(c.y) + c.height);
  }
  const int64_t spanX = maxX - minX, spanY = maxY - minY;
  // A grid that fits is centred; a wider or taller one is pinned to the area's left or top. For
  // example, area 0 to 5100 and a span of 4800 give newLeft 0 + round(300 * 0.5) = 150.
  const int64_t newLeft = spanX > R - L ? L : L + ZylRound(double(R - L - spanX) * 0.5);
  const int64_t newTop = spanY > B - T ? T : T + ZylRound(double(B - T - spanY) * 0.5);
  for (tagCELLINFO& c : label->cells) {
    c.x = Clamp32(double(c.x + newLeft - minX));
    c.y = Clamp32(double(c.y + newTop - minY));
    // Cells that still reach past the right or bottom edge are trimmed to that edge.
    if (int64_t(c.x) + c.width > R) c.width = int32_t(R - c.x);
    if (int64_t(c.y) + c.height > B) c.height = int32_t(B - c.y);
  }
}

void CopyLabel(tagTPLABEL* destination, const tagTPLABEL* source) {
  if (destination && source && destination != source) *destination = *source;
}

/*
 * Helpers that find elements of a qel tree by name and size elements to their text. Path fitting
 * runs FitPath, then LongestFit, then CutMiddle: a binary search over how many units to keep, each
 * candidate measured on one line by qel::MeasureText, with InsidePair keeping surrogate pairs
 * whole. The layout helpers only set margins and frame sizes; AlignButtonsRight lays the row out
 * first so that it reads current sizes. The functions share no state, and every one that takes an
 * element returns early when it is null.
 */
#include "DlgLayoutHelpers.h"

#include <algorithm>

#include "qel/QelCore.h"
#include "qel/QelPaint.h"

namespace dlg {

// The root itself counts when its own name matches; otherwise the search goes deep below it
// (second argument true).
qel::Element* Find(qel::Element* root, const char* name) {
  if (!root || !name) return nullptr;
  return qel::NamesEqual(root->Name(), name) ? root : root->FindByName(name, true);
}

void Show(qel::Element* root, const char* name, bool on) {
  if (qel::Element* e = Find(root, name)) e->Show(on);
}

void SetText(qel::Element* root, const char* name, const std::u16string& text) {
  if (qel::Element* e = Find(root, name)) e->SetText(text);
}

// The laid-out width is the wrap width, so the answer is the height of the wrapped lines; it is
// only right once the element has been laid out.
int32_t TextHeight(qel::Element* e) {
  if (!e || e->Text().empty()) return 0;
  return qel::MeasureText(e->Text(), e->FontSize(), e->LaidOutSize().cx).cy;
}

namespace {

constexpr char16_t kEllipsis[] = u"\u2026";

// Unit `at` is the second half of a pair (a lone one stands for a byte
// that is not UTF-8, a character of its own).
bool InsidePair(const std::u16string& text, size_t at) {
  // Both bounds are checked before `text[at]` and `text[at - 1]` are read, so `at` of 0 or past
  // the end answers false.
  return at > 0 && at < text.size() && text[at] >= 0xDC00 && text[at] <= 0xDFFF && text[at - 1] >= 0xD800 &&
         text[at - 1] <= 0xDBFF;
}

}  // namespace

// Example: "abcdefghij" with keep 5 gives front 3, back 2, from 8, so "abc…ij"; the odd unit goes
// to the front. Moving a cut off a pair can keep one unit fewer than `keep`.
std::u16string CutMiddle(const std::u16string& text, size_t keep) {
  if (text.size() <= keep) return text;
  size_t front = (keep + 1) / 2, back = keep - front;
  if (InsidePair(text, front)) --front;
  size_t from = text.size() - back;
  if (InsidePair(text, from)) ++from;
  return text.substr(0, front) + kEllipsis + text.substr(from);
}

namespace {

// The longest cut of `middle` between `before` and `after` that fits.
std::u16string LongestFit(const std::u16string& before, const std::u16string& middle, const std::u16string& after,
                          double fontPx, int32_t width) {
  // A width of 0, as in the other one-line measures here; the whole candidate (before, cut middle,
  // after) must fit.
  auto fits = [&](size_t keep) {
    return qel::MeasureText(before + CutMiddle(middle, keep) + after, fontPx, 0).cx <= width;
  };
  // high is never measured, since callers come here only after the whole text failed to fit; low 0
  // keeps just "…", and that is answered even if it is too wide.
  size_t low = 0, high = middle.size();  // fits(low) is assumed; high does not fit
  while (high - low > 1) {
    const size_t mid = (low + high) / 2;
    (fits(mid) ? low : high) = mid;
  }
  return before + CutMiddle(middle, low) + after;
}

}  // namespace

// Example: for "/a/b/name.mov" the name is "/name.mov", slash included. If "…/name.mov" fits, the
// folder "/a/b" is cut in its middle; else the bare "name.mov" is cut. A path whose only slash is
// its first character takes the second branch.
std::u16string FitPath(const std::u16string& path, double fontPx, int32_t width) {
  if (path.empty() || qel::MeasureText(path, fontPx, 0).cx <= width) return path;
  const size_t slash = path.rfind(u'/');
  const std::u16string name = slash == std::u16string::npos ? path : path.substr(slash);
  if (slash != std::u16string::npos && slash > 0 &&
      qel::MeasureText(kEllipsis + name, fontPx, 0).cx <= width) {
    // The folder is the middle that gets cut; the name with its slash stays whole after it.
    return LongestFit({}, path.substr(0, slash), name, fontPx, width);
  }
  // Not even the name fits: the name alone, cut in its middle.
  const std::u16string bare = slash == std::u16string::npos ? path : path.substr(slash + 1);
  return LongestFit({}, bare, {}, fontPx, width);
}

void SetPathText(qel::Element* e, const std::u16string& path) {
  if (!e) return;
  const SIZE laid = e->LaidOutSize();
  // Before layout the frame width stands in; with no positive width the path is shown uncut.
  const int32_t width = laid.cx > 0 ? laid.cx : e->FrameSize().cx;
  e->SetText(width > 0 ? FitPath(path, e->FontSize(), width) : path);
  e->SetTips(path);
}

double DisplayRatio() {
  double ratio = 0.0;
  // `!(ratio > 0.0)` also rejects NaN, so any failed, zero, negative or NaN ratio gives 1.0.
  if (Qel0GetEngineConfig(QEL_ENGINE_DISPLAY_RATIO, &ratio) != QEL_S_OK || !(ratio > 0.0)) ratio = 1.0;
  return ratio;
}

// Example: row width 400, padding 16, shown buttons 80 and 100 wide with gap 8: used is 80 + 8 +
// 100 = 188, so the first one's left margin is 400 − 16 − 188 = 196. Hidden children also get the
// gap, so it is in place when they are shown later.
void AlignButtonsRight(qel::Element* row, int32_t gap, int32_t padding) {
  if (!row) return;
  row->LayoutNow();
  const int32_t width = row->LaidOutSize().cx;
  int32_t used = 0;
  qel::Element* first = nullptr;
  for (qel::Element* c : row->Children()) {
    SRect32 m = c->Margin();
    m.left = gap;
    c->SetMargin(m);
    if (!c->Visible()) continue;
    if (!first) first = c;
    used += (c == first ? 0 : gap) + c->FrameSize().cx;
  }
  if (!first) return;
  SRect32 m = first->Margin();
  // Clamped at 0 when the buttons are wider than the row.
  m.left = std::max(0, width - padding - used);
  first->SetMargin(m);
}

int32_t FitLabelColumn(const std::vector<qel::Element*>& labels, int32_t least,
                       const std::vector<std::u16string>& mayShow) {
  int32_t width = least;
  for (qel::Element* e : labels) {
    if (!e) continue;
    // A pixel over the measure: the text's last pixel column is never cut.
    if (!e->Text().empty()) width = std::max(width, qel::MeasureText(e->Text(), e->FontSize(), 0).cx + 1);
    // Each `mayShow` text is measured at each label's own font size, so labels with different
    // sizes are all covered.
    for (const std::u16string& text : mayShow) width = std::max(width, qel::MeasureText(text, e->FontSize(), 0).cx + 1);
  }
  for (qel::Element* e : labels) {
    // Only the width changes; each label keeps its height.
    if (e) e->SetFrameSize(SIZE{width, e->FrameSize().cy});
  }
  return width;
}

int32_t FitListToItems(qel::Element* list, int32_t least) {
  if (!list) return 0;
  // The field's margins and its chevron, as the painter leaves them.
  constexpr int32_t kChrome = 9 + 8 + 24;
  int32_t width = least;
  for (const qel::ComboItem& item : list->Items()) {
    width = std::max(width, qel::MeasureText(item.text, list->FontSize(), 0).cx + kChrome + 1);
  }
  list->SetFrameSize(SIZE{width, list->FrameSize().cy});
  return width;
}

// Only the root's direct children are searched (second argument false).
void GrowContent(qel::Element* root, const char* name, int32_t delta) {
  qel::Element* content = root ? root->FindByName(name, false) : nullptr;
  if (!content || delta == 0) return;
  const int32_t top = content->Margin().top;
  SIZE size = content->FrameSize();
  // The height stops at 0, but the children below still move by the whole `delta`.
  size.cy = std::max(0, size.cy + delta);
  content->SetFrameSize(size);
  for (qel::Element* c : root->Children()) {
    // Children whose top margin is not below the panel's own top stay where they are; so does the
    // panel.
    if (c == content || c->Margin().top <= top) continue;
    SRect32 m = c->Margin();
    m.top += delta;
    c->SetMargin(m);
  }
}

}  // namespace dlg

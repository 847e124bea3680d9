#pragma once
// Small element-tree helpers shared by the dialogs of the common library:
// finding and showing elements by name, right-aligning a row of buttons and
// growing a dialog's content panel.
#include <cstdint>
#include <string>
#include <vector>

#include "qel/QelElement.h"

namespace dlg {

// The element of that name below root (deep), or null.
qel::Element* Find(qel::Element* root, const char* name);
// Shows or hides the element when it exists.
void Show(qel::Element* root, const char* name, bool on);
// The text of the element when it exists (no tool tip).
void SetText(qel::Element* root, const char* name, const std::u16string& text);
// The height the element's text takes at its laid-out width (0 without
// text or element).
int32_t TextHeight(qel::Element* e);
// A path as it fits on one line of the element: whole when it fits, else
// with the middle of its folder left out ("/home/ann/…/Capture/Lesson
// 2.mov"), so that the file's name stays whole as long as it fits alone
// (and is cut in its own middle after that). The element's tip gets the
// whole path.
void SetPathText(qel::Element* e, const std::u16string& path);
// The same for a width in pixels at a text size.
std::u16string FitPath(const std::u16string& path, double fontPx, int32_t width);
// `text` with all but `keep` of its units left out of its middle, "…" in
// their place (never half a character); whole when it is no longer.
std::u16string CutMiddle(const std::u16string& text, size_t keep);
// The toolkit's display ratio (engine option 2), 1.0 when unset.
double DisplayRatio();
// In a horizontal row: the shown buttons move to its right end, `gap`
// apart, `padding` from the edge.
void AlignButtonsRight(qel::Element* row, int32_t gap = 8, int32_t padding = 16);
// Labels in a column: each as wide as the widest text among them at the text
// size in use (the desktop's), or among `mayShow` (texts they may show later),
// at least `least`; answers that width. Labels not there (null) are left out.
int32_t FitLabelColumn(const std::vector<qel::Element*>& labels, int32_t least,
                       const std::vector<std::u16string>& mayShow = {});
// A drop-down list as wide as its widest item needs, at least `least`;
// answers its width.
int32_t FitListToItems(qel::Element* list, int32_t least);
// Makes the panel `name` (a child of root) `delta` taller and moves the
// root's children below it down by as much.
void GrowContent(qel::Element* root, const char* name, int32_t delta);

}  // namespace dlg

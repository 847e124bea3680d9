#pragma once
// Texts a window shows cut short: the visible one-line labels, check boxes
// and drop-down lists (each of their items) whose text is wider than the
// room their element gives it at the text size in use (the desktop's),
// which the painter would end with an ellipsis. A text whose tool tip holds
// it whole (a long path) is readable and does not count.
#include <string>
#include <vector>

#include "qel/QelElement.h"
#include "qel/QelPaint.h"
#include "qel/QelWideText.h"

namespace testenv {

inline std::vector<std::string> CutTexts(qel::Element* root) {
  std::vector<std::string> cut;
  std::vector<qel::Element*> todo{root};
  while (!todo.empty()) {
    qel::Element* e = todo.back();
    todo.pop_back();
    if (!e || !e->EffectivelyVisible()) continue;
    for (qel::Element* c : e->Children()) todo.push_back(c);
    const std::string cls = e->ClassName();
    const SRect32 b = e->Bounds();
    const int32_t width = b.right - b.left, height = b.bottom - b.top;
    std::vector<std::u16string> texts;
    int32_t room = width;
    if (!e->Text().empty() && e->Tips() == e->Text()) continue;
    if (cls == "text" || cls == "ctxt") {
      // A text two lines tall or more wraps instead.
      if (height >= 2 * qel::MeasureText(u"X", e->FontSize(), 0).cy) continue;
      texts.push_back(e->Text());
    } else if (cls == "chck" || cls == "rado") {
      if (e->Text().empty()) continue;  // an icon button
      texts.push_back(e->Text());
      room = width - 24;                // the box and its gap
    } else if (cls == "comb") {
      for (const qel::ComboItem& item : e->Items()) texts.push_back(item.text);
      room = width - 41;                // the margins and the chevron
    }
    for (const std::u16string& text : texts) {
      if (!text.empty() && qel::MeasureText(text, e->FontSize(), 0).cx > room)
        cut.push_back(e->Name() + ": \"" + QelToUTF8(text) + "\"");
    }
  }
  return cut;
}

}  // namespace testenv

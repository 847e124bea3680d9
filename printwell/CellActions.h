#pragma once
// What the user can do to the photo of a cell of the preview: the control's
// cell actions (its command 3), each with its menu text, its key, and the
// action-state bit that says whether it applies now (the bits of the
// control's notifications 2113 and 2116, and of command 16).
#include <cstdint>
#include <string>
#include <vector>

namespace cellactions {

// The control's action numbers.
enum Action : int32_t {
  kZoomIn = 1,
  kZoomOut = 2,
  kZoomReset = 3,
  kTurnLeft = 4,   // a quarter turn counter-clockwise
  kTurnRight = 5,  // clockwise
  kFlipLeftRight = 6,
  kFlipTopBottom = 7,
  kCopy = 8,
  kPaste = 9,
  kCut = 10,
  kDelete = 11,
  kFill = 29,      // automatic crop: the photo fills its cell
  kLeaveOut = 32,  // toggles; its argument -1 is the selected cell
};

// Action-state bits.
enum State : uint32_t {
  kCanZoomIn = 0x2,
  kCanZoomOut = 0x4,
  kZoomed = 0x8,
  kHasContent = 0x7F0,  // the selected cell holds a photo or a text
  kCanPaste = 0x800,
  kAutoCropOff = 0x200000,
  kIsText = 0x400000,
  // The preview's own zoom.
  kPreviewCanZoomIn = 0x40000,
  kPreviewCanZoomOut = 0x80000,
  kPreviewNotFit = 0x100000,
};

struct Entry {
  Action action;
  uint32_t textId;  // in the string table, with the built-in text
  const char16_t* text;
  bool separatorBefore;
  const char16_t* key;  // its key, as the menu shows it
};

// kLeaveOut's text once the photo is left out.
inline constexpr uint32_t kPutBackTextId = 33;
inline constexpr const char16_t* kPutBackText = u"Put Back";

// The menu's entries, in order.
const std::vector<Entry>& Entries();
// An entry's text in the menu: its text, a tab, its key.
std::u16string MenuText(const std::u16string& text, const Entry& entry);

// Whether the action applies under these state bits.
bool Allowed(Action action, uint32_t states);

// The action of a key (the toolkit's key code, ASCII for letters and
// signs) with the modifiers (qel::PointerInput::kControl ...); 0 for none.
int32_t ForKey(uint32_t key, uint32_t modifiers);

}  // namespace cellactions

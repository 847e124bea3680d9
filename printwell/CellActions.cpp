/*
 * Holds the photo cell's actions as a table for the cell menu, tells whether an action applies
 * under the control's state bits, and maps key presses to actions. The dialog uses all three to
 * build its menu, check each action and route keys to the same handler as the menu.
 */
#include "CellActions.h"

#include "qel/QelElement.h"

namespace cellactions {

namespace {

constexpr uint32_t kKeyBackspace = 8, kKeyDelete = 127;

}  // namespace

const std::vector<Entry>& Entries() {
  // Built once on first call. A true fourth field puts a separator before that entry, so the three
  // set here split the menu into four groups.
  static const std::vector<Entry> entries = {
      {kZoomIn, 20, u"Zoom In", false, u"+"},
      {kZoomOut, 21, u"Zoom Out", false, u"\u2212"},
      {kZoomReset, 22, u"Show the Whole Photo", false, u"0"},
      {kFill, 23, u"Fill the Cell", false, u"F"},
      {kTurnRight, 24, u"Turn Right", true, u"R"},
      {kTurnLeft, 25, u"Turn Left", false, u"Shift+R"},
      {kFlipLeftRight, 26, u"Flip Horizontally", false, u"H"},
      {kFlipTopBottom, 27, u"Flip Vertically", false, u"V"},
      {kCut, 28, u"Cut", true, u"Ctrl+X"},
      {kCopy, 29, u"Copy", false, u"Ctrl+C"},
      {kPaste, 30, u"Paste", false, u"Ctrl+V"},
      {kDelete, 31, u"Delete", false, u"Delete"},
      {kLeaveOut, 32, u"Leave Out", true, u"L"},
  };
  return entries;
}

// "Cut" with the kCut entry gives "Cut\tCtrl+X".
std::u16string MenuText(const std::u16string& text, const Entry& entry) { return text + u"\t" + entry.key; }

bool Allowed(Action action, uint32_t states) {
  switch (action) {
    case kZoomIn: return (states & kCanZoomIn) != 0;
    case kZoomOut: return (states & kCanZoomOut) != 0;
    case kZoomReset: return (states & kZoomed) != 0;
    case kFill: return (states & kAutoCropOff) != 0;
    case kPaste: return (states & kCanPaste) != 0;
    case kTurnLeft:
    case kTurnRight:
    case kFlipLeftRight:
    case kFlipTopBottom:
    case kCopy:
    case kCut:
    // kHasContent spans several bits, and any one of them allows these actions.
    case kDelete: return (states & kHasContent) != 0;
    // Only photos are left out of the print.
    case kLeaveOut: return (states & kHasContent) != 0 && !(states & kIsText);
  }
  // A value outside the enum falls through to false.
  return false;
}

int32_t ForKey(uint32_t key, uint32_t modifiers) {
  const bool control = (modifiers & qel::PointerInput::kControl) != 0;
  // With Control held, only C, X and V map; Control with any other key gives 0.
  if (control) {
    switch (key) {
      case 'c': case 'C': return kCopy;
      case 'x': case 'X': return kCut;
      case 'v': case 'V': return kPaste;
      default: return 0;
    }
  }
  switch (key) {
    case kKeyDelete:
    case kKeyBackspace: return kDelete;
    // '=' shares the unshifted plus key.
    case '+': case '=': return kZoomIn;
    case '-': return kZoomOut;
    case '0': return kZoomReset;
    case 'f': case 'F': return kFill;
    // Letter case stands for Shift, so r turns right and R turns left.
    case 'r': return kTurnRight;
    case 'R': return kTurnLeft;  // with Shift
    case 'h': case 'H': return kFlipLeftRight;
    case 'v': case 'V': return kFlipTopBottom;
    case 'l': case 'L': return kLeaveOut;
    default: return 0;
  }
}

}  // namespace cellactions

// The numbered interfaces of an element, mapped onto its typed operations.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "qel/QelElement.h"
#include "qel/QelElementLayers.h"

namespace qel {

namespace {

// Texts and names cross as pointers in wparam / lparam.
template <typename T>
T* Ptr(intptr_t v) {
  // Performs no check: each caller tests for zero itself before dereferencing, or lets the called
  // setter see a null pointer.
  return reinterpret_cast<T*>(v);
}

std::u16string FromWide(const WCHAR* s) {
  // A null pointer gives an empty text, so a setter called with lparam 0 clears the text instead
  // of reading through null.
  return s ? std::u16string(s) : std::u16string();
}

// Buffers handed to GetStringByIndex have no size argument: the system's
// text buffers hold 1024 units, so never write more than that.
constexpr size_t kTextBufferUnits = 1024;

// Returns the text's full length without writing when there is no buffer or it holds no units;
// otherwise copies at most units - 1 and always terminates. Example: a 10-unit text into 4 units
// copies 3, puts the terminator at buffer[3] and returns 3.
intptr_t CopyOut(const std::u16string& text, WCHAR* buffer, size_t units) {
  if (!buffer || units == 0) return intptr_t(text.size());
  size_t n = std::min(text.size(), units - 1);
  std::memcpy(buffer, text.data(), n * sizeof(WCHAR));
  buffer[n] = 0;
  return intptr_t(n);
}

}  // namespace

// Picks the interface first, then the method; a pair that is not handled leaves the switch through
// break and answers QEL_E_NOTIMPL. The element, scroll and combo box interfaces are handed whole
// to their own methods.
intptr_t Element::Inter(int32_t iface, int32_t method, QELWPARAM w, QELLPARAM l) {
  switch (iface) {
    case QEL_IF_SIZE:
      // Only method 3, which reads the laid-out size, and method 5, which sets the frame size,
      // exist here, and both need lparam to point at a SIZE.
      if (method != 3 && method != 5) break;
      if (!l) return QEL_E_POINTER;
      if (method == 5) {
        SetFrameSize(*Ptr<SIZE>(l));
        return QEL_S_OK;
      }
      *Ptr<SIZE>(l) = LaidOutSize();
      return QEL_S_OK;
    case QEL_IF_ENV:
      if (method != 4) break;
      // Method 4 answers the host window's pointer as an integer.
      return reinterpret_cast<intptr_t>(HostWindow());
    case QEL_IF_ELEMENT:
      return InterElement(method, w, l);
    case QEL_IF_PANEL:
      switch (method) {
        case 5:
          // Method 5 counts the children. Method 6 returns the handle of child number wparam, and
          // 0 for any index outside the list, negative ones included.
          return intptr_t(children_.size());
        case 6:
          return w >= 0 && size_t(w) < children_.size()
                     ? reinterpret_cast<intptr_t>(children_[size_t(w)]->Handle())
                     : 0;
        case 12: {
          // Method 12 looks a descendant up by name, passing wparam as FindByName's flag; a null
          // name answers 0, not an error code.
          const char* name = Ptr<const char>(l);
          if (!name) return 0;
          Element* e = FindByName(name, w != 0);
          return e ? reinterpret_cast<intptr_t>(e->Handle()) : 0;
        }
      }
      break;
    case QEL_IF_MARGIN:
      // lparam is tested before the method, so even a method this interface lacks answers
      // QEL_E_POINTER when lparam is 0.
      if (!l) return QEL_E_POINTER;
      if (method == 1) {
        *Ptr<SRect32>(l) = margin_;
        return QEL_S_OK;
      }
      if (method == 2) {
        SetMargin(*Ptr<SRect32>(l));
        return QEL_S_OK;
      }
      break;
    case QEL_IF_CHECK:
      // Method 1 answers the check state itself rather than a status code.
      if (method == 1) return check_;
      if (method == 2) {
        SetCheck(int32_t(w));
        return QEL_S_OK;
      }
      break;
    case QEL_IF_TEXT:
      if (method == 26) {
        if (!l) return QEL_E_POINTER;
        // Method 26 takes the buffer size in units from wparam; with wparam 0 or below it only
        // answers the text's length.
        return w > 0 ? CopyOut(text_, Ptr<WCHAR>(l), size_t(w)) : intptr_t(text_.size());
      }
      if (method == 27) {
        SetText(FromWide(Ptr<const WCHAR>(l)));
        return QEL_S_OK;
      }
      break;
    case QEL_IF_SCROLL:
      return InterScroll(method, w, l);
    case QEL_IF_EDIT:
      switch (method) {
        case 2:
          return QEL_S_OK;  // edit kinds matter only to a native overlay
        case 3:
          // wparam is cut to 32 bits.
          SetTextLimit(uint32_t(w));
          return QEL_S_OK;
        case 6:
          return 0;  // no platform control on this backend
      }
      break;
    case QEL_IF_COMBOBOX:
      return InterCombo(method, w, l);
    case QEL_IF_SPLITTER:
      if (method == 1) {
        // Method 1 stores the two names from wparam and lparam; a null pointer stores an empty
        // name.
        associate_first = w ? Ptr<const char>(w) : "";
        associate_second = l ? Ptr<const char>(l) : "";
        return QEL_S_OK;
      }
      break;
    case QEL_IF_REPEAT:
      if (method == 1) {
        StartRepeat(int32_t(w));
        return QEL_S_OK;
      }
      if (method == 2) {
        StopRepeat();
        return QEL_S_OK;
      }
      break;
    case QEL_IF_MENU:
      if (method == 16) {
        const char* name = Ptr<const char>(l);
        if (!name) return 0;
        // Does the same lookup as the panel interface's method 12.
        Element* e = FindByName(name, w != 0);
        return e ? reinterpret_cast<intptr_t>(e->Handle()) : 0;
      }
      if (method == 21) {
        Show(true);  // the pop-up is open until an item is chosen
        return QEL_S_OK;
      }
      break;
    default:
      break;  // layers, albums, pictures and the image control come later
  }
  return QEL_E_NOTIMPL;
}

intptr_t Element::InterElement(int32_t method, QELWPARAM w, QELLPARAM l) {
  switch (method) {
    case 2:
      LayoutNow();
      return QEL_S_OK;
    case 16:  // a control tells its host: the callback's answer, at once
      // The event number comes from wparam and its argument from lparam; the return value is
      // whatever Fire answers.
      return Fire(int32_t(w), l);
    case 5:
      if (!l) return QEL_E_POINTER;
      *Ptr<POINT>(l) = Position();
      return QEL_S_OK;
    case 6:
      return reinterpret_cast<intptr_t>(Root()->Handle());
    case 7:
      return visible_ ? 1 : 0;
    case 8:
      Show(w != 0);
      return QEL_S_OK;
    case 9:
      return enabled_ ? 1 : 0;
    case 10:
      Enable(w != 0);
      return QEL_S_OK;
    case 11: {
      // wparam 0 means no panel. A nonzero wparam that names no element is refused. An lparam of 0
      // or ADDEleEnd, or one that does not resolve to an element, passes a null "before" to
      // PutInside.
      Element* panel = w ? Element::From(reinterpret_cast<QelObject>(w)) : nullptr;
      if (w && !panel) return QEL_E_INVALIDARG;
      QelObject pos = reinterpret_cast<QelObject>(l);
      Element* before = (pos && pos != ADDEleEnd) ? Element::From(pos) : nullptr;
      return PutInside(panel, before) ? QEL_S_OK : QEL_E_INVALIDARG;
    }
    case 12:
      return parent_ ? reinterpret_cast<intptr_t>(parent_->Handle()) : 0;
    case 13: {
      // A hit test at the POINT in lparam; a null lparam answers 0.
      if (!l) return 0;
      Element* e = ElementAt(*Ptr<POINT>(l));
      return e ? reinterpret_cast<intptr_t>(e->Handle()) : 0;
    }
    case 18:
      SetCallback(reinterpret_cast<QELCALLBACK>(w), Ptr<void>(l));
      return QEL_S_OK;
    case 22:
      return 1;  // one layer set (the normal and the state set are the same)
    case 23:
      // Only layer set 0 exists, so every other index in lparam answers 0.
      return l == 0 ? reinterpret_cast<intptr_t>(Layers(true)->Handle()) : 0;
    case 27:
      return wmethod_;
    case 28:
      SetWidthMethod(uint32_t(w));
      return QEL_S_OK;
    case 29:
      return hmethod_;
    case 30:
      SetHeightMethod(uint32_t(w));
      return QEL_S_OK;
    case 33:
      if (!l) return QEL_E_POINTER;
      *Ptr<SIZE>(l) = size_;
      return QEL_S_OK;
    case 34:
      if (!l) return QEL_E_POINTER;
      SetFrameSize(*Ptr<SIZE>(l));
      return QEL_S_OK;
    case 62:
      SetCursorId(int32_t(w));
      return QEL_S_OK;
    case 79:
      SetTips(FromWide(Ptr<const WCHAR>(l)));
      return QEL_S_OK;
    case 91:  // the callback gets the pointer's press, moves and release
      SetPointerEvents(w != 0);
      return QEL_S_OK;
  }
  return QEL_E_NOTIMPL;
}

intptr_t Element::InterScroll(int32_t method, QELWPARAM w, QELLPARAM l) {
  switch (method) {
    case 1:
      // Scroll methods answer values directly, except the setters, which answer QEL_S_OK.
      return scroll_.pos;
    case 2:
      SetScrollPos(int32_t(w));
      return QEL_S_OK;
    case 3: {
      auto* info = Ptr<QelScrollInfo>(l);
      if (!info) return QEL_E_POINTER;
      // fMask bits: 1 is the range, 2 the page, 4 the position, 8 the track position and 16 the
      // step. Fields whose bit is clear are left as the caller had them.
      uint32_t mask = info->fMask;
      if (mask & 1) {
        info->nMin = scroll_.min;
        info->nMax = scroll_.max;
      }
      if (mask & 2) info->nPage = scroll_.page;
      if (mask & 4) info->nPos = scroll_.pos;
      if (mask & 8) info->nTrackPos = scroll_.track;
      if (mask & 16) info->nStep = scroll_.step;
      return QEL_S_OK;
    }
    case 4: {
      auto* info = Ptr<const QelScrollInfo>(l);
      if (!info) return QEL_E_POINTER;
      uint32_t mask = info->fMask;
      if (mask & 1) SetScrollRange(info->nMin, info->nMax);
      if (mask & 2) SetScrollPage(info->nPage);
      if (mask & 8) scroll_.track = info->nTrackPos;
      if (mask & 16) scroll_.step = info->nStep;
      // The position is set last, after the range and page in the same call have been applied.
      if (mask & 4) SetScrollPos(info->nPos);
      return QEL_S_OK;
    }
    case 5:
      // Method 5 sets the minimum to wparam and raises the maximum to it when needed. Example:
      // range 0..100 with wparam 150 becomes 150..150.
      SetScrollRange(int32_t(w), std::max(int32_t(w), scroll_.max));
      return QEL_S_OK;
    case 6:
      // Method 6 sets the maximum to the minimum plus wparam. A negative wparam counts as 0, and
      // the sum is taken in 64 bits and capped at INT32_MAX. Example: minimum 10 with wparam 50
      // gives 10..60.
      SetScrollRange(scroll_.min, int32_t(std::min<int64_t>(int64_t(scroll_.min) + std::max(int32_t(w), 0),
                                                             INT32_MAX)));
      return QEL_S_OK;
    case 7:
      SetScrollPage(int32_t(w));
      return QEL_S_OK;
    case 11:
      scroll_.step = int32_t(w);
      return QEL_S_OK;
  }
  return QEL_E_NOTIMPL;
}

intptr_t Element::InterCombo(int32_t method, QELWPARAM w, QELLPARAM l) {
  // An index is valid only when it is non-negative and below the item count.
  auto valid = [&](intptr_t i) { return i >= 0 && size_t(i) < items_.size(); };
  switch (method) {
    case 6:
      items_.clear();
      // With no items left, the selection is reset to none (-1).
      sel_ = -1;
      Invalidate();
      return QEL_S_OK;
    case 8:
      return sel_;
    case 9:
      return SetSelection(int32_t(w)) ? QEL_S_OK : QEL_E_INVALIDARG;
    case 21:
      return intptr_t(items_.size());
    case 26:
      SetShowItemTips(w != 0);
      return QEL_S_OK;
    case 35:
      // An invalid index answers 0 rather than an error code, so the answer cannot be told apart
      // from stored data that is null.
      return valid(w) ? reinterpret_cast<intptr_t>(items_[size_t(w)].data) : 0;
    case 36:
      if (!valid(w)) return QEL_E_INVALIDARG;
      items_[size_t(w)].data = Ptr<void>(l);
      return QEL_S_OK;
    case 50:
      return AddItem(FromWide(Ptr<const WCHAR>(l)));
    case 53:
      // A null search text answers -1; wparam goes to FindItem as its first argument.
      if (!l) return -1;
      return FindItem(int32_t(w), Ptr<const WCHAR>(l));
    case 54:
      if (!valid(w)) return QEL_E_INVALIDARG;
      items_[size_t(w)].tip = FromWide(Ptr<const WCHAR>(l));
      return QEL_S_OK;
    case 55: {
      // wparam points at the index and lparam at the buffer, whose size is taken as
      // kTextBufferUnits. The answer is the number of units copied.
      auto* index = Ptr<int32_t>(w);
      if (!index || !l) return QEL_E_POINTER;
      if (!valid(*index)) return QEL_E_INVALIDARG;
      return CopyOut(items_[size_t(*index)].text, Ptr<WCHAR>(l), kTextBufferUnits);
    }
  }
  return QEL_E_NOTIMPL;
}

}  // namespace qel

/*
 * Elements form a tree in which each parent holds one reference to each child. Layout state lives
 * on the root: any change to geometry or visibility marks the root dirty. The next Bounds call
 * lays the tree out again, and repaints fall back to the whole host window while the root is
 * dirty. The User* methods, Click, TypeText and TakePointer act as a user would: they change state
 * through the setters and then fire the element's callback. Elements are built through
 * CreateElement, which uses a factory registered for the kind and otherwise falls back to a plain
 * Element. Copy goes through CreateElement to copy an element's state and children.
 */
#include "qel/QelElement.h"

#include <glib.h>

#include <algorithm>
#include <map>
#include <mutex>

#include "qel/QelCore.h"
#include "qel/QelElementLayers.h"
#include "qel/QelPaint.h"
#include "qel/QelTimer.h"
#include "qel/QelWideText.h"
#include "ThemeIcons.h"

namespace qel {

void InvalidateHostWindow(CQelWindow* w);  // app area
void InvalidateHostRect(CQelWindow* w, const SRect32& r);
void HostCursorChanged(CQelWindow* w);

// Compares ASCII letters without regard to case and all other bytes exactly; names of different
// lengths never match.
bool NamesEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (g_ascii_tolower(a[i]) != g_ascii_tolower(b[i])) return false;
  }
  return true;
}

std::u16string ToU16(std::string_view utf8) {
  glong n = 0;
  gunichar2* u = g_utf8_to_utf16(utf8.data(), glong(utf8.size()), nullptr, &n, nullptr);
  // Input that is not valid UTF-8 gives an empty string.
  if (!u) return {};
  std::u16string out(reinterpret_cast<const char16_t*>(u), size_t(n));
  g_free(u);
  return out;
}

std::string ToU8(std::u16string_view text) {
  // What is shown or handed to GTK must be UTF-8: a file name's bytes that
  // are not show as U+FFFD, and the rest of the text stays.
  return QelToUTF8(QelDisplayText(text));
}

Element::Element(uint32_t kind, std::string name) : Object(kind), name_(std::move(name)) {}

Element::~Element() {
  StopRepeat();
  // The held element and the one the keys go to are named by address: one
  // made later at this address must not inherit either.
  for (int32_t id : {1, 2}) {
    if (Qel0GetGValue(id) == reinterpret_cast<intptr_t>(Handle())) Qel0SetGValue(id, 0);
  }
  if (layers_) layers_->Release();
  for (Element* c : children_) {
    // The parent link is cleared before the release, so a child that lives on does not point at a
    // freed parent.
    c->parent_ = nullptr;
    c->Release();
  }
}

ElementLayers* Element::Layers(bool create) {
  // Created on first request only; a call with `create` false may return null.
  if (!layers_ && create) layers_ = new ElementLayers(this);
  return layers_;
}

Element* Element::From(QelObject h) {
  Object* o = Object::FromHandle(h);
  // Null when the handle names no object or one that is not an Element.
  return dynamic_cast<Element*>(o);
}

std::string Element::ClassName() const {
  uint32_t k = Kind();
  // The kind's four bytes, most significant first; bytes 'a','b','c','d' give "abcd". Click
  // compares these names.
  return std::string{char(k >> 24), char(k >> 16), char(k >> 8), char(k)};
}

bool Element::PutInside(Element* panel, Element* before) {
  // Walks up from the panel: moving an element into itself or into one of its own descendants
  // would make a cycle.
  for (Element* p = panel; p; p = p->parent_) {
    if (p == this) return false;  // never inside itself
  }
  // An anchor that is not already in the panel is ignored, and the element is appended instead.
  if (before && before->parent_ != panel) before = nullptr;
  // RemoveChild drops the old parent's reference, which may be the last one. With a null panel the
  // element is only detached, yet the call still returns true.
  Retain();  // keep alive while moving
  if (parent_) {
    Element* old = parent_;
    old->RemoveChild(this);
    old->MarkLayoutDirty();
  }
  if (panel) {
    auto at = before ? std::find(panel->children_.begin(), panel->children_.end(), before)
                     : panel->children_.end();
    panel->children_.insert(at, this);
    parent_ = panel;
    // The new parent's reference, later dropped by RemoveChild or the parent's destructor.
    Retain();
    panel->MarkLayoutDirty();
  }
  Release();
  return true;
}

void Element::RemoveChild(Element* child) {
  auto it = std::find(children_.begin(), children_.end(), child);
  if (it == children_.end()) return;
  children_.erase(it);
  child->parent_ = nullptr;
  child->Release();
}

Element* Element::Root() {
  Element* e = this;
  while (e->parent_) e = e->parent_;
  return e;
}

Element* Element::FindByName(std::string_view name, bool deep) {
  // Searches the direct children first, then each child's subtree in order, so a shallower match
  // wins over a deeper one.
  for (Element* c : children_) {
    if (NamesEqual(c->name_, name)) return c;
  }
  if (deep) {
    for (Element* c : children_) {
      if (Element* f = c->FindByName(name, true)) return f;
    }
  }
  return nullptr;
}

Element* Element::ElementAt(POINT p) {
  if (!visible_) return nullptr;
  SRect32 r = Bounds();
  // Right and bottom edges are exclusive. A hidden element hides its whole subtree from hits.
  if (p.x < r.left || p.x >= r.right || p.y < r.top || p.y >= r.bottom) return nullptr;
  // Later children are tried first, so the last one in the list wins where siblings overlap.
  for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
    if (Element* hit = (*it)->ElementAt(p)) return hit;
  }
  return this;
}

// Only the root carries the host window.
CQelWindow* Element::HostWindow() { return Root()->host_; }

void Element::Invalidate() {
  CQelWindow* w = HostWindow();
  if (!w) return;
  Element* root = Root();
  // A layout to come may move anything: the whole window then.
  if (root == this || root->layout_dirty_) {
    InvalidateHostWindow(w);
    return;
  }
  const SRect32& r = rect_;
  // Uses `rect_` directly rather than Bounds, so invalidating never forces a layout. The rectangle
  // grows by kPaintSlack on every side.
  InvalidateHostRect(w, SRect32{r.left - kPaintSlack, r.top - kPaintSlack, r.right + kPaintSlack,
                                r.bottom + kPaintSlack});
}

void Element::SetCursorId(int32_t id) {
  if (cursor_ == id) return;
  cursor_ = id;
  HostCursorChanged(HostWindow());
}

void Element::Show(bool on) {
  if (visible_ == on) return;
  visible_ = on;
  MarkLayoutDirty();
  // Visibility changes layout; the hook runs after the flag is set.
  VisibilityChanged();
}

void Element::Enable(bool on) {
  if (enabled_ == on) return;
  enabled_ = on;
  Invalidate();
}

bool Element::EffectivelyVisible() const {
  for (const Element* e = this; e; e = e->parent_) {
    if (!e->visible_) return false;
  }
  return true;
}

bool Element::EffectivelyEnabled() const {
  for (const Element* e = this; e; e = e->parent_) {
    if (!e->enabled_) return false;
  }
  return true;
}

void Element::SetMargin(const SRect32& m) {
  margin_ = m;
  MarkLayoutDirty();
}

void Element::SetFrameSize(SIZE s) {
  size_ = s;
  MarkLayoutDirty();
}

void Element::SetWidthMethod(uint32_t m) {
  wmethod_ = m;
  MarkLayoutDirty();
}

void Element::SetHeightMethod(uint32_t m) {
  hmethod_ = m;
  MarkLayoutDirty();
}

void Element::SetFlow(uint32_t f) {
  flow_ = f;
  MarkLayoutDirty();
}

void Element::MarkLayoutDirty() {
  // The flag lives on the root alone, so Invalidate below repaints the whole window.
  Root()->layout_dirty_ = true;
  Invalidate();
}

SRect32 Element::Bounds() {
  // Lays the tree out lazily, on the first read after a change.
  if (Root()->layout_dirty_) LayoutNow();
  return rect_;
}

SIZE Element::LaidOutSize() {
  SRect32 r = Bounds();
  return SIZE{r.right - r.left, r.bottom - r.top};
}

POINT Element::Position() {
  SRect32 r = Bounds();
  return POINT{r.left, r.top};
}

void Element::SetText(std::u16string t) {
  // Read-outs are set on every tick: the same text draws nothing again.
  if (t == text_) return;
  text_ = std::move(t);
  // Only text-sized heights need a new layout; otherwise a repaint is enough.
  if (hmethod_ == kSizeText) MarkLayoutDirty();
  else Invalidate();
}

void Element::SetCheck(int32_t state) {
  if (state == check_) return;
  check_ = state;
  Invalidate();
}

void Element::SetScrollPos(int32_t pos) {
  // The last position shows the last page; worked out in 64 bits, as a page
  // may be larger than the whole range.
  int64_t hi = int64_t(scroll_.max) - std::max<int64_t>(int64_t(scroll_.page) - 1, 0);
  if (hi < scroll_.min) hi = scroll_.min;
  const int32_t was = scroll_.pos;
  scroll_.pos = int32_t(std::clamp<int64_t>(pos, scroll_.min, hi));
  // Repaints only when the clamp moved the position.
  if (scroll_.pos != was) Invalidate();
}

void Element::SetScrollRange(int32_t min, int32_t max) {
  scroll_.min = min;
  // A max below min is raised to min; the position is then clamped to the new range.
  scroll_.max = std::max(min, max);
  SetScrollPos(scroll_.pos);
  Invalidate();
}

void Element::SetScrollPage(int32_t page) {
  scroll_.page = std::max(page, 0);
  SetScrollPos(scroll_.pos);
  Invalidate();
}

bool Element::SetSelection(int32_t index) {
  // Accepts -1 as well as any index of an item.
  if (index < -1 || index >= int32_t(items_.size())) return false;
  sel_ = index;
  Invalidate();
  return true;
}

int32_t Element::AddItem(std::u16string text) {
  items_.push_back(ComboItem{std::move(text), nullptr, {}});
  return int32_t(items_.size()) - 1;
}

int32_t Element::FindItem(int32_t after, std::u16string_view text) const {
  // Prefix match ignoring ASCII case, starting after `after` and wrapping.
  auto lower = [](char16_t c) { return c < 128 ? char16_t(g_ascii_tolower(char(c))) : c; };
  int32_t n = int32_t(items_.size());
  for (int32_t k = 1; k <= n; ++k) {
    // After is raised to -1 if lower. With 3 items and after 1, the order tried is 2, 0, 1. With
    // no items the loop never runs, so the modulo never divides by zero.
    int32_t i = ((after < -1 ? -1 : after) + k) % n;
    if (i < 0) i += n;
    const std::u16string& t = items_[size_t(i)].text;
    if (t.size() < text.size()) continue;
    bool same = true;
    // Characters outside ASCII must match exactly. An empty search text matches the first item
    // tried.
    for (size_t j = 0; j < text.size() && same; ++j) same = lower(t[j]) == lower(text[j]);
    if (same) return i;
  }
  return -1;
}

void Element::SetImagePath(std::string p) {
  // The "theme:" prefix is resolved through ThemeIconPath before the comparison, so mapped paths
  // are what gets compared and stored.
  if (p.rfind("theme:", 0) == 0) p = ThemeIconPath(p.substr(6));
  if (p == image_) return;
  image_ = std::move(p);
  Invalidate();
}

void Element::SetCallback(QELCALLBACK cb, void* data) {
  callback_ = cb;
  // Data is dropped along with the callback.
  callback_data_ = cb ? data : nullptr;
}

int32_t Element::Fire(int32_t event, QELLPARAM param) {
  // Without a callback, nothing fires and the result is 0.
  if (!callback_) return 0;
  Retain();  // a callback may take the element out of its tree
  int32_t r = callback_(Handle(), event, param, callback_data_);
  Release();
  return r;
}

void Element::StartRepeat(int32_t ms) {
  StopRepeat();
  repeating_ = true;
  // A non-positive interval falls back to 100 ms. Timer 39 serves as both the first delay and the
  // period.
  uint32_t every = ms > 0 ? uint32_t(ms) : 100u;
  QelInstallTimer(this, 39, every, every,
                  [](void* owner, uint32_t, void*) {
                    static_cast<Element*>(owner)->Fire(QEL_EV_REPEAT, 0);
                  },
                  nullptr);
}

void Element::StopRepeat() {
  if (!repeating_) return;
  repeating_ = false;
  QelRemoveTimer(this, 39);
}

bool Element::Click() {
  if (!EffectivelyVisible() || !EffectivelyEnabled()) return false;
  Retain();
  std::string cls = ClassName();
  if (cls == "chck") {
    // A checkbox toggles. A radio button clears its sibling radio buttons and then checks itself.
    SetCheck(check_ ? 0 : 1);
  } else if (cls == "rado") {
    if (parent_) {
      for (Element* s : parent_->children_) {
        if (s != this && s->ClassName() == "rado") s->SetCheck(0);
      }
    }
    SetCheck(1);
  }
  // A menu item reports its id instead of a click. A radio button inside a radio group also tells
  // the group which button came on.
  if (cls == "mece") {
    Fire(QEL_EV_MENU_COMMAND, menu_id_);
  } else {
    Fire(QEL_EV_CLICK, 0);
    if (cls == "rado" && parent_ && parent_->ClassName() == "radg") {
      parent_->Fire(QEL_EV_RADIO_ON, reinterpret_cast<QELLPARAM>(Handle()));
    }
  }
  Release();
  return true;
}

bool Element::TypeText(std::u16string_view text) {
  if (!EffectivelyVisible() || !EffectivelyEnabled()) return false;
  std::u16string t(text);
  // Text is cut to `text_limit_` UTF-16 units. The change event fires even when the text is
  // unchanged.
  if (text_limit_ > 0 && t.size() > text_limit_) t.resize(text_limit_);
  SetText(std::move(t));
  Fire(QEL_EV_EDIT_CHANGED, 0);
  return true;
}

bool Element::UserSelect(int32_t index) {
  if (!EffectivelyVisible() || !EffectivelyEnabled()) return false;
  // Unlike SetSelection, -1 is refused here. Both selection events carry the index.
  if (index < 0 || index >= int32_t(items_.size())) return false;
  SetSelection(index);
  Fire(QEL_EV_SEL_CHANGE, index);
  Fire(QEL_EV_SEL_CHANGE2, index);
  return true;
}

bool Element::TakePointer(const PointerInput& in) {
  if (!pointer_events_ || !callback_) return false;
  int32_t event;
  switch (in.kind) {
    case PointerInput::kDown: event = 0x40000002; break;
    case PointerInput::kMove: event = 0x40000001; break;
    case PointerInput::kUp: event = 0x40000003; break;
    default: return false;
  }
  // Down and up count only for button 1; moves pass whatever the button.
  if (in.kind != PointerInput::kMove && in.button != 1) return false;
  // Each coordinate is cut to 16 bits, x low and y high; an x of -1 packs as 0xFFFF.
  auto packed = QELLPARAM((uint32_t(uint16_t(in.at.x)) | (uint32_t(uint16_t(in.at.y)) << 16)));
  Fire(event, packed);
  return true;
}

bool Element::UserScroll(int32_t pos) {
  if (!EffectivelyVisible() || !EffectivelyEnabled()) return false;
  SetScrollPos(pos);
  // All four slider events carry the clamped position, not the requested one.
  Fire(QEL_EV_SLIDER_BEGIN, scroll_.pos);
  Fire(QEL_EV_SLIDER_CHANGE, scroll_.pos);
  Fire(QEL_EV_SLIDER_TRACK, scroll_.pos);
  Fire(QEL_EV_SLIDER_END, scroll_.pos);
  return true;
}

Object* Element::Copy() const {
  // Goes through the factory registry, so a registered class copies as that class.
  Element* c = CreateElement(Kind(), name_);
  CopyStateTo(c, true);
  return c;
}

void Element::CopyStateTo(Element* c, bool withChildren) const {
  c->visible_ = visible_;
  c->enabled_ = enabled_;
  c->margin_ = margin_;
  c->size_ = size_;
  c->wmethod_ = wmethod_;
  c->hmethod_ = hmethod_;
  c->flow_ = flow_;
  c->anchor_ = anchor_;
  c->text_ = text_;
  c->check_ = check_;
  c->tips_ = tips_;
  c->cursor_ = cursor_;
  c->image_ = image_;
  c->bg_ = bg_;
  c->fg_ = fg_;
  c->font_size_ = font_size_;
  c->opacity_ = opacity_;
  c->menu_id_ = menu_id_;
  c->text_limit_ = text_limit_;
  c->scroll_ = scroll_;
  c->items_ = items_;
  c->sel_ = sel_;
  c->item_tips_ = item_tips_;
  c->clip_ = clip_;
  c->pointer_events_ = pointer_events_;
  c->associate_first = associate_first;
  c->associate_second = associate_second;
  // The copy shares the callback and its data, so it reports to the same handler.
  c->callback_ = callback_;
  c->callback_data_ = callback_data_;
  if (!withChildren) return;
  for (Element* child : children_) {
    auto* cc = static_cast<Element*>(child->Copy());
    cc->PutInside(c, nullptr);
    // PutInside has taken the parent's reference, so the copy's own reference is dropped and the
    // new parent owns the child.
    cc->Release();
  }
}

namespace {
std::mutex g_classes_lock;
std::map<uint32_t, ElementFactory>& Classes() {
  static std::map<uint32_t, ElementFactory> classes;
  return classes;
}
}  // namespace

void RegisterElementClass(uint32_t kind, ElementFactory factory) {
  std::lock_guard<std::mutex> lock(g_classes_lock);
  // A null factory removes the kind, so CreateElement falls back to a plain Element.
  if (factory) Classes()[kind] = factory;
  else Classes().erase(kind);  // the class's library is going away
}

Element* CreateElement(uint32_t kind, std::string name) {
  ElementFactory factory = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_classes_lock);
    auto it = Classes().find(kind);
    if (it != Classes().end()) factory = it->second;
  }
  if (factory) {
    // The factory runs outside the lock. A factory that returns null also falls back to a plain
    // Element.
    if (Element* e = factory(kind, name)) return e;
  }
  return new Element(kind, std::move(name));
}

}  // namespace qel

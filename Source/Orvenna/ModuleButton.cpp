/*
 * Builds one module's home-page icon and title-bar tabs from qel layouts and forwards their
 * pointer and click events to the main frame. The constructor takes references to the shared
 * panels. SetModuleBtnPanel must come before Init for the tabs to be placed, since Init only puts
 * them into panels already held. The static callbacks find the button through their data pointer.
 * The destructor clears those callbacks before dropping its references, so no element calls back
 * into a freed button.
 */
#include "ModuleButton.h"

#include "MyMainFrame.h"
#include "ORVPubTools.h"
#include "qel/QelCore.h"
#include "qel/QelLayout.h"

namespace {

// Descriptions longer than this are cut (terminator included).
constexpr size_t kDescUnits = 4096;
// Children of the plain-tab panel with this name are never hidden or disconnected by the tab
// updates.
constexpr char kHomeButton[] = "butn_home";

// Takes its own reference on the element behind a handle; a null handle, or one From cannot map,
// gives null. Each Hold is paired with a Drop.
qel::Element* Hold(QelObject handle) {
  qel::Element* e = handle ? qel::Element::From(handle) : nullptr;
  if (e) e->Retain();
  return e;
}

// Nulls the pointer after releasing, so a second Drop, or a Drop of a pointer never held, does
// nothing.
void Drop(qel::Element*& e) {
  if (e) e->Release();
  e = nullptr;
}

// Takes an element out of whatever panel holds it, without freeing it.
void TakeOut(qel::Element* e) {
  if (e && e->Parent()) e->PutInside(nullptr, nullptr);
}

}  // namespace

CModuleButton::CModuleButton(CMyMainFrame* frame, QelObject buttonsPanel, QelObject welcomeView,
                             QelObject titlePanel, uint32_t libID)
    : m_pFrame(frame), m_nLibID(libID) {
  m_pButtons = Hold(buttonsPanel);
  m_pWelcome = Hold(welcomeView);
  m_pTitle = Hold(titlePanel);
}

CModuleButton::~CModuleButton() {
  // Cleared first so an event arriving during teardown cannot reach this object through the data
  // pointer.
  if (m_pActive) m_pActive->SetCallback(nullptr, nullptr);
  if (m_pTab) m_pTab->SetCallback(nullptr, nullptr);
  if (m_pTabP) m_pTabP->SetCallback(nullptr, nullptr);
  // The tabs go with the button: a strip must not keep tabs of a module
  // whose button is gone.
  TakeOut(m_pTab);
  TakeOut(m_pTabP);
  TakeOut(m_pIconLayout);
  Drop(m_pTab);
  Drop(m_pTabP);
  Drop(m_pTabLayout);
  Drop(m_pActive);
  Drop(m_pIconLayout);
  // The pointer may have left this icon's description showing; the page's own line is put back
  // before the view is released.
  if (m_pWelcome) m_pWelcome->SetText(HomeSubtitle());
  Drop(m_pWelcome);
  Drop(m_pButtons);
  Drop(m_pTitle);
  Drop(m_pBtn);
  Drop(m_pProcess);
}

std::u16string CModuleButton::HomeSubtitle() const { return m_pFrame ? m_pFrame->HomeSubtitle() : std::u16string(); }

void CModuleButton::SetModuleBtnPanel(QelObject btnPanel, QelObject processPanel) {
  Drop(m_pBtn);
  Drop(m_pProcess);
  m_pBtn = Hold(btnPanel);
  m_pProcess = Hold(processPanel);
}

int32_t CModuleButton::Init(const CQelStringW& iconFile, const CQelStringW& stringFile, int32_t descStringID,
                            const CQelStringW& tabFile, const char* tabElementName) {
  // 1. The icon.
  if (iconFile.IsEmpty()) return 0;
  // The created layout is this button's reference. Each early return below leaves what was set so
  // far for the destructor to release.
  m_pIconLayout = qel::Element::From(QelCreateLayoutW(iconFile.c_str()));
  if (!m_pIconLayout) return 0;
  // The found element gets its own Retain because the destructor drops it separately from the
  // layout.
  m_pActive = m_pIconLayout->FindByName("butn_active", true);
  if (!m_pActive) return 0;
  m_pActive->Retain();
  m_pActive->Show(true);
  m_pActive->SetCallback(&CModuleButton::OnActionButton, this);

  // 2. The description.
  if (stringFile.IsEmpty()) return 0;
  QelObject table = QelCreateAUIW(stringFile.c_str());
  if (!table) return 0;
  // Asks the string table for the text under descStringID. Null means there is none, and Init
  // fails only after the table is released.
  auto text = reinterpret_cast<const WCHAR*>(
      Qel0Inter(table, QEL_IF_AUI, 2, static_cast<QELWPARAM>(descStringID), 0));
  bool found = text != nullptr;
  if (found) {
    std::u16string desc(text);
    // At most kDescUnits - 1 units are kept, so the text and its terminator fit 4096; a 5000-unit
    // description becomes 4095.
    if (desc.size() > kDescUnits - 1) desc.resize(kDescUnits - 1);
    m_strDesc = desc.c_str();
  }
  Qel0Release(table);
  if (!found) return 0;

  // 3. The tabs.
  if (tabFile.IsEmpty() || !tabElementName || !*tabElementName) return 0;
  m_pTabLayout = qel::Element::From(QelCreateLayoutW(tabFile.c_str()));
  if (!m_pTabLayout) return 0;
  // The radio tab is named like the plain tab with "P" appended.
  std::string radioName = std::string(tabElementName) + "P";
  m_pTabP = m_pTabLayout->FindByName(radioName, true);
  m_pTab = m_pTabLayout->FindByName(tabElementName, true);
  if (!m_pTabP || !m_pTab) {
    // Both are nulled before any Retain, so the destructor releases no reference this button never
    // took.
    m_pTabP = m_pTab = nullptr;
    return 0;
  }
  m_pTabP->Retain();
  m_pTab->Retain();
  if (m_pProcess) m_pTabP->PutInside(m_pProcess, nullptr);
  m_pTabP->Show(true);
  m_pTabP->SetCallback(&CModuleButton::OnRadoButton, this);
  if (m_pBtn) m_pTab->PutInside(m_pBtn, nullptr);
  // The plain tab starts hidden; UpdateModuleBtnState shows it once the module is selected.
  m_pTab->Show(false);

  // 4. The icon joins the home page.
  if (m_pButtons) m_pIconLayout->PutInside(m_pButtons, nullptr);
  return 1;
}

void CModuleButton::GetModuleIconSize(SIZE& size) const {
  size = m_pIconLayout ? m_pIconLayout->FrameSize() : SIZE{0, 0};
}

void CModuleButton::UpdateModuleButtonState() {
  if (!m_pActive) return;
  m_pActive->Show(true);
  m_pActive->SetCallback(&CModuleButton::OnActionButton, this);
}

// With selected set, or keep zero, every non-home tab in the plain-tab panel is hidden and
// disconnected. Only a selected module then shows and reconnects its own tab. With selected 0 and
// keep 1 nothing changes.
void CModuleButton::UpdateModuleBtnState(int32_t selected, int32_t keep) {
  if (m_pBtn && (selected || !keep)) {
    for (qel::Element* e : m_pBtn->Children()) {
      if (qel::NamesEqual(e->Name(), kHomeButton)) continue;
      e->SetCallback(nullptr, nullptr);
      e->Show(false);
    }
  }
  if (selected && m_pTab) {
    m_pTab->Show(true);
    m_pTab->SetCallback(&CModuleButton::OnModuleButton, this);
  }
}

// A selected module hides and disconnects its radio tab; an unselected one shows it and answers
// clicks on it.
void CModuleButton::UpdateModuleRadioState(int32_t selected, int32_t) {
  if (!m_pTabLayout || !m_pTabP) return;
  if (selected) {
    m_pTabP->Show(false);
    m_pTabP->SetCallback(nullptr, nullptr);
  } else {
    m_pTabP->Show(true);
    m_pTabP->SetCallback(&CModuleButton::OnRadoButton, this);
  }
}

bool CModuleButton::IsPtInProcessPanel(int32_t x, int32_t y) const {
  if (!m_pProcess) return false;
  POINT at = m_pProcess->Position();
  SIZE size = m_pProcess->LaidOutSize();
  // Right and bottom come from position plus laid-out size, the bottom extended by 5. A panel at
  // (10, 20) sized 100x30 gives right 110 and bottom 55.
  SRect32 rect{at.x, at.y, at.x + size.cx, at.y + size.cy + 5};
  return CORVPubTools::PtInRect(&rect, POINT{x, y}) != 0;
}

bool CModuleButton::PointerInWindow(POINT& p) const {
  if (!m_pFrame) return false;
  if (!CORVPubTools::GetCursorPos(&p)) return false;
  // False when there is no frame or the cursor cannot be read or converted.
  return CORVPubTools::ScreenToClient(m_pFrame->GetWindowRef(), &p) != 0;
}

// The first visible non-home child of the plain-tab panel, which the radio tab's pointer-leave
// check tests against.
qel::Element* CModuleButton::FirstShownTab() const {
  if (!m_pBtn) return nullptr;
  for (qel::Element* e : m_pBtn->Children()) {
    if (!qel::NamesEqual(e->Name(), kHomeButton) && e->Visible()) return e;
  }
  return nullptr;
}

void CModuleButton::HideTabsBut(qel::Element* keep) {
  if (!m_pBtn) return;
  for (qel::Element* e : m_pBtn->Children()) {
    if (e != keep && !qel::NamesEqual(e->Name(), kHomeButton)) e->Show(false);
  }
}

int32_t CModuleButton::OnActionButton(QelObject element, int32_t event, QELLPARAM, void* data) {
  auto* self = static_cast<CModuleButton*>(data);
  if (!self || !element) return -1;
  switch (event) {
    case kEventPointerEnter:
      if (self->m_pWelcome) {
        self->m_pWelcome->SetText(u"");
        self->m_pWelcome->SetText(self->m_strDesc.c_str());
      }
      // The frame takes the active icon's position as the start of its icon slide.
      if (self->m_pFrame && self->m_pActive) self->m_pFrame->SetIconSlideStart(self->m_pActive->Position());
      break;
    case kEventPointerLeave:
      // The page's own line comes back once the pointer has gone.
      if (self->m_pWelcome) self->m_pWelcome->SetText(self->HomeSubtitle());
      break;
    case QEL_EV_CLICK:
      if (self->m_pFrame) self->m_pFrame->LaunchModule(self->m_nLibID, 0);
      break;
    default:
      break;
  }
  return 0;
}

int32_t CModuleButton::OnRadoButton(QelObject element, int32_t event, QELLPARAM, void* data) {
  auto* self = static_cast<CModuleButton*>(data);
  qel::Element* clicked = element ? qel::Element::From(element) : nullptr;
  if (!self || !clicked) return -1;
  CMyMainFrame* frame = self->m_pFrame;
  if (!frame) return 0;
  if (event == QEL_EV_CLICK) {
    uint32_t libID = self->m_nLibID;
    // A tab with kNoSwitchLibID skips the question and the tab swap and goes straight to
    // LaunchModule.
    if (libID != kNoSwitchLibID) {
      // When the frame refuses the switch, only the strip animation is set to 0 and the tabs stay
      // as they were.
      if (!frame->SwitchModuleAskForClose(libID)) {
        frame->StartBtnProcessAnimation(0);
        return 0;
      }
      // The clicked radio tab and every other non-home plain tab are hidden, then this module's
      // plain tab is shown.
      clicked->Show(false);
      self->HideTabsBut(nullptr);
      if (self->m_pTab) self->m_pTab->Show(true);
      frame->StartBtnProcessAnimation(0);
    }
    // The click may delete this button (the window goes home on a failed
    // launch): nothing of it is touched afterwards.
    frame->LaunchModule(libID, 1);
  } else if (event == kEventPointerLeave) {
    // The animation goes to 0 only when the pointer lies in neither the first shown tab nor the
    // process panel. With no shown tab, or an unreadable pointer, it gets 1.
    qel::Element* shown = self->FirstShownTab();
    POINT p{};
    bool off = false;
    if (shown && self->PointerInWindow(p)) {
      POINT at = shown->Position();
      SIZE size = shown->LaidOutSize();
      SRect32 rect{at.x, at.y, at.x + size.cx, at.y + size.cy};
      off = !CORVPubTools::PtInRect(&rect, p) && !self->IsPtInProcessPanel(p.x, p.y);
    }
    frame->StartBtnProcessAnimation(off ? 0 : 1);
  }
  return 0;
}

int32_t CModuleButton::OnModuleButton(QelObject element, int32_t event, QELLPARAM, void* data) {
  auto* self = static_cast<CModuleButton*>(data);
  qel::Element* tab = element ? qel::Element::From(element) : nullptr;
  if (!self || !tab) return -1;
  if (!self->m_pFrame) return 0;
  switch (event) {
    case QEL_EV_CLICK:
    case kEventPointerEnter:
      self->m_pFrame->StartBtnProcessAnimation(1);
      break;
    case kEventPointerLeave: {
      // Stays 1 unless the pointer is read and lies outside both this tab and the process panel.
      int32_t state = 1;
      POINT p{};
      if (self->PointerInWindow(p)) {
        POINT at = tab->Position();
        SIZE size = tab->LaidOutSize();
        SRect32 rect{at.x, at.y, at.x + size.cx, at.y + size.cy};
        if (!CORVPubTools::PtInRect(&rect, p) && !self->IsPtInProcessPanel(p.x, p.y)) state = 0;
      }
      self->m_pFrame->StartBtnProcessAnimation(state);
      break;
    }
    default:
      break;
  }
  return 0;
}

/*
 * Builds the plug-ins' modal dialogs on the toolkit dialog. Layouts are looked up beside the
 * module bundle, and creation swaps in the warning dialogs' window definition. After creation the
 * rounded outline and the drag and close callbacks are set up. Size and move messages keep the
 * window on screen and the outline in step, and DoModal hands InitAfterDlgShow to qel::RunOnMain
 * before entering the modal loop.
 */
#include "CDlgBase.h"

#include "DlgWarning.h"
#include "ModuleInstance.h"
#include "ORVPubTools.h"
#include "WindowOnScreen.h"
#include "qel/QelMessage.h"
#include "qel/QelWideText.h"

CQelStringW vGetResource(const WCHAR* name) { return CORVPubTools::GetBundleResourcePathWithName(nullptr, name); }

CDlgBase::CDlgBase() = default;

// Detaching here undoes the Attach that DidCreate makes when rounded corners are on.
CDlgBase::~CDlgBase() { m_outline.Detach(this); }

CQelStringW CDlgBase::ModuleUIPath(const WCHAR* name) {
  const plat::Bundle* bundle = vGetModuleInst();
  if (!bundle || !name || !*name) return CQelStringW();
  const std::string& path = bundle->path();
  // Drops the bundle's own name, so "/a/b/X.bundle" gives "/a/b". A path with no slash is kept
  // whole, because substr up to npos takes everything.
  std::string folder = path.substr(0, path.find_last_of('/'));
  return CQelStringW(QelFromUTF8("$M\\" + folder + "/UI/").c_str()) + name;
}

int32_t CDlgBase::Create(const WCHAR* name, SRect32* rect, WindowRef parent) {
  CQelStringW layout = ModuleUIPath(name);
  if (layout.IsEmpty()) return 0;
  return CQelDialog::Create(layout.ToUTF8().c_str(), rect, parent);
}

int32_t CDlgBase::Create(const char* name, SRect32* rect, WindowRef parent) {
  return CQelDialog::Create(name, rect, parent);
}

int32_t CDlgBase::PreCreateWind(QelCreateStruct* cs) {
  CQelDialog::PreCreateWind(cs);
  if (cs) {
    cs->windowClass = 0;
    cs->windowDef = reinterpret_cast<void*>(&DlgWarningDef::myWindowDef);
    cs->defValue = 4;
  }
  return QEL_S_OK;
}

int32_t CDlgBase::DidCreate() {
  CQelDialog::DidCreate();
  if (m_bRoundCorner) {
    m_outline.UseTopCornerMasks();
    m_outline.Attach(this);
  }
  SetDefaultCallBackName("cata_drag_mac", QEL_FRAME_DRAG);
  SetDefaultCallBackName("view_title_mac", QEL_FRAME_DRAG);
  if (m_bHideClose) SetDefaultCallBackName("butn_close_mac", QEL_FRAME_CLOSE);
  return QEL_S_OK;
}

int32_t CDlgBase::DoModal() {
  WindowRef self = GetWindowRef();
  qel::RunOnMain([this, self] {
    // The window ref is looked up again when the handed-off call runs, so nothing is called if the
    // dialog no longer owns that window or is no longer modal.
    if (CQelWindow::FetchQelWindow(self) == this && InModal()) InitAfterDlgShow();
  });
  return CQelDialog::DoModal();
}

intptr_t CDlgBase::ProcessMessage(uint32_t msg, QELWPARAM wp, QELLPARAM lp, bool& handled) {
  intptr_t r = CQelDialog::ProcessMessage(msg, wp, lp, handled);
  if (msg == QEL_WM_SIZE || msg == QEL_WM_MOVE) {
    KeepWindowOnScreen(this);
    if (m_bRoundCorner) m_outline.Update(this);
  }
  return r;
}

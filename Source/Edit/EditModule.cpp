/*
 * The edit plug-in's module object, driven by the host. Construction registers the bundle and the
 * module handle, Init and UnInit set and reset the display ratio, Launch builds and shows the edit
 * panel, and ExitLaunch or the destructor takes it down. Host messages about the media folder and
 * about the module being shown go to the panel; all other messages answer 0.
 */
#include "EditModule.h"

#include <new>
#include <optional>

#include "EditGlobals.h"
#include "EditPanel.h"
#include "MacMSG.h"
#include "ModuleInstance.h"
#include "qel/QelCore.h"

namespace {
constexpr char kBundleIdentifier[] = "com.talvexa.ZylEdit";
}  // namespace

CEditModule::CEditModule() {
  std::optional<plat::Bundle> bundle = plat::Bundle::WithIdentifier(kBundleIdentifier);
  if (!bundle) {
    // Loaded from outside the main bundle (a test): the bundle holding us.
    static const int anchor = 0;
    bundle = plat::Bundle::Containing(&anchor);
  }
  // When neither lookup finds a bundle, the stored instance is null.
  vStoreModuleInst(bundle ? &*bundle : nullptr);
  vStoreModuleHandle(this);
}

CEditModule::~CEditModule() {
  if (m_pEditPanel) {
    m_pEditPanel->ReleasePanel();
    delete m_pEditPanel;
    m_pEditPanel = nullptr;
  }
  vStoreModuleInst(nullptr);
  // The handle is cleared only if no later module has replaced it.
  if (vGetModuleHandle() == this) vStoreModuleHandle(nullptr);
}

ORVRESULT CEditModule::Init(IORVMainModule* host, PubQelmar::QelPanel* panel) {
  ORVRESULT result = CORVActionBase::Init(host, panel);
  if (ORV_FAILED(result)) return result;
  double ratio = 1.0;
  // A failed query, or a ratio that is zero, negative or NaN, falls back to 1.0.
  if (Qel0GetEngineConfig(QEL_ENGINE_DISPLAY_RATIO, &ratio) != QEL_S_OK || !(ratio > 0.0)) ratio = 1.0;
  vStoreQelmarUIRatio(ratio);
  const int32_t one = 1;
  Qel0ConfigEngine(6, &one);
  return result;
}

ORVRESULT CEditModule::UnInit() {
  ClearCallBacks();
  vStoreQelmarUIRatio(1.0);
  return CORVActionBase::UnInit();
}

ORVRESULT CEditModule::Launch(WindowRef window) {
  vStoreModuleQelWin(window);
  // The window is stored even when launching then fails.
  if (!m_pMainModule) return ORV_E_FAIL;
  // The panel is made once and kept across launches; a failed allocation reports failure instead
  // of throwing.
  if (!m_pEditPanel) m_pEditPanel = new (std::nothrow) CEditPanel(m_pMainModule, m_pPanel, window);
  if (!m_pEditPanel || !m_pEditPanel->InitPanel()) return ORV_E_FAIL;
  m_pEditPanel->ShowTabView();
  return ORV_S_OK;
}

int32_t CEditModule::AskForClose() {
  if (!m_pEditPanel) return 0;
  // WarningSave answering 0 vetoes the close; without a panel nothing is vetoed.
  return m_pEditPanel->WarningSave() == 0 ? 0 : 1;
}

ORVRESULT CEditModule::PreTranslateMessage(tagMacMSG* message) {
  if (!message || !m_pEditPanel) return 0;
  switch (message->message) {
    case ORV_MSG_MEDIA_FOLDER_CHANGED:
      // wParam tells whether files were added to the folder or the folder itself changed.
      return m_pEditPanel->UpdateMeidaFolder(message->wParam == ORV_MEDIA_FOLDER_FILES_ADDED);
    case ORV_MSG_MODULE_SHOWN:
      return m_pEditPanel->Show(uint32_t(message->wParam));
    default:
      return 0;
  }
}

ORVRESULT CEditModule::ExitLaunch() {
  vStoreModuleQelWin(nullptr);
  if (!m_pMainModule || !m_pEditPanel) return ORV_E_FAIL;
  // If the panel does not report itself released, it is kept and the exit fails.
  if (!m_pEditPanel->ReleasePanel()) return ORV_E_FAIL;
  ClearCallBacks();
  delete m_pEditPanel;
  m_pEditPanel = nullptr;
  return ORV_S_OK;
}

ORVRESULT CEditModule::GetTripleHeight(uint32_t* a, uint32_t* b, uint32_t* c) {
  // Null pointers are skipped.
  if (a) *a = 196;
  if (b) *b = 396;
  if (c) *c = 200;
  return ORV_S_OK;
}

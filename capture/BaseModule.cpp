/*
 * Connects the capture panel to the host: the constructor registers this module and its bundle
 * with ORVGF, Init and UnInit set and reset the display ratio, Launch creates and initializes the
 * panel and ExitLaunch tears it down, and PreTranslateMessage forwards folder, shown and command
 * messages to it.
 */
#include "BaseModule.h"

#include <optional>

#include "BasePanel.h"
#include "MacMSG.h"
#include "ORVGF.h"
#include "qel/QelCore.h"

namespace {
constexpr char kBundleIdentifier[] = "com.talvexa.capturebundle";
constexpr ORVRESULT kFailed = ORV_E_FAIL;
}  // namespace

CBaseModule::CBaseModule() {
  // Falls back to the bundle that contains this code, found through the address of a local static.
  std::optional<plat::Bundle> bundle = plat::Bundle::WithIdentifier(kBundleIdentifier);
  if (!bundle) {
    static const int anchor = 0;
    bundle = plat::Bundle::Containing(&anchor);
  }
  ORVGF::vStoreModuleInst(bundle ? &*bundle : nullptr);
  ORVGF::vStoreModuleHandle(this);
}

CBaseModule::~CBaseModule() {
  if (m_pCapturePanel) {
    m_pCapturePanel->UnInitialize();
    delete m_pCapturePanel;
    m_pCapturePanel = nullptr;
  }
  ORVGF::vStoreModuleInst(nullptr);
  // Clears the handle only if no other module has replaced it since.
  if (ORVGF::vGetModuleHandle() == this) ORVGF::vStoreModuleHandle(nullptr);
}

ORVRESULT CBaseModule::Init(IORVMainModule* host, PubQelmar::QelPanel* panel) {
  ORVRESULT result = CORVActionBase::Init(host, panel);
  if (ORV_FAILED(result)) return result;
  double ratio = 1.0;
  // A failed query and a zero, negative or NaN ratio all become 1.0.
  if (Qel0GetEngineConfig(QEL_ENGINE_DISPLAY_RATIO, &ratio) != QEL_S_OK || !(ratio > 0.0)) ratio = 1.0;
  ORVGF::vStoreQelmarUIRatio(ratio);
  const int32_t one = 1;
  Qel0ConfigEngine(6, &one);
  return result;
}

ORVRESULT CBaseModule::UnInit() {
  ClearCallBacks();
  ORVGF::vStoreQelmarUIRatio(1.0);
  return CORVActionBase::UnInit();
}

ORVRESULT CBaseModule::Launch(WindowRef window) {
  ORVGF::vStoreModuleQelWin(window);
  // The panel is made once, and only when a main module is set.
  if (!m_pCapturePanel && m_pMainModule) m_pCapturePanel = new CBasePanel(m_pMainModule, m_pPanel);
  if (!m_pMainModule || !m_pCapturePanel) return kFailed;
  return m_pCapturePanel->Initialize() ? ORV_S_OK : kFailed;
}

ORVRESULT CBaseModule::ExitLaunch() {
  ORVRESULT result = kFailed;
  if (m_pMainModule && m_pCapturePanel) {
    // The panel's result decides the return value, but the panel is deleted and the callbacks
    // cleared either way.
    const bool done = m_pCapturePanel->UnInitialize();
    ClearCallBacks();
    delete m_pCapturePanel;
    m_pCapturePanel = nullptr;
    result = done ? ORV_S_OK : kFailed;
  }
  ORVGF::vStoreModuleQelWin(nullptr);
  return result;
}

ORVRESULT CBaseModule::GetTripleHeight(uint32_t* a, uint32_t* b, uint32_t* c) {
  if (a) *a = 196;
  if (b) *b = 396;
  if (c) *c = 200;
  return ORV_S_OK;
}

ORVRESULT CBaseModule::Show(int32_t) { return kFailed; }

ORVRESULT CBaseModule::PreTranslateMessage(tagMacMSG* message) {
  // Without a message or a panel nothing is forwarded and 0 is returned.
  if (!message || !m_pCapturePanel) return 0;
  switch (message->message) {
    case ORV_MSG_MEDIA_FOLDER_CHANGED:
      return m_pCapturePanel->UpdateMeidaFolder(message->wParam == ORV_MEDIA_FOLDER_FILES_ADDED);
    case ORV_MSG_MODULE_SHOWN:
      m_pCapturePanel->Show(int32_t(message->wParam));
      return 0;
    case ORV_MSG_COMMAND_ARGUMENT:
    case 786: {
      // The text comes from the message's own string or, when that is empty, from wParam read as a
      // pointer to wide text.
      const WCHAR* text = !message->text.empty() ? message->text.c_str()
                                                 : reinterpret_cast<const WCHAR*>(message->wParam);
      return m_pCapturePanel->DoMainCommand(message->message, text, message->lParam);
    }
    default:
      return 0;
  }
}

/*
 * Holds the application object, its startup and shutdown order, and the handler that passes an
 * open-documents event's command-line text to the main frame. InitInstance sets the environment
 * path and the app root from the bundle contents, runs the base start-up, starts the movie reader,
 * brings up the Qel core, engine and interaction layers, hands the string table to the helper and
 * then builds the main frame. ExitInstance works the other way round: it drops the string table,
 * removes the handler and closes and frees the frame before the base exit runs.
 */
#include "App.h"

#include <cstdio>

#include "MainFrame.h"
#include "VdlAppHelper.h"
#include "VdlHooks.h"
#include "VdlProgramMain.h"
#include "media/Reading.h"
#include "os/AppleEvents.h"
#include "qel/QelCore.h"
#include "qel/QelLayout.h"

CApp theApp;
CApp* g_pApp = &theApp;

CApp::CApp() = default;
CApp::~CApp() = default;

const std::string& CApp::GetBundleContents() {
  // The value is cached once found; while it stays empty it is looked up again on every call.
  if (m_strBundleContents.empty())
    m_strBundleContents =
        Vardel::ProgramBundleContents(reinterpret_cast<const void*>(&CApp::sHandleOpenApp), kPlayvaneBundleId);
  return m_strBundleContents;
}

int32_t CApp::InitInstance() {
  CVdlMBEnvPath::SetMBEnvPath();
  QelSetAppRoot(GetBundleContents().c_str());
  if (CQelApp::InitInstance() == 0) return 0;
  // Every file is read through the movie reader: it loads while the window
  // comes up.
  media::StartReading();
  Qel0InitCore();
  Qel0InitEngine();
  Qel0InitInter();
  QelObject strings = CreateAUI(u"$app\\UI\\PlayvaneRes.aui");
  if (!strings) std::fprintf(stderr, "Dunsellow Playvane: the string table PlayvaneRes.aui did not load\n");
  Vardel::g_AppHelper.SetResAui(static_cast<PubQelmar::QelAUI*>(strings));
  if (strings) Qel0Release(strings);  // the helper keeps its own reference
  return InitQelmarUI();
}

int CApp::InitQelmarUI() {
  // The old frame is destroyed before the new one is built, so two frames never exist at once.
  m_pMainFrame.reset();
  m_pMainFrame = std::make_unique<CMainFrame>();
  SetQelMainWnd(m_pMainFrame.get());
  // `this` goes in as the reference value, and sHandleOpenApp casts it back to find the frame.
  plat::AEInstallEventHandler(plat::kCoreEventClass, plat::kAEOpenDocuments, &CApp::sHandleOpenApp,
                              reinterpret_cast<intptr_t>(this));
  if (!m_pMainFrame->ShowMainFrame()) return 0;
  return 1;
}

int32_t CApp::ExitInstance() {
  // The helper lets go of the string table before the frame closes and the base exit runs.
  Vardel::g_AppHelper.SetResAui(nullptr);
  plat::AERemoveEventHandler(plat::kCoreEventClass, plat::kAEOpenDocuments);
  if (m_pMainFrame && m_pMainFrame->IsCreated()) m_pMainFrame->Close();
  m_pMainFrame.reset();
  SetQelMainWnd(nullptr);
  return CQelApp::ExitInstance();
}

int32_t CApp::sHandleOpenApp(const plat::AppleEvent& event, intptr_t refCon) {
  plat::AEDesc desc;
  int32_t err = event.GetParamDesc(plat::kCommandLineParam, plat::kCommandLineType, &desc);
  if (err != plat::kAENoErr) return err;
  // An event with no command line is answered as handled, with nothing done.
  if (desc.data.empty()) return plat::kAENoErr;
  // The text ends at its first 0 unit or at the data's end.
  std::u16string text = desc.Text();
  auto* app = reinterpret_cast<CApp*>(refCon);
  CMainFrame* main = app ? app->GetMainFrame() : nullptr;
  // The text is passed on only while this frame exists and is still the main window, so an event
  // that comes during start-up or after ExitInstance is dropped.
  if (main && main->IsCreated() && app->GetQelMainWnd() == main) main->OnConmmandLine(text.c_str());
  return plat::kAENoErr;
}

/*
 * A small test window plus free helpers for the viewer tests. The window is built from a minimal
 * layout and fills in the window and panel fields that the view code reads. It counts finished
 * thumbnail and full-picture reads before passing each one to the usual handler. PumpUntil drives
 * posted messages and the GLib loop until a condition holds, SetFiles fills the application's file
 * list, and ResetViewer clears the shared static state that one test would otherwise leave to the
 * next.
 */
#include "TestView.h"

#include <glib.h>

#include <chrono>
#include <thread>

#include "App.h"
#include "CmdLineProcessor.h"
#include "TestEnvironment.h"
#include "ThumbPool.h"
#include "VdlCommandLineText.h"
#include "qel/QelMessage.h"

namespace vistreltest {

namespace {

// A 700 x 540 root holds a 640 x 480 area at 30,30. The image, no-preview and loading elements
// inside it all start hidden, and their names must match the lookups in the constructor.
const char* kLayout =
    "<layout name=\"cata_root\" w=\"700\" h=\"540\">\n"
    "  <element type=\"cata\" name=\"hcata_NoPreview\" x=\"30\" y=\"30\" w=\"640\" h=\"480\">\n"
    "    <element type=\"cata\" name=\"hcata_Image\" x=\"0\" y=\"0\" w=\"640\" h=\"480\" visible=\"0\"/>\n"
    "    <element type=\"cata\" name=\"view_NoPre\" x=\"0\" y=\"0\" w=\"640\" h=\"480\" visible=\"0\"/>\n"
    "    <element type=\"cata\" name=\"view_Loading\" x=\"300\" y=\"220\" w=\"40\" h=\"40\" visible=\"0\"/>\n"
    "  </element>\n"
    "</layout>\n";

}  // namespace

TestView::TestView() {
  // Each window writes its layout into a fresh temporary folder before creating itself from that
  // file.
  auto file = testenv::MakeTempDir("view") / "view.aui";
  testenv::WriteFile(file, kLayout);
  Create(file.c_str(), nullptr, nullptr);
  // The window handle and the parent for message boxes are both this same window.
  m_hWnd = m_hMsgBoxParent = GetWindowRef();
  m_pPanel = static_cast<PubQelmar::QelPanel*>(GetRootPanel());
  auto find = [&](const char* name) { return static_cast<PubQelmar::QelPanel*>(GetElementByName(name)); };
  m_pNoPreviewCata = find("hcata_NoPreview");
  m_pImagePreviewArea = find("hcata_Image");
  m_pNoPreviewView = find("view_NoPre");
  m_pLoadingCata = find("view_Loading");
}

TestView::~TestView() { StopAllReadThread(); }

// Each finished read is counted first and then handled as usual. The thumbnail handler is passed 1
// along with lp, and every other message goes to CQelWindow.
intptr_t TestView::ProcessMessage(uint32_t msg, QELWPARAM wp, QELLPARAM lp, bool& handled) {
  if (msg == WM_FINISH_READ_THUMB) {
    ++finishedThumbs;
    OnFinishReadThumb(1, lp);
    handled = true;
    return 0;
  }
  if (msg == WM_FINISH_READ_ORGIMG) {
    ++finishedFull;
    OnFinishReadOrgImg(lp);
    handled = true;
    return 0;
  }
  return CQelWindow::ProcessMessage(msg, wp, lp, handled);
}

// done is checked before any pumping, so a condition that is already true returns at once.
// Otherwise, while time remains, each pass delivers posted qel messages, drains the default GLib
// context without blocking and sleeps 1 ms. It gives false once 30 seconds have passed.
bool PumpUntil(const std::function<bool()>& done) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    qel::DeliverPostedMessages();
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

void SetFiles(const std::vector<std::u16string>& paths) {
  g_pApp->ClearFileList();
  // The list is cleared first and then rebuilt in the given order, one entry per path; duplicate
  // paths are kept.
  for (const std::u16string& p : paths) g_pApp->GetFilelist()->push_back(CCmdLineProcessor::NewFileInfo(p));
}

void ResetViewer() {
  // Read threads are stopped before their pending reads are aborted and the pool is deleted. The
  // pool pointer is then nulled, so a later test starts without one.
  CBaseWnd::StopAllReadThread();
  CBaseWnd::AbortReadThreadAndClear();
  delete CBaseWnd::m_pThumbPool;
  CBaseWnd::m_pThumbPool = nullptr;
  g_pApp->ClearFileList();
  Vardel::ForgetRefusedArguments();
}

}  // namespace vistreltest

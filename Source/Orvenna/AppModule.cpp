/*
 * Holds the program's one app module and records its main frame, set once and cleared when it
 * ends.
 */
#include "AppModule.h"

#include <cassert>

CMyAppModule g_AppModule;

CMyAppModule& vGetAppModule() { return g_AppModule; }

int CMyAppModule::SetMainFrame(CMyMainFrame* frame) {
  if (!frame) {
    m_pMainFrame = nullptr;  // the frame ended with its instance
    return 0;
  }
  assert(NULL == m_pMainFrame);
  m_pMainFrame = frame;
  return 1;
}

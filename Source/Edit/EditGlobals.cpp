/*
 * Module-wide globals of the edit plug-in, each with a plain setter and getter, starting out null
 * with a display ratio of 1.0. The file also picks the parent window for message boxes, loads
 * layouts through the module object, and builds messages from string-table formats that hold one
 * file name.
 */
#include "EditGlobals.h"

#include "AppHelper.h"
#include "EditModule.h"
#include "qel/QelWideText.h"
#include "qel/QelWindow.h"

namespace {

CEditModule* g_module = nullptr;
WindowRef g_window = nullptr;
WindowRef g_lastPopup = nullptr;
double g_ratio = 1.0;
CEditPanel* g_panel = nullptr;

}  // namespace

void vStoreModuleHandle(CEditModule* module) { g_module = module; }
CEditModule* vGetModuleHandle() { return g_module; }

void vStoreModuleQelWin(WindowRef window) { g_window = window; }
WindowRef vGetModuleQelWin() { return g_window; }

void vStoreQelmarUIRatio(double ratio) { g_ratio = ratio; }
double vGetQelmarUIRatio() { return g_ratio; }

void vStorePanelHandle(CEditPanel* panel) { g_panel = panel; }
CEditPanel* vGetPanelHandle() { return g_panel; }

WindowRef vGetLastPopupWindow() {
  // A stored window that has been closed is forgotten rather than used.
  if (!g_lastPopup || !CQelWindow::FetchQelWindow(g_lastPopup)) g_lastPopup = g_window;
  return g_lastPopup;
}

PubQelmar::QelPanel* vLoadPanel(const WCHAR* relativePath) {
  if (!g_module) return nullptr;
  return g_module->LoadPanel(relativePath);
}

namespace {

// True when the text has exactly one "%s" and no other conversion ("%%"
// stands for a percent sign).
bool OneStringConversion(const std::u16string& text) {
  // Examples: "%s saved" and "100%% of %s" pass, while "%d %s", "%s %s" and a trailing lone "%"
  // fail.
  int strings = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != u'%') continue;
    if (i + 1 >= text.size()) return false;
    if (text[i + 1] == u'%') {
      ++i;
    } else if (text[i + 1] == u's') {
      ++strings;
      ++i;
    } else {
      return false;
    }
  }
  return strings == 1;
}

}  // namespace

std::u16string vLoadResFormat(uint32_t id, const char16_t* builtIn, const std::u16string& argument) {
  std::u16string format(vLoadResString(id).c_str());
  // Without a builtIn, the bare argument becomes the whole message.
  if (!OneStringConversion(format)) format = builtIn ? builtIn : u"%s";
  std::u16string out;
  for (size_t i = 0; i < format.size(); ++i) {
    // A "%%" becomes one percent sign and "%s" becomes the isolated argument; a lone "%" at the
    // end is copied as it is.
    if (format[i] == u'%' && i + 1 < format.size()) {
      out += format[i + 1] == u's' ? QelIsolatedName(argument) : std::u16string(1, u'%');
      ++i;
    } else {
      out += format[i];
    }
  }
  return out;
}

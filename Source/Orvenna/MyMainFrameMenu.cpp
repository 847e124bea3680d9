// The menu bar and its commands: the help page, the Options dialog, the
// About dialog and the extras plug-in's commands. The bar is described here
// (texts from the program's string table); the commands reach the main
// window through one handler.
#include <cstdio>

#include "DlgOption.h"
#include "DlgSplash.h"
#include "ExtrasPlugIn.h"
#include "HelpFunc.h"
#include "MacMSG.h"
#include "MyMainFrame.h"
#include "MyQelApp.h"
#include "os/Bundle.h"
#include "qel/QelMenuBar.h"

namespace {

// Command ids are four-character codes. The extras commands use the same form, and
// CExtrasPlugIn::EntryOf maps them to entries.
constexpr uint32_t kCommandHelp = QelFourCC("help");
constexpr uint32_t kCommandOptions = QelFourCC("opti");
constexpr uint32_t kCommandAbout = QelFourCC("abou");
constexpr uint32_t kCommandQuit = QelFourCC("quit");
constexpr int16_t kHelpMenuID = 2;

// String-table ids of the menu texts.
enum : uint32_t {
  kTextProgramMenu = 40,
  kTextAbout = 41,
  kTextOptions = 42,
  kTextQuit = 43,
  kTextHelpMenu = 44,
  kTextHelp = 45,
  kTextVisit = 46,
  kTextMore = 47,
  kTextAvailable = 48,
  kTextFeedback = 49,
};

// An empty string-table entry falls back to the built-in text, so a menu never shows a blank
// title.
std::u16string Text(uint32_t id, const char16_t* fallback) {
  CQelStringW text = CMyQelApp::vLoadResString(id);
  return text.IsEmpty() ? std::u16string(fallback) : std::u16string(text.c_str());
}

qel::MenuBarItem Item(uint32_t textId, const char16_t* fallback, uint32_t command, const char* key = "") {
  qel::MenuBarItem item;
  item.text = Text(textId, fallback);
  item.command = command;
  item.key = key;
  return item;
}

qel::MenuBarItem Separator() {
  qel::MenuBarItem item;
  item.separator = true;
  return item;
}

}  // namespace

qel::MenuBar CMyMainFrame::LoadMenuBar() {
  // Two menus: the program menu and the Help menu. LoadExtras later appends to the second of them.
  qel::MenuBar bar(2);
  bar[0].id = kProgramMenuID;
  bar[0].title = Text(kTextProgramMenu, u"_Dunsellow");
  bar[0].items = {Item(kTextAbout, u"_About Dunsellow", kCommandAbout), Separator(),
                  Item(kTextOptions, u"_Options…", kCommandOptions, "<Control>comma"), Separator(),
                  Item(kTextQuit, u"_Quit", kCommandQuit, "<Control>q")};
  bar[1].id = kHelpMenuID;
  bar[1].title = Text(kTextHelpMenu, u"_Help");
  qel::MenuBarItem help = Item(kTextHelp, u"Dunsellow _Help", kCommandHelp, "F1");
  help.keyShownOnly = true;  // the Help key (F1) reaches the window itself
  bar[1].items = {help};
  return bar;
}

void CMyMainFrame::InstallCommandEvent() {
  // Installs at most one handler. RemoveCommandEvent clears the pointer so that it can be
  // installed again.
  if (!m_pCommandHandler) m_pCommandHandler = QelInstallCommandHandler(&CMyMainFrame::sMeunEventProc, this);
}

void CMyMainFrame::RemoveCommandEvent() {
  if (m_pCommandHandler) QelRemoveCommandHandler(m_pCommandHandler);
  m_pCommandHandler = nullptr;
}

void CMyMainFrame::HideMenuItems() { DeleteMenuItems(kProgramMenuID, 2, 1); }

void CMyMainFrame::LoadExtras() {
  std::optional<plat::Bundle> main = plat::Bundle::Main();
  m_pExtras = main ? CExtrasPlugIn::Load(*main) : nullptr;
  const qel::MenuBar* current = GetMenuBar();
  if (!m_pExtras || !current) return;
  // Works on a copy of the current bar and sets it back whole. Without the plug-in or a current
  // bar, the menus are left unchanged.
  qel::MenuBar bar = *current;
  for (qel::MenuBarMenu& menu : bar) {
    if (menu.id != kHelpMenuID) continue;
    menu.items.push_back(Separator());
    menu.items.push_back(Item(kTextVisit, u"Visit the _Website", QelFourCC("visi")));
    menu.items.push_back(Item(kTextMore, u"_More Products", QelFourCC("more")));
    menu.items.push_back(Item(kTextAvailable, u"Check for _Updates", QelFourCC("avai")));
    menu.items.push_back(Item(kTextFeedback, u"Send _Feedback", QelFourCC("feba")));
  }
  SetMenuBar(bar);
}

int32_t CMyMainFrame::sMeunEventProc(const QelHICommand& command, void* data) {
  auto* self = static_cast<CMyMainFrame*>(data);
  // Only process commands are handled. Any other kind, or a missing frame, is passed on as not
  // handled.
  if (!self || command.kind != QEL_CMD_PROCESS) return QEL_EVENT_NOT_HANDLED;
  // A command chosen while a pop-up is open is swallowed.
  if (QelGetPopupSurface() || QelIsPopupOpen()) return 0;
  bool handled = false;
  // The result depends on handled, which only About and the extras entries set.
  self->DoCommand(command.commandID, kMenuCommandSource, 0, handled);
  return handled ? 0 : QEL_EVENT_NOT_HANDLED;
}

int32_t CMyMainFrame::DoCommand(uint32_t command, int32_t source, int32_t, bool& handled) {
  // Commands from any source other than the menu are ignored.
  if (source != kMenuCommandSource) return 0;
  if (command == kCommandHelp) {
    ShowHelp(GetWindowRef());
  } else if (command == kCommandOptions) {
    RunOptions();
  } else if (command == kCommandAbout) {
    RunAbout();
    handled = true;
  } else if (const int32_t entry = CExtrasPlugIn::EntryOf(command); entry >= 0) {
    // Without the extras plug-in these do nothing.
    if (m_pExtras) m_pExtras->Call(entry);
    handled = true;
  }
  return 0;
}

int32_t CMyMainFrame::RunOptions() {
  CDlgOption dialog;
  if (!dialog.Create(u"$app\\UI\\options.aui", nullptr, GetWindowRef())) {
    std::fprintf(stderr, "Dunsellow: the Options dialog options.aui cannot be created\n");
    // A dialog that cannot be made counts as cancelled, so the settings are not re-read.
    return CQelModalWnd::kResultCancel;
  }
  dialog.RepositionWindow(1);
  int32_t result = dialog.DoModal();
  if (result == CQelModalWnd::kResultOK) {
    // After OK, the background is re-read without forcing it. The media folder is then checked,
    // recovered and announced, in that order, so the recovery looks at the folder just chosen.
    SetBackGround(0);
    // The folder chosen may hold what a program that died left there.
    CheckMediaFolder();
    RecoverMediaFolder();
    PostMessage(ORV_MSG_MEDIA_FOLDER_CHANGED, 0, 0);
  }
  return result;
}

int32_t CMyMainFrame::RunAbout() {
  CDlgSplash dialog(GetWindowRef());
  if (!dialog.Create(u"$app\\UI\\splash.aui", nullptr, GetWindowRef())) {
    std::fprintf(stderr, "Dunsellow: the About dialog splash.aui cannot be created\n");
    return CQelModalWnd::kResultCancel;
  }
  dialog.RepositionWindow(1);
  // The dialog's own result is returned: cancel only when the dialog cannot be made.
  return dialog.DoModal();
}

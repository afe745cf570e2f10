#include "app/menu_bars.h"

#include "app/application.h"
#include "platform/resources.h"
#include "platform/shell.h"
#include "terminal/links/link_options_ssh.h"

namespace {

constexpr WCHAR kMoreInfo[] = u" / More Info...";

// The connected bar's menu follows the link: the connection item names the link's kind, and the
// login agent is offered only to SSH sessions that forward it.
void AdjustConnectedBar(IDvApplication& app, HWND bar) {
    HMENU menu = reinterpret_cast<HMENU>(SendMessageW(bar, SHCMBM_GETMENU, 0, 0));
    IDvTerminalSession* session = app.host.session;
    if (!menu || !session) return;
    IDvWideString name, detail;
    session->GetLinkTypeName(&name, &detail);
    if (detail.length > 0) name.Append(kMoreInfo, int32_t(std::char_traits<WCHAR>::length(kMoreInfo)));
    ModifyMenuW(menu, IDM_CONNECTION_INFO, MF_BYCOMMAND | MF_STRING, IDM_CONNECTION_INFO, name.Text());
    EnableMenuItem(menu, IDM_CONNECTION_INFO, MF_BYCOMMAND | (detail.length > 0 ? MF_ENABLED : MF_GRAYED));
    bool agent = false;
    if (session->link && session->linkType == LINK_SSH) {
        const auto* options = dynamic_cast<const IDvLinkOptions_SSH*>(session->link->GetOptions());
        agent = options && (options->features & kSshFeatureAgent);
    }
    if (!agent) DeleteMenu(menu, IDM_LOGIN_AGENT, MF_BYCOMMAND);
}

}  // namespace

bool SetMenuBar(IDvApplication& app, UINT id) {
    SHMENUBARINFO info{};
    info.cbSize = sizeof info;
    info.hwndParent = app.mainWindow;
    info.hInstRes = platform::ProgramModule();
    info.nToolBarId = id;
    // The idle bar is a bar resource; the others are plain menus whose items are the keys.
    info.dwFlags = id == IDR_MENUBAR_IDLE ? 0 : SHCMBF_HMENU;
    if (!app.mainWindow || !SHCreateMenuBar(&info)) {
        SHShowOutOfMemory(app.mainWindow, 0);
        if (app.mainWindow) PostMessageW(app.mainWindow, WM_CLOSE, 0, 0);
        return false;
    }
    if (app.menuBar && app.menuBar != info.hwndMB) DestroyWindow(app.menuBar);
    app.menuBar = info.hwndMB;
    app.menuBarId = id;
    if (id == IDR_MENUBAR_CONNECTED) AdjustConnectedBar(app, app.menuBar);
    return true;
}

UINT FirstSoftKeyCommand(const IDvApplication& app) {
    if (!app.menuBar) return 0;
    TBBUTTONINFOW button{};
    button.cbSize = sizeof button;
    button.dwMask = TBIF_BYINDEX | TBIF_COMMAND;
    if (SendMessageW(app.menuBar, TB_GETBUTTONINFOW, 0, reinterpret_cast<LPARAM>(&button)) < 0) return 0;
    return UINT(button.idCommand);
}

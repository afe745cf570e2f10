#include "app/ping_command.h"

#include <new>

#include "app/menu_bars.h"
#include "app/session_start.h"
#include "app/settings/data_home.h"
#include "platform/codepage.h"
#include "platform/shell.h"
#include "tools/ping/ping_dialog.h"
#include "tools/ping/ping_link.h"

void PingCommand(IDvApplication& app, LPCWSTR host) {
    IDvWideString folder;
    BuildDataPath(app.options, DATA_OPTIONS, folder);
    IDvPingRequest request;
    if (!RunPingDialog(app.mainWindow, folder.Text(), host, request)) return;
    IDvWideString name;
    name.AppendMultiByte(request.targetHost.Text(), request.targetHost.length, CP_ACP);
    if (request.traceRoute)
        name.Append(u"/TR", 3);
    else
        name.Append(u"/PING", 5);
    PrepareSessionScreen(app, name.Text(), nullptr);
    const bool useConnectionManager =
        (app.options.defaults.block.optionFlags & OPTION_USE_INTERNET_CONN_MANAGER) != 0;
    auto* link = new (std::nothrow) IDvPingLink(request, useConnectionManager);
    if (!link || request.targetHost.length == 0 || !link->Create()) {
        delete link;
        SHShowOutOfMemory(app.mainWindow, 0);
        return;
    }
    SetMenuBar(app, IDR_PING_RUNNING_BAR);
    IDvTerminalSession& session = *app.host.session;
    if (session.link) {
        session.link->Close(1);
        delete session.link;
    }
    session.linkType = LINK_NONE;
    link->sink = session.processor;
    session.link = link;
    link->Open(nullptr);
}

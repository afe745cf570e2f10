#include "app/terminal_screen_host.h"

IDvTerminalScreenHost::~IDvTerminalScreenHost() {
    if (!session) return;
    delete session->link;
    session->link = nullptr;
    session->sessionName.Reset(nullptr);
    delete session;
}

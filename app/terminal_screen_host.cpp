/*
 * Creates the terminal window as a child window and ties it to its host object. The host travels
 * through the creation parameter into the window's extra bytes, where the class procedure finds it
 * for later messages. The session then subclasses the window, so the host sees what the subclass
 * passes on. Creation needs a session, as it is used unchecked; destruction accepts none.
 */
#include "app/terminal_screen_host.h"

#include "app/session_start.h"
#include "net/link_events.h"
#include "terminal/session/terminal_window.h"

namespace {

constexpr UINT kTerminalClassStyle = CS_VREDRAW | CS_HREDRAW;

// The class procedure behind the terminal window's subclass: the host is kept in the window's
// extra bytes from WM_CREATE on.
LRESULT HostClassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* host = reinterpret_cast<IDvTerminalScreenHost*>(GetWindowLongPtrW(window, 0));
    if (message == WM_CREATE) {
        host = static_cast<IDvTerminalScreenHost*>(
            reinterpret_cast<const CREATESTRUCTW*>(lParam)->lpCreateParams);
        SetWindowLongPtrW(window, 0, reinterpret_cast<LONG_PTR>(host));
    }
    // Messages sent before WM_CREATE, such as WM_NCCREATE, find the slot still zero and get
    // default handling.
    if (!host) return DefWindowProcW(window, message, wParam, lParam);
    return host->OnHostMessage(window, message, wParam, lParam);
}

}  // namespace

IDvTerminalScreenHost::~IDvTerminalScreenHost() {
    if (!session) return;
    delete session->link;
    session->link = nullptr;
    session->sessionName.Reset(nullptr);
    delete session;
}

bool IDvTerminalScreenHost::CreateTerminalWindow(HWND parent) {
    WNDCLASSW windowClass{};
    windowClass.style = kTerminalClassStyle;
    windowClass.lpfnWndProc = HostClassProc;
    // Room for the one host pointer that HostClassProc keeps at offset 0.
    windowClass.cbWndExtra = sizeof(LONG_PTR);
    windowClass.hInstance = nullptr;
    windowClass.lpszClassName = kTerminalWindowClass;
    RegisterClassW(&windowClass);  // an existing class is no error
    RECT client{};
    GetClientRect(parent, &client);
    HWND window = CreateWindowExW(0, kTerminalWindowClass, u"", WS_CHILD | WS_VISIBLE, 0, 0, client.right,
                                  client.bottom, parent, nullptr, nullptr, this);
    if (!window) return false;
    // A window the session still has gets its own procedure back first; this must happen before
    // session->window is overwritten, or the old handle is lost.
    if (session->window && session->savedWindowProc) {
        SetWindowLongPtrW(session->window, GWLP_WNDPROC,
                          reinterpret_cast<LONG_PTR>(session->savedWindowProc));
        session->savedWindowProc = nullptr;
    }
    terminalWindow = window;
    session->window = window;
    SubclassTerminalWindow(session, window);
    return true;
}

LRESULT IDvTerminalScreenHost::OnHostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_LINK_EVENT:
            if (application) OnApplicationLinkEvent(*application, int(wParam), lParam);
            return 0;
        case WM_DESTROY:
            // The comparison keeps a newer window's handle when an earlier window is destroyed
            // late.
            if (window == terminalWindow) terminalWindow = nullptr;
            break;
        default:
            break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

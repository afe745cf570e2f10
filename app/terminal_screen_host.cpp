#include "app/terminal_screen_host.h"

#include "app/application.h"
#include "app/command_ids.h"
#include "app/session_start.h"
#include "app/transfer_dialogs.h"
#include "net/link_events.h"
#include "terminal/screen/terminal_requests.h"
#include "terminal/session/terminal_window.h"

namespace {

// Double taps reach the terminal window as WM_LBUTTONDBLCLK.
constexpr UINT kTerminalClassStyle = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
constexpr UINT IDS_ABORT_MACRO_QUESTION = 2333;
constexpr UINT IDS_COMMAND_MACRO = 1020;
constexpr WCHAR kCaptionSuffix[] = u" | Pelicanterm/Mobile";

// The class procedure behind the terminal window's subclass: the host is kept in the window's
// extra bytes from WM_CREATE on.
LRESULT HostClassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* host = reinterpret_cast<IDvTerminalScreenHost*>(GetWindowLongPtrW(window, 0));
    if (message == WM_CREATE) {
        host = static_cast<IDvTerminalScreenHost*>(
            reinterpret_cast<const CREATESTRUCTW*>(lParam)->lpCreateParams);
        SetWindowLongPtrW(window, 0, reinterpret_cast<LONG_PTR>(host));
    }
    if (!host) return DefWindowProcW(window, message, wParam, lParam);
    return host->OnHostMessage(window, message, wParam, lParam);
}

HWND MainWindowOf(const IDvTerminalScreenHost& host) {
    return host.application ? host.application->mainWindow : GetParent(host.terminalWindow);
}

}  // namespace

IDvTerminalScreenHost::~IDvTerminalScreenHost() {
    if (!session) return;
    DeleteLink();
    session->sessionName.Reset(nullptr);
    delete session;
}

void IDvTerminalScreenHost::DeleteLink() {
    if (!session) return;
    delete session->link;
    session->link = nullptr;
}

bool IDvTerminalScreenHost::CreateTerminalWindow(HWND parent) {
    WNDCLASSW windowClass{};
    windowClass.style = kTerminalClassStyle;
    windowClass.lpfnWndProc = HostClassProc;
    windowClass.cbWndExtra = sizeof(LONG_PTR);
    windowClass.hInstance = nullptr;
    windowClass.lpszClassName = kTerminalWindowClass;
    RegisterClassW(&windowClass);  // an existing class is no error
    RECT client{};
    GetClientRect(parent, &client);
    HWND window = CreateWindowExW(0, kTerminalWindowClass, u"", WS_CHILD | WS_VISIBLE, 0, 0, client.right,
                                  client.bottom, parent, nullptr, nullptr, this);
    if (!window) return false;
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
        case WM_SETFOCUS:
            SendMessageW(MainWindowOf(*this), WM_COMMAND, IDM_FOCUS_WINDOW, reinterpret_cast<LPARAM>(window));
            break;
        case WM_KEYUP:
            SendMessageW(MainWindowOf(*this), message, wParam, lParam);
            break;
        case WM_TERMINAL_REQUEST:
            OnHostTerminalRequest(wParam, lParam);
            return 0;
        case WM_LINK_EVENT:
            if (transferProgressWindow)
                SendMessageW(transferProgressWindow, WM_TRANSFER_LINK_EVENT, wParam, lParam);
            if (application) OnApplicationLinkEvent(*application, int(wParam), lParam);
            return 0;
        case WM_DESTROY:
            if (window == terminalWindow) terminalWindow = nullptr;
            break;
        default:
            break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void IDvTerminalScreenHost::OnHostTerminalRequest(WPARAM code, LPARAM record) {
    switch (code) {
        case TERMREQ_CONFIRM_MACRO_ABORT: {
            IDvWideString question, caption;
            question.LoadResourceText(IDS_ABORT_MACRO_QUESTION, true);
            caption.LoadResourceText(IDS_COMMAND_MACRO, false);
            caption.Append(kCaptionSuffix, int32_t(std::char_traits<WCHAR>::length(kCaptionSuffix)));
            const int answer =
                MessageBoxW(terminalWindow, question.Text(), caption.Text(), MB_YESNO | MB_ICONQUESTION);
            if (record) *reinterpret_cast<int32_t*>(record) = answer == IDYES ? 1 : 0;
            break;
        }
        case TERMREQ_UPLOAD_REQUEST:
        case TERMREQ_DOWNLOAD_REQUEST:
            RunHostTransferRequest(code, record);
            break;
        default:
            break;
    }
}

bool IDvTerminalScreenHost::TransferMayOpen() const {
    return terminalWindow && GetFocus() == terminalWindow && IsWindowEnabled(MainWindowOf(*this)) &&
           session->link && session->link->IsConnected();
}

void IDvTerminalScreenHost::RunHostTransferRequest(WPARAM code, LPARAM record) {
    if (pending_) {
        const std::unique_ptr<PendingRequest> request = std::move(pending_);
        if (TransferMayOpen() && transferDialogs)
            transferDialogs->Open(code, terminalWindow, &transferProgressWindow, *session,
                                  request->folder.Text(), request->text.Text());
        return;
    }
    if (!record || !TransferMayOpen()) return;
    const auto* request = reinterpret_cast<const IDvTransferRequestRecord*>(record);
    pending_ = std::make_unique<PendingRequest>();
    pending_->folder.Assign(request->folder, -1);
    pending_->text.Assign(request->text, -1);
    PostMessageW(terminalWindow, WM_TERMINAL_REQUEST, code, 0);
}

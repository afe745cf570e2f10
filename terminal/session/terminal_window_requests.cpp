// The private requests of the terminal window: sending for the keybar, the text bar, the macro
// runner, the screen and the interpreter's answers, and the screen's own repaint requests. The
// rest belongs to the host.
#include "terminal/screen/terminal_requests.h"
#include "terminal/session/session_macro.h"
#include "terminal/session/terminal_window.h"
#include "terminal/session/terminal_window_state.h"

namespace {

using terminal_window::CurrentLink;

// Requests send as they are: no local echo, and a view that holds the output lets it go (the
// user acted, so the screen follows again).
void SendRequested(IDvTerminalSession* session, const char* bytes, int32_t length) {
    if (!bytes || length <= 0) return;
    IDvLink* link = CurrentLink(*session);
    if (!link || !link->IsConnected()) return;
    if (session->screen) session->screen->HoldOutput(false, false);
    link->Send(reinterpret_cast<const BYTE*>(bytes), length);
}

}  // namespace

bool OnTerminalRequest(IDvTerminalSession* session, WPARAM code, LPARAM record) {
    IDvScreenData* screen = session->screen;
    switch (code) {
        case TERMREQ_HIDE_CURSOR:
            if (screen) screen->HideCursor();
            return false;
        case TERMREQ_REDRAW:
            if (screen) screen->Refresh();
            return false;
        case TERMREQ_SEND_BYTES: {
            const auto* bytes = reinterpret_cast<const IDvSendBytesRecord*>(record);
            if (bytes) SendRequested(session, bytes->data, bytes->length);
            return true;
        }
        case TERMREQ_SEND_TEXT: {
            const auto* text = reinterpret_cast<const IDvSendTextRecord*>(record);
            if (text && text->text && text->length > 0 &&
                session->sendText.AssignWide(text->text, text->length, UINT(session->codePage)) > 0) {
                SendRequested(session, session->sendText.Text(), session->sendText.length);
            }
            return true;
        }
        case TERMREQ_SEND_ENTER:
            if (screen) {
                int length = -1;
                const char* sequence = screen->GetKeySequence(VK_RETURN, false, &length);
                SendRequested(session, sequence, length);
            }
            return true;
        case TERMREQ_MACRO_FINISHED:
            OnMacroFinished(*session, uint32_t(record));
            return false;
        case TERMREQ_TERMINAL_RESET:
            session->UpdateLinkWindowSize();
            return false;
        default:
            return false;
    }
}

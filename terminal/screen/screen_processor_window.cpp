// The interpreter's calls that reach the terminal window: requests and answers (sent, so that
// the link thread waits until the UI thread has taken them), link events and the bell.
#include "net/link_events.h"
#include "platform/user.h"
#include "terminal/screen/notification_sound.h"
#include "terminal/screen/screen_processor_xterm.h"
#include "terminal/screen/terminal_requests.h"

LRESULT IDvScreenProcessor_XTERM::SendRequest(WPARAM code, LPARAM lParam) {
    if (screen->window == nullptr) return 0;
    return SendMessageW(screen->window, WM_TERMINAL_REQUEST, code, lParam);
}

void IDvScreenProcessor_XTERM::SendAnswer(const char* data, int32_t length) {
    IDvSendBytesRecord record{data, length};
    SendRequest(TERMREQ_SEND_BYTES, reinterpret_cast<LPARAM>(&record));
}

int IDvScreenProcessor_XTERM::OnLinkEvent(int code, LPARAM detail, bool post) {
    if (screen->window == nullptr) return 0;
    if (post) {
        PostMessageW(screen->window, WM_LINK_EVENT, WPARAM(code), detail);
        return 0;
    }
    return int(SendMessageW(screen->window, WM_LINK_EVENT, WPARAM(code), detail));
}

void IDvScreenProcessor_XTERM::RingBell() {
    // The options' bell sound when one is named, else the program's own.
    PlayNotificationSound(screen->options != nullptr ? screen->options->bellSound.Text() : nullptr);
}

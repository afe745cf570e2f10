/*
 * Manages the lifetime of the session's capture record, which the screen reaches through the
 * address of the session's own pointer.
 */
#include "terminal/session/session_capture.h"

#include <new>

#include "terminal/screen/data_capture.h"
#include "terminal/screen/screen_data.h"
#include "terminal/session/terminal_session.h"

bool OpenDataCapture(IDvTerminalSession& session, LPCWSTR path, bool raw, bool append) {
    if (session.capture == nullptr) {
        session.capture = new (std::nothrow) IDvDataCapture(&session.window);
        if (session.capture == nullptr) return false;
    }
    if (session.screen != nullptr) session.screen->captureSlot = &session.capture;
    // A failed open leaves the new record in place; the next call reuses it, and CloseDataCapture
    // deletes it if it has no file.
    return session.capture->Open(path, raw, append);
}

void CloseDataCapture(IDvTerminalSession& session) {
    if (session.capture == nullptr) return;
    if (session.capture->HasFile()) {
        session.capture->DiscardText();
        return;
    }
    if (session.screen != nullptr) session.screen->captureSlot = nullptr;
    delete session.capture;
    session.capture = nullptr;
}

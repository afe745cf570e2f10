// The session's part of the link events: connection state, the end of a link, the SSH engine's
// questions (a text prompt, a message box, the terminal size) and multi-line server texts.
//
// The questions arrive by SendMessageW from the link's thread, which waits for the answer; the
// dialogs run their own modal loops here on the UI thread meanwhile.
#include "common/kit/input_dialog.h"
#include "common/kit/message_box.h"
#include "common/strings.h"
#include "net/link_events.h"
#include "ssh/options/ssh_options.h"
#include "terminal/screen/screen_processor.h"
#include "terminal/session/session_capture.h"
#include "terminal/session/session_macro.h"
#include "terminal/session/terminal_window.h"
#include "terminal/session/terminal_window_state.h"

namespace {

constexpr unsigned kOwnLine = LOCAL_TEXT_BREAK_BEFORE | LOCAL_TEXT_BREAK_AFTER;

// Clears a string that held a password before its buffer goes back to the heap.
void Wipe(IDvWideString& text) {
    volatile WCHAR* units = text.data;
    for (int32_t i = 0; units && i <= text.capacity; ++i) units[i] = 0;
    text.Reset(nullptr);
}

void OnLinkClosed(IDvTerminalSession* session) {
    if (session->linkHolds > 0) {
        session->linkClosePending = true;
        return;
    }
    session->linkClosePending = false;
    if (session->screen) session->screen->DestroyCursor();
    // Out of its slot first: nothing may find the link while its destructor waits for its
    // threads (serving what they send meanwhile).
    if (session->linkSlot) {
        IDvLink* link = *session->linkSlot;
        *session->linkSlot = nullptr;
        delete link;
    }
    DeleteMacroRunner(*session);
    CloseDataCapture(*session);
    // The interpreter was the link's sink; the screen keeps the last session's text.
    delete session->processor;
    session->processor = nullptr;
}

void OnPrompt(IDvTerminalSession* session, IDvSshTextPrompt* prompt) {
    if (!prompt) return;
    const UINT codePage = UINT(session->codePage);
    IDvWideString message, title, initial;
    message.AssignMultiByte(prompt->message, codePage);
    title.AssignMultiByte(prompt->title, codePage);
    initial.AppendMultiByte(prompt->answer.Text(), prompt->answer.length, codePage);
    // Prompts carry passwords and pass phrases: the entry never shows what is typed.
    IDvInputDialog dialog;
    if (dialog.Run(session->window, message.Text(), initial.Text(), title.Text(), true) == IDOK) {
        prompt->answer.AssignWide(dialog.value.Text(), dialog.value.length, codePage);
    } else {
        prompt->cancelled = 1;
    }
    Wipe(initial);
    Wipe(dialog.value);
    SetFocus(session->window);
}

void OnGetTerminalSize(IDvTerminalSession* session, IDvSshTerminalSize* size) {
    if (!size || !session->screen) return;
    SIZE cells{}, pixels{};
    session->screen->GetSize(&cells, &pixels);
    size->columns = int32_t(cells.cx);
    size->rows = int32_t(cells.cy);
    size->width = int32_t(pixels.cx);
    size->height = int32_t(pixels.cy);
}

// A server text of several lines, each on a line of its own, between two empty lines. A line
// ends at CR, at LF or at a CR LF pair.
void ShowTextLines(IDvTerminalSession* session, const WCHAR* text) {
    IDvScreenProcessor* processor = session->processor;
    if (!text || !processor) return;
    IDvByteString bytes;
    if (bytes.AssignWide(text, -1, UINT(session->codePage)) <= 0) return;
    processor->ShowLocalText("", 0, kOwnLine);
    const char* data = bytes.Text();
    const int32_t n = bytes.length;
    int32_t start = 0;
    int32_t i = 0;
    while (i < n) {
        if (data[i] != '\r' && data[i] != '\n') {
            ++i;
            continue;
        }
        processor->ShowLocalText(data + start, int(i - start), kOwnLine);
        i += (data[i] == '\r' && i + 1 < n && data[i + 1] == '\n') ? 2 : 1;
        start = i;
    }
    if (start < n) processor->ShowLocalText(data + start, int(n - start), kOwnLine);
    processor->ShowLocalText("", 0, kOwnLine);
}

}  // namespace

void ShowLinkMessageBox(IDvTerminalSession* session, IDvSshConfirmPrompt* record) {
    if (!record) return;
    const UINT codePage = UINT(session->codePage);
    IDvWideString message, title;
    message.AssignMultiByte(record->message, codePage);
    title.AssignMultiByte(record->title, codePage);
    IDvMessageBox box;
    record->result = box.Show(session->window, message.Text(), title.Text(), record->style);
    SetFocus(session->window);
}

void OnLinkEvent(IDvTerminalSession* session, int code, LPARAM detail) {
    switch (code) {
        case LINKEVT_STATE:
            if (detail == LINKSTATE_CONNECTED) {
                session->connected = 1;
                if (session->screen) session->screen->SetConnected(true);
            } else if (detail == LINKSTATE_CLOSING) {
                session->connected = 0;
                if (session->screen) session->screen->SetConnected(false);
            } else if (detail == LINKSTATE_CLOSED) {
                OnLinkClosed(session);
            }
            break;
        case LINKEVT_PROMPT:
            OnPrompt(session, reinterpret_cast<IDvSshTextPrompt*>(detail));
            break;
        case LINKEVT_GET_TERMINAL_SIZE:
            OnGetTerminalSize(session, reinterpret_cast<IDvSshTerminalSize*>(detail));
            break;
        case LINKEVT_MESSAGE_BOX:
            ShowLinkMessageBox(session, reinterpret_cast<IDvSshConfirmPrompt*>(detail));
            break;
        case LINKEVT_TEXT_LINES:
            ShowTextLines(session, reinterpret_cast<const WCHAR*>(detail));
            break;
        default:
            break;
    }
}

void IDvTerminalSession::ReleaseLink() {
    if (linkHolds > 0) --linkHolds;
    if (linkHolds == 0 && linkClosePending) OnLinkClosed(this);
}

// What the terminal window's handlers ask of the session before they send: whether the link is
// up, whether a transfer or a macro owns the byte stream. Shared by the handler files of the
// terminal window only.
#pragma once

#include "terminal/screen/screen_data.h"
#include "terminal/session/terminal_session.h"

namespace terminal_window {

inline IDvLink* CurrentLink(const IDvTerminalSession& session) {
    return session.linkSlot ? *session.linkSlot : nullptr;
}

// A link exists and its session runs.
inline bool LinkUp(const IDvTerminalSession& session) {
    IDvLink* link = CurrentLink(session);
    return link && link->IsConnected();
}

// A file transfer reads and writes the byte stream: typing would corrupt it.
inline bool TransferAttached(const IDvTerminalSession& session) {
    return session.screen && session.screen->transferSlot && *session.screen->transferSlot;
}

// The macro runner that the screen shares with the session.
inline bool MacroRuns(const IDvTerminalSession& session) {
    return session.screen && session.screen->macroSlot && *session.screen->macroSlot;
}

// Typed input may go to the link: it is up, the session saw LINKSTATE_CONNECTED, and no
// transfer owns the stream.
inline bool TypingReachesLink(const IDvTerminalSession& session) {
    return LinkUp(session) && session.connected == 1 && !TransferAttached(session);
}

}  // namespace terminal_window

// The connection's events in the window: status lines, the forward report once forwarding
// starts, the bridge counters, the engine's questions, and the end of the session.
#include <cstdio>
#include <cstring>
#include <string>

#include "common/kit/input_dialog.h"
#include "common/kit/message_box.h"
#include "net/link_events.h"
#include "platform/codepage.h"
#include "platform/user.h"
#include "portforward/app/forwarder_app.h"
#include "terminal/links/link_status.h"

namespace {

// `text` must not be null, unlike in AppendAnsi.
void LogAnsi(const char* text, bool newLine) {
    IDvWideString wide;
    wide.AppendMultiByte(text, int32_t(std::strlen(text)), CP_ACP);
    g_forwarder.log.AppendLine(wide.Text(), newLine);
}

// Decides how the session goes on from the two reports. With 2 of 3 local forwards up and no
// remote ones, forwarding continues, but `localAll` is false and the window stays open with the
// failure in its log. An empty list counts as all up, so it does not prevent minimising.
void OnForwardingReady() {
    IDvForwardConnection& connection = *g_forwarder.connection;
    bool localAll = true, remoteAll = true;
    g_forwarder.log.AppendLine(u"", true);
    g_forwarder.localForwardsUp = ReportForwards(connection.LocalList(), true, &localAll);
    g_forwarder.log.AppendLine(u"", true);
    g_forwarder.remoteForwardsUp = ReportForwards(connection.RemoteList(), false, &remoteAll);
    g_forwarder.log.AppendLine(u"", true);
    if (g_forwarder.localForwardsUp < 1 && g_forwarder.remoteForwardsUp < 1) {
        g_forwarder.log.AppendLine(u"No active channel found!", true);
        // Only starts the shutdown. The connection object stays until its LINKSTATE_CLOSED event
        // reaches OnForwardingEvent, so the reference remains valid here.
        SetConnectionState(kForwarderDisconnecting);
        connection.Disconnect(0);
        return;
    }
    g_forwarder.log.AppendLine(u"Ready!", true);
    g_forwarder.log.AppendLine(nullptr, false);
    SetConnectionState(kForwarderForwarding);
    if (localAll && remoteAll) {
        MinimizeForwarderWindow();
        ShowStatusNotification(true);
    }
}

void AppendAnsi(IDvWideString& out, const char* text) {
    if (text) out.AppendMultiByte(text, int32_t(std::strlen(text)), CP_ACP);
}

// Fills in the sender's own record, which the sender can read once its SendMessageW call returns.
// On cancel the answer is left as it was and only `cancelled` is set.
void PromptForEventText(IDvSshTextPrompt& prompt) {
    IDvWideString message, title, initial;
    AppendAnsi(message, prompt.message);
    AppendAnsi(title, prompt.title);
    initial.AppendMultiByte(prompt.answer.Text(), prompt.answer.length, CP_ACP);
    SetForegroundWindow(g_forwarder.mainWindow);
    // Always in password style, whatever the record's hide flag says.
    IDvInputDialog dialog;
    if (dialog.Run(g_forwarder.mainWindow, message.Text(), initial.Text(), title.Text(), true) == IDOK)
        prompt.answer.AssignWide(dialog.value.Text(), dialog.value.length, CP_ACP);
    else
        prompt.cancelled = 1;
}

}  // namespace

// Closing and bridge events carry plain numbers and are posted, so the raising thread does not
// wait; in particular it is not held inside a send while the UI thread deletes the connection.
// Everything else is sent, because `detail` may point to a record that must outlive the handling
// and bring back an answer. The result is 1 or 0 for a posted event, and the window procedure's
// own result for a sent one.
int32_t PostForwardingEvent(int32_t code, intptr_t detail, intptr_t window) {
    const HWND target = reinterpret_cast<HWND>(window);
    const bool posted = (code == LINKEVT_STATE && detail == LINKSTATE_CLOSED) ||
                        (code == LINKEVT_BRIDGE && detail >= BRIDGE_LOCAL_OPENED && detail <= BRIDGE_REMOTE_CLOSED);
    if (posted) return PostMessageW(target, WM_LINK_EVENT, WPARAM(code), LPARAM(detail)) ? 1 : 0;
    return int32_t(SendMessageW(target, WM_LINK_EVENT, WPARAM(code), LPARAM(detail)));
}

void OnForwardingEvent(int code, LPARAM detail) {
    // Posted events can arrive after the connection has been deleted; they are dropped here.
    if (!g_forwarder.connection) return;
    IDvForwardConnection& connection = *g_forwarder.connection;
    // The status line is built before the switch because it needs the host, address and port of a
    // connection that the closing case deletes.
    IDvByteString status;
    IDvByteString address;
    connection.CopyAddress(address);
    if (FormatLinkStatusText(&status, code, detail, connection.Options().host.Text(), address.Text(),
                             unsigned(connection.Options().port)))
        LogAnsi(status.Text(), true);
    switch (code) {
        case LINKEVT_STATE:
            if (detail == LINKSTATE_CLOSED) {
                // The field is cleared first: events raised while it is deleted find no connection.
                std::unique_ptr<IDvForwardConnection> ended = std::move(g_forwarder.connection);
                // From here on the `connection` reference dangles, so nothing below in this case
                // may use it.
                ended.reset();
                SetConnectionState(kForwarderIdle);
                if (g_forwarder.bubbleClass) ShowStatusNotification(false);
            }
            return;
        case LINKEVT_SSH_STARTED:
            OnForwardingReady();
            return;
        case LINKEVT_BRIDGE:
            if (detail == BRIDGE_LOCAL_OPENED) ++g_forwarder.localBridges;
            // The counters stop at 0, so an unmatched close cannot make them negative: two opens
            // followed by three closes leave 0.
            if (detail == BRIDGE_LOCAL_CLOSED && g_forwarder.localBridges > 0) --g_forwarder.localBridges;
            if (detail == BRIDGE_REMOTE_OPENED) ++g_forwarder.remoteBridges;
            if (detail == BRIDGE_REMOTE_CLOSED && g_forwarder.remoteBridges > 0) --g_forwarder.remoteBridges;
            UpdateStatusNotification();
            return;
        case LINKEVT_PROMPT:
            // `detail` is a pointer to the sender's record, usable because PostForwardingEvent
            // sends this code and does not post it.
            PromptForEventText(*reinterpret_cast<IDvSshTextPrompt*>(detail));
            return;
        case LINKEVT_MESSAGE_BOX: {
            auto& confirm = *reinterpret_cast<IDvSshConfirmPrompt*>(detail);
            IDvWideString message, title;
            AppendAnsi(message, confirm.message);
            AppendAnsi(title, confirm.title);
            SetForegroundWindow(g_forwarder.mainWindow);
            IDvMessageBox box;
            // The button chosen goes back to the waiting sender through the record, not through
            // the message result.
            confirm.result = box.Show(g_forwarder.mainWindow, message.Text(), title.Text(), UINT(confirm.style));
            return;
        }
        default:
            return;
    }
}

// An empty list returns 0 with *allUp true, so callers need both values to tell "nothing to do"
// from "everything failed".
int ReportForwards(const IDvForwardSpecList& list, bool local, bool* allUp) {
    *allUp = true;
    g_forwarder.log.AppendLine(local ? u"[***] LOCAL" : u"[***] REMOTE", true);
    if (list.GatewayMode()) {
        g_forwarder.log.AppendLine(u"Gateway Mode: ON", true);
        std::string mine;
        if (local && g_forwarder.connection && GetLocalAddressText(g_forwarder.connection->Socket(), &mine))
            LogAnsi(("My IP: " + mine).c_str(), true);
    } else {
        g_forwarder.log.AppendLine(u"Gateway Mode: OFF", true);
    }
    int up = 0;
    for (const IDvForwardSpec* spec = list.first; spec; spec = spec->next) {
        // The error is read once, so the count, *allUp and the printed mark agree even if it
        // changes meanwhile.
        const bool failed = spec->error.load() != 0;
        if (failed)
            *allUp = false;
        else
            ++up;
        // A working forward bound to localhost prints as "[O] localhost:8080 => db:5432", and a
        // failed local one without a target as "[X] 1080 (dynamic)".
        std::string line = failed ? "[X] " : "[O] ";
        if (!spec->bindHost.empty()) line += spec->bindHost + ":";
        char text[600];
        // Only a local forward can be dynamic; a remote one is printed with the arrow even when
        // its target is empty. An overlong target is cut to fit `text`, while the bind host is
        // held in `line` and stays whole.
        if (!local || !spec->targetHost.empty())
            std::snprintf(text, sizeof text, "%d => %s:%d", spec->port.load(), spec->targetHost.c_str(), spec->targetPort);
        else
            std::snprintf(text, sizeof text, "%d (dynamic)", spec->port.load());
        LogAnsi((line + text).c_str(), true);
    }
    g_forwarder.log.AppendLine(nullptr, false);
    return up;
}

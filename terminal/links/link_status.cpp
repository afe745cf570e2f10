/*
 * Turns numeric link events into the text a user reads in the terminal, and builds the short host
 * text that describes a link. ShowLinkStatus decides which events a kind of link may print, takes
 * the wording from FormatLinkStatusText or composes it itself for COM ports, and hands the result
 * to the link's sink. WaitForLinkThread stands apart: it lets a thread wait for a link's worker
 * without blocking that worker's sent messages.
 */
#include "terminal/links/link_status.h"

#include <cstdio>
#include <cstring>

#include "net/link_events.h"
#include "platform/codepage.h"
#include "platform/user.h"

namespace {

void AppendText(IDvByteString* text, const char* part) {
    // A null part adds nothing, which lets Compose leave out any of its pieces.
    if (part != nullptr) text->Append(part, int32_t(std::strlen(part)));
}

void AppendNumber(IDvByteString* text, long long value, bool isUnsigned) {
    char digits[24];
    int n = isUnsigned ? std::snprintf(digits, sizeof(digits), "%llu", static_cast<unsigned long long>(value))
                       : std::snprintf(digits, sizeof(digits), "%lld", value);
    text->Append(digits, n);
}

// "<before><value><after>".
void Compose(IDvByteString* text, const char* before, const char* value, const char* after) {
    AppendText(text, before);
    AppendText(text, value);
    AppendText(text, after);
}

void ShowLine(IDvLink* link, const char* text, int length) {
    link->sink->ShowLocalText(text, length, LOCAL_TEXT_BREAK_BEFORE | LOCAL_TEXT_BREAK_AFTER);
}

}  // namespace

bool FormatLinkStatusText(IDvByteString* text, int code, LPARAM detail, const char* host, const char* address,
                          unsigned port) {
    // Start from empty: the result tests the length at the end, so text left from an earlier event
    // would count as this one's.
    text->Assign(nullptr, 0);
    // detail is a number for some events and a pointer for the three text events near the end.
    // Only those cases read through it, so it must point to a terminated string there.
    const char* detailText = reinterpret_cast<const char*>(detail);
    switch (code) {
        case LINKEVT_STATE:
            if (detail == LINKSTATE_CLOSED) AppendText(text, "Session closed.");
            break;
        case LINKEVT_CONNECT:
            if (detail == LINKCONNECT_TRYING) {
                Compose(text, "Trying ", address, " (PORT: ");
                AppendNumber(text, port, true);
                AppendText(text, ")...");
            } else if (detail == LINKCONNECT_CONNECTED) {
                Compose(text, "Connected to ", address, ".");
            } else if (detail == LINKCONNECT_FAILED) {
                AppendText(text, "Connection failed!");
            }
            break;
        case LINKEVT_RESOLVE:
            if (detail == LINKRESOLVE_RESOLVING) {
                Compose(text, "Resolving ", host, "...");
            } else if (detail == LINKRESOLVE_FOUND) {
                Compose(text, "Found IP address for ", host, ".");
            } else if (detail == LINKRESOLVE_NOT_FOUND || detail == LINKRESOLVE_INVALID) {
                Compose(text, "Cannot find IP address for ", host, ".");
            }
            break;
        case LINKEVT_SSH_REQUESTED:
        case LINKEVT_SSH_STARTED:
        case LINKEVT_SSH_DENIED:
            AppendText(text, code == LINKEVT_SSH_REQUESTED ? "Requesting SSH" : "SSH");
            // Only the low 32 bits of detail are printed, read as signed. With 2, a request reads
            // "Requesting SSH2 session..." and a start "SSH2 session started."
            AppendNumber(text, static_cast<long long>(static_cast<int>(detail)), false);
            AppendText(text, code == LINKEVT_SSH_REQUESTED ? " session..."
                             : code == LINKEVT_SSH_STARTED ? " session started."
                                                           : " session denied.");
            break;
        case LINKEVT_X11_FORWARDING:
            AppendText(text, detail == 0 ? "X11 forwarding request denied." : "X11 forwarding enabled.");
            break;
        case LINKEVT_AGENT_FORWARDING:
            AppendText(text, detail == 0 ? "Auth. agent forwarding request denied."
                                         : "Auth. agent forwarding enabled.");
            break;
        case LINKEVT_NETWORK_PATH:
            if (detail == LINKPATH_CHECKING) {
                AppendText(text, "Checking network path");
                if (host != nullptr && host[0] != 0) Compose(text, " for ", host, nullptr);
                AppendText(text, "...");
            } else if (detail == LINKPATH_NOT_AVAILABLE) {
                AppendText(text, "Network path not available!");
            }
            break;
        case LINKEVT_TEXT:
            AppendText(text, detailText);
            break;
        case LINKEVT_ERROR_TEXT:
            Compose(text, "[ ERROR   ] ", detailText, nullptr);
            break;
        case LINKEVT_WARNING_TEXT:
            Compose(text, "[ WARNING ] ", detailText, nullptr);
            break;
        default:
            break;
    }
    return text->length > 0;
}

bool ShowLinkStatus(IDvLink* link, LinkType kind, int code, LPARAM detail, const char* host,
                    const char* address, unsigned port) {
    if (link == nullptr || link->sink == nullptr) return false;
    IDvByteString text;
    // The closing line is printed for each kind of link, set off by an empty line, so this test
    // comes before the tests on kind.
    if (code == LINKEVT_STATE && detail == LINKSTATE_CLOSED) {
        ShowLine(link, nullptr, 0);
        FormatLinkStatusText(&text, code, detail, host, address, port);
        ShowLine(link, text.Text(), text.length);
        return true;
    }
    if (kind >= LINK_SSH && kind <= 4) {
        if (!FormatLinkStatusText(&text, code, detail, host, address, port)) return false;
        ShowLine(link, text.Text(), text.length);
        if (code == LINKEVT_SSH_STARTED || code == LINKEVT_SSH_DENIED) ShowLine(link, nullptr, 0);
        return true;
    }
    // For a COM port only the outcome of opening is shown. It is composed here because the shared
    // wording names address, while a port has its name in host.
    if (kind == LINK_COMPORT && code == LINKEVT_CONNECT &&
        (detail == LINKCONNECT_CONNECTED || detail == LINKCONNECT_FAILED)) {
        if (detail == LINKCONNECT_CONNECTED) {
            Compose(&text, "Connected to ", host, ".");
            ShowLine(link, text.Text(), text.length);
            ShowLine(link, nullptr, 0);
        } else {
            Compose(&text, "Opening ", host, " failed!");
            ShowLine(link, text.Text(), text.length);
        }
        return true;
    }
    return false;
}

void FormatHostPort(IDvWideString* text, const char* host, const char* address, unsigned port,
                    unsigned defaultPort) {
    text->Assign(nullptr, 0);
    if (host == nullptr || host[0] == 0) return;
    text->AppendMultiByte(host, int32_t(std::strlen(host)), CP_ACP);
    // The comparison keeps a host given as an address from appearing twice. Host alpha, address
    // beta, port 2222 and default 22 give "alpha/beta:2222"; with port 22 the suffix is dropped.
    if (text->length > 0 && address != nullptr && address[0] != 0 && std::strcmp(host, address) != 0) {
        text->Append(u"/", 1);
        text->AppendMultiByte(address, int32_t(std::strlen(address)), CP_ACP);
    }
    if (text->length > 0 && port != defaultPort) {
        WCHAR digits[16];
        int n = 0;
        char ascii[16];
        // At most a colon and 10 digits, so both 16-element buffers suffice. The characters are
        // ASCII, so widening each byte gives the right UTF-16 unit.
        int count = std::snprintf(ascii, sizeof(ascii), ":%u", port);
        for (; n < count; ++n) digits[n] = WCHAR(uint8_t(ascii[n]));
        text->Append(digits, n);
    }
}

bool WaitForLinkThread(HANDLE thread, DWORD milliseconds) {
    if (thread == nullptr) return true;
    DWORD start = GetTickCount();
    for (;;) {
        // Unsigned subtraction stays right when the tick counter wraps. Each pass recomputes the
        // rest: of 1000 ms with 300 gone, 700 are left, so a stream of sent messages does not
        // restart the full wait.
        DWORD elapsed = GetTickCount() - start;
        DWORD left =
            milliseconds == INFINITE ? INFINITE : (elapsed >= milliseconds ? 0 : milliseconds - elapsed);
        DWORD result = MsgWaitForMultipleObjects(1, &thread, FALSE, left, QS_SENDMESSAGE);
        if (result == WAIT_OBJECT_0) return true;
        // A timeout and a failed wait both end here as false. Index 1, one past the single handle,
        // means a sent message arrived.
        if (result != WAIT_OBJECT_0 + 1) return false;
        // Sent messages were handled inside the wait; wait on for what is left.
    }
}

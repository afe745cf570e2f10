// The waits for given messages, the dispatch of every other message, and the packet loop.
#include <cstdio>

#include "net/link_events.h"
#include "platform/codepage.h"
#include "ssh/crypto/ssh_reader.h"
#include "ssh/options/ssh_options.h"
#include "ssh/ssh2/ssh2_session.h"

namespace {

constexpr char kDisconnectReceived[] = "Received SSH_MSG_DISCONNECT";
constexpr uint8_t kFirstChannelMessage = 91;
constexpr uint8_t kLastChannelMessage = 100;

}  // namespace

// Returns true with *payload at the first message whose type is listed, its type byte first; with
// count 0 or less the first non-empty message of whatever type ends the wait. With noDispatch the
// messages in between are dropped unhandled instead of dispatched.
bool IDvSsh2Session::WaitForMessage(const uint8_t* types, int32_t count, const uint8_t** payload,
                                    int32_t* length, bool noDispatch) {
    for (;;) {
        if (!ReadPacket(payload, length)) return false;
        if (*length <= 0) continue;
        const uint8_t type = (*payload)[0];
        if (count <= 0) return true;
        for (int32_t i = 0; i < count; ++i)
            if (types[i] == type) return true;
        if (!noDispatch) Dispatch(*payload, *length);
        // A dispatched message may have closed the session, as OnDisconnect does, so this is
        // checked before reading again.
        if (IsClosed()) return false;
    }
}

void IDvSsh2Session::Dispatch(const uint8_t* payload, int32_t length) {
    if (length <= 0) return;
    const uint8_t type = payload[0];
    switch (type) {
        case SSH_MSG_DISCONNECT:
            OnDisconnect(payload, length);
            return;
        case SSH_MSG_KEXINIT:
            // The key exchange waits for its own replies through WaitForMessage, which dispatches
            // other messages. A KEXINIT arriving then lands here and is ignored, so one exchange
            // never starts inside another.
            if (!(Flags() & kSsh2KexRunning)) RunKeyExchange(payload, length);
            return;
        case SSH_MSG_USERAUTH_BANNER:
            OnBanner(payload, length);
            return;
        case SSH_MSG_GLOBAL_REQUEST:
            OnGlobalRequest(payload, length);
            return;
        case SSH_MSG_CHANNEL_OPEN:
            OnChannelOpen(payload, length);
            return;
        default:
            // CHANNEL_OPEN (90) has its own case above, so this range starts at 91.
            if (type >= kFirstChannelMessage && type <= kLastChannelMessage)
                OnChannelMessage(payload, length);
            return;  // IGNORE, DEBUG, UNIMPLEMENTED and the rest
    }
}

void IDvSsh2Session::RunLoop() {
    readerThread_.store(GetCurrentThreadId());
    SetFlags(kSsh2LoopRunning);
    while (Socket() != ws::INVALID_SOCKET && !IsClosed()) {
        const uint8_t* payload = nullptr;
        int32_t length = 0;
        // A failed or empty read only skips the dispatch: the channels are still serviced, and the
        // loop condition decides whether another pass follows.
        if (ReadPacket(&payload, &length) && length > 0) Dispatch(payload, length);
        if (!ServiceChannels()) break;
    }
    ClearFlags(kSsh2LoopRunning);
}

// Adds the server's reason to closeText_ before closing. Reason 2 with "Bad packet" gives "Bad
// packet (Reason Code: 2)"; without a description the text is "Received SSH_MSG_DISCONNECT (Reason
// Code: 2)". Reason 0 without a description adds nothing.
void IDvSsh2Session::OnDisconnect(const uint8_t* payload, int32_t length) {
    SshReader reader(payload, size_t(length));
    reader.Byte();
    const uint32_t reason = reader.Uint32();
    const std::span<const uint8_t> description = reader.String();
    IDvWideString text;
    if (!description.empty())
        text.AppendMultiByte(reinterpret_cast<const char*>(description.data()), int32_t(description.size()),
                             CP_UTF8);
    if (reason != 0) {
        if (text.length == 0)
            text.AppendMultiByte(kDisconnectReceived, int32_t(sizeof kDisconnectReceived - 1), CP_ACP);
        // The largest reason, 4294967295, makes 26 characters and the terminator, so the text
        // always fits.
        char code[32];
        const int n = std::snprintf(code, sizeof code, " (Reason Code: %u)", reason);
        text.AppendMultiByte(code, n, CP_ACP);
    }
    if (text.length > 0) {
        // Text already there is kept, and this reason goes on a new line below it.
        if (closeText_.length > 0) closeText_.Append("\r\n", 2);
        closeText_.AppendWide(text.Text(), text.length, CP_ACP);
    }
    if (!IsClosed()) Close(nullptr, -1);
}

void IDvSsh2Session::OnBanner(const uint8_t* payload, int32_t length) {
    SshReader reader(payload, size_t(length));
    reader.Byte();
    const std::span<const uint8_t> message = reader.String();
    if (message.empty()) return;
    IDvWideString text;
    text.AppendMultiByte(reinterpret_cast<const char*>(message.data()), int32_t(message.size()), CP_UTF8);
    if (text.length == 0) return;
    // Control characters other than line ends would move the terminal's cursor.
    for (int32_t i = 0; i < text.length; ++i)
        if (text.data[i] < 32 && text.data[i] != u'\r' && text.data[i] != u'\n') text.data[i] = u' ';
    // The text belongs to this function, so the pointer is valid only during the call.
    if (options_) options_->Notify(LINKEVT_TEXT_LINES, intptr_t(text.Text()));
}

void IDvSsh2Session::OnGlobalRequest(const uint8_t* payload, int32_t length) {
    SshReader reader(payload, size_t(length));
    // The type byte and the name are read only to reach the want-reply flag behind them.
    reader.Byte();
    reader.String();  // request name: none is supported
    const bool wantReply = reader.Bool();
    // RFC 4254 §4: a reply only when one is asked for.
    if (!reader.Ok() || !wantReply) return;
    IDvSshPacket reply;
    // The reply is its message number alone, one payload byte after the packet header.
    reply.size = kPacketHeaderBytes + 1;
    reply.payloadLength = 1;
    uint8_t* p = reply.ReserveSsh2Payload();
    if (!p) return;
    p[0] = SSH_MSG_REQUEST_FAILURE;
    SendMessage(reply);
}

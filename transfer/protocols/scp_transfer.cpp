/*
 * Ties a transfer to an exec channel of the running SSH2 session. OpenExecChannel installs the
 * sinks and then sends the command, DataSink looks up the live transfer and hands it the incoming
 * bytes, and what the subclass queued in outbox_ leaves through Flush. Cancel and FinishOrFail go
 * through Fail, where the failed flag lets only the first failure be reported.
 */
#include "transfer/protocols/scp_transfer.h"

#include "common/context_registry.h"
#include "ssh/ssh2/ssh2_connection.h"
#include "terminal/links/link_options_ssh.h"
#include "terminal/links/link_ssh.h"
#include "terminal/session/terminal_session.h"

namespace {

// The connection reads a channel's sink context before it calls the sink, so a raw pointer
// there could name a transfer freed in between; the serial number finds nothing instead.
IDvContextRegistry<IDvFileTransfer_SCP> g_transfers;

}  // namespace

void QuoteScpPath(IDvWideString& out, LPCWSTR path) {
    out.Append(u"'", 1);
    for (LPCWSTR p = path != nullptr ? path : u""; *p != 0; ++p) {
        if (*p == u'\'') {
            // A single-quoted word cannot contain a quote, so the word is closed, an escaped quote
            // added and the word reopened: it's becomes 'it'\''s'.
            out.Append(u"'\\''", 4);
        } else {
            out.Append(p, 1);
        }
    }
    out.Append(u"'", 1);
}

IDvSsh2Connection* IDvFileTransfer_SCP::ConnectionOf(IDvTerminalSession* session) {
    if (session == nullptr || session->linkType != LINK_SSH || session->linkSlot == nullptr) return nullptr;
    // A slot that holds a null link is covered too, since dynamic_cast of null gives null.
    auto* link = dynamic_cast<IDvLink_SSH*>(*session->linkSlot);
    if (link == nullptr) return nullptr;
    return dynamic_cast<IDvSsh2Connection*>(link->Client().Ssh2Session());
}

void IDvFileTransfer_SCP::CopyCommandOf(IDvTerminalSession* session, IDvByteString& out) {
    out.Assign("scp", 3);
    if (session == nullptr || session->linkSlot == nullptr) return;
    auto* link = dynamic_cast<IDvLink_SSH*>(*session->linkSlot);
    auto* options = link != nullptr ? dynamic_cast<IDvLinkOptions_SSH*>(link->GetOptions()) : nullptr;
    if (options == nullptr) return;
    int32_t length = 0;
    const char* command = options->GetString(kSshKeyRemoteCopyCommand, &length);
    if (command != nullptr && length > 0) out.Assign(command, length);
}

IDvFileTransfer_SCP::IDvFileTransfer_SCP() : serial_(g_transfers.Add(this)) {}

IDvFileTransfer_SCP::~IDvFileTransfer_SCP() {
    DetachChannelSink();
}

void IDvFileTransfer_SCP::DetachChannelSink() {
    // Once removed, a data call either counted itself as entered (DetachReceiver waits for
    // it) or finds no transfer.
    g_transfers.Remove(serial_);
    DetachReceiver();
}

void IDvFileTransfer_SCP::DataSink(const uint8_t* bytes, int32_t length, void* context) {
    IDvFileTransfer_SCP* entered = nullptr;
    g_transfers.With(reinterpret_cast<uintptr_t>(context), [&](IDvFileTransfer_SCP& transfer) {
        if (transfer.EnterReceive()) {
            entered = &transfer;
        } else {
            // A refused entry must be balanced as well, or DetachReceiver would wait for a call
            // that has already left.
            transfer.LeaveReceive();
        }
    });
    if (entered == nullptr) return;
    // Runs after With has returned, so from here the entry count keeps the transfer alive, not the
    // registry.
    entered->OnChannelData(bytes, length);
    entered->LeaveReceive();
}

bool IDvFileTransfer_SCP::OpenExecChannel(const char* command) {
    IDvSsh2Connection* connection = ConnectionOf(session);
    if (connection == nullptr) return false;
    IDvSsh2ChannelRef channel = connection->OpenSessionChannel();
    if (!channel) return false;
    // The context is stored before the sinks, so a sink that is called finds the serial number in
    // place.
    channel->sinkContext.store(reinterpret_cast<void*>(serial_));
    channel->extendedSink.store(StderrSink);
    channel->dataSink.store(DataSink);
    LockProtocol();
    // Stored before the command is sent: a reply to early data would find no channel in Flush and
    // be lost.
    channel_ = channel;
    UnlockProtocol();
    if (!connection->SendExec(*channel, command)) {
        LockProtocol();
        CloseChannel();
        UnlockProtocol();
        return false;
    }
    return true;
}

void IDvFileTransfer_SCP::CloseChannel() {
    // Moved out first, so a second call does nothing. Callers hold the protocol lock.
    IDvSsh2ChannelRef channel = std::move(channel_);
    if (!channel) return;
    IDvSsh2Connection* connection = ConnectionOf(session);
    if (connection == nullptr) return;
    connection->CloseChannel(*channel);
    connection->Channels().Remove(channel.get());
}

bool IDvFileTransfer_SCP::IsOurChannel(LPARAM detail) {
    LockProtocolServingMessages();
    // Compared as an address only, so detail may name a channel that no longer exists.
    const bool ours = channel_ && reinterpret_cast<IDvSsh2Channel*>(detail) == channel_.get();
    UnlockProtocol();
    return ours;
}

void IDvFileTransfer_SCP::Flush() {
    LockProtocol();
    // Bytes and channel are taken together under the lock, but written without it, because a write
    // can wait for window space while OnChannelData needs the lock.
    IDvByteString pending = std::move(outbox_);
    IDvSsh2ChannelRef channel = channel_;
    UnlockProtocol();
    if (pending.length == 0 || !channel) return;
    if (IDvSsh2Connection* connection = ConnectionOf(session)) {
        connection->WriteChannel(*channel, reinterpret_cast<const uint8_t*>(pending.Text()), pending.length);
    }
}

void IDvFileTransfer_SCP::Fail(int reason, LPCWSTR text) {
    LockProtocol();
    const bool first = failed.exchange(1) == 0;
    if (first) {
        result = reason;
        // This also empties channel_, so the close event that follows is not taken for ours.
        CloseChannel();
    }
    UnlockProtocol();
    if (first) FinishWithError(text);
}

void IDvFileTransfer_SCP::FinishOrFail(bool complete) {
    if (complete) {
        PostFinished();
    } else {
        Fail(TRANSFER_CHANNEL_CLOSED, nullptr);
    }
}

bool IDvFileTransfer_SCP::Cancel(uint8_t* waitForEnd) {
    *waitForEnd = 0;
    LockProtocolServingMessages();
    const bool running = channel_ && failed.load() == 0;
    UnlockProtocol();
    if (!running) return false;
    // Another thread may fail the transfer between the unlock and this call; Fail then leaves the
    // earlier reason standing.
    Fail(TRANSFER_ABORTED, nullptr);
    return true;
}

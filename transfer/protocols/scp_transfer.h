// What SCP uploads and downloads share: the exec channel of the running SSH2 session that
// runs the remote copy program, the buffer of its answers, failing once, and the remote
// command line with its quoted paths.
//
// Threads: channel data arrive on the SSH connect thread (through the channel's data sink),
// link events, time-outs and cancel on the UI thread, an upload's file data on its data
// thread. The protocol state is changed under the protocol lock; records are queued in the
// outbox and written to the channel after the lock is let go (Flush).
#pragma once

#include <atomic>

#include "common/strings.h"
#include "ssh/ssh2/ssh2_channel.h"
#include "transfer/protocols/file_transfer.h"

class IDvSsh2Connection;

// Appends the path as one word of a POSIX shell: in single quotes, each ' written as '\''.
void QuoteScpPath(IDvWideString& out, LPCWSTR path);

class IDvFileTransfer_SCP : public IDvFileTransfer {
  public:
    IDvFileTransfer_SCP();
    ~IDvFileTransfer_SCP() override;
    // SCP data come on the channel, never through the terminal.
    int OnReceive(const BYTE*, int) override { return 0; }
    bool Cancel(uint8_t* waitForEnd) override;

    // The SSH2 session of the session's link, or null when the link is not SSH with an
    // SSH2 session.
    static IDvSsh2Connection* ConnectionOf(IDvTerminalSession* session);
    // The remote copy command of the link's options ("scp" when unset), as bytes.
    static void CopyCommandOf(IDvTerminalSession* session, IDvByteString& out);

  protected:
    // No further channel data reach this transfer; returns once a data call in progress has
    // left. The first thing a subclass destructor does.
    void DetachChannelSink();
    // Only once: failed, result, channel closed, the failure reported with the text.
    void Fail(int reason, LPCWSTR text);
    // Opens a session channel with this transfer as its data sink and runs the command.
    bool OpenExecChannel(const char* command);
    // Forgets the channel; closes and removes it when the session still holds it.
    void CloseChannel();
    void QueueAck() { outbox_.Append("", 1); }
    // The channel has gone: finished when the work was complete, else failed (1226).
    void FinishOrFail(bool complete);
    // Writes the outbox to the channel. Call without the protocol lock.
    void Flush();
    bool IsOurChannel(LPARAM detail);
    // Entered on the connect thread for each block of channel data; not once detached.
    virtual void OnChannelData(const uint8_t* bytes, int32_t length) = 0;

    IDvSsh2ChannelRef channel_;
    IDvByteString response_;
    std::atomic<bool> noData_ = true;
    IDvByteString outbox_;

  private:
    // The channel's sink context: this transfer's number in the registry of live transfers.
    uintptr_t serial_ = 0;
    static void DataSink(const uint8_t* bytes, int32_t length, void* context);
    static void StderrSink(const uint8_t*, int32_t, uint32_t, void*) {}
};

// What XMODEM uploads and downloads share: the block number and the last block, the last
// control byte, abort and finish. Everything runs inside OnReceive (the link's receive
// thread) and the UI thread's OnTimeout, Cancel and OnLinkEvent, under the protocol lock.
// Blocks and control bytes are queued in the outbox and written to the link by the thread that
// queued them once the lock is let go (Flush), so a slow link never holds the lock.
#pragma once

#include <atomic>

#include "transfer/protocols/file_transfer.h"
#include "transfer/protocols/transfer_limits.h"

constexpr BYTE XMODEM_SOH = 0x01;
constexpr BYTE XMODEM_STX = 0x02;
constexpr BYTE XMODEM_EOT = 0x04;
constexpr BYTE XMODEM_ACK = 0x06;
constexpr BYTE XMODEM_NAK = 0x15;
constexpr BYTE XMODEM_CAN = 0x18;
constexpr BYTE XMODEM_CRC_REQUEST = 'C';
constexpr BYTE XMODEM_PAD = 0x1A;

class IDvFileTransfer_XMODEM : public IDvFileTransfer {
  public:
    // LINKSTATE_CLOSED: aborted (995) and reported.
    void OnLinkEvent(int code, LPARAM detail) override;
    bool Cancel(uint8_t* waitForEnd) override;

  protected:
    // Result stored, failed, file closed, five CAN bytes sent.
    void Abort(int reason);
    // Closes the file, a final report, TERMREQ_TRANSFER_FINISHED (once).
    void Finish();
    void SendControl(BYTE control);
    void Queue(const BYTE* bytes, int32_t length) { outbox_.Append(reinterpret_cast<const char*>(bytes), length); }
    // Writes the outbox to the link. Call without the protocol lock.
    void Flush();

    uint8_t blockNumber_ = 1;
    BYTE block_[kXmodemMaxFrameBytes] = {};
    int32_t blockLength_ = 0;
    BYTE lastControl_ = 0;
    std::atomic<bool> finished_ = false;
    IDvByteString outbox_;
};

// ZMODEM upload of a list of files: types "rz" for the host, offers each file with ZFILE,
// sends its data (the first subpackets one at a time with ZCRCW, then streamed with ZCRCG by
// the streaming thread) and ends the session with ZFIN and "OO".
//
// While the streaming thread runs it alone sends: a header that arrives meanwhile (or a
// time-out) is queued and handled by that thread once its current subpacket is out, so no
// subpacket of an ended run follows an answer, the file moves only between subpackets, and
// the receive thread never waits for the streaming thread.
#pragma once

#include "common/strings.h"
#include "transfer/protocols/transfer_limits.h"
#include "transfer/protocols/zmodem_transfer.h"

class IDvFileTransfer_ZMODEM_UP : public IDvFileTransfer_ZMODEM {
  public:
    // Takes the list's entries in order (relative paths below the local folder).
    IDvFileTransfer_ZMODEM_UP(IDvTerminalSession* session, LPCWSTR localFolder, const IDvStringArray& files);
    ~IDvFileTransfer_ZMODEM_UP() override;

    bool Start(HWND progressWindow) override;
    // LINKSTATE_CLOSED: failed (995) unless the receiver's ZFIN was answered.
    void OnLinkEvent(int code, LPARAM detail) override;
    void OnTimeout() override;
    bool Cancel(uint8_t* waitForEnd) override;
    void OnHeader(uint8_t type, const uint8_t* bytes) override;
    // No subpackets are expected from a receiver: one byte at a time is dropped.
    int OnData(const BYTE* data, int length) override;

  private:
    static constexpr uint8_t kTimeoutAction = 0xFE;
    static constexpr int kMaxPending = 8;
    struct Pending {
        uint8_t type;
        uint8_t bytes[4];
    };

    bool OpenNextFile();
    void QueueFileHeader();
    void QueueData();
    // Reads and queues the next subpacket; at the end of the file the closing empty
    // subpacket and ZEOF instead. False when no data subpacket was queued.
    bool QueueNextBlock(uint8_t frameEnd);
    void HandleHeader(uint8_t type, const uint8_t* bytes);
    void HandleTimeout();
    void StartStreaming();
    // Ends streaming for good: with abort, first aborts (995) a transfer still running; then
    // waits for the thread, serving sent messages. True when it aborted.
    bool StopStreaming(bool abort);
    static DWORD StreamMain(LPVOID self);
    void Stream();

    IDvStringArray files_;
    int32_t nextFile_ = 0;
    int64_t bytesRemaining_ = 0;
    int64_t fileSize_ = 0;
    int zdataCount_ = 0;
    bool eofSent_ = false;  // ZEOF sent; the file stays open until the receiver's ZRINIT
    bool streamOn_ = false;
    bool stopStreaming_ = false;
    std::atomic<bool> finished_ = false;
    HANDLE streamer_ = nullptr;
    Pending pending_[kMaxPending] = {};
    int pendingCount_ = 0;
    uint8_t block_[kZmodemBlockBytes] = {};
};

// ZMODEM download: answers the sender's headers, stores each announced file in the local
// folder (a name from the sender is reduced to its last component and checked first), and
// writes the data subpackets with their CRC checked.
#pragma once

#include "transfer/protocols/transfer_limits.h"
#include "transfer/protocols/zmodem_transfer.h"

class IDvFileTransfer_ZMODEM_DN : public IDvFileTransfer_ZMODEM {
  public:
    IDvFileTransfer_ZMODEM_DN(IDvTerminalSession* session, uint8_t flags, LPCWSTR localFolder);
    ~IDvFileTransfer_ZMODEM_DN() override { DetachReceiver(); }

    // Parse state 0 and a ZNAK, which makes a waiting sender speak again.
    bool Start(HWND progressWindow) override;
    void OnLinkEvent(int code, LPARAM detail) override;
    void OnTimeout() override;
    bool Cancel(uint8_t* waitForEnd) override;
    void OnHeader(uint8_t type, const uint8_t* bytes) override;
    int OnData(const BYTE* data, int length) override;

  private:
    void QueueReceiverInit();
    void OnSubpacket(bool good);
    void OnFileInformation();
    // The frame end's answer after a good subpacket of a ZDATA or ZSINIT frame.
    void AnswerFrameEnd();

    IDvByteString attention_;
    uint8_t kind_ = 0;       // ZSINIT, ZFILE or ZDATA: the header that announced the subpacket
    uint8_t crcFormat_ = 0;  // ZBIN or ZBIN32
    uint8_t buffer_[kZmodemMaxSubpacketBytes + 1] = {};
    int32_t length_ = 0;
    bool overflow_ = false;
    bool escape_ = false;
    uint8_t frameEnd_ = 0;  // 0 while data arrive
    uint8_t crcBytes_[4] = {};
    int crcCount_ = 0;
    int overCount_ = 0;  // 'O' letters of the final "OO" seen
    // The open file may grow to this many bytes (its announced length and the slack); -1 when
    // the sender gave no length.
    int64_t sizeLimit_ = -1;
};

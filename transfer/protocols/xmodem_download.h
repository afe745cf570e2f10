// XMODEM download of one file, in either block size: asks with 'C' for CRC blocks, falls back
// to checksum blocks after five silent periods, and writes each good block whole.
#pragma once

#include "transfer/protocols/xmodem_transfer.h"

class IDvFileTransfer_XMODEM_DN : public IDvFileTransfer_XMODEM {
  public:
    // Options 0x02 (an existing file is replaced).
    IDvFileTransfer_XMODEM_DN(IDvTerminalSession* session, LPCWSTR localFolder, LPCWSTR fileName);
    ~IDvFileTransfer_XMODEM_DN() override { DetachReceiver(); }

    bool Start(HWND progressWindow) override;
    int OnReceive(const BYTE* data, int length) override;
    void OnTimeout() override;

  private:
    enum ReceiveMode : uint8_t { kUndecided = 0, kChecksum = 1, kCrc = 2, kCrc1K = 3 };
    void OnBlock();

    uint8_t receiveMode_ = kUndecided;
    int32_t needed_ = 0;  // bytes of the block being collected, 0 when none
    int silentTimeouts_ = 0;
    bool received_ = false;
    int cancels_ = 0;
};

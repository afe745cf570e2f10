// XMODEM and XMODEM-1K upload of one file: 128-byte blocks with a checksum or CRC-16, or
// 1024-byte blocks with CRC-16 in 1K mode, chosen by the receiver's first NAK or 'C'.
#pragma once

#include "transfer/protocols/xmodem_transfer.h"

class IDvFileTransfer_XMODEM_UP : public IDvFileTransfer_XMODEM {
  public:
    // Options 0x02, upload flag 1, mode 4 with oneK else 3.
    IDvFileTransfer_XMODEM_UP(IDvTerminalSession* session, LPCWSTR localFolder, LPCWSTR fileName, bool oneK);
    ~IDvFileTransfer_XMODEM_UP() override { DetachReceiver(); }

    // False with the failed flag set when the file cannot be read (the timer reports it).
    bool Start(HWND progressWindow) override;
    int OnReceive(const BYTE* data, int length) override;
    // With the EOT sent and the file closed, finished without waiting for the last ACK longer.
    void OnTimeout() override;

  private:
    enum class Format { None, Checksum, Crc };
    void SendNextBlock();
    void Resend();

    bool oneK_;
    Format format_ = Format::None;
};

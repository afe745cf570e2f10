/*
 * Sends one file block by block, each step set off by the receiver. Start opens the file but sends
 * no data; the receiver's first NAK or 'C' fixes the check format for the whole transfer and
 * releases the first block. After that an ACK leads to SendNextBlock and a NAK to Resend, which
 * relies on block_ still holding the last frame. When the file is used up an EOT goes out, and its
 * ACK or a time-out finishes the transfer.
 */
#include "transfer/protocols/xmodem_upload.h"

#include <cstring>

#include "platform/kernel.h"
#include "transfer/protocols/crc16.h"

IDvFileTransfer_XMODEM_UP::IDvFileTransfer_XMODEM_UP(IDvTerminalSession* owner, LPCWSTR folder, LPCWSTR name,
                                                     bool oneK)
    : oneK_(oneK) {
    Init(owner, folder, TRANSFER_OVERWRITE);
    fileName.Assign(name, -1);
    upload = 1;
    mode = oneK ? TRANSFER_MODE_XMODEM_1K : TRANSFER_MODE_XMODEM;
}

bool IDvFileTransfer_XMODEM_UP::Start(HWND progressWindow) {
    IDvFileTransfer::Start(progressWindow);
    ResetSpeedSamples();
    if (!OpenSourceFile()) {
        LockProtocol();
        Abort(TRANSFER_READ_FAILED);
        UnlockProtocol();
        Flush();
        return false;
    }
    ReportProgress(true, false, true);
    return true;
}

void IDvFileTransfer_XMODEM_UP::SendNextBlock() {
    const int64_t remaining = total.load() - done.load();
    // A 1K block needs CRC and at least 1024 bytes left; the rest goes in 128-byte blocks, which
    // keeps the padding short. With oneK_ and CRC, 1300 bytes go as one block of 1024, two of 128
    // and a last one of 20 bytes plus 108 of padding.
    DWORD size = oneK_ && format_ == Format::Crc && remaining > kXmodem1KBlockBytes - 1 ? kXmodem1KBlockBytes
                                                                                        : kXmodemBlockBytes;
    BYTE* data = block_ + 3;
    DWORD read = 0;
    if (!ReadFromFile(data, size, &read)) {
        Abort(TRANSFER_READ_FAILED);
        return;
    }
    // Nothing is left to send, which for an empty file is so at the first call. The closed file
    // tells OnReceive that the next ACK answers the EOT, and a zero blockLength_ makes Resend
    // repeat the EOT instead of the last block.
    if (read == 0) {
        CloseFile();
        blockLength_ = 0;
        SendControl(XMODEM_EOT);
        return;
    }
    const int32_t blockBytes = read <= DWORD(kXmodemBlockBytes) ? kXmodemBlockBytes : kXmodem1KBlockBytes;
    std::memset(data + read, XMODEM_PAD, size_t(blockBytes) - read);
    block_[0] = blockBytes == kXmodemBlockBytes ? XMODEM_SOH : XMODEM_STX;
    block_[1] = blockNumber_;
    block_[2] = BYTE(0xFF - blockNumber_);
    int32_t length = 3 + blockBytes;
    if (format_ == Format::Checksum) {
        BYTE sum = 0;
        for (int32_t i = 0; i < blockBytes; ++i) sum = BYTE(sum + data[i]);
        block_[length++] = sum;
    } else {
        uint16_t crc = UpdateCrc16(0, data, blockBytes);
        block_[length++] = BYTE(crc >> 8);
        block_[length++] = BYTE(crc);
    }
    blockLength_ = length;
    blockNumber_ = uint8_t(blockNumber_ + 1);
    // Counts file bytes without padding, since the remaining length is worked out from it.
    done += read;
    lastControl_ = 0;
    Queue(block_, blockLength_);
}

void IDvFileTransfer_XMODEM_UP::Resend() {
    if (blockLength_ > 0) {
        Queue(block_, blockLength_);
    } else if (lastControl_ == XMODEM_EOT) {
        SendControl(XMODEM_EOT);
    }
}

int IDvFileTransfer_XMODEM_UP::OnReceive(const BYTE* data, int length) {
    LockProtocol();
    if (failed.load() != 0 || finished_.load()) {
        UnlockProtocol();
        Flush();
        return length;
    }
    if (format_ == Format::None) {
        for (int i = 0; i < length && format_ == Format::None && failed.load() == 0; ++i) {
            if (data[i] == XMODEM_NAK) {
                format_ = Format::Checksum;
            } else if (data[i] == XMODEM_CRC_REQUEST) {
                format_ = Format::Crc;
            } else if (data[i] == XMODEM_CAN) {
                Abort(TRANSFER_ABORTED);
            }
        }
        if (format_ != Format::None) SendNextBlock();
        UnlockProtocol();
        Flush();
        return length;
    }
    for (int i = 0; i < length; ++i) {
        const BYTE b = data[i];
        if (b == XMODEM_ACK) {
            if (HasOpenFile()) {
                SendNextBlock();
                const bool last = done.load() >= total.load();
                if (failed.load() == 0 && (last || GetTickCount() - progressTick >= kProgressMilliseconds)) {
                    progressTick = GetTickCount();
                    ReportProgress(false, false, true);
                }
            } else if (lastControl_ == XMODEM_EOT) {
                Finish();
            } else {
                Abort(TRANSFER_UNEXPECTED_RESPONSE);
            }
            // The first answer ends the loop and the rest of the call is dropped. Two ACKs
            // arriving together would otherwise send two blocks, while block_ keeps only one for
            // Resend.
            break;
        }
        if (b == XMODEM_NAK) {
            Resend();
            break;
        }
        if (b == XMODEM_CAN) {
            Abort(TRANSFER_ABORTED);
            break;
        }
    }
    UnlockProtocol();
    Flush();
    return length;
}

void IDvFileTransfer_XMODEM_UP::OnTimeout() {
    LockProtocolServingMessages();
    // The EOT goes out only after the last block was acknowledged, so silence after it counts as
    // success. Before that a time-out sends nothing, and repeats are left to the receiver's NAK.
    if (failed.load() == 0 && !HasOpenFile() && lastControl_ == XMODEM_EOT) Finish();
    UnlockProtocol();
    Flush();
}

/*
 * Receives one file as numbered blocks and answers each of them. Start opens the target and asks
 * for the first block; OnReceive then sorts incoming bytes into control bytes and block bytes, and
 * OnBlock checks, writes and acknowledges each full block. OnTimeout repeats the request when the
 * line goes quiet. The parsing state lives in members because a block may be split over several
 * calls, and replies queued under the protocol lock go out in Flush after unlocking.
 */
#include "transfer/protocols/xmodem_download.h"

#include "platform/kernel.h"
#include "transfer/protocols/crc16.h"

namespace {

// Silent periods before any block: 'C' for the first five, NAK (checksum) up to the tenth,
// then the transfer gives up.
constexpr int kCrcRequests = 5;
constexpr int kChecksumRequests = 10;

}  // namespace

IDvFileTransfer_XMODEM_DN::IDvFileTransfer_XMODEM_DN(IDvTerminalSession* owner, LPCWSTR folder,
                                                     LPCWSTR name) {
    Init(owner, folder, TRANSFER_OVERWRITE);
    fileName.Assign(name, -1);
    upload = 0;
    mode = TRANSFER_MODE_XMODEM;
}

bool IDvFileTransfer_XMODEM_DN::Start(HWND progressWindow) {
    IDvFileTransfer::Start(progressWindow);
    ResetSpeedSamples();
    LockProtocol();
    if (!OpenTargetFile()) {
        Abort(TRANSFER_WRITE_FAILED);
        UnlockProtocol();
        Flush();
        return false;
    }
    UnlockProtocol();
    Flush();
    ReportProgress(true, false, true);
    LockProtocol();
    SendControl(XMODEM_CRC_REQUEST);
    UnlockProtocol();
    Flush();
    return true;
}

void IDvFileTransfer_XMODEM_DN::OnBlock() {
    const int32_t dataBytes = block_[0] == XMODEM_STX ? kXmodem1KBlockBytes : kXmodemBlockBytes;
    const BYTE number = block_[1];
    const BYTE* data = block_ + 3;
    // The third byte must be the complement of the number: block 5 carries 05 FA. On a mismatch
    // the number cannot be relied on, so the block is asked for again before any comparison with
    // blockNumber_.
    if (BYTE(number ^ 0xFF) != block_[2]) {
        SendControl(XMODEM_NAK);
        return;
    }
    if (number != blockNumber_) {
        // A repeat of the block just acknowledged (its ACK was lost) is exactly one behind,
        // also across the wrap from 255 to 0.
        if (number == BYTE(blockNumber_ - 1)) {
            SendControl(XMODEM_ACK);
        } else {
            Abort(TRANSFER_UNEXPECTED_RESPONSE);
        }
        return;
    }
    bool good;
    if (receiveMode_ == kChecksum && block_[0] == XMODEM_SOH) {
        BYTE sum = 0;
        for (int32_t i = 0; i < dataBytes; ++i) sum = BYTE(sum + data[i]);
        good = sum == data[dataBytes];
    } else {
        const uint16_t crc = UpdateCrc16(0, data, dataBytes);
        good = crc == uint16_t((data[dataBytes] << 8) | data[dataBytes + 1]);
    }
    if (!good) {
        SendControl(XMODEM_NAK);
        return;
    }
    // Written before the ACK is queued, because after the ACK the sender moves on and does not
    // repeat the block. Padding is kept: a 200-byte file sent in two 128-byte blocks becomes 256
    // bytes.
    if (!WriteToFile(data, DWORD(dataBytes))) {
        Abort(TRANSFER_WRITE_FAILED);
        return;
    }
    blockNumber_ = uint8_t(blockNumber_ + 1);
    SendControl(XMODEM_ACK);
    done += dataBytes;
    if (GetTickCount() - progressTick >= kProgressMilliseconds) {
        progressTick = GetTickCount();
        ReportProgress(false, false, true);
    }
}

int IDvFileTransfer_XMODEM_DN::OnReceive(const BYTE* data, int length) {
    LockProtocol();
    int i = 0;
    while (i < length && failed.load() == 0 && !finished_.load()) {
        received_ = true;
        // Inside a block every byte is data, so a 0x04 or 0x18 there must not reach the switch
        // below. With 133 bytes needed and calls of 100 and 40 bytes, the second call adds 33,
        // runs OnBlock and has its last 7 bytes read as control bytes or a new block.
        if (needed_ > 0) {
            const int32_t take = std::min<int32_t>(needed_ - blockLength_, length - i);
            std::copy(data + i, data + i + take, block_ + blockLength_);
            blockLength_ += take;
            i += take;
            if (blockLength_ == needed_) {
                needed_ = 0;
                OnBlock();
                blockLength_ = 0;
            }
            continue;
        }
        const BYTE b = data[i++];
        // Another control byte in between restarts the count, so a single CAN caused by line noise
        // does not end the transfer.
        if (b != XMODEM_CAN) cancels_ = 0;
        switch (b) {
            case XMODEM_SOH:
                if (receiveMode_ != kChecksum) receiveMode_ = kCrc;
                needed_ = 3 + kXmodemBlockBytes + (receiveMode_ == kChecksum ? 1 : 2);
                block_[0] = b;
                blockLength_ = 1;
                break;
            case XMODEM_STX:
                receiveMode_ = kCrc1K;
                needed_ = 3 + kXmodem1KBlockBytes + 2;
                block_[0] = b;
                blockLength_ = 1;
                break;
            case XMODEM_EOT:
                // An EOT is believed only when it is repeated, since a damaged byte can look like
                // one. lastControl_ is set to EOT after SendControl has stored the NAK there; a
                // control byte sent later, such as the NAK of a time-out, makes the next EOT count
                // as a first one again.
                if (lastControl_ == XMODEM_EOT) {
                    SendControl(XMODEM_ACK);
                    Finish();
                } else {
                    SendControl(XMODEM_NAK);
                    lastControl_ = XMODEM_EOT;
                }
                break;
            case XMODEM_CAN:
                if (++cancels_ >= 2) Abort(TRANSFER_ABORTED);
                break;
            default:
                break;
        }
    }
    // Once finished, what follows is the host's again.
    const int taken = finished_.load() ? i : length;
    UnlockProtocol();
    Flush();
    return taken;
}

void IDvFileTransfer_XMODEM_DN::OnTimeout() {
    LockProtocolServingMessages();
    if (failed.load() == 0 && !finished_.load()) {
        // A partly collected block is lost: the sender repeats it after the NAK.
        needed_ = 0;
        blockLength_ = 0;
        // Any byte from the host, even noise, ends this stage for good. Until then silent periods
        // 1 to 5 send 'C', 6 to 10 switch to checksums and send NAK, and the 11th aborts.
        if (!received_) {
            ++silentTimeouts_;
            if (silentTimeouts_ <= kCrcRequests) {
                SendControl(XMODEM_CRC_REQUEST);
            } else if (silentTimeouts_ <= kChecksumRequests) {
                receiveMode_ = kChecksum;
                SendControl(XMODEM_NAK);
            } else {
                Abort(TRANSFER_TOO_MANY_TIMEOUTS);
            }
        } else {
            SendControl(XMODEM_NAK);
        }
    }
    UnlockProtocol();
    Flush();
}

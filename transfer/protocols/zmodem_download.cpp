/*
 * Plays the receiving side of a ZMODEM session, driven by the base class parser. OnHeader takes
 * the headers and, for ZSINIT, ZFILE and ZDATA, switches the parse state to kSubpacket; the bytes
 * that follow go to OnData, which undoes the escaping, checks the CRC and calls OnSubpacket. The
 * counter done ties the steps together: it grows after a successful write, and the positions in
 * ZRPOS and ZACK are taken from it. Replies are queued under the protocol lock and sent by Flush
 * once it is released.
 */
#include "transfer/protocols/zmodem_download.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "net/link_events.h"
#include "platform/codepage.h"
#include "platform/kernel.h"
#include "terminal/screen/terminal_requests.h"
#include "transfer/protocols/crc16.h"
#include "transfer/protocols/peer_file_name.h"

namespace {

// ZRINIT ZF0: full duplex, overlapped I/O, break, CRC-32.
constexpr uint8_t kReceiverCapabilities = 0x27;

// Undoes one ZDLE escape: 0x58 gives 0x18, while 'l' and 'm' stand for 0x7F and 0xFF, which the
// XOR cannot yield. The frame end letters 'h' to 'k' are not valid here, so OnData has to test for
// them first.
uint8_t Unescape(uint8_t b, bool* valid) {
    *valid = true;
    if (b == 'l') return 0x7F;
    if (b == 'm') return 0xFF;
    if ((b & 0x60) == 0x40) return uint8_t(b ^ 0x40);
    *valid = false;
    return 0;
}

}  // namespace

IDvFileTransfer_ZMODEM_DN::IDvFileTransfer_ZMODEM_DN(IDvTerminalSession* owner, uint8_t flags,
                                                     LPCWSTR folder) {
    Init(owner, folder, flags);
    upload = 0;
    mode = TRANSFER_MODE_ZMODEM;
}

bool IDvFileTransfer_ZMODEM_DN::Start(HWND progressWindow) {
    IDvFileTransfer::Start(progressWindow);
    ResetSpeedSamples();
    LockProtocol();
    SetState(kSeekPad);
    QueueHexHeader(ZNAK, uint32_t(0));
    UnlockProtocol();
    Flush();
    return true;
}

void IDvFileTransfer_ZMODEM_DN::QueueReceiverInit() {
    const uint8_t bytes[4] = {0, 0, 0, kReceiverCapabilities};
    QueueHexHeader(ZRINIT, bytes);
}

// Runs under the protocol lock with the parse state already back at kSeekPad, so a case that sets
// no state leaves the parser looking for the next header.
void IDvFileTransfer_ZMODEM_DN::OnHeader(uint8_t type, const uint8_t* bytes) {
    switch (type) {
        case ZRQINIT:
        case ZEOF:
            CloseFile();
            QueueReceiverInit();
            break;
        case ZSINIT:
        case ZFILE:
        case ZDATA:
            // A header carries 32 bits of position, so done is cut to its low 32 bits for the
            // comparison: at 5,000,000,000 bytes a matching ZDATA says 705,032,704. With no file
            // open the header gets no reply.
            if (type == ZDATA && (!HasOpenFile() || PositionOf(bytes) != uint32_t(done.load()))) {
                // Data from elsewhere than where this side stands: say where that is.
                if (HasOpenFile()) QueueHexHeader(ZRPOS, uint32_t(done.load()));
                break;
            }
            kind_ = type;
            // Subpackets after a hex header carry CRC-16, just as after a ZBIN one.
            crcFormat_ = HeaderFormat() == ZBIN32 ? ZBIN32 : ZBIN;
            // A time-out can abandon a subpacket halfway, so its leftovers are cleared before the
            // new frame's bytes arrive.
            length_ = 0;
            overflow_ = false;
            escape_ = false;
            frameEnd_ = 0;
            crcCount_ = 0;
            SetState(kSubpacket);
            break;
        case ZNAK:
            // A sender that answers the opening ZNAK with its own waits for ZRINIT.
            if (lastHeaderType_ == ZNAK) {
                QueueReceiverInit();
            } else {
                ResendLastHeader();
            }
            break;
        case ZFIN:
            QueueHexHeader(ZFIN, uint32_t(0));
            overCount_ = 0;
            SetState(kWaitOverAndOut);
            break;
        default:
            break;
    }
}

// Keeps its progress in members, because a subpacket may be spread over several received chunks.
// It stops as soon as the state leaves kSubpacket, and the count returned lets OnReceive parse the
// rest of the chunk as headers.
int IDvFileTransfer_ZMODEM_DN::OnData(const BYTE* data, int length) {
    if (State() == kWaitOverAndOut) {
        int i = 0;
        while (i < length && overCount_ < 2) {
            if (data[i++] == 'O') {
                ++overCount_;
            } else {
                // The two letters must be adjacent: "OxO" counts one, none, then one again.
                overCount_ = 0;
            }
        }
        if (overCount_ == 2) {
            SetState(kFinished);
            PostFinished();
        }
        // Bytes after the second 'O' are not counted as consumed, so terminal output that follows
        // the session is left to the caller of OnReceive.
        return i;
    }
    const int crcSize = crcFormat_ == ZBIN32 ? 4 : 2;
    int i = 0;
    while (i < length && State() == kSubpacket && failed.load() == 0) {
        const uint8_t b = data[i++];
        if (b == ZDLE) {
            // CAN and ZDLE are the same byte, so the ZDLE of an ordinary escape counts as one
            // cancel too; the next other byte resets the count.
            if (CountCancel()) return length;
            if (!escape_) {
                escape_ = true;
                continue;
            }
            // A second ZDLE is a CAN; the escape stays pending.
            continue;
        }
        ResetCancels();
        uint8_t value = b;
        if (escape_) {
            // Flow control bytes may slip in between ZDLE and its partner. They are dropped and
            // the escape stays pending.
            if ((b & 0x7F) == 0x11 || (b & 0x7F) == 0x13) continue;
            escape_ = false;
            // Frame ends are recognised while data arrive, not among the CRC bytes, which use the
            // same escaping.
            if (frameEnd_ == 0 && b >= ZCRCE && b <= ZCRCW) {
                frameEnd_ = b;
                continue;
            }
            bool valid = false;
            value = Unescape(b, &valid);
            if (!valid) continue;
        } else if ((b & 0x7F) == 0x11 || (b & 0x7F) == 0x13) {
            continue;
        }
        if (frameEnd_ == 0) {
            if (length_ < kZmodemMaxSubpacketBytes) {
                buffer_[length_++] = value;
            } else {
                // Surplus bytes are dropped but parsing goes on to the frame end and CRC, which
                // keeps the stream in step; the subpacket is then refused whatever its CRC says.
                overflow_ = true;
            }
            continue;
        }
        crcBytes_[crcCount_++] = value;
        if (crcCount_ == crcSize) {
            bool good = !overflow_;
            if (good && crcFormat_ == ZBIN32) {
                // The CRC covers the unescaped data and then the frame end byte. CRC-32 arrives
                // least significant byte first, as a position does, so PositionOf can read it.
                uLong crc = crc32(crc32(0L, Z_NULL, 0), buffer_, uInt(length_));
                crc = crc32(crc, &frameEnd_, 1);
                good = uint32_t(crc) == PositionOf(crcBytes_);
            } else if (good) {
                uint16_t crc = UpdateCrc16(0, buffer_, length_);
                crc = UpdateCrc16(crc, &frameEnd_, 1);
                // Running the two received CRC bytes through the sum leaves 0 when they match.
                crc = UpdateCrc16(crc, crcBytes_, 2);
                good = crc == 0;
            }
            OnSubpacket(good);
        }
    }
    return i;
}

// ZCRCG falls to the default: no answer, and the state stays kSubpacket for the next subpacket.
// ZCRCQ also continues the frame but wants a ZACK; after ZCRCE and ZCRCW a new header follows.
void IDvFileTransfer_ZMODEM_DN::AnswerFrameEnd() {
    switch (frameEnd_) {
        case ZCRCE:
            SetState(kSeekPad);
            break;
        case ZCRCQ:
            QueueHexHeader(ZACK, uint32_t(done.load()));
            break;
        case ZCRCW:
            QueueHexHeader(ZACK, uint32_t(done.load()));
            SetState(kSeekPad);
            break;
        default:
            break;
    }
}

void IDvFileTransfer_ZMODEM_DN::OnSubpacket(bool good) {
    const uint8_t end = frameEnd_;
    // Ready for the next subpacket of the same frame once this one is handled (its bytes stay
    // in the buffer until then).
    overflow_ = false;
    frameEnd_ = 0;
    crcCount_ = 0;
    if (!good) {
        length_ = 0;
        SetState(kSeekPad);
        if (kind_ != ZDATA) {
            QueueHexHeader(ZNAK, uint32_t(0));
        } else if (end == ZCRCE || end == ZCRCG) {
            // After ZCRCG the sender is still streaming, so its own attention string goes out
            // ahead of the ZRPOS.
            if (end == ZCRCG) QueueRaw(attention_.Text(), attention_.length);
            QueueHexHeader(ZRPOS, uint32_t(done.load()));
        } else {
            QueueHexHeader(ZNAK, uint32_t(0));
        }
        return;
    }
    // Put back for AnswerFrameEnd, which reads the member, and cleared again on the ways out
    // below, since a value other than 0 makes OnData take the next bytes for a CRC.
    frameEnd_ = end;
    if (kind_ == ZSINIT) {
        attention_.Assign(
            reinterpret_cast<const char*>(buffer_),
            std::min<int32_t>(kZmodemMaxAttentionBytes,
                              int32_t(strnlen(reinterpret_cast<const char*>(buffer_), size_t(length_)))));
        AnswerFrameEnd();
    } else if (kind_ == ZFILE) {
        OnFileInformation();
    } else {
        // With a limit of 5000 and 4000 bytes done, a subpacket of 1024 exceeds the 1000 left and
        // ends the transfer before anything of it is written.
        if (sizeLimit_ >= 0 && length_ > sizeLimit_ - done.load()) {
            Abort(TRANSFER_INVALID_COMMAND);
            length_ = 0;
            frameEnd_ = 0;
            return;
        }
        if (!WriteToFile(buffer_, DWORD(length_))) {
            Abort(TRANSFER_WRITE_FAILED);
            length_ = 0;
            frameEnd_ = 0;
            return;
        }
        // Advanced after the write, so that a position sent to the peer never runs ahead of the
        // file.
        done += length_;
        if (GetTickCount() - progressTick >= kProgressMilliseconds) {
            progressTick = GetTickCount();
            ReportProgress(false, false, true);
        }
        AnswerFrameEnd();
    }
    length_ = 0;
    frameEnd_ = 0;
}

// Reads the ZFILE subpacket: the name, a NUL, then text that starts with the length in decimal.
// Each way out leaves kSeekPad set, either here or through Abort.
void IDvFileTransfer_ZMODEM_DN::OnFileInformation() {
    const int32_t nameBytes = int32_t(strnlen(reinterpret_cast<const char*>(buffer_), size_t(length_)));
    // Only the last component of what the sender calls the file is used.
    int32_t start = nameBytes;
    while (start > 0 && buffer_[start - 1] != '/' && buffer_[start - 1] != '\\') --start;
    IDvWideString name;
    // "dir/sub\a.txt" is cut to "a.txt". A name that ends in a separator or is too long stays
    // empty and goes to the check below like that.
    if (nameBytes - start > 0 && nameBytes - start <= kZmodemMaxNameBytes) {
        IDvByteString bytes;
        bytes.Assign(reinterpret_cast<const char*>(buffer_) + start, nameBytes - start);
        name.AssignMultiByte(bytes.Text(), UINT(codePage));
    }
    if (!IsSafePeerFileName(name.Text(), name.length)) {
        CloseFile();
        Abort(TRANSFER_INVALID_COMMAND);
        return;
    }
    int64_t size = 0;
    bool sized = false;
    if (nameBytes < length_) {
        IDvByteString rest;
        rest.Assign(reinterpret_cast<const char*>(buffer_) + nameBytes + 1, length_ - nameBytes - 1);
        char* end = nullptr;
        size = std::strtoll(rest.Text(), &end, 10);
        // No digits means that no length was announced, which differs from an announced 0: the
        // first gives no limit, the second a limit of just the slack.
        sized = end != rest.Text();
        if (size < 0) size = 0;
    }
    if (HasOpenFile() && size == total.load() && name.length == fileName.length &&
        std::char_traits<WCHAR>::compare(name.Text(), fileName.Text(), size_t(name.length)) == 0) {
        // The same file announced again: where this side stands, and no progress (a sender
        // that only repeats its ZFILE runs into the time-outs).
        SetState(kSeekPad);
        QueueHexHeader(ZRPOS, uint32_t(done.load()));
        return;
    }
    CloseFile();
    // Compared before the addition, which could otherwise overflow for a length near INT64_MAX.
    sizeLimit_ = sized && size <= INT64_MAX - kZmodemLengthSlackBytes ? size + kZmodemLengthSlackBytes : -1;
    fileName.Assign(name.Text(), name.length);
    if (!OpenTargetFile()) {
        Abort(TRANSFER_WRITE_FAILED);
        return;
    }
    // Must hold the announced size, since a repeated ZFILE is recognised by comparing with it.
    total = size;
    ResetSpeedSamples();
    ReportProgress(true, false, true);
    SetState(kSeekPad);
    QueueHexHeader(ZRPOS, uint32_t(done.load()));
}

// Asks again from where this side stands and drops any half-read frame. PostFinished is called
// after the lock is released and the outbox flushed.
void IDvFileTransfer_ZMODEM_DN::OnTimeout() {
    LockProtocolServingMessages();
    bool over = false;
    if (failed.load() == 0 && State() == kWaitOverAndOut) {
        // Both sides have said ZFIN, so every file is in. A sender that flushes its terminal
        // as it exits (sz does) loses its "OO" on the way; the silence then ends the session.
        SetState(kFinished);
        over = true;
    } else if (failed.load() == 0 && State() != kFinished) {
        SetState(kSeekPad);
        if (HasOpenFile()) {
            QueueHexHeader(ZRPOS, uint32_t(done.load()));
        } else {
            QueueHexHeader(ZNAK, uint32_t(0));
        }
    }
    UnlockProtocol();
    Flush();
    if (over) PostFinished();
}

void IDvFileTransfer_ZMODEM_DN::OnLinkEvent(int code, LPARAM detail) {
    if (code != LINKEVT_STATE || detail != LINKSTATE_CLOSED) return;
    LockProtocolServingMessages();
    // Sampled before Abort sets the failed flag, so a transfer that had already ended is not
    // reported a second time.
    const bool running = failed.load() == 0 && State() != kFinished;
    if (running) Abort(TRANSFER_ABORTED);
    UnlockProtocol();
    if (running) FinishWithError(nullptr);
}

// False when the transfer had already failed or finished. Otherwise the cancel bytes are flushed
// before the request is sent.
bool IDvFileTransfer_ZMODEM_DN::Cancel(uint8_t* waitForEnd) {
    *waitForEnd = 1;
    LockProtocolServingMessages();
    const bool abort = failed.load() == 0 && State() != kFinished;
    if (abort) Abort(TRANSFER_ABORTED);
    UnlockProtocol();
    if (!abort) return false;
    Flush();
    SendRequest(TERMREQ_TRANSFER_CANCELLED, LPARAM(cookie));
    return true;
}

/*
 * Parses the received ZMODEM stream and encodes what is sent back. OnReceive walks a small state
 * machine: pad, ZDLE and format byte lead to HeaderByte, which collects a header until
 * CompleteHeader checks its CRC and calls the derived class's OnHeader. When that sets kSubpacket
 * or kWaitOverAndOut, the following bytes go to OnData instead. The Queue methods append to the
 * shared outbox under the protocol lock, and Flush sends it afterwards.
 */
#include "transfer/protocols/zmodem_transfer.h"

#include <zlib.h>

#include <algorithm>

#include "platform/kernel.h"
#include "transfer/protocols/crc16.h"
#include "transfer/protocols/transfer_limits.h"

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";
constexpr uint8_t XON = 0x11;
constexpr uint8_t XOFF = 0x13;
constexpr uint8_t CR = 0x0D;
constexpr uint8_t LF = 0x0A;
constexpr int kCancelsToAbort = 5;

// Takes lowercase digits. Any other character counts as 0, and the header's CRC then decides.
uint8_t HexValue(uint8_t c) {
    if (c >= '0' && c <= '9') return uint8_t(c - '0');
    if (c >= 'a' && c <= 'f') return uint8_t(c - 'a' + 10);
    return 0;
}

// The high bit is masked off, so 0x91 and 0x93 count as XON and XOFF too.
bool IsFlowControl(uint8_t b) {
    return (b & 0x7F) == XON || (b & 0x7F) == XOFF;
}

// The bytes that are always escaped: CR, DLE, XON, XOFF, CAN (ZDLE) and their high-bit forms.
bool AlwaysEscaped(uint8_t b) {
    switch (b) {
        case 0x0D:
        case 0x10:
        case 0x11:
        case 0x13:
        case 0x18:
        case 0x8D:
        case 0x90:
        case 0x91:
        case 0x93:
            return true;
        default:
            return false;
    }
}

uint32_t Crc32(const uint8_t* bytes, int32_t n) {
    return uint32_t(crc32(crc32(0L, Z_NULL, 0), bytes, uInt(n)));
}

}  // namespace

// Least significant byte first: 0x12345678 becomes 78 56 34 12. The same order serves for CRC-32
// values.
void IDvFileTransfer_ZMODEM::PositionBytes(uint32_t position, uint8_t* bytes) {
    for (int i = 0; i < 4; ++i) bytes[i] = uint8_t(position >> (8 * i));
}

uint32_t IDvFileTransfer_ZMODEM::PositionOf(const uint8_t* bytes) {
    // The casts come before the shifts, because a promoted byte shifted by 24 could reach the sign
    // bit of an int.
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

int32_t IDvFileTransfer_ZMODEM::Escape(const uint8_t* bytes, int32_t n, char* out) const {
    int32_t written = 0;
    for (int32_t i = 0; i < n; ++i) {
        const uint8_t b = bytes[i];
        // With escapeControls_ set, the mask also catches 0x00 to 0x1F and 0x80 to 0x9F. XON, for
        // example, goes out as 0x18 0x51, and the receiver's XOR with 0x40 restores 0x11.
        if (AlwaysEscaped(b) || (escapeControls_ && (b & 0x60) == 0)) {
            out[written++] = char(ZDLE);
            out[written++] = char(b ^ 0x40);
        } else {
            out[written++] = char(b);
        }
    }
    return written;
}

void IDvFileTransfer_ZMODEM::QueueEscaped(const uint8_t* bytes, int32_t n) {
    // Escaped a piece at a time on the stack, so that the outbox grows once per piece.
    char escaped[2 * kZmodemBlockBytes];
    for (int32_t at = 0; at < n; at += kZmodemBlockBytes) {
        const int32_t piece = std::min(kZmodemBlockBytes, n - at);
        outbox_.Append(escaped, Escape(bytes + at, piece, escaped));
    }
}

// Sends two ZPAD, ZDLE and ZHEX, then seven bytes as hex digits, then the line end: at most 21
// characters. ZRPOS for position 1024 reads 0900040000 before its CRC. The text is kept for
// ResendLastHeader.
void IDvFileTransfer_ZMODEM::QueueHexHeader(uint8_t type, const uint8_t* bytes) {
    uint8_t raw[5] = {type, bytes[0], bytes[1], bytes[2], bytes[3]};
    const uint16_t crc = UpdateCrc16(0, raw, 5);
    char text[43];
    int n = 0;
    text[n++] = char(ZPAD);
    text[n++] = char(ZPAD);
    text[n++] = char(ZDLE);
    text[n++] = char(ZHEX);
    auto pair = [&](uint8_t v) {
        text[n++] = kHexDigits[v >> 4];
        text[n++] = kHexDigits[v & 0x0F];
    };
    for (uint8_t v : raw) pair(v);
    // High byte first, so that the receiver's sum over all seven bytes comes to 0.
    pair(uint8_t(crc >> 8));
    pair(uint8_t(crc));
    text[n++] = char(CR);
    text[n++] = char(LF);
    if (type != ZACK && type != ZFIN) text[n++] = char(XON);
    std::copy(text, text + n, lastHeader_);
    lastHeaderLength_ = n;
    lastHeaderType_ = type;
    outbox_.Append(text, n);
}

void IDvFileTransfer_ZMODEM::QueueHexHeader(uint8_t type, uint32_t position) {
    uint8_t bytes[4];
    PositionBytes(position, bytes);
    QueueHexHeader(type, bytes);
}

void IDvFileTransfer_ZMODEM::QueueBinaryHeader(uint8_t type, const uint8_t* bytes) {
    uint8_t raw[9] = {type, bytes[0], bytes[1], bytes[2], bytes[3]};
    const uint32_t crc = Crc32(raw, 5);
    PositionBytes(crc, raw + 5);
    const char start[3] = {char(ZPAD), char(ZDLE), char(ZBIN32)};
    outbox_.Append(start, 3);
    QueueEscaped(raw, 9);
    // The type is noted but not the bytes: lastHeader_ still holds the previous hex header. A
    // sender that must repeat a binary header has to build it anew, as the upload does for ZFILE
    // and ZDATA.
    lastHeaderType_ = type;
}

void IDvFileTransfer_ZMODEM::QueueSubpacket(const uint8_t* data, int32_t length, uint8_t frameEnd) {
    QueueEscaped(data, length);
    // The frame end goes out as a bare letter after ZDLE; passed through Escape it would lose that
    // ZDLE and read as data.
    const char end[2] = {char(ZDLE), char(frameEnd)};
    outbox_.Append(end, 2);
    // The sum is taken over the unescaped data. For an empty subpacket data may be null: zlib then
    // returns its starting value 0, so the frame end byte alone is summed.
    uLong crc = crc32(crc32(0L, Z_NULL, 0), data, uInt(length));
    crc = crc32(crc, &frameEnd, 1);
    uint8_t bytes[4];
    PositionBytes(uint32_t(crc), bytes);
    QueueEscaped(bytes, 4);
}

// Call with the protocol lock held; the cancel bytes stay in the outbox until a Flush or the
// streaming thread sends them.
void IDvFileTransfer_ZMODEM::Abort(int reason) {
    result = reason;
    abortTick_ = GetTickCount();
    state_ = kSeekPad;
    CloseFile();
    failed = 1;  // after the file's record is closed: the window's thread reads it on the flag
    char sequence[20];
    std::fill(sequence, sequence + 10, char(0x18));
    std::fill(sequence + 10, sequence + 20, char(0x08));
    outbox_.Append(sequence, 20);
}

void IDvFileTransfer_ZMODEM::Flush() {
    LockProtocol();
    if (streaming_) {
        // The streaming thread sends it, in order with its data.
        UnlockProtocol();
        return;
    }
    // Taken out under the lock, so that two threads flushing at once cannot send the same bytes
    // twice.
    IDvByteString pending = std::move(outbox_);
    UnlockProtocol();
    if (pending.length > 0) SendToLink(pending.Text(), pending.length);
}

// True means that Abort has already run and the caller must stop parsing.
bool IDvFileTransfer_ZMODEM::CountCancel() {
    if (++cancels_ < kCancelsToAbort) return false;
    cancels_ = 0;
    Abort(TRANSFER_ABORTED);
    return true;
}

// header_ holds the type, four position or flag bytes and the CRC: two bytes, or four for ZBIN32.
void IDvFileTransfer_ZMODEM::CompleteHeader() {
    const uint8_t type = header_[0];
    bool good;
    if (format_ == ZBIN32) {
        good = Crc32(header_, 5) == PositionOf(header_ + 5);
    } else {
        good = UpdateCrc16(0, header_, 7) == 0;
    }
    // Set before OnHeader, which may choose another state such as kSubpacket.
    state_ = kSeekPad;
    if (format_ == ZHEX) trailerSkip_ = 3;
    if (!good) {
        QueueHexHeader(ZNAK, uint32_t(0));
        return;
    }
    if (type == ZCAN) {
        Abort(TRANSFER_ABORTED);
        return;
    }
    OnHeader(type, header_ + 1);
}

void IDvFileTransfer_ZMODEM::HeaderByte(uint8_t b) {
    if (state_ == kHexHeader) {
        const uint8_t value = HexValue(b);
        // Even digits are the high half and odd ones the low half: '0' then '9' gives 0x09.
        // headerCount_ moves on after the low half.
        if ((hexDigits_ & 1) == 0) {
            header_[headerCount_] = uint8_t(value << 4);
        } else {
            header_[headerCount_++] |= value;
        }
        ++hexDigits_;
        if (headerCount_ == 7) CompleteHeader();
        return;
    }
    if (b == ZDLE) {
        if (CountCancel()) return;
        escapePending_ = true;
        return;
    }
    ResetCancels();
    if (escapePending_) {
        // The escape stays pending, since the byte it belongs to is still to come.
        if (IsFlowControl(b)) return;
        escapePending_ = false;
        if (b == 'l') {
            b = 0x7F;
        } else if (b == 'm') {
            b = 0xFF;
        } else if ((b & 0x60) == 0x40) {
            b ^= 0x40;
        } else {
            // Frame ends mean nothing inside a header; anything else is noise.
            return;
        }
    } else if (IsFlowControl(b)) {
        return;
    }
    header_[headerCount_++] = b;
    if (headerCount_ == (format_ == ZBIN32 ? 9 : 7)) CompleteHeader();
}

// Returns how many bytes belong to the transfer. The chunk may end anywhere in a frame; the parse
// state carries over to the next call.
int IDvFileTransfer_ZMODEM::OnReceive(const BYTE* data, int length) {
    LockProtocol();
    if (failed.load() != 0) {
        TouchSpeedSample();
        const bool cancelsFirst = length >= kCancelsToAbort &&
                                  std::all_of(data, data + kCancelsToAbort, [](BYTE b) { return b == ZDLE; });
        // After a failure the input is swallowed. If the peer is still sending once the delay has
        // passed, the cancel bytes are repeated, at most once per delay. A chunk that begins with
        // five CANs is the peer's own abort and gets no reply, or both ends could go on answering
        // each other. The unsigned difference stays right when the tick count wraps.
        if (GetTickCount() - abortTick_ >= kFailureReportDelayMilliseconds && length > 4 && !cancelsFirst) {
            abortTick_ = GetTickCount();
            char sequence[20];
            std::fill(sequence, sequence + 10, char(0x18));
            std::fill(sequence + 10, sequence + 20, char(0x08));
            outbox_.Append(sequence, 20);
        }
        UnlockProtocol();
        Flush();
        return length;
    }
    int i = 0;
    while (i < length && failed.load() == 0) {
        // Skips up to three line end bytes after a hex header, with or without their high bit. The
        // first other byte ends the skipping and is parsed normally.
        if (trailerSkip_ > 0) {
            const uint8_t masked = data[i] & 0x7F;
            if (masked == CR || masked == LF || masked == XON) {
                --trailerSkip_;
                ++i;
                continue;
            }
            trailerSkip_ = 0;
        }
        if (state_ == kFinished) break;
        if (state_ == kSubpacket || state_ == kWaitOverAndOut) {
            // OnData must take at least one byte, or this loop would not end.
            i += OnData(data + i, length - i);
            continue;
        }
        const uint8_t b = data[i++];
        switch (state_) {
            case kSeekPad:
                if (b == ZPAD) {
                    state_ = kAfterPad;
                    ResetCancels();
                } else if (b == ZDLE) {
                    CountCancel();
                } else {
                    ResetCancels();
                }
                break;
            case kAfterPad:
                if (b == ZDLE) {
                    state_ = kAfterPadDle;
                } else if (b != ZPAD) {
                    // Further pads keep the state, so both the single pad of a binary header and
                    // the double pad of a hex one get through.
                    state_ = kSeekPad;
                }
                break;
            case kAfterPadDle:
                if (b == ZBIN || b == ZHEX || b == ZBIN32) {
                    format_ = b;
                    state_ = b == ZHEX ? kHexHeader : (b == ZBIN ? kBinaryHeader16 : kBinaryHeader32);
                    headerCount_ = 0;
                    hexDigits_ = 0;
                    escapePending_ = false;
                } else {
                    state_ = kSeekPad;
                }
                break;
            default:
                HeaderByte(b);
                break;
        }
    }
    // After a regular finish the bytes behind the session's end are left to the caller; in other
    // cases the whole chunk is taken.
    const int taken = state_ == kFinished && failed.load() == 0 ? i : length;
    UnlockProtocol();
    Flush();
    return taken;
}

// What ZMODEM uploads and downloads share: the frame parser of the received byte stream, the
// header and subpacket encoders with ZDLE escaping, the last hex header for retransmission,
// and abort.
//
// Threads: received bytes arrive on the link's receive thread, time-outs, link events and
// cancel on the UI thread, and an upload's data on its streaming thread. The protocol state is
// changed under the protocol lock only. Nothing is sent under it: what a step sends is queued
// in the outbox and written to the link by the thread that made it once the lock is let go
// (Flush), or, while an upload streams, by the streaming thread, so that the link never sees
// bytes out of order and no thread that grants window space waits on the lock.
#pragma once

#include <cstdint>

#include "common/strings.h"
#include "transfer/protocols/file_transfer.h"

// Frame types (as the ZMODEM protocol numbers them).
constexpr uint8_t ZRQINIT = 0;
constexpr uint8_t ZRINIT = 1;
constexpr uint8_t ZSINIT = 2;
constexpr uint8_t ZACK = 3;
constexpr uint8_t ZFILE = 4;
constexpr uint8_t ZSKIP = 5;
constexpr uint8_t ZNAK = 6;
constexpr uint8_t ZFIN = 8;
constexpr uint8_t ZRPOS = 9;
constexpr uint8_t ZDATA = 10;
constexpr uint8_t ZEOF = 11;
constexpr uint8_t ZCAN = 16;

constexpr uint8_t ZPAD = '*';
constexpr uint8_t ZDLE = 0x18;
constexpr uint8_t ZBIN = 'A';
constexpr uint8_t ZHEX = 'B';
constexpr uint8_t ZBIN32 = 'C';
constexpr uint8_t ZCRCE = 'h';
constexpr uint8_t ZCRCG = 'i';
constexpr uint8_t ZCRCQ = 'j';
constexpr uint8_t ZCRCW = 'k';

// ZRINIT capability bits (ZF0): the receiver wants control characters escaped.
constexpr uint8_t ZRINIT_ESCAPE_CONTROLS = 0x40;

// The four position or flag bytes of a header, position least significant byte first; ZF0 is
// the last of them.
constexpr int kZmodemFlagZF0 = 3;

class IDvFileTransfer_ZMODEM : public IDvFileTransfer {
  public:
    enum ParseState : uint8_t {
        kSeekPad = 0,
        kAfterPad = 1,
        kAfterPadDle = 2,
        kHexHeader = 3,
        kBinaryHeader16 = 4,
        kBinaryHeader32 = 5,
        kSubpacket = 6,
        kWaitOverAndOut = 7,
        kFinished = 8,
    };

    int OnReceive(const BYTE* data, int length) override;

    // A complete header with a good CRC, other than ZCAN.
    virtual void OnHeader(uint8_t type, const uint8_t* bytes) = 0;
    // Bytes while a subpacket or the final "OO" is expected; returns those consumed.
    virtual int OnData(const BYTE* data, int length) = 0;

    ParseState State() const { return state_; }

  protected:
    // Result stored, the abort time noted, failed, parse state 0, file closed, ten CAN and ten
    // backspace bytes queued.
    void Abort(int reason);
    // Writes the outbox to the link, unless an upload's streaming thread runs (it sends the
    // outbox itself). Call without the protocol lock.
    void Flush();

    void QueueHexHeader(uint8_t type, const uint8_t* bytes);
    void QueueHexHeader(uint8_t type, uint32_t position);
    void QueueBinaryHeader(uint8_t type, const uint8_t* bytes);
    void QueueSubpacket(const uint8_t* data, int32_t length, uint8_t frameEnd);
    void QueueRaw(const char* bytes, int32_t length) { outbox_.Append(bytes, length); }
    void ResendLastHeader() { outbox_.Append(lastHeader_, lastHeaderLength_); }
    // The escaped form of bytes sent in a binary header or a subpacket (at most 2n bytes);
    // returns its length.
    int32_t Escape(const uint8_t* bytes, int32_t n, char* out) const;
    void QueueEscaped(const uint8_t* bytes, int32_t n);
    static void PositionBytes(uint32_t position, uint8_t* bytes);
    static uint32_t PositionOf(const uint8_t* bytes);

    void SetState(ParseState state) { state_ = state; }
    // ZBIN, ZHEX or ZBIN32: how the header being handled came.
    uint8_t HeaderFormat() const { return format_; }
    // Counts a CAN (or a ZDLE taken as one); five in a row abort with 995.
    bool CountCancel();
    void ResetCancels() { cancels_ = 0; }

    uint8_t lastHeaderType_ = 0xFF;
    bool escapeControls_ = false;  // set from an upload receiver's ZRINIT
    bool streaming_ = false;       // an upload's streaming thread owns the outbox
    IDvByteString outbox_;

  private:
    void HeaderByte(uint8_t b);
    void CompleteHeader();

    ParseState state_ = kSeekPad;
    uint8_t format_ = 0;
    uint8_t header_[9] = {};
    int headerCount_ = 0;
    int hexDigits_ = 0;
    int trailerSkip_ = 0;  // CR, LF and XON that may follow a hex header
    bool escapePending_ = false;
    int cancels_ = 0;
    uint32_t abortTick_ = 0;
    char lastHeader_[43] = {};
    int32_t lastHeaderLength_ = 0;
};

// The Telnet protocol layer of the Telnet link (RFC 854): splits received data at IAC, answers
// the option negotiation (binary, echo, suppress-go-ahead, terminal type, window size), handles
// the urgent-data synch and doubles 0xFF in sent data. The link wires it to its socket and sink
// through IDvTelnetPeer.
//
// Threads: Receive and UrgentDataRead run on the receive thread only, which alone owns the
// parser state. The option state (the flags word, the pending requests, the window size) is
// also changed from the UI thread (SetBinaryMode, SetWindowSize), so one lock guards it. The
// lock is held while an answer is sent (so that answers go out in the order the state changed)
// but never while the peer hands data or the echo mode to the sink.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/types.h"

namespace telnet {
// RFC 854 commands.
constexpr BYTE IAC = 255;
constexpr BYTE DONT = 254;
constexpr BYTE DO = 253;
constexpr BYTE WONT = 252;
constexpr BYTE WILL = 251;
constexpr BYTE SB = 250;
constexpr BYTE DM = 242;
constexpr BYTE SE = 240;
// Options: RFC 856 binary, 857 echo, 858 suppress go-ahead, 1091 terminal type, 1073 window
// size, 2941 authentication.
constexpr BYTE OPT_BINARY = 0;
constexpr BYTE OPT_ECHO = 1;
constexpr BYTE OPT_SGA = 3;
constexpr BYTE OPT_TTYPE = 24;
constexpr BYTE OPT_NAWS = 31;
constexpr BYTE OPT_AUTHENTICATION = 37;
// RFC 1091 sub-commands.
constexpr BYTE TTYPE_IS = 0;
constexpr BYTE TTYPE_SEND = 1;
}  // namespace telnet

// Bits of the option flags word.
constexpr uint16_t TELNETFLAG_BINARY = 0x0010;
constexpr uint16_t TELNETFLAG_NAWS_OFFER_DUE = 0x0040;
constexpr uint16_t TELNETFLAG_NAWS_AGREED = 0x0080;
constexpr uint16_t TELNETFLAG_RUNNING = 0x8000;

// Subnegotiation bytes kept between IAC SB and IAC SE: only the option and its sub-command are
// read, so the rest is dropped and a server that never sends IAC SE cannot exhaust memory.
constexpr size_t kTelnetSubnegotiationKeep = 16;
// Sent data is escaped into blocks of this size; each block is one send.
constexpr size_t kTelnetSendBlock = 2048;
// The local-echo bit of the interpreter's mode bits.
constexpr unsigned kTelnetLocalEchoMode = 0x20;

// What the protocol layer needs from its link.
class IDvTelnetPeer {
  public:
    // One send of the whole block to the host; false when it failed or no socket is open.
    virtual bool SendToHost(const BYTE* data, int length) = 0;
    // Received data for the sink.
    virtual void DeliverData(const char* data, int length) = 0;
    virtual void SetLocalEcho(bool on) = 0;

  protected:
    ~IDvTelnetPeer() = default;
};

class IDvTelnetProtocol {
  public:
    explicit IDvTelnetProtocol(IDvTelnetPeer& peer) : peer_(peer) {}
    IDvTelnetProtocol(const IDvTelnetProtocol&) = delete;
    IDvTelnetProtocol& operator=(const IDvTelnetProtocol&) = delete;

    // The state of a new session: the window-size offer due, nothing pending, no command under
    // way. The window size is kept (80 x 24 until set). The terminal type is the text of the
    // TTYPE answer.
    void Reset(const char* terminalType, int length);

    // Received bytes, in order; commands and subnegotiations may span calls.
    void Receive(const BYTE* data, int length);
    // Urgent bytes were read out of band (RFC 854 "Synch": IAC DM sent as urgent data): data
    // before the Data Mark is dropped. When the mark itself came out of band (Linux keeps the
    // urgent byte out of the stream), the stream's next read ends at the mark (the kernel stops
    // a read there), so that read is what is dropped, its last byte being the mark's IAC;
    // commands in it are still handled. Otherwise the stream is searched for the mark.
    void UrgentDataRead(const BYTE* urgent, int length);

    // Sends the data with every 0xFF doubled; the length given, or -1 when a send failed.
    int SendData(const BYTE* data, int length);
    // IAC, command, option; the result is not checked.
    void SendCommand(BYTE command, BYTE option);
    // On: the flag, then the requests IAC WILL BINARY and IAC DO BINARY. Off: the flag
    // cleared, then the requests IAC WONT BINARY and IAC DONT BINARY. The server's answers to
    // these requests are not answered again.
    void SetBinaryMode(bool on);
    // Columns and rows are kept as bytes (capped at 255); a change is sent at once once the
    // window size is agreed.
    void SetWindowSize(int columns, int rows);
    void SetRunning(bool running);

    uint16_t Flags();
    bool IsBinaryMode() { return (Flags() & TELNETFLAG_BINARY) != 0; }
    bool IsRunning() { return (Flags() & TELNETFLAG_RUNNING) != 0; }
    // Subnegotiation bytes held at the moment (at most kTelnetSubnegotiationKeep).
    size_t SubnegotiationHeld() const { return subnegotiationLength_; }

  private:
    enum class SubState : uint8_t { Normal, AfterIac, SkipOne };

    void CommandByte(BYTE b);
    // Handles WILL/WONT/DO/DONT x under the lock; returns the echo mode to set (-1: none).
    int Negotiate(BYTE command, BYTE option);
    void SubnegotiationByte(BYTE b);
    void EndSubnegotiation();
    void OfferWindowSizeIfDue();
    void EndCommand() {
        inCommand_ = false;
        command_ = 0;
    }

    // Callers hold lock_.
    // The received command answers a request of ours: that request is no longer pending.
    bool TakePending(BYTE receivedCommand, BYTE option);
    // Sends a request (WILL, WONT, DO or DONT) and counts it as pending.
    void Request(BYTE command, BYTE option);
    void Answer(BYTE command, BYTE option);
    void SendWindowSize();

    IDvTelnetPeer& peer_;

    std::mutex lock_;  // guards the members up to terminalType_
    uint16_t flags_ = TELNETFLAG_NAWS_OFFER_DUE;
    // Our requests per option whose answer is outstanding, by direction: WILL and WONT are
    // answered by DO or DONT, DO and DONT by WILL or WONT. TCP keeps the answers in order, so a
    // count per option and direction matches each answer to one request.
    std::array<uint16_t, 256> pendingLocal_{};
    std::array<uint16_t, 256> pendingRemote_{};
    uint8_t columns_ = 80;
    uint8_t rows_ = 24;
    std::vector<BYTE> terminalType_;

    // Receive thread only.
    enum class Discard : uint8_t { None, ToDataMark, ToOutOfBandMark };
    void Parse(const BYTE* p, const BYTE* end);

    bool inCommand_ = false;
    Discard discard_ = Discard::None;
    bool dropData_ = false;  // while parsing what a synch drops
    BYTE command_ = 0;       // 0 right after IAC, else the command whose option byte is awaited
    SubState subState_ = SubState::Normal;
    std::array<BYTE, kTelnetSubnegotiationKeep> subnegotiation_{};
    size_t subnegotiationLength_ = 0;
};

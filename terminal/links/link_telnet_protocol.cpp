/*
 * Separates Telnet commands from session data and negotiates options with the server. Receive
 * first applies any pending discard, then Parse delivers plain runs to the peer and feeds command
 * bytes to CommandByte, which leads to Negotiate or the subnegotiation steps. The parser's
 * position is kept in members without a lock, so Receive and UrgentDataRead belong on one thread.
 * Flags, pending counts, terminal type and window size are shared with other callers and guarded
 * by lock_.
 */
#include "terminal/links/link_telnet_protocol.h"

#include <algorithm>

using namespace telnet;

void IDvTelnetProtocol::Reset(const char* terminalType, int length) {
    {
        std::lock_guard guard(lock_);
        // Overwrites all flags, so running and binary are off and one window-size offer is due.
        flags_ = TELNETFLAG_NAWS_OFFER_DUE;
        pendingLocal_.fill(0);
        pendingRemote_.fill(0);
        // A null pointer or negative length gives an empty range and so an empty terminal type.
        terminalType_.assign(terminalType,
                             terminalType + (terminalType == nullptr || length < 0 ? 0 : length));
    }
    EndCommand();
    discard_ = Discard::None;
    subState_ = SubState::Normal;
    subnegotiationLength_ = 0;
}

uint16_t IDvTelnetProtocol::Flags() {
    std::lock_guard guard(lock_);
    return flags_;
}

void IDvTelnetProtocol::SetRunning(bool running) {
    std::lock_guard guard(lock_);
    flags_ = running ? uint16_t(flags_ | TELNETFLAG_RUNNING) : uint16_t(flags_ & ~TELNETFLAG_RUNNING);
}

// Decides how much of the ordinary stream to drop. Without DM among the urgent bytes, the mark is
// still to come in the stream. With DM read out of band, the stream holds only its IAC, which was
// either parsed already or ends a coming read.
void IDvTelnetProtocol::UrgentDataRead(const BYTE* urgent, int length) {
    if (urgent == nullptr || length <= 0 || std::find(urgent, urgent + length, DM) == urgent + length) {
        discard_ = Discard::ToDataMark;
    } else if (inCommand_ && command_ == 0) {
        EndCommand();  // the mark's IAC was read already: IAC DM is complete, nothing to drop
    } else {
        discard_ = Discard::ToOutOfBandMark;
    }
}

void IDvTelnetProtocol::Receive(const BYTE* data, int length) {
    if (data == nullptr || length <= 0) return;
    const BYTE* end = data + length;
    const BYTE* p = data;
    switch (discard_) {
        case Discard::None:
            break;
        case Discard::ToDataMark:
            // A single byte ends the synch as it is; otherwise everything up to the mark goes.
            if (length > 1) {
                const BYTE* mark = std::find(p, end, DM);
                // No mark in this read: all of it is dropped and the discard state stays for the
                // next one. With the bytes 41 F2 43, only 43 is parsed.
                if (mark == end) return;
                p = mark + 1;
            }
            discard_ = Discard::None;
            break;
        case Discard::ToOutOfBandMark:
            discard_ = Discard::None;
            // Suppresses only the delivery of data; commands in the dropped stretch are still
            // parsed and answered.
            dropData_ = true;
            Parse(p, end);
            dropData_ = false;
            if (inCommand_ && command_ == 0) EndCommand();  // the read ended with the mark's IAC
            return;
    }
    Parse(p, end);
}

// The command state survives between calls, so a command may be split over reads: FF at the end of
// one and FB 01 at the start of the next still make WILL ECHO.
void IDvTelnetProtocol::Parse(const BYTE* p, const BYTE* end) {
    while (p < end) {
        if (!inCommand_) {
            const BYTE* iac = std::find(p, end, IAC);
            if (iac != p && !dropData_) peer_.DeliverData(reinterpret_cast<const char*>(p), int(iac - p));
            if (iac == end) break;
            inCommand_ = true;
            command_ = 0;
            p = iac + 1;
            continue;
        }
        while (p < end && inCommand_) CommandByte(*p++);
        // The client's own window-size offer follows the first finished server command.
        if (!inCommand_) OfferWindowSizeIfDue();
    }
}

void IDvTelnetProtocol::CommandByte(BYTE b) {
    if (command_ == 0) {
        if (b == IAC) {
            EndCommand();
            const char escaped = char(IAC);
            if (!dropData_) peer_.DeliverData(&escaped, 1);
        } else if (b >= SB) {
            // SB and the four negotiation commands (250 to 254) need further bytes, so the command
            // is kept; 255 was handled above as an escaped data byte.
            command_ = b;
            if (b == SB) {
                subState_ = SubState::Normal;
                subnegotiationLength_ = 0;
            }
        } else {
            EndCommand();  // NOP, DM, GA and the rest carry nothing for us
        }
        return;
    }
    if (command_ == SB) {
        SubnegotiationByte(b);
        return;
    }
    const int echo = Negotiate(command_, b);
    EndCommand();
    // Called once Negotiate has released lock_, so the peer's handler does not run under it. A
    // value of -1 leaves the echo as it is.
    if (echo >= 0) peer_.SetLocalEcho(echo != 0);
}

// Returns the local echo wanted: 1 on, 0 off, -1 unchanged. An unrequested WILL ECHO is answered
// with DO and returns 0, since the server now echoes; a later WONT ECHO returns 1.
int IDvTelnetProtocol::Negotiate(BYTE command, BYTE option) {
    std::lock_guard guard(lock_);
    // A pending request of ours is answered by this command: acknowledge it silently, so that
    // answers are never answered again (RFC 854 loop avoidance).
    const bool pending = TakePending(command, option);
    int echo = -1;
    switch (command) {
        case WILL:
            if (option == OPT_BINARY) {
                if (!pending) Answer(DO, OPT_BINARY);
                flags_ |= TELNETFLAG_BINARY;
            } else if (!pending) {
                if (option == OPT_ECHO) echo = 0;
                Answer(option == OPT_ECHO || option == OPT_SGA ? DO : DONT, option);
            }
            break;
        case WONT:
            if (option == OPT_ECHO && !pending) echo = 1;
            break;
        case DO:
            switch (option) {
                case OPT_BINARY:
                    if (!pending) Answer(WILL, OPT_BINARY);
                    flags_ |= TELNETFLAG_BINARY;
                    break;
                case OPT_ECHO:
                    if (!pending) {
                        echo = 1;
                        Answer(WILL, OPT_ECHO);
                    }
                    break;
                case OPT_SGA:
                case OPT_TTYPE:
                    if (!pending) Answer(WILL, option);
                    break;
                case OPT_NAWS:
                    if (!pending) Answer(WILL, OPT_NAWS);
                    // Clearing the due flag keeps OfferWindowSizeIfDue, which runs right after
                    // this command, from offering again. The size follows the WILL, and is also
                    // sent when this DO answers our own offer.
                    flags_ = uint16_t((flags_ | TELNETFLAG_NAWS_AGREED) & ~TELNETFLAG_NAWS_OFFER_DUE);
                    SendWindowSize();
                    break;
                default:
                    if (!pending) Answer(WONT, option);
                    break;
            }
            break;
        case DONT:
            if (option == OPT_BINARY) flags_ &= uint16_t(~TELNETFLAG_BINARY);
            if (option == OPT_ECHO) echo = 0;
            if (option == OPT_NAWS) flags_ &= uint16_t(~(TELNETFLAG_NAWS_OFFER_DUE | TELNETFLAG_NAWS_AGREED));
            break;
        default:
            break;
    }
    return echo;
}

// Leaving the switch with break stores the byte, return drops it. FF FF stores a single FF, FF F0
// ends the block, and FF FB 01 is skipped whole as a stray negotiation.
void IDvTelnetProtocol::SubnegotiationByte(BYTE b) {
    switch (subState_) {
        case SubState::Normal:
            if (b == IAC) {
                subState_ = SubState::AfterIac;
                return;
            }
            break;
        case SubState::AfterIac:
            if (b == SE) {
                EndSubnegotiation();
                return;
            }
            subState_ = b >= WILL && b <= DONT ? SubState::SkipOne : SubState::Normal;
            if (b != IAC) return;
            break;
        case SubState::SkipOne:
            subState_ = SubState::Normal;
            return;
    }
    // Bytes beyond the buffer are dropped, but parsing goes on to IAC SE, so the stream stays in
    // step.
    if (subnegotiationLength_ < subnegotiation_.size()) subnegotiation_[subnegotiationLength_++] = b;
}

void IDvTelnetProtocol::EndSubnegotiation() {
    const size_t length = subnegotiationLength_;
    subnegotiationLength_ = 0;
    subState_ = SubState::Normal;
    EndCommand();
    // An empty block must stop here, as the buffer still holds bytes of an earlier one.
    if (length == 0) return;
    const BYTE option = subnegotiation_[0];
    std::lock_guard guard(lock_);
    if (option == OPT_TTYPE && length >= 2 && subnegotiation_[1] == TTYPE_SEND) {
        // IAC SB TTYPE IS <type> IAC SE, the type's own 0xFF bytes doubled (RFC 854).
        std::vector<BYTE> answer{IAC, SB, OPT_TTYPE, TTYPE_IS};
        // Room for the worst case, every type byte doubled, plus IAC SE. The type ANSI reserves 4
        // + 8 + 2 = 14 bytes and uses 10.
        answer.reserve(answer.size() + 2 * terminalType_.size() + 2);
        for (BYTE c : terminalType_) {
            answer.push_back(c);
            if (c == IAC) answer.push_back(IAC);
        }
        answer.push_back(IAC);
        answer.push_back(SE);
        peer_.SendToHost(answer.data(), int(answer.size()));
    } else if (option == OPT_AUTHENTICATION) {
        Answer(WONT, OPT_AUTHENTICATION);
    }
}

void IDvTelnetProtocol::OfferWindowSizeIfDue() {
    std::lock_guard guard(lock_);
    if ((flags_ & TELNETFLAG_NAWS_OFFER_DUE) == 0) return;
    // Cleared even if no request follows, so the offer is considered once per Reset. A count
    // already pending means an offer is under way.
    flags_ &= uint16_t(~TELNETFLAG_NAWS_OFFER_DUE);
    if (pendingLocal_[OPT_NAWS] == 0) Request(WILL, OPT_NAWS);
}

// Returns the caller's byte count, not the bytes sent: 41 FF 42 goes out as 41 FF FF 42 and
// returns 3. A failure returns -1 even if earlier blocks were sent.
int IDvTelnetProtocol::SendData(const BYTE* data, int length) {
    if (length <= 0) return length < 0 ? -1 : 0;
    BYTE block[kTelnetSendBlock];
    size_t used = 0;
    for (int i = 0; i < length; ++i) {
        // Keep room for a doubled byte, so that a pair never straddles two sends.
        if (used > sizeof block - 2) {
            if (!peer_.SendToHost(block, int(used))) return -1;
            used = 0;
        }
        block[used++] = data[i];
        if (data[i] == IAC) block[used++] = IAC;
    }
    if (used > 0 && !peer_.SendToHost(block, int(used))) return -1;
    return length;
}

// Unlike Request this counts nothing as pending, so Negotiate treats the server's reply as a new
// request.
void IDvTelnetProtocol::SendCommand(BYTE command, BYTE option) {
    const BYTE bytes[3] = {IAC, command, option};
    peer_.SendToHost(bytes, 3);
}

void IDvTelnetProtocol::SetBinaryMode(bool on) {
    std::lock_guard guard(lock_);
    if (on) {
        // Takes effect at once, without waiting for the server. Binary is negotiated separately
        // for each direction, hence WILL for our data and DO for the server's.
        flags_ |= TELNETFLAG_BINARY;
        Request(WILL, OPT_BINARY);
        Request(DO, OPT_BINARY);
    } else {
        // Counted as well: while requests cross, the server's DONT or WONT must not be taken
        // for the answer to a later WILL or DO.
        flags_ &= uint16_t(~TELNETFLAG_BINARY);
        Request(WONT, OPT_BINARY);
        Request(DONT, OPT_BINARY);
    }
}

void IDvTelnetProtocol::SetWindowSize(int columns, int rows) {
    const auto cap = [](int v) { return uint8_t(std::clamp(v, 0, 255)); };
    std::lock_guard guard(lock_);
    // Compares the capped values, so going from 300 to 400 columns, both 255, sends nothing.
    // Before the server agrees the size is only stored.
    if (cap(columns) == columns_ && cap(rows) == rows_) return;
    columns_ = cap(columns);
    rows_ = cap(rows);
    if (flags_ & TELNETFLAG_NAWS_AGREED) SendWindowSize();
}

bool IDvTelnetProtocol::TakePending(BYTE receivedCommand, BYTE option) {
    // DO and DONT answer our WILL and WONT, so they draw on the local counts; WILL and WONT answer
    // our DO and DONT. The caller holds lock_.
    uint16_t& count =
        receivedCommand == DO || receivedCommand == DONT ? pendingLocal_[option] : pendingRemote_[option];
    if (count == 0) return false;
    --count;
    return true;
}

void IDvTelnetProtocol::Request(BYTE command, BYTE option) {
    uint16_t& count = command == WILL || command == WONT ? pendingLocal_[option] : pendingRemote_[option];
    // Stops at the maximum instead of wrapping to 0, which would make outstanding replies look
    // like new requests. A WILL BINARY raises the count to 1, and the server's DO BINARY takes it
    // back to 0 unanswered.
    if (count < UINT16_MAX) ++count;
    Answer(command, option);
}

void IDvTelnetProtocol::Answer(BYTE command, BYTE option) {
    const BYTE bytes[3] = {IAC, command, option};
    peer_.SendToHost(bytes, 3);
}

// A window of 80 by 24 gives FF FA 1F 00 50 00 18 FF F0. The longest case, 255 by 255, takes 11
// bytes and fits the buffer. Callers hold lock_, so both values belong to the same size.
void IDvTelnetProtocol::SendWindowSize() {
    // RFC 1073: IAC SB NAWS width(16) height(16) IAC SE; a value byte 255 is doubled.
    BYTE bytes[13];
    size_t n = 0;
    bytes[n++] = IAC;
    bytes[n++] = SB;
    bytes[n++] = OPT_NAWS;
    for (BYTE value : {columns_, rows_}) {
        // The high byte is always 0 because SetWindowSize caps each value at 255.
        bytes[n++] = 0;
        bytes[n++] = value;
        if (value == IAC) bytes[n++] = IAC;
    }
    bytes[n++] = IAC;
    bytes[n++] = SE;
    peer_.SendToHost(bytes, int(n));
}

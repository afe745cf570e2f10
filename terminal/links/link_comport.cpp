/*
 * Runs a terminal session over a serial port. Open takes the options, opens and configures the
 * port, then starts a thread that waits for received characters and passes the port and the sink
 * to ReadSerialBlocks. Sending goes straight through the link's own handle. Both ways of stopping,
 * Close and the destructor, set stopFlag first and then call ClosePort, which ends the thread's
 * wait; only the destructor waits for the thread itself. closing_ is not reset, so a link serves
 * one session.
 */
#include "terminal/links/link_comport.h"

#include <cstdio>
#include <string>

#include "net/link_events.h"
#include "platform/comm.h"
#include "platform/files.h"
#include "platform/kernel.h"
#include "terminal/links/link_status.h"
#include "terminal/links/serial_io.h"
#include "common/kit/wait_cursor.h"

namespace {

const char* ParityName(int parity) {
    static const char* const kNames[] = {"None", "Odd", "Even", "Mark", "Space"};
    return parity >= 0 && parity <= COM_PARITY_SPACE ? kNames[parity] : "None";
}

const char* StopBitsName(int stopBits) {
    static const char* const kNames[] = {"1", "1.5", "2"};
    return stopBits >= 0 && stopBits <= COM_STOP_BITS_TWO ? kNames[stopBits] : "1";
}

// Names are joined with "/": hardware flow with DTR handshake and CTS gives "Hardware
// (DTR(H)/CTS)". A kind with none of its flags set falls through to "None".
std::string FlowText(int kind, uint16_t flags) {
    std::string names;
    auto add = [&](const char* name) {
        if (!names.empty()) names += '/';
        names += name;
    };
    if (kind == COM_FLOW_HARDWARE) {
        if (flags & COM_FLOW_FLAG_DTR_HANDSHAKE)
            add("DTR(H)");
        else if (flags & COM_FLOW_FLAG_DTR)
            add("DTR");
        if (flags & COM_FLOW_FLAG_DSR) add("DSR");
        if (flags & COM_FLOW_FLAG_RTS_HANDSHAKE)
            add("RTS(H)");
        else if (flags & COM_FLOW_FLAG_RTS)
            add("RTS");
        if (flags & COM_FLOW_FLAG_CTS) add("CTS");
        if (!names.empty()) return "Hardware (" + names + ")";
    } else if (kind == COM_FLOW_SOFTWARE) {
        if (flags & COM_FLOW_FLAG_XIN) add("RX");
        if (flags & COM_FLOW_FLAG_XOUT) add("TX");
        if (!names.empty()) return "Software (" + names + ")";
    }
    return "None";
}

// 2400000 / baud ms per byte, at least 50; a rate of 0 or below (a token's "0") takes the least.
DWORD WriteMultiplier(int baudRate) {
    constexpr DWORD kLeast = 50;
    if (baudRate <= 0) return kLeast;
    // 9600 baud gives 250; 115200 gives 20, which is raised to 50.
    DWORD perByte = 2400000u / DWORD(baudRate);
    return perByte < kLeast ? kLeast : perByte;
}

}  // namespace

IDvLink_COMPORT::~IDvLink_COMPORT() {
    // Set before the port closes, so that the thread, once woken, no longer reports
    // LINKSTATE_CLOSED to the sink.
    stopFlag = 1;
    if (port_ != INVALID_HANDLE_VALUE) {
        IDvWaitCursor cursor;
        // Aborts reads and writes still under way and drops what is buffered, so closing need not
        // wait for unsent output.
        PurgeComm(port_, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR);
        ClosePort();
    }
    if (thread_ != nullptr) {
        // Never free the link under its thread: after the bounded wait, wait on (still serving
        // sent messages); with its mask cleared the thread has nothing left to block on.
        if (!WaitForLinkThread(thread_, kComLinkStopWaitMs)) WaitForLinkThread(thread_, INFINITE);
        CloseHandle(thread_);
    }
    // Freed only after the thread has ended, so GetOptions stays valid during an event it was
    // still delivering.
    delete options_;
}

bool IDvLink_COMPORT::Open(IDvLinkOptions* options) {
    if (options_ != nullptr || port_ != INVALID_HANDLE_VALUE) {
        delete options;  // a second Open: the link keeps its first options and session
        return false;
    }
    // Gives null for options of another link type as well as for null; deleting null is harmless.
    options_ = dynamic_cast<IDvLinkOptions_COMPORT*>(options);
    if (options_ == nullptr) {
        delete options;
        return false;
    }
    // Filled in before the first Report, which passes it on as the host text.
    std::snprintf(portText_, sizeof portText_, "COM%d", options_->port);
    // After a failure the options stay with the link, so they can still be described, but a
    // further Open is refused.
    if (!OpenPort()) {
        Report(LINKEVT_CONNECT, LINKCONNECT_FAILED);
        return false;
    }
    // The thread's own handle to the port (see the header).
    if (DuplicateHandle(GetCurrentProcess(), port_, GetCurrentProcess(), &receivePort_, 0, FALSE,
                        DUPLICATE_SAME_ACCESS)) {
        // Created suspended so that thread_ is stored before the thread reports its connection;
        // otherwise IsConnected could still answer false while that event is handled.
        thread_ = CreateThread(nullptr, 0, ThreadMain, this, CREATE_SUSPENDED, nullptr);
        // Normally Receive closes this handle; without a thread nobody else would.
        if (thread_ == nullptr) CloseHandle(receivePort_);
    }
    if (thread_ == nullptr) {
        ClosePort();
        Report(LINKEVT_CONNECT, LINKCONNECT_FAILED);
        return false;
    }
    ResumeThread(thread_);
    return true;
}

bool IDvLink_COMPORT::OpenPort() {
    port_ = OpenComPort(options_->port);
    if (port_ == INVALID_HANDLE_VALUE) return false;
    // Printed before configuring, so that a warning from Configure appears below the settings it
    // concerns.
    ShowSettings();
    Configure();
    return true;
}

void IDvLink_COMPORT::ShowLine(const char* text) {
    if (sink != nullptr) sink->ShowLocalText(text, int(std::char_traits<char>::length(text)), 3);
}

void IDvLink_COMPORT::ShowSettings() {
    char line[96];
    ShowLine("");
    std::snprintf(line, sizeof line, "> COM Port     : COM%u", unsigned(options_->port));
    ShowLine(line);
    std::snprintf(line, sizeof line, "> Baud Rate    : %u", unsigned(options_->baudRate));
    ShowLine(line);
    std::snprintf(line, sizeof line, "> Data Bits    : %d", options_->dataBits);
    ShowLine(line);
    std::snprintf(line, sizeof line, "> Parity       : %s", ParityName(options_->parity));
    ShowLine(line);
    std::snprintf(line, sizeof line, "> Stop Bits    : %s", StopBitsName(options_->stopBits));
    ShowLine(line);
    ShowLine(("> Flow Control : " + FlowText(options_->flowKind, options_->flowFlags)).c_str());
    ShowLine("");
}

void IDvLink_COMPORT::ShowWarning(DWORD error) {
    char line[96];
    std::snprintf(line, sizeof line, "Warning(%u): SetCommState() failed! Default settings will be used.",
                  unsigned(error));
    ShowLine(line);
}

void IDvLink_COMPORT::Configure() {
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    // Read first so that the fields not set below keep the port's current values.
    GetCommState(port_, &dcb);
    dcb.BaudRate = DWORD(options_->baudRate);
    dcb.ByteSize = BYTE(options_->dataBits);
    dcb.Parity = BYTE(options_->parity);
    dcb.StopBits = BYTE(options_->stopBits);
    // The starting point is no flow control with DTR and RTS held on; the two cases below change
    // only what their kind covers.
    dcb.fOutxCtsFlow = 0;
    dcb.fOutxDsrFlow = 0;
    dcb.fDsrSensitivity = 0;
    dcb.fOutX = 0;
    dcb.fInX = 0;
    dcb.fAbortOnError = 0;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    const uint16_t flags = options_->flowFlags;
    if (options_->flowKind == COM_FLOW_HARDWARE) {
        // Handshake wins over the plain flag, as in FlowText. With neither flag the line is
        // switched off, unlike the default above.
        dcb.fDtrControl = (flags & COM_FLOW_FLAG_DTR_HANDSHAKE) ? DTR_CONTROL_HANDSHAKE
                          : (flags & COM_FLOW_FLAG_DTR)         ? DTR_CONTROL_ENABLE
                                                                : DTR_CONTROL_DISABLE;
        dcb.fOutxDsrFlow = (flags & COM_FLOW_FLAG_DSR) ? 1 : 0;
        dcb.fRtsControl = (flags & COM_FLOW_FLAG_RTS_HANDSHAKE) ? RTS_CONTROL_HANDSHAKE
                          : (flags & COM_FLOW_FLAG_RTS)         ? RTS_CONTROL_ENABLE
                                                                : RTS_CONTROL_DISABLE;
        dcb.fOutxCtsFlow = (flags & COM_FLOW_FLAG_CTS) ? 1 : 0;
    } else if (options_->flowKind == COM_FLOW_SOFTWARE) {
        dcb.fInX = (flags & COM_FLOW_FLAG_XIN) ? 1 : 0;
        dcb.fOutX = (flags & COM_FLOW_FLAG_XOUT) ? 1 : 0;
    }
    // A refusal is only shown: the port stays open and the timeouts are still set.
    if (!SetCommState(port_, &dcb)) ShowWarning(GetLastError());

    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = MAXDWORD;
    timeouts.ReadTotalTimeoutMultiplier = MAXDWORD;
    timeouts.ReadTotalTimeoutConstant = 0;
    timeouts.WriteTotalTimeoutMultiplier = WriteMultiplier(options_->baudRate);
    // The limit for one write is the multiplier times its bytes plus this constant: 10 bytes at
    // 9600 baud get 10 * 250 + 500 = 3000 ms.
    timeouts.WriteTotalTimeoutConstant = 500;
    if (!SetCommTimeouts(port_, &timeouts)) ShowWarning(GetLastError());
}

void IDvLink_COMPORT::Close(int reason) {
    // Stored before the port closes, because closing wakes the thread: with reason 0 its
    // LINKSTATE_CLOSED still goes out, with any other it is dropped.
    stopFlag = reason;
    if (port_ == INVALID_HANDLE_VALUE) return;
    IDvWaitCursor cursor;
    ClosePort();
}

void IDvLink_COMPORT::ClosePort() {
    HANDLE port = port_;
    // From here on Send, SendBreak and IsOpen treat the port as closed, while the local copy is
    // still needed to clear the mask.
    port_ = INVALID_HANDLE_VALUE;
    {
        std::lock_guard guard(maskLock_);
        // The flag covers a thread that is between two waits: clearing the mask alone would not
        // stop it from arming again and waiting on.
        closing_ = true;
        SetCommMask(port, 0);
    }
    CloseHandle(port);
}

bool IDvLink_COMPORT::ArmReceive(HANDLE port) {
    std::lock_guard guard(maskLock_);
    return !closing_ && SetCommMask(port, EV_RXCHAR);
}

int IDvLink_COMPORT::Send(const BYTE* data, int length) {
    if (port_ == INVALID_HANDLE_VALUE || length < 0) return -1;
    DWORD written = 0;
    if (!WriteFile(port_, data, DWORD(length), &written, nullptr)) return -1;
    // May be less than length: a serial write that runs into its timeout can succeed with only
    // part of the data written.
    return int(written);
}

bool IDvLink_COMPORT::SendBreak() {
    if (options_ == nullptr || port_ == INVALID_HANDLE_VALUE) return false;
    IDvWaitCursor cursor;
    SendSerialBreak(port_, options_->breakLength);
    return true;
}

bool IDvLink_COMPORT::IsConnected() {
    // thread_ stays set until the destructor, so after Close it is port_ that turns this false.
    return port_ != INVALID_HANDLE_VALUE && thread_ != nullptr;
}

bool IDvLink_COMPORT::IsOpen() {
    return port_ != INVALID_HANDLE_VALUE;
}

IDvLinkOptions* IDvLink_COMPORT::GetOptions() {
    return options_;
}

void IDvLink_COMPORT::GetDescription(IDvWideString* text) {
    if (text == nullptr) return;
    if (options_ == nullptr) {
        text->Assign(nullptr, 0);
        return;
    }
    FormatComPortSummary(*options_, *text);
}

int IDvLink_COMPORT::Report(int code, LPARAM detail) {
    return ReportEvent(LINK_COMPORT, code, detail, portText_, nullptr, 0);
}

DWORD IDvLink_COMPORT::ThreadMain(LPVOID link) {
    static_cast<IDvLink_COMPORT*>(link)->Receive();
    return 0;
}

void IDvLink_COMPORT::Receive() {
    // Set before the thread was resumed, and not touched by the link's other methods afterwards.
    const HANDLE port = receivePort_;
    // Both reports come before the first wait, so the sink learns of the connection before it gets
    // any received data.
    Report(LINKEVT_CONNECT, LINKCONNECT_CONNECTED);
    Report(LINKEVT_STATE, LINKSTATE_CONNECTED);
    // A failed wait is the end: the link closed (its mask cleared) or the line hung up.
    bool armed = ArmReceive(port);
    while (armed) {
        DWORD events = 0;
        if (!WaitCommEvent(port, &events, nullptr)) break;
        // A changed mask also ends the wait, with no event set. Arming again then tells the cases
        // apart: it fails when the link is closing, and otherwise the wait goes on.
        if (!(events & EV_RXCHAR)) {
            armed = ArmReceive(port);
            continue;
        }
        // The mask stays in force after a receive event, so the next wait needs no new arming.
        ReadSerialBlocks(port, sink);
    }
    CloseHandle(port);
    // Reached after a hang-up as well as after a close; ReportEvent lets it through only while
    // stopFlag is 0.
    Report(LINKEVT_STATE, LINKSTATE_CLOSED);
}

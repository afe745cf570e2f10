// IDvPingLink: ping and trace route in the terminal window as a link. Its worker thread sends
// ICMP echo requests and writes the results as local text lines through the sink; "Stop"
// (Close) closes the ICMP handle and wakes the ping's one-second pause, and the worker then
// prints its statistics (ping) or nothing more (trace route) and reports the link closed.
//
// Threads: the UI thread creates, opens, closes and deletes the link; only the worker uses the
// sink. Close may come at any moment, also before Open or while the name still resolves: the
// stop flag is checked before the ICMP handle is opened and before every echo. The destructor
// waits for the worker while it serves the messages the worker sends.
#pragma once

#include <atomic>
#include <cstdint>

#include "common/strings.h"
#include "net/network_connection.h"
#include "platform/icmp.h"
#include "terminal/links/link.h"
#include "tools/ping/ping_request.h"

// Hops a trace route tries before it gives up.
constexpr int kTraceRouteMaxHops = 128;
// Bytes of data a trace route echo carries.
constexpr WORD kTraceRouteDataBytes = 32;

// The reply buffer for `packetSize` bytes of echo data: a reply record, the data (at least 8
// bytes) and the 8 bytes of an ICMP error that follow it.
DWORD PingReplyBufferSize(int32_t packetSize);
// Appends a host name for the terminal: bytes below 0x20 and 0x7F (which would start control
// sequences there) are left out.
void AppendPrintableName(IDvByteString& out, const char* name);

class IDvPingLink : public IDvLink {
  public:
    // `useConnectionManager`: the worker brings the data connection up for hosts off this device.
    IDvPingLink(const IDvPingRequest& request, bool useConnectionManager);
    ~IDvPingLink() override;

    // The stop event and the worker thread (suspended). False when either cannot be made.
    bool Create();

    // Sending, breaks, window sizes, options and the description are the base's: typed bytes
    // are dropped and there is nothing to describe.
    bool Open(IDvLinkOptions* options) override;
    void Close(int reason) override;
    bool IsConnected() override;
    bool IsOpen() override;

  private:
    static DWORD ThreadMain(LPVOID self);
    void Run();
    // The target's address, or false (after its message) when the tool ends here.
    bool Resolve(IPAddr* address);
    void ProbeNetwork(HANDLE icmp, IPAddr address);
    void Ping(HANDLE icmp, IPAddr address);
    void TraceRoute(HANDLE icmp, IPAddr address);
    void Print(const char* text);
    void PrintStatus(int code, LPARAM detail);
    bool Stopping() const { return stopRequested_.load(); }

    IDvByteString host_;  // the target, extended with " (address)" once resolved
    int32_t replyTimeout_;
    int32_t packetSize_;
    bool audio_;
    bool trace_;
    std::atomic<bool> stopRequested_{false};
    std::atomic<HANDLE> icmp_{INVALID_HANDLE_VALUE};
    HANDLE thread_ = nullptr;
    HANDLE stopEvent_ = nullptr;
    std::atomic<bool> running_{false};
    bool socketsStarted_ = false;
    IDvNetworkConnectionSlot network_{nullptr};
};

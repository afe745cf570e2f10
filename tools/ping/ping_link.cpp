/*
 * Runs ping or trace route on a worker thread and prints the results through the sink. Create
 * makes the thread suspended, Open lets it go, and Run then resolves the host, opens the ICMP
 * handle, may bring the network up, and enters one of the two loops. The UI thread and the worker
 * share the stop flag, the stop event and the atomic ICMP handle. Close sets all three, which
 * breaks off a pending echo or pause, and the worker finds the flag at its next check. The
 * destructor closes the link and waits for the worker before it frees what the worker uses.
 */
#include "tools/ping/ping_link.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "net/link_events.h"
#include "platform/errors.h"
#include "platform/kernel.h"
#include "platform/net.h"
#include "terminal/links/link_options.h"
#include "terminal/links/link_status.h"

namespace {

constexpr int32_t kDefaultTimeout = 900;
constexpr int32_t kDefaultPacketSize = 32;
// The most echo data an IPv4 packet carries (65535 less the IPv4 and ICMP headers).
constexpr int32_t kMaxPacketSize = 65507;
// The pause after each reply, cut short by Stop.
constexpr DWORD kPingIntervalMs = 1000;
constexpr unsigned kLineFlags = LOCAL_TEXT_BREAK_BEFORE | LOCAL_TEXT_BREAK_AFTER;
constexpr char kStatisticsRule[] = "---------------------------";

// Formats one statistics value into `line`, cut to `size`. Zero milliseconds is shown as "<10 ms",
// as in the reply lines, and 12 becomes "12 ms" after the label.
void AppendRoundTrip(char* line, size_t size, const char* label, long value) {
    if (value < 1)
        std::snprintf(line, size, "%s<10 ms", label);
    else
        std::snprintf(line, size, "%s%ld ms", label, value);
}

}  // namespace

DWORD PingReplyBufferSize(int32_t packetSize) {
    // For 32 data bytes this gives the record plus 32 plus 8; for 1 byte the data part is raised
    // to 8, so that an ICMP error still has room.
    const DWORD data = DWORD(std::max<int32_t>(packetSize, int32_t(kIcmpErrorDataBytes)));
    return DWORD(sizeof(ICMP_ECHO_REPLY)) + data + kIcmpErrorDataBytes;
}

void AppendPrintableName(IDvByteString& out, const char* name) {
    if (!name) return;
    for (const char* c = name; *c; ++c) {
        // Unsigned, because with a signed char a byte such as 0xE9 would be negative, fall below
        // 0x20 and be dropped from the name.
        const auto byte = static_cast<unsigned char>(*c);
        if (byte >= 0x20 && byte != 0x7F) out.Append(c, 1);
    }
}

IDvPingLink::IDvPingLink(const IDvPingRequest& request, bool useConnectionManager)
    : replyTimeout_(request.replyTimeout),
      packetSize_(request.packetSize),
      audio_(request.audioFeedback),
      trace_(request.traceRoute) {
    host_.Assign(request.targetHost.Text(), request.targetHost.length);
    ws::WSADATA data;
    socketsStarted_ = ws::WSAStartup(0x0002, &data) == 0;
    EnableNetworkConnection(network_, useConnectionManager);
}

bool IDvPingLink::Create() {
    // Manual reset: once Close has signalled it, the event stays set, so a pause that begins later
    // ends at once too.
    stopEvent_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!stopEvent_) return false;
    thread_ = CreateThread(nullptr, 0, &IDvPingLink::ThreadMain, this, CREATE_SUSPENDED, nullptr);
    // The thread is still suspended here, so this store comes before the one in ThreadMain that
    // clears the flag. With a running thread a quick worker could finish first and the link would
    // look connected for good.
    if (thread_) running_.store(true);
    return thread_ != nullptr;
}

IDvPingLink::~IDvPingLink() {
    // Nothing is reported from here on; a report already on its way is served by the wait.
    stopFlag.store(1);
    Close(0);
    if (thread_) {
        // A link that was never opened still has a suspended thread, which would make the endless
        // wait below hang. Resuming a thread that already runs has no effect.
        ResumeThread(thread_);
        WaitForLinkThread(thread_, INFINITE);
        CloseHandle(thread_);
    }
    const HANDLE icmp = icmp_.exchange(INVALID_HANDLE_VALUE);
    if (icmp != INVALID_HANDLE_VALUE) IcmpCloseHandle(icmp);
    if (stopEvent_) CloseHandle(stopEvent_);
    // Only after the wait, because the worker uses the network connection and the socket functions
    // until Run ends.
    FreeNetworkConnection(network_);
    if (socketsStarted_) ws::WSACleanup();
}

bool IDvPingLink::Open(IDvLinkOptions* options) {
    // The options are owned by this call and not used, so they are freed even when Open fails.
    delete options;
    if (!thread_) return false;
    ResumeThread(thread_);
    return true;
}

void IDvPingLink::Close(int) {
    // The flag goes first: a worker released by the closed handle or the event looks at it next,
    // and would otherwise take the broken-off echo for an ICMP failure and print an error.
    stopRequested_.store(true);
    // Whoever takes the handle out of icmp_ closes it. The exchange gives it to one side only, so
    // Close, the worker and the destructor cannot close it twice.
    const HANDLE icmp = icmp_.exchange(INVALID_HANDLE_VALUE);
    if (icmp != INVALID_HANDLE_VALUE) IcmpCloseHandle(icmp);
    if (stopEvent_) SetEvent(stopEvent_);
    CancelNetworkConnection(network_);
    // Lets a link that is closed before Open run as well, so that its worker ends and reports the
    // closed state.
    if (thread_) ResumeThread(thread_);
}

bool IDvPingLink::IsConnected() {
    return running_.load();
}

bool IDvPingLink::IsOpen() {
    return true;
}

DWORD IDvPingLink::ThreadMain(LPVOID self) {
    auto* link = static_cast<IDvPingLink*>(self);
    link->Run();
    link->running_.store(false);
    return 0;
}

void IDvPingLink::Print(const char* text) {
    if (sink) sink->ShowLocalText(text, int(std::strlen(text)), kLineFlags);
}

void IDvPingLink::PrintStatus(int code, LPARAM detail) {
    IDvByteString text;
    if (FormatLinkStatusText(&text, code, detail, host_.Text(), nullptr, 0)) Print(text.Text());
}

void IDvPingLink::Run() {
    ReportEvent(LINK_NONE, LINKEVT_STATE, LINKSTATE_CONNECTED, nullptr, nullptr, 0);
    IPAddr address = 0;
    if (Resolve(&address)) {
        // A Stop that came meanwhile opens no handle: the tool ends without an echo.
        HANDLE icmp = Stopping() ? INVALID_HANDLE_VALUE : IcmpCreateFile();
        if (icmp != INVALID_HANDLE_VALUE) {
            icmp_.store(icmp);
            if (Stopping()) {
                // Close ran between the check and the store and closed nothing.
                const HANDLE left = icmp_.exchange(INVALID_HANDLE_VALUE);
                if (left != INVALID_HANDLE_VALUE) IcmpCloseHandle(left);
            }
            ProbeNetwork(icmp, address);
        }
        // After a Stop the tool is entered even without a handle. Its loop ends at the first
        // check, and a ping still prints its statistics, with 0 sent.
        if (icmp != INVALID_HANDLE_VALUE || Stopping()) {
            if (trace_)
                TraceRoute(icmp, address);
            else
                Ping(icmp, address);
        }
    }
    ReportEvent(LINK_NONE, LINKEVT_STATE, LINKSTATE_CLOSED, nullptr, nullptr, 0);
}

bool IDvPingLink::Resolve(IPAddr* address) {
    const char* host = host_.Text();
    // A dotted address needs no lookup and leaves host_ unextended. No connection is set up for it
    // here; ProbeNetwork does that later if an echo cannot leave.
    const ws::u_long numeric = ws::inet_addr(host);
    if (numeric != ws::INADDR_NONE) {
        *address = numeric;
        return true;
    }
    IDvNetworkConnection* network = network_.load();
    if (network && !IsLocalHost(host)) {
        PrintStatus(LINKEVT_NETWORK_PATH, LINKPATH_CHECKING);
        network->Establish(host, kNetworkSchemeNone);
    }
    PrintStatus(LINKEVT_RESOLVE, LINKRESOLVE_RESOLVING);
    const ws::hostent* found = ws::gethostbyname(host);
    if (!found || found->h_length != int(sizeof(IPAddr)) || !found->h_addr_list || !found->h_addr_list[0]) {
        PrintStatus(LINKEVT_RESOLVE, LINKRESOLVE_NOT_FOUND);
        return false;
    }
    // Copied at once, since the lookup result lies in storage that Winsock owns and reuses.
    std::memcpy(address, found->h_addr_list[0], sizeof(IPAddr));
    const char* dotted = ws::inet_ntoa(ws::in_addr{*address});
    host_.Append(" (", 2);
    host_.Append(dotted, int32_t(std::strlen(dotted)));
    host_.Append(")", 1);
    PrintStatus(LINKEVT_RESOLVE, LINKRESOLVE_FOUND);
    return true;
}

// Finds out whether the target can be reached before the tool starts, when no connection is held
// yet. One echo is tried: a reply shows that the network works, and a time-out shows that the
// packet could be sent. Any other error is taken as a missing route, and the connection is then
// brought up.
void IDvPingLink::ProbeNetwork(HANDLE icmp, IPAddr address) {
    IDvNetworkConnection* network = network_.load();
    if (!network || network->Connection() || IsLocalHost(host_.Text()) || Stopping()) return;
    BYTE data[kDefaultPacketSize] = {};
    BYTE reply[256];
    if (IcmpSendEcho(icmp, address, data, sizeof data, nullptr, reply, sizeof reply,
                     DWORD(kDefaultTimeout)) != 0)
        return;
    if (GetLastError() == IP_REQ_TIMED_OUT || Stopping()) return;
    PrintStatus(LINKEVT_NETWORK_PATH, LINKPATH_CHECKING);
    network->Establish(host_.Text(), kNetworkSchemeNone);
}

void IDvPingLink::Ping(HANDLE icmp, IPAddr address) {
    const DWORD timeout = DWORD(replyTimeout_ < 1 ? kDefaultTimeout : replyTimeout_);
    // Sizes below 1 become 32 and larger ones are cut to 65507, which also keeps the cast to WORD
    // in the send call lossless.
    const int32_t size = std::min(packetSize_ < 1 ? kDefaultPacketSize : packetSize_, kMaxPacketSize);
    const DWORD replySize = PingReplyBufferSize(size);
    std::unique_ptr<BYTE[]> request(new (std::nothrow) BYTE[size_t(size)]());
    std::unique_ptr<BYTE[]> replyBuffer(new (std::nothrow) BYTE[replySize]);
    if (!request || !replyBuffer) {
        Print("Out of memory error.");
        Print("PING operation aborted.");
        return;
    }
    char line[160];
    IDvByteString text;
    text.Assign("PING ", -1);
    text.Append(host_.Text(), host_.length);
    Print(text.Text());
    std::snprintf(line, sizeof line, "%d bytes of data.", int(size));
    Print(line);
    Print("");

    long sent = 0, received = 0, minimum = 0, maximum = 0, sum = 0;
    for (long sequence = 1;; ++sequence) {
        if (Stopping() || icmp == INVALID_HANDLE_VALUE) break;
        const DWORD count = IcmpSendEcho(icmp, address, request.get(), WORD(size), nullptr, replyBuffer.get(),
                                         replySize, timeout);
        const DWORD error = count ? IP_SUCCESS : GetLastError();
        if (!count && Stopping()) break;  // cut off by Stop: not sent
        // Set before the result is judged, so a timed-out or failed echo counts as sent and
        // therefore as lost.
        sent = sequence;
        ICMP_ECHO_REPLY reply{};
        // Copied out because a byte buffer need not be aligned for the record.
        if (count) std::memcpy(&reply, replyBuffer.get(), sizeof reply);
        const DWORD failure = count ? reply.Status : error;
        // Only a call that returned no reply counts as a time-out and lets the ping go on. It
        // skips the pause below, as the call has already waited for the time-out. Any other
        // failure ends the loop, and the statistics still follow.
        if (failure == IP_REQ_TIMED_OUT && !count) {
            std::snprintf(line, sizeof line, "SEQ= %ld,  Request timed out.", sequence);
            Print(line);
            continue;
        }
        if (failure != IP_SUCCESS) {
            Print("");
            std::snprintf(line, sizeof line, "Sending ICMP packet failed. (0x%08x)", unsigned(failure));
            Print(line);
            Print("PING operation aborted.");
            break;
        }
        const long time = long(reply.RoundTripTime);
        // The first reply sets both limits; compared with the initial 0, the minimum could never
        // rise above it.
        minimum = received == 0 ? time : std::min(minimum, time);
        maximum = received == 0 ? time : std::max(maximum, time);
        sum += time;
        ++received;
        if (audio_ && reply.DataSize == size && sink) sink->OnReceive("\a", 1);
        text.Assign(nullptr, 0);
        std::snprintf(line, sizeof line, "%u bytes from ", unsigned(reply.DataSize));
        text.Append(line, int32_t(std::strlen(line)));
        text.Append(host_.Text(), host_.length);
        text.Append(":", 1);
        Print(text.Text());
        if (time == 0)
            std::snprintf(line, sizeof line, "SEQ= %ld,  TIME= <10 ms,  TTL= %u", sequence,
                          unsigned(reply.Options.Ttl));
        else
            std::snprintf(line, sizeof line, "SEQ= %ld,  TIME= %ld ms,  TTL= %u", sequence, time,
                          unsigned(reply.Options.Ttl));
        Print(line);
        // The result of the wait is not needed, since the loop head checks the stop flag. The
        // Sleep keeps the interval when the wait itself fails, which would otherwise send echoes
        // without a pause.
        if (WaitForSingleObject(stopEvent_, kPingIntervalMs) == WAIT_FAILED) Sleep(kPingIntervalMs);
    }

    Print("");
    Print(kStatisticsRule);
    Print(" STATISTICS");
    Print(kStatisticsRule);
    // Whole percent, rounded down: 3 sent and 2 received give 100 / 3 = 33. With nothing sent the
    // division is skipped and 0 is shown.
    std::snprintf(line, sizeof line, "> Packets (%ld%% Packet Loss)",
                  sent ? (sent - received) * 100 / sent : 0L);
    Print(line);
    Print("");
    std::snprintf(line, sizeof line, "  - Sent     = %ld", sent);
    Print(line);
    std::snprintf(line, sizeof line, "  - Received = %ld", received);
    Print(line);
    std::snprintf(line, sizeof line, "  - Lost     = %ld", sent - received);
    Print(line);
    if (received > 0) {
        Print("");
        Print("> Approximate Round Trip Times");
        Print("");
        AppendRoundTrip(line, sizeof line, "  - Minimum  = ", minimum);
        Print(line);
        AppendRoundTrip(line, sizeof line, "  - Maximum  = ", maximum);
        Print(line);
        // Integer division, so the times 0, 0 and 1 average to 0 and appear as "<10 ms".
        AppendRoundTrip(line, sizeof line, "  - Average  = ", sum / received);
        Print(line);
    }
    Print(kStatisticsRule);
}

void IDvPingLink::TraceRoute(HANDLE icmp, IPAddr address) {
    const DWORD timeout = DWORD(replyTimeout_ < 1 ? kDefaultTimeout : replyTimeout_);
    const DWORD replySize = PingReplyBufferSize(kTraceRouteDataBytes);
    std::unique_ptr<BYTE[]> replyBuffer(new (std::nothrow) BYTE[replySize]);
    if (!replyBuffer) {
        Print("Out of memory error.");
        Print("TRACE ROUTE aborted.");
        return;
    }
    IDvByteString text;
    text.Assign("TRACE ROUTE to ", -1);
    text.Append(host_.Text(), host_.length);
    text.Append(".", 1);
    Print(text.Text());
    BYTE data[kTraceRouteDataBytes] = {};
    char line[96];
    // Each round sends one echo whose time to live is the hop number. The router that many steps
    // away lets it expire and answers with its own address, and the target itself answers with
    // IP_SUCCESS, which ends the trace. A hop that times out gets its line and the next one is
    // tried.
    for (int hop = 1; hop <= kTraceRouteMaxHops; ++hop) {
        if (Stopping() || icmp == INVALID_HANDLE_VALUE) return;
        IP_OPTION_INFORMATION options{BYTE(hop), 0, 0, 0, nullptr};
        const DWORD count = IcmpSendEcho(icmp, address, data, kTraceRouteDataBytes, &options,
                                         replyBuffer.get(), replySize, timeout);
        if (!count) {
            const DWORD error = GetLastError();
            if (Stopping()) return;
            if (error == IP_REQ_TIMED_OUT) {
                std::snprintf(line, sizeof line, "\x1b[7m %3d \x1b[0m Request timed out.", hop);
                Print(line);
                continue;
            }
            Print("");
            std::snprintf(line, sizeof line, "Sending ICMP packet failed. (0x%08x)", unsigned(error));
            Print(line);
            Print("TRACE ROUTE aborted.");
            return;
        }
        ICMP_ECHO_REPLY reply{};
        std::memcpy(&reply, replyBuffer.get(), sizeof reply);
        // Other statuses print nothing for this hop, and the trace moves on to the next.
        if (reply.Status != IP_SUCCESS && reply.Status != IP_TTL_EXPIRED_TRANSIT) continue;
        if (reply.RoundTripTime == 0)
            std::snprintf(line, sizeof line, "\x1b[7m %3d \x1b[0m RTT= <10 ms, ", hop);
        else
            std::snprintf(line, sizeof line, "\x1b[7m %3d \x1b[0m RTT= %u ms, ", hop,
                          unsigned(reply.RoundTripTime));
        text.Assign(line, -1);
        const IPAddr from = reply.Address;
        const ws::hostent* named =
            ws::gethostbyaddr(reinterpret_cast<const char*>(&from), int(sizeof from), ws::AF_INET);
        IDvByteString dotted;
        // Copied because inet_ntoa returns a buffer that its next call on the thread overwrites.
        dotted.Assign(ws::inet_ntoa(ws::in_addr{from}), -1);
        if (named && named->h_name && named->h_name[0]) {
            // The name comes from a reverse lookup of the answering address, so its control bytes
            // are filtered before it reaches the terminal.
            AppendPrintableName(text, named->h_name);
            text.Append(" (", 2);
            text.Append(dotted.Text(), dotted.length);
            text.Append(")", 1);
        } else {
            text.Append(dotted.Text(), dotted.length);
        }
        Print(text.Text());
        if (reply.Status == IP_SUCCESS) {
            Print("");
            Print("TRACE ROUTE completed!");
            return;
        }
    }
    Print("");
    std::snprintf(line, sizeof line, "Failed to reach the host in %d hops.", kTraceRouteMaxHops);
    Print(line);
    Print("TRACE ROUTE aborted.");
}

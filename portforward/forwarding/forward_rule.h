// The forwards of one port-forwarding session: one record per forward, in two lists (local and
// dynamic forwards; remote forwards), and the reading of a forward's text.
//
// Threads: the lists are filled on the UI thread before the connection thread starts. After
// that the connection thread and the accept threads write a forward's port (once the system or
// the server chose it) and its error; the UI thread reads them only after LINKEVT_SSH_STARTED.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

// The error a refused remote forward is marked with (WSAEINVAL).
constexpr int32_t kForwardRefusedError = 10022;
constexpr int32_t kMaxForwardPort = 65535;

struct IDvForwardSpec {
    // Local forwards: the address to listen on; remote forwards: the address the server is
    // asked to bind. Empty: the gateway mode decides.
    std::string bindHost;
    // Local: the listening port; remote: the server's. 0 until the system or server chose one.
    std::atomic<int32_t> port = 0;
    // Where a forwarded connection goes; empty for a dynamic (SOCKS) forward.
    std::string targetHost;
    int32_t targetPort = 0;
    // 0 while usable, else the socket error that stopped the forward.
    std::atomic<int32_t> error = 0;
    IDvForwardSpec* next = nullptr;

    bool IsDynamic() const { return targetHost.empty(); }
};

// A singly linked list of forwards with the gateway mode of its direction; owns its forwards.
struct IDvForwardSpecList {
    static constexpr uint8_t kGatewayMode = 0x01;

    uint8_t flags = 0;
    IDvForwardSpec* first = nullptr;

    IDvForwardSpecList() = default;
    IDvForwardSpecList(const IDvForwardSpecList&) = delete;
    IDvForwardSpecList& operator=(const IDvForwardSpecList&) = delete;
    ~IDvForwardSpecList() { Clear(); }

    // A new forward at the head with copies of the texts (null: empty); null when memory runs out
    // (nothing is added then).
    IDvForwardSpec* Add(const char* bindHost, int32_t port, const char* targetHost, int32_t targetPort);
    // Frees every forward; the flags stay.
    void Clear();
    // Turns the list around (additions go to the head; the token's order is wanted).
    void Reverse();
    bool GatewayMode() const { return (flags & kGatewayMode) != 0; }
    int32_t Count() const;
};

// A forward text "[bindhost:]port:host:port", split from the right so that the bind host may
// itself hold colons (IPv6). False when fewer than two colons are there or a port is not in
// 0..65535. Ports are read as atoi does: text that is no number gives 0.
bool SplitForwardSpec(const std::string& text, std::string* bindHost, int32_t* firstPort, std::string* host,
                      int32_t* secondPort);
// A dynamic forward's text "[bindhost:]port", split at the first colon. False for a port that
// is not in 0..65535.
bool SplitDynamicSpec(const std::string& text, std::string* bindHost, int32_t* port);

// The socket link base of the Telnet and TCP direct links: resolves and connects (directly,
// after bringing up the data connection through the connection manager, or through a proxy),
// runs one receive thread and closes.
//
// Threads: Open, Close, Send and the queries run on the UI thread; connecting, receiving and
// every event happen on the receive thread. The socket is handed over by atomic exchange, so
// exactly one side closes it; closing it from the UI thread wakes the receive thread out of
// connect, select or recv (the platform's socket semantics), and the descriptor is released
// only once that thread has left the call.
//
// Ending: Stop closes and waits for the receive thread while serving the messages sent to the
// waiting thread (a link event the receive thread is blocked in). A holder that sees Stop fail
// must leave the link unfreed; the destructor itself never frees the link under a running
// thread (it keeps waiting after its bounded wait). A link is deleted on receipt of the posted
// LINKSTATE_CLOSED or from ordinary UI code, never inside the handler of one of its sent events
// (its thread waits for that handler to return).
#pragma once

#include <atomic>
#include <mutex>

#include "net/network_connection.h"
#include "platform/net.h"
#include "terminal/links/link.h"
#include "terminal/links/link_options.h"

// How long Stop waits for the receive thread before reporting that it still runs.
constexpr DWORD kTcpLinkStopWaitMs = 2100;
// Bytes read from the socket at a time.
constexpr int kTcpLinkReadSize = 2048;

class IDvLink_TCP : public IDvLink {
  public:
    ~IDvLink_TCP() override;

    void Close(int reason) override;
    bool IsConnected() override;
    bool IsOpen() override;
    IDvLinkOptions* GetOptions() override;
    void GetDescription(IDvWideString* text) override;

    // Closes with reason 1 (no further events) and waits up to the time for the receive
    // thread. True when it has ended (or never started): the link may then be deleted at once.
    bool Stop(DWORD milliseconds);

    // The data connection of the link, enabled by its creator (EnableNetworkConnection) before
    // Open when the connection manager is to be used.
    IDvNetworkConnectionSlot networkConnection{nullptr};

  protected:
    // Calls WSAStartup (version 2.0); the destructor calls WSACleanup.
    IDvLink_TCP(LinkType kind, unsigned defaultPort);

    // Open's common part: keeps the options as owned (also on failure), takes the host and
    // port from the given blocks of them and starts the receive thread. False when the host is
    // empty, Open was already called or the thread cannot be created.
    bool Start(IDvLinkOptions* options, IDvLinkOptions::OPT_BASE::TCPIP* tcpip, int port);
    // Derived destructors call this first, so that the thread has ended before their members go.
    void StopThread();

    // The receive thread's body: Connect, the session, then EndSession.
    virtual void Run() = 0;
    // The connect steps with their events; true when the socket is a channel to the host.
    bool Connect();
    // Closes the socket, frees the data connection and reports LINKSTATE_CLOSED.
    void EndSession();
    int Report(int code, LPARAM detail);

    ws::SOCKET Socket() const { return socket_.load(); }
    // The whole block, continuing short sends; false on failure or without a socket.
    bool SendAll(const BYTE* data, int length);

  private:
    static DWORD ThreadMain(LPVOID link);
    // Makes a new socket the link's, closing the previous one. False when the socket cannot be
    // created or the link is being closed.
    bool NewSocket();
    bool ConnectTo(ws::u_long address);
    bool ConnectThroughProxy(const IDvProxySettings& proxy);
    void SetAddressText(const char* text);
    void CloseSocket();

    const LinkType kind_;
    const unsigned defaultPort_;
    bool started_ = false;
    std::atomic<ws::SOCKET> socket_{ws::INVALID_SOCKET};
    std::atomic<bool> closing_{false};
    HANDLE thread_ = nullptr;
    IDvLinkOptions* options_ = nullptr;                 // owned
    IDvLinkOptions::OPT_BASE::TCPIP* tcpip_ = nullptr;  // inside options_
    unsigned port_ = 0;
    std::mutex addressLock_;  // the address text is written by the receive thread, read by the UI
};

// The SSH2 session of the port-forwarding program (RFC 4254 §7): instead of a terminal channel
// it listens for the local and dynamic forwards, opens a "direct-tcpip" channel for every
// connection accepted there (after a SOCKS exchange for dynamic forwards), asks the server for
// the remote forwards ("tcpip-forward") and takes the "forwarded-tcpip" channels the server
// opens for them. A bridge thread per forwarded connection pumps the socket into its channel;
// the packet loop writes the channel's data into the socket.
//
// Threads: Run, the dispatcher and the sinks are on the connection thread; one accept thread
// per listener, one bridge thread per open forwarded connection and one connect thread per
// "forwarded-tcpip" open that is being connected. Close may come from the UI thread. The
// destructor waits for every thread of the forwarder to end before anything is freed.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "common/thread_count.h"
#include "platform/kernel.h"
#include "platform/net.h"
#include "portforward/forwarding/forward_listener.h"
#include "portforward/forwarding/forward_rule.h"
#include "portforward/forwarding/socks_negotiations.h"
#include "portforward/forwarding/socks_request_reader.h"
#include "ssh/ssh2/ssh2_connection.h"

class IDvSSH_CommonOptions;

// What every forwarding channel offers the server.
constexpr int32_t kForwardChannelWindow = 0x20000;
constexpr int32_t kForwardChannelMaxPacket = 32768;
// How long Close waits for each accept thread once its socket is closed.
constexpr DWORD kAcceptThreadWaitMilliseconds = 5000;
// How long a bridge whose client has ended its data waits for the server to end the channel
// (its EOF or CLOSE); then the channel is closed from this side.
constexpr DWORD kBridgeHalfClosedMilliseconds = 60000;

// Details of LINKEVT_BRIDGE.
constexpr intptr_t BRIDGE_LOCAL_OPENED = 11;
constexpr intptr_t BRIDGE_LOCAL_CLOSED = 12;
constexpr intptr_t BRIDGE_REMOTE_OPENED = 13;
constexpr intptr_t BRIDGE_REMOTE_CLOSED = 14;

class IDvSsh2Forwarder : public IDvSsh2Connection {
  public:
    enum class BridgeKind { Local = 1, Remote = 2 };

    IDvSsh2Forwarder() = default;
    // Closes the listeners and waits for every thread of the forwarder.
    ~IDvSsh2Forwarder() override;

    // The whole session on the socket (not owned): transport and login, the listeners, the
    // remote forwards, then the packet loop until the connection ends. The lists are not
    // owned and must outlive the forwarder. True when the packet loop was reached.
    bool Run(ws::SOCKET socket, const uint8_t* methods, IDvSSH_CommonOptions* options,
             IDvForwardSpecList* local, IDvForwardSpecList* remote);
    void Close(const char* message, int32_t code, uint32_t reason = SSH_DISCONNECT_BY_APPLICATION) override;

    // The forward lists (not owned) that Run serves; Run sets them, a caller that attached the
    // socket itself sets them before asking for remote forwards.
    void SetForwardLists(IDvForwardSpecList* local, IDvForwardSpecList* remote) {
        local_ = local;
        remote_ = remote;
    }
    // "tcpip-forward" for the forward, before the packet loop runs; the reply fills a port of 0.
    // False (the forward marked refused) when the server refuses or the session ends.
    bool RequestRemoteForward(bool gateway, IDvForwardSpec& spec);
    // "direct-tcpip" for a channel the accept loop made (unconfirmed, relay socket set); the
    // bridge starts when the server confirms. False when the open was not sent.
    bool OpenDirectChannel(IDvSsh2Channel& channel, const char* host, int32_t port, const char* originator,
                           int32_t originatorPort);

    // The SOCKS5 user name and password (none: no authentication); set before Run.
    void SetSocksCredentials(const IDvSocksCredentials* credentials) { socksCredentials_ = credentials; }
    IDvForwardListenerList& Listeners() { return listeners_; }

  protected:
    void OnChannelOpen(const uint8_t* payload, int32_t length) override;
    void OnChannelMessage(const uint8_t* payload, int32_t length) override;
    // Marked channels are purged, and the loop goes on with no channel open.
    bool ServiceChannels() override;

  private:
    struct AcceptContext;
    struct BridgeContext;

    void StartListeners();
    bool StartListener(IDvForwardSpec& spec, bool gateway);
    static DWORD AcceptThread(LPVOID context);
    void AcceptLoop(IDvForwardListener& listener, IDvForwardSpec& spec);
    // One accepted connection: the SOCKS exchange for a dynamic forward, then the channel open.
    void AcceptConnection(IDvForwardListener& listener, IDvForwardSpec& spec, ws::SOCKET client,
                          const ws::sockaddr_in& peer);
    // A dynamic forward's client whose SOCKS request has been read whole (on a thread of
    // negotiations_): the channel open, or the failure reply.
    void OnSocksRequest(ws::SOCKET client, IDvSocksRequestReader& reader, const ws::sockaddr_in& peer);
    // A channel for the client in held (taken out of it) and the "direct-tcpip" open; the SOCKS
    // reply of the version first when there is one.
    void OpenForClient(std::atomic<ws::SOCKET>& held, const std::string& host, int32_t port, uint8_t version,
                       const ws::sockaddr_in& peer);
    // The open confirmation's hook: starts the bridge thread.
    static bool StartBridge(IDvSsh2Session& session, IDvSsh2Channel& channel, const uint8_t* payload,
                            int32_t length);
    bool StartThread(LPTHREAD_START_ROUTINE entry, void* context, IDvSsh2Channel* channel);
    static DWORD BridgeThread(LPVOID context);
    static DWORD RemoteConnectThread(LPVOID context);
    void RunBridge(IDvSsh2Channel& channel, BridgeKind kind);
    bool AcceptRemoteChannel(const std::string& host, int32_t port, uint32_t sender, uint32_t window,
                             uint32_t maxPacket);

    IDvForwardSpecList* local_ = nullptr;
    IDvForwardSpecList* remote_ = nullptr;
    IDvForwardListenerList listeners_;
    const IDvSocksCredentials* socksCredentials_ = nullptr;
    IDvThreadCount threads_;  // accept, negotiation, bridge and connect threads
    IDvSocksNegotiations negotiations_{
        socksCredentials_, threads_,
        [this](ws::SOCKET client, IDvSocksRequestReader& reader, const ws::sockaddr_in& peer) {
            OnSocksRequest(client, reader, peer);
        }};
};

// The server's data into the forwarded socket (the channel is the context); what the socket
// does not take at once waits in the channel (IDvSsh2Connection::DeliverToRelaySocket).
void Ssh2ChannelToSocket(const uint8_t* bytes, int32_t length, void* channel);
// Makes the socket the channel's relay socket, non-blocking.
void AttachRelaySocket(IDvSsh2Channel& channel, ws::SOCKET s);
// The server's end of data: the channel is closed and its socket shut down.
void CloseChannelOnEof(IDvSsh2Session& session, IDvSsh2Channel& channel);
// The dotted local address of a connected socket.
bool GetLocalAddressText(ws::SOCKET s, std::string* text);

// The SSH-1 session of the port-forwarding program: after the login it asks the server for the
// remote forwards (SSH_CMSG_PORT_FORWARD_REQUEST), starts the shell that protocol 1 needs before
// forwarded traffic flows (its output is dropped), then listens for the local and dynamic
// forwards and opens a port (SSH_MSG_PORT_OPEN) for every connection accepted there, after the
// SOCKS exchange for dynamic ones. The server's port opens for remote forwards are connected
// to their local targets. A bridge thread per forwarded connection pumps the socket into the
// session; the packet loop writes the server's channel data into the socket, which is
// non-blocking: what a client does not take at once waits in its channel.
//
// Threads: Run and the message handling are on the connection thread; one accept thread per
// listener and one bridge thread per channel (a remote forward's bridge connects its target
// first, so a target that does not answer holds no other channel). Close may come from the UI thread. The
// destructor waits for every thread.
#pragma once

#include <cstdint>
#include <string>

#include "common/thread_count.h"
#include "platform/kernel.h"
#include "platform/net.h"
#include "portforward/forwarding/forward_listener.h"
#include "portforward/forwarding/forward_rule.h"
#include "portforward/forwarding/socks_request_reader.h"
#include "portforward/forwarding/ssh1_channel.h"
#include "ssh/ssh1/ssh1_session.h"

class IDvSsh1Forwarder final : public IDvSsh1Session {
  public:
    enum class BridgeKind { Local = 1, Remote = 2 };

    IDvSsh1Forwarder() = default;
    // Closes the listeners and channels and waits for every thread of the forwarder.
    ~IDvSsh1Forwarder() override;

    // The whole session on the socket (not owned); the lists are not owned and outlive the
    // forwarder. True when the packet loop was reached.
    bool Run(ws::SOCKET socket, IDvSSH::OPT_LINK* options, IDvForwardSpecList* local,
             IDvForwardSpecList* remote);
    void Close(const char* text, int32_t code) override;

    // Before the shell starts; a refusal (or a forward without target) marks the forward refused.
    bool RequestRemoteForward(IDvForwardSpec& spec);
    // A channel for the accepted socket (owned from here on) and its SSH_MSG_PORT_OPEN. False,
    // with the socket closed, when the open could not be sent.
    bool OpenPort(ws::SOCKET s, const char* host, int32_t port);

    // The SOCKS5 user name and password (none: no authentication); set before Run.
    void SetSocksCredentials(const IDvSocksCredentials* credentials) { socksCredentials_ = credentials; }
    IDvForwardListenerList& Listeners() { return listeners_; }
    IDvSsh1ChannelList& Channels() { return channels_; }

  protected:
    bool OnChannelMessage(const uint8_t* payload, int32_t length) override;

  private:
    struct AcceptContext;
    struct BridgeContext;

    // The server's SSH_MSG_PORT_OPEN: connected when it names a remote forward's target.
    void FindRemoteSpec(const uint8_t* payload, int32_t length);
    // A channel for the open whose bridge connects the target; false when none could start.
    bool ConnectRemoteTarget(const std::string& host, int32_t port, uint32_t remoteId);
    // On the bridge thread: connects the target and answers the server's open either way;
    // true once the channel is open.
    bool AnswerRemoteOpen(IDvSsh1Channel& channel, const std::string& host, int32_t port);
    void SendChannelNumber(uint8_t type, uint32_t number);
    void StartListeners();
    // A remote bridge connects the host and port first.
    bool StartBridge(const IDvSsh1ChannelRef& channel, BridgeKind kind, const std::string& host,
                     int32_t port);
    static DWORD AcceptThread(LPVOID context);
    void AcceptLoop(IDvForwardListener& listener, IDvForwardSpec& spec);
    void AcceptConnection(IDvForwardListener& listener, const IDvForwardSpec& spec, ws::SOCKET client);
    static DWORD BridgeThread(LPVOID context);
    void RunBridge(IDvSsh1Channel& channel, BridgeKind kind);

    IDvForwardSpecList* local_ = nullptr;
    IDvForwardSpecList* remote_ = nullptr;
    IDvForwardListenerList listeners_;
    IDvSsh1ChannelList channels_;
    const IDvSocksCredentials* socksCredentials_ = nullptr;
    IDvThreadCount threads_;  // accept and bridge threads
};

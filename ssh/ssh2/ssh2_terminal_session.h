// The terminal program's SSH2 session: the transport start and login, one "session" channel
// with a pseudo-terminal and a shell (RFC 4254 §6), and the packet loop until the session ends.
// The client driver runs it on the connect thread and reaches it from the UI thread for typed
// input, window changes and the disconnect (IDvSsh2Session::Close).
//
// Threads: Run and everything it calls are on the connect thread. Send and ResizeTerminal may be
// called from any thread while Run is running; they fail once the terminal channel is gone.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <unordered_map>

#include "common/strings.h"
#include "common/thread_count.h"
#include "platform/kernel.h"
#include "platform/net.h"
#include "ssh/ssh2/ssh2_connection.h"
#include "ssh/x11/x11_display.h"
#include "ssh/x11/x11_handoff.h"
#include "ssh/x11/x11_limits.h"
#include "ssh/x11/x11_setup_check.h"

class IDvSSH_CommonOptions;

// The request that asks the server to forward its agent socket (OpenSSH PROTOCOL.agent).
constexpr char kAgentForwardingRequest[] = "auth-agent-req@openssh.com";
constexpr char kOpenChannelFailedText[] = "Opening a communication channel failed.";
constexpr char kPtyDeniedText[] = "Terminal assignment request denied.";
constexpr char kShellFailedText[] = "Starting a shell on the remote host failed.";
// X11 forwarding (RFC 4254 §6.3.1) with a fake MIT-MAGIC-COOKIE-1 of kX11CookieBytes random
// bytes, and the channels the server opens back for it and for the agent.
constexpr char kX11ForwardingRequest[] = "x11-req";
constexpr char kX11ChannelType[] = "x11";
constexpr char kAgentChannelType[] = "auth-agent@openssh.com";
// What the channels the server opens offer it.
constexpr int32_t kX11ChannelWindow = 0x20000;
constexpr int32_t kX11ChannelMaxPacket = 0x8000;
constexpr int32_t kAgentChannelWindow = 0x10000;
constexpr int32_t kAgentChannelMaxPacket = 0x4000;
// The detail of LINKEVT_SSH_REQUESTED, _READY, _STARTED and _DENIED for protocol 2.
constexpr intptr_t kSshEventProtocol2 = 2;

class IDvSsh2TerminalSession : public IDvSsh2Connection {
  public:
    IDvSsh2TerminalSession();
    // Ends the X11 relays and waits for their threads.
    ~IDvSsh2TerminalSession() override;

    // The whole session on the socket (not owned; forgotten when the run ends): transport,
    // login, terminal, packet loop, then Close. The server's output goes to sink(context) once
    // the shell is granted. True when the packet loop ran.
    bool Run(ws::SOCKET socket, const uint8_t* methods, IDvSSH_CommonOptions* options, IDvSsh2DataSink sink,
             void* context);
    // The terminal channel, the forwarding requests, the pseudo-terminal and the shell. False
    // (the session closed with the reason reported) when the channel, pty or shell is refused.
    bool OpenTerminal(IDvSsh2DataSink sink, void* context);

    // Typed input to the shell. Without wait it never waits for the server's window: the count
    // taken (short when the channel's send queue is full). With wait, as WriteChannel: all of
    // it or -1. -1 when there is no terminal channel (any more).
    int32_t Send(const uint8_t* bytes, int32_t length, bool wait = false);
    // "window-change" for the terminal channel.
    bool ResizeTerminal(uint32_t columns, uint32_t rows, uint32_t widthPixels, uint32_t heightPixels);
    // A use of the terminal channel, or null before it is open and after it is removed.
    IDvSsh2ChannelRef TerminalChannel();

    // "x11-req" for the display of the options (keyed string 2) with a new fake cookie; true
    // when the server granted it.
    bool RequestX11Forwarding();
    bool X11Granted() const { return x11Granted_; }

    // Agent forwarding is asked for (the driver sets it before Run when the feature is on);
    // after OpenTerminal it tells whether the server granted it.
    void EnableAgentForwarding() { agentForwarding_ = true; }
    bool AgentForwarding() const { return agentForwarding_; }

  protected:
    void OnChannelRemoved(IDvSsh2Channel& channel) override;
    // "x11" and agent channels while that forwarding was granted; every other open is refused.
    void OnChannelOpen(const uint8_t* payload, int32_t length) override;
    bool ServiceChannels() override;

  private:
    // What one X11 or agent channel keeps beside the channel record; made and freed on the
    // reading thread, where its sink runs.
    struct ForwardedChannel;
    struct X11Start;

    void OpenX11Channel(uint32_t sender, uint32_t window, uint32_t maxPacket);
    void OpenAgentChannel(uint32_t sender, uint32_t window, uint32_t maxPacket);
    // Waits for the setup to check out, connects to the display and relays; the channel is
    // closed when the setup is refused or late, or the display cannot be reached.
    static DWORD X11RelayThread(LPVOID start);
    // The display's bytes into the channel until either side ends.
    void RelaySocketToChannel(IDvSsh2Channel& channel);
    static void OnX11ChannelData(const uint8_t* bytes, int32_t length, void* forwarded);
    static void OnAgentChannelData(const uint8_t* bytes, int32_t length, void* forwarded);
    static void OnForwardedChannelEof(IDvSsh2Session& session, IDvSsh2Channel& channel);

    // The terminal channel's reply hook for "shell": the terminal is granted and the output
    // starts to flow to the sink.
    static bool OnShellGranted(IDvSsh2Session& session, IDvSsh2Channel& channel, const uint8_t* payload,
                               int32_t length);
    void SetTerminalChannel(IDvSsh2ChannelRef channel);
    void Notify(int32_t code, intptr_t argument);

    CRITICAL_SECTION terminalLock_;
    IDvSsh2ChannelRef terminal_;  // guarded by terminalLock_
    IDvSsh2DataSink sink_ = nullptr;
    void* sinkContext_ = nullptr;
    // Read by the UI thread for the session report.
    std::atomic<bool> agentForwarding_ = false;
    std::atomic<bool> x11Granted_ = false;
    // The cookie sent with "x11-req", in the hexadecimal form the request carries: the X11
    // connections the server opens back must present it.
    IDvX11FakeCookie x11Cookie_;
    // By local channel number; on the reading thread only.
    std::unordered_map<uint32_t, std::unique_ptr<ForwardedChannel>> forwarded_;
    IDvThreadCount relayThreads_;
};

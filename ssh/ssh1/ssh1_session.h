// The client side of SSH protocol 1.5 on a connected socket whose identification lines are
// exchanged: the server-key/host-key exchange with the double-RSA-encrypted session key, the
// host-key check, password and RSA logins, optional zlib compression, a pseudo-terminal with a
// shell and the interactive loop. IDvSsh1Session is the protocol; IDvSsh1TerminalSession is
// the terminal program's session on it.
//
// Threads: Run and everything it calls run on the connect thread (the reading thread);
// SendPacket (terminal input), SendWindowSize and Close may come from other threads, each packet
// under the send lock. Each forwarded X11 connection has a relay thread that reads its display.
#pragma once

#include <zlib.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "common/strings.h"
#include "common/thread_count.h"
#include "platform/net.h"
#include "ssh/agent/agent_protocol.h"
#include "ssh/options/ssh_options.h"
#include "ssh/ssh1/ssh1_cipher.h"
#include "ssh/ssh1/ssh1_relayed_socket.h"
#include "ssh/x11/x11_display.h"

// Message numbers (SSH 1.5 protocol).
enum : uint8_t {
    SSH1_MSG_DISCONNECT = 1,
    SSH1_SMSG_PUBLIC_KEY = 2,
    SSH1_CMSG_SESSION_KEY = 3,
    SSH1_CMSG_USER = 4,
    SSH1_CMSG_AUTH_RSA = 6,
    SSH1_SMSG_AUTH_RSA_CHALLENGE = 7,
    SSH1_CMSG_AUTH_RSA_RESPONSE = 8,
    SSH1_CMSG_AUTH_PASSWORD = 9,
    SSH1_CMSG_REQUEST_PTY = 10,
    SSH1_CMSG_WINDOW_SIZE = 11,
    SSH1_CMSG_EXEC_SHELL = 12,
    SSH1_SMSG_SUCCESS = 14,
    SSH1_SMSG_FAILURE = 15,
    SSH1_CMSG_STDIN_DATA = 16,
    SSH1_SMSG_STDOUT_DATA = 17,
    SSH1_SMSG_STDERR_DATA = 18,
    SSH1_SMSG_EXITSTATUS = 20,
    SSH1_MSG_CHANNEL_OPEN_CONFIRMATION = 21,
    SSH1_MSG_CHANNEL_OPEN_FAILURE = 22,
    SSH1_MSG_CHANNEL_DATA = 23,
    SSH1_MSG_CHANNEL_CLOSE = 24,
    SSH1_MSG_CHANNEL_CLOSE_CONFIRMATION = 25,
    SSH1_SMSG_X11_OPEN = 27,
    SSH1_MSG_PORT_OPEN = 29,
    SSH1_CMSG_AGENT_REQUEST_FORWARDING = 30,
    SSH1_SMSG_AGENT_OPEN = 31,
    SSH1_MSG_IGNORE = 32,
    SSH1_CMSG_EXIT_CONFIRMATION = 33,
    SSH1_CMSG_X11_REQUEST_FORWARDING = 34,
    SSH1_MSG_DEBUG = 36,
    SSH1_CMSG_REQUEST_COMPRESSION = 37,
};

// Session state bits.
constexpr uint16_t kSsh1ShellGranted = 0x0002;
constexpr uint16_t kSsh1LoopRunning = 0x0004;
constexpr uint16_t kSsh1Dead = 0x1000;

constexpr int32_t kSsh1SessionIdBytes = 16;

using IDvSsh1DataSink = void (*)(const uint8_t* bytes, int32_t length, void* context);

class IDvSsh1Session {
  public:
    IDvSsh1Session() = default;
    IDvSsh1Session(const IDvSsh1Session&) = delete;
    IDvSsh1Session& operator=(const IDvSsh1Session&) = delete;
    virtual ~IDvSsh1Session();

    void SetDataFolder(LPCWSTR folder) { dataFolder_.Reset(folder); }
    // Agent forwarding is asked for before the shell (set before Run); afterwards it tells
    // whether the server granted it.
    void EnableAgentForwarding() { agentForwarding_ = true; }
    bool AgentForwarding() const { return agentForwarding_; }
    // Whether the server granted X11 forwarding, which is asked for before the shell when the
    // session names a display.
    bool X11Granted() const { return x11Granted_; }

    // The whole session on the socket (not owned). True when the shell ran, false when it was
    // denied (LINKEVT_SSH_DENIED has then been sent).
    bool Run(ws::SOCKET socket, IDvSSH::OPT_LINK* options, IDvSsh1DataSink sink, void* context);
    bool Negotiate();
    bool StartShell();
    // The next packet's payload (type first) in the session's receive buffer, valid until the
    // next read. False when the connection is lost or the packet is bad (the session is dead).
    bool ReadPacket(const uint8_t** payload, int32_t* length);
    // Sends one payload (type first); true when every byte went out.
    bool SendPacket(const uint8_t* payload, int32_t length);
    bool SendPacket(const IDvPacketBuffer& payload) { return SendPacket(payload.data, payload.length); }
    // Reads until that type arrives (true); IGNORE and DEBUG are skipped, anything else is
    // handled and ends the wait (false), as does a lost connection.
    bool WaitForMessage(uint8_t type, const uint8_t** payload, int32_t* length);
    void HandleMessage(const uint8_t* payload, int32_t length);
    // Only while the loop runs.
    void SendWindowSize(int32_t columns, int32_t rows, int32_t width, int32_t height);
    // The first call marks the session dead and sends the disconnect with the text; a positive
    // code with a text also notifies the owner (code, text).
    virtual void Close(const char* text, int32_t code);
    void FormatSessionInfo(IDvByteString& out) const;

    uint16_t Flags() const { return flags_.load(); }
    bool IsDead() const { return (flags_.load() & kSsh1Dead) != 0; }
    ws::SOCKET Socket() const { return socket_.load(); }
    const uint8_t* SessionId() const { return sessionId_; }
    IDvSSH::OPT_LINK* Options() const { return options_; }

  protected:
    // The socket (not owned) and the options a subclass's own run uses.
    void Attach(ws::SOCKET socket, IDvSSH::OPT_LINK* options) {
        socket_.store(socket);
        options_ = options;
    }
    void DetachSocket() { socket_.store(ws::INVALID_SOCKET); }
    // The server's disconnect texts gathered while no sink was set.
    const IDvByteString& CloseText() const { return closeText_; }
    void SetFlag(uint16_t bit) { flags_.fetch_or(bit); }
    // Channel messages (21 to 25, 27, 29, 31) longer than 4 bytes; true when handled.
    virtual bool OnChannelMessage(const uint8_t* payload, int32_t length);
    // The server's data for a relayed socket, on the reading thread: what the socket does not
    // take at once waits in its queue, and the reading thread moves it on as the socket takes
    // it. A socket that takes nothing while the server goes on sending is cut off (shut down
    // both ways, so that its relay thread sees the end and closes the channel); what the server
    // still sends for it is dropped.
    void DeliverToRelay(const IDvSsh1RelayedSocketRef& relay, std::span<const uint8_t> data);
    // The server's end of data for a relayed socket: its sending side is shut down once what is
    // queued has gone.
    void EndRelayOutput(IDvSsh1RelayedSocket& relay);
    int32_t Notify(int32_t code, intptr_t argument) const {
        return options_ ? options_->Notify(code, argument) : 0;
    }
    void NotifyText(int32_t code, const char* text) const { Notify(code, intptr_t(text)); }

    // The user's login once the session key is in use (password, RSA key files, the agent).
    bool Authenticate();

  private:
    bool ExchangeKeys();
    bool AuthenticateByPassword();
    bool AuthenticateByRsa();
    // One key file (the private file's path); true when the server took it.
    bool TryRsaKeyFile(const IDvWideString& path, LPCWSTR name);
    void RequestCompression();
    bool ReadExactly(uint8_t* data, size_t length);
    // SSH_CMSG_AGENT_REQUEST_FORWARDING; the answer is reported as LINKEVT_AGENT_FORWARDING.
    void RequestAgentForwarding();
    // The server's agent channels: SMSG_AGENT_OPEN, then data and close for them (on the
    // reading thread). False for a message about another channel.
    bool OnAgentChannelMessage(const uint8_t* payload, int32_t length);
    // MSG_CHANNEL_OPEN_CONFIRMATION for the server's channel, with this side's number.
    bool SendOpenConfirmation(uint32_t remote, uint32_t local);
    // SSH_CMSG_X11_REQUEST_FORWARDING with a fake cookie; reported as LINKEVT_X11_FORWARDING.
    void RequestX11Forwarding();
    // The server's X11 channels: SMSG_X11_OPEN, then data and close for them (on the reading
    // thread). False for a message about another channel, and for an open that is refused.
    bool OnX11ChannelMessage(const uint8_t* payload, int32_t length);
    struct X11Channel;
    // Confirms the server's open at once and starts its relay thread; false when refused.
    bool OpenX11Channel(uint32_t remote);
    // The server's bytes for the channel: its connection setup first, checked before the
    // display is reached, then the display's.
    void OnX11ChannelData(const std::shared_ptr<X11Channel>& channel, const uint8_t* bytes, int32_t length);
    // Waits for the setup, connects to the display and relays it; the channel is closed when the
    // setup is refused or late, or the display cannot be reached.
    static DWORD X11RelayThread(LPVOID argument);
    // Reads the display and sends it to the server until either side ends.
    static void RelayDisplay(X11Channel& channel);
    void RemoveX11Channel(uint32_t local);
    // Wakes every relay thread and waits for it before the channels go.
    void EndX11Relays();
    // Before the reading thread blocks on the socket: the relayed sockets with queued data are
    // served until it is readable (false when waiting failed).
    bool WaitForReadable(ws::SOCKET s);
    // Moves the relayed socket's queued data into it as far as it takes it.
    void DrainRelay(IDvSsh1RelayedSocket& relay);
    bool Compress(const uint8_t* payload, int32_t length, std::vector<uint8_t>& out);
    bool Inflate(std::span<const uint8_t> in, const uint8_t** payload, int32_t* length);
    // MD5(user, host key n, host key e): the key of this host's cached password.
    bool PasswordCacheKey(uint8_t key[16]) const;

    std::atomic<ws::SOCKET> socket_ = ws::INVALID_SOCKET;
    IDvSSH::OPT_LINK* options_ = nullptr;
    IDvWideString dataFolder_;
    std::vector<uint8_t> hostN_, hostE_;
    int32_t hostBits_ = 0, serverBits_ = 0;
    std::unique_ptr<IDvSsh1Cipher> cipher_;
    std::atomic<uint8_t> cipherNumber_ = 0;  // read by the session report on the UI thread
    std::atomic<uint16_t> flags_ = 0;
    std::atomic<bool> closed_ = false;
    IDvByteString closeText_;
    uint8_t sessionId_[kSsh1SessionIdBytes] = {};
    uint8_t sessionKey_[kSsh1SessionKeyBytes] = {};
    std::mutex sendLock_;
    std::vector<uint8_t> receive_;
    std::vector<uint8_t> inflated_;
    z_stream deflate_ = {}, inflate_ = {};
    std::atomic<bool> compressing_ = false;
    IDvSsh1DataSink sink_ = nullptr;
    void* sinkContext_ = nullptr;
    std::atomic<bool> agentForwarding_ = false;
    // By this side's channel number: the server's number and the channel's requests.
    struct AgentChannel {
        uint32_t remote = 0;
        std::unique_ptr<IDvAgentRequestReader> reader;
    };
    std::map<uint32_t, AgentChannel> agentChannels_;
    std::atomic<bool> x11Granted_ = false;
    IDvX11FakeCookie x11Cookie_;
    // By this side's channel number; touched by the reading thread only.
    std::map<uint32_t, std::shared_ptr<X11Channel>> x11Channels_;
    IDvThreadCount x11Threads_;
    uint32_t nextChannel_ = 1;
    // The relayed sockets whose queue holds bytes; on the reading thread.
    std::vector<IDvSsh1RelayedSocketRef> backlog_;
};

class IDvSsh1TerminalSession final : public IDvSsh1Session {
  public:
    // Terminal input as SSH_CMSG_STDIN_DATA; false before the loop runs or when the send fails.
    bool Send(const uint8_t* data, int32_t length);
};

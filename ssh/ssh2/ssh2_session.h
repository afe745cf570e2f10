// The SSH2 protocol session: the binary packet protocol of RFC 4253 §6 (reading, decrypting,
// checking and inflating packets; compressing, padding, authenticating and encrypting them),
// the waits for given messages, the dispatch of everything else, the key exchange and the
// host-key check. The user-authentication and connection layers derive from it and plug into
// the hooks below.
//
// Threads: one thread reads (the connect thread: the transport start, then the packet loop),
// and it alone runs key exchanges and touches the incoming direction. Any thread may send; every
// packet is built and sent under the send lock, so sequence numbers, cipher and compression
// state advance in the order the packets go out. While a key exchange runs, senders other than
// the reading thread wait for it to end before their packet is built (RFC 4253 §7.1).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "common/strings.h"
#include "platform/kernel.h"
#include "platform/net.h"
#include "ssh/crypto/ssh_cipher.h"
#include "ssh/crypto/ssh_compression.h"
#include "ssh/crypto/ssh_host_key.h"
#include "ssh/crypto/ssh_mac.h"
#include "ssh/crypto/ssh_packet.h"
#include "ssh/options/ssh_options.h"

class IDvSSH_CommonOptions;
struct IDvSsh2KeyExchangeState;
namespace IDvSSH {
struct OPT_BASE;
}

// Message numbers (RFC 4250 §4.1).
constexpr uint8_t SSH_MSG_DISCONNECT = 1;
constexpr uint8_t SSH_MSG_IGNORE = 2;
constexpr uint8_t SSH_MSG_UNIMPLEMENTED = 3;
constexpr uint8_t SSH_MSG_DEBUG = 4;
constexpr uint8_t SSH_MSG_SERVICE_REQUEST = 5;
constexpr uint8_t SSH_MSG_SERVICE_ACCEPT = 6;
constexpr uint8_t SSH_MSG_EXT_INFO = 7;  // RFC 8308 §2.3
constexpr uint8_t SSH_MSG_KEXINIT = 20;
constexpr uint8_t SSH_MSG_NEWKEYS = 21;
constexpr uint8_t SSH_MSG_KEXDH_INIT = 30;
constexpr uint8_t SSH_MSG_KEXDH_REPLY = 31;
constexpr uint8_t SSH_MSG_KEX_DH_GEX_GROUP = 31;
constexpr uint8_t SSH_MSG_KEX_DH_GEX_INIT = 32;
constexpr uint8_t SSH_MSG_KEX_DH_GEX_REPLY = 33;
constexpr uint8_t SSH_MSG_KEX_DH_GEX_REQUEST = 34;
constexpr uint8_t SSH_MSG_USERAUTH_REQUEST = 50;
constexpr uint8_t SSH_MSG_USERAUTH_FAILURE = 51;
constexpr uint8_t SSH_MSG_USERAUTH_SUCCESS = 52;
constexpr uint8_t SSH_MSG_USERAUTH_BANNER = 53;
// Number 60 means PASSWD_CHANGEREQ, PK_OK or INFO_REQUEST by the method running (RFC 4250
// §4.1.2); the packet layer gives it no meaning of its own.
constexpr uint8_t SSH_MSG_USERAUTH_PASSWD_CHANGEREQ = 60;
constexpr uint8_t SSH_MSG_USERAUTH_PK_OK = 60;
constexpr uint8_t SSH_MSG_USERAUTH_INFO_REQUEST = 60;
constexpr uint8_t SSH_MSG_USERAUTH_INFO_RESPONSE = 61;
constexpr uint8_t SSH_MSG_GLOBAL_REQUEST = 80;
constexpr uint8_t SSH_MSG_REQUEST_FAILURE = 82;
constexpr uint8_t SSH_MSG_CHANNEL_OPEN = 90;
constexpr uint8_t SSH_MSG_CHANNEL_OPEN_FAILURE = 92;
constexpr uint8_t SSH_MSG_CHANNEL_REQUEST = 98;
constexpr uint8_t SSH_MSG_CHANNEL_FAILURE = 100;
// Messages below this number belong to the transport layer (RFC 4251 §7); all of them but the
// service messages may be sent while a key exchange runs (RFC 4253 §7.1).
constexpr uint8_t kFirstNonTransportMessage = 50;

// Disconnect reasons (RFC 4250 §4.2.2).
constexpr uint32_t SSH_DISCONNECT_PROTOCOL_ERROR = 2;
constexpr uint32_t SSH_DISCONNECT_KEY_EXCHANGE_FAILED = 3;
constexpr uint32_t SSH_DISCONNECT_MAC_ERROR = 5;
constexpr uint32_t SSH_DISCONNECT_COMPRESSION_ERROR = 6;
constexpr uint32_t SSH_DISCONNECT_HOST_KEY_NOT_VERIFIABLE = 9;
constexpr uint32_t SSH_DISCONNECT_BY_APPLICATION = 11;

// Session flags.
constexpr uint16_t kSsh2TerminalGranted = 0x0002;
constexpr uint16_t kSsh2LoopRunning = 0x0004;
constexpr uint16_t kSsh2KexRunning = 0x0010;
constexpr uint16_t kSsh2KeysInUse = 0x0020;
constexpr uint16_t kSsh2AuthRunning = 0x0100;
constexpr uint16_t kSsh2Authenticated = 0x0200;
constexpr uint16_t kSsh2Closed = 0x1000;

// Packet lengths (uint32 after the length field) above this are refused before anything is
// read or allocated for them.
constexpr uint32_t kMaxSsh2PacketLength = 0xA0000 + 1;
constexpr int32_t kMinSsh2BlockBytes = 8;
// The receive buffer holds this much at first; it grows only for a larger packet.
constexpr int32_t kSsh2ReceiveBufferBytes = 128 * 1024;
// The longest session identifier: the exchange hash of a SHA-256 method.
constexpr int32_t kMaxSessionIdBytes = 32;

class IDvSsh2Session {
  public:
    IDvSsh2Session();
    IDvSsh2Session(const IDvSsh2Session&) = delete;
    IDvSsh2Session& operator=(const IDvSsh2Session&) = delete;
    virtual ~IDvSsh2Session();

    // The connection to run on (not owned), the kSsh2MethodBytes of method arrays and the options.
    void Attach(ws::SOCKET socket, const uint8_t* methods, IDvSSH_CommonOptions* options);
    // The ssh data folder that holds known_hosts2 and the keys folder.
    void SetDataFolder(LPCWSTR folder) { dataFolder_.Reset(folder); }
    LPCWSTR DataFolder() const { return dataFolder_.Text(); }
    // The option block that holds the key-file settings of "publickey" and "hostbased" (not
    // owned; null: every key).
    void SetKeyFileOptions(const IDvSSH::OPT_BASE* base) { keyFileOptions_ = base; }
    const IDvSSH::OPT_BASE* KeyFileOptions() const { return keyFileOptions_; }

    // ---- packet layer
    // The next packet's payload, valid until the next read. False when the session is closed or
    // the packet is bad (the session is then closed with the matching disconnect reason).
    bool ReadPacket(const uint8_t** payload, int32_t* length);
    // Pads, authenticates and encrypts in place; the wire bytes in *data. Length or -1.
    int32_t BuildPacket(IDvSshPacket& packet, int32_t payloadLength, const uint8_t** data);
    // The caller holds the send lock (EnterSendLock or BeginSend); this leaves it.
    bool SendPacket(IDvSshPacket& packet, int32_t payloadLength);
    // The send lock for a message of this type. Senders other than the reading thread wait for
    // a running key exchange to end first, unless the message belongs to the transport layer.
    // False (lock not held) once the session is closed.
    bool BeginSend(uint8_t type);
    // BeginSend that never waits: false (lock not held) when a key exchange holds the message
    // back for this thread, or the session is closed.
    bool TryBeginSend(uint8_t type);
    void EnterSendLock() { EnterCriticalSection(&sendLock_); }
    void LeaveSendLock() { LeaveCriticalSection(&sendLock_); }
    // Builds and sends a whole payload from a local buffer (transport messages, replies).
    bool SendMessage(IDvSshPacket& packet);

    // Reads until a message of one of the types arrives (any, for count <= 0); others are
    // dispatched, or dropped with noDispatch. False when the session ends first.
    bool WaitForMessage(const uint8_t* types, int32_t count, const uint8_t** payload, int32_t* length,
                        bool noDispatch);
    void Dispatch(const uint8_t* payload, int32_t length);
    // Reads and dispatches until the session is closed or ServiceChannels says to stop.
    void RunLoop();
    // Ends the session once: channels closed, (code, message) reported when code > 0 and the
    // message is not empty, SSH_MSG_DISCONNECT sent with the reason.
    virtual void Close(const char* message, int32_t code, uint32_t reason = SSH_DISCONNECT_BY_APPLICATION);
    void SendDisconnect(uint32_t reason);

    // ---- transport start and key exchange
    // Key exchange, host-key check, the "ssh-userauth" service and RunUserAuth.
    bool StartTransport();
    bool SendKexInit();
    bool RunKeyExchange(const uint8_t* payload, int32_t length);
    bool NegotiateAndExchange(const uint8_t* lists, int32_t length);
    bool NegotiateMethods(const uint8_t* lists, int32_t length);
    void ActivateNewKeys();
    // The server's key against known_hosts2; false (session closed) when it is not accepted.
    bool VerifyHostKey();

    // Used by the key exchange methods.
    const IDvSSH_CommonOptions* Options() const { return options_; }
    IDvSsh2KeyExchangeState* KeyExchangeState() { return kex_.get(); }
    const uint8_t* SessionId() const { return sessionIdLength_ ? sessionId_ : nullptr; }
    int32_t SessionIdLength() const { return sessionIdLength_; }
    // K_S of an exchange: the first one's is kept, every later one must equal it (a re-key
    // may not switch the server's identity behind the known-hosts check).
    bool CheckHostKeyBlob(const uint8_t* blob, int32_t length);

    // ---- user authentication (RFC 4252); on the connect thread
    // SERVICE_REQUEST "ssh-userauth"; true when the server accepts that service.
    bool RequestUserAuthService();
    // The "none" request: true with the server's comma-separated method list in methods, or
    // with it empty when the server let the user in at once.
    bool QueryAuthMethods(const char* user, int32_t userLength, IDvByteString& methods);
    // The "none" request, then each configured method the server named, in the configured
    // order, until one succeeds. Virtual so that tests of the transport alone can skip it.
    virtual bool RunUserAuth();
    // LINKEVT_PROMPT with the user-auth title, input hidden unless echo: true with the owner's
    // text (empty without a callback), false when the owner cancelled. The caller wipes the
    // answer.
    bool PromptText(IDvByteString& answer, const char* message, bool echo);
    // The server's host-key object of the latest exchange (null before the first).
    const IDvSshHostKeyMethod* HostKey() const { return hostKey_.get(); }
    // The signature algorithms the server accepts for user authentication (RFC 8308 §3.1
    // "server-sig-algs" of SSH_MSG_EXT_INFO), a comma list; null when the server named none.
    const IDvByteString* ServerSigAlgs() const { return hasServerSigAlgs_ ? &serverSigAlgs_ : nullptr; }

    // ---- state
    uint16_t Flags() const { return flags_.load(); }
    bool IsClosed() const { return (flags_.load() & kSsh2Closed) != 0; }
    // The connection still carries messages: not closed and the socket still held.
    bool IsOpen() const { return !IsClosed() && socket_.load() != ws::INVALID_SOCKET; }
    void SetFlags(uint16_t bits) { flags_.fetch_or(bits); }
    void ClearFlags(uint16_t bits) { flags_.fetch_and(uint16_t(~bits)); }
    ws::SOCKET Socket() const { return socket_.load(); }
    // Forgets the socket (its owner closes it) and returns it.
    ws::SOCKET DetachSocket() { return socket_.exchange(ws::INVALID_SOCKET); }
    const IDvByteString& CloseText() const { return closeText_; }
    const IDvSshCipher* OutgoingCipher() const { return outCipher_.get(); }
    const IDvSshCipher* IncomingCipher() const { return inCipher_.get(); }
    const IDvSshMac* OutgoingMac() const { return outMac_.get(); }
    const IDvSshMac* IncomingMac() const { return inMac_.get(); }
    const IDvSshCompression* Compressor() const { return compressor_.get(); }
    const IDvSshCompression* Decompressor() const { return decompressor_.get(); }
    uint32_t OutgoingSequence() const { return outSequence_; }
    // Exchanges whose keys were installed (the first one and every re-key).
    uint32_t KeyExchangeCount() const { return exchanges_.load(); }
    // The bits of the client's Diffie-Hellman exponent in the latest installed exchange.
    int32_t SecretExponentBits() const { return secretExponentBits_.load(); }
    uint32_t IncomingSequence() const { return inSequence_; }
    // The protocol, method and engine report (appended to out).
    void FormatSessionInfo(IDvByteString& out) const;

  protected:
    // The thread that reads packets: the one that attached the socket, then the packet loop's.
    bool IsReadingThread() const { return readerThread_.load() == GetCurrentThreadId(); }

    // ---- hooks of the layers above
    // SSH_MSG_CHANNEL_OPEN; the base refuses every channel (reason 3, unknown channel type).
    virtual void OnChannelOpen(const uint8_t* payload, int32_t length);
    // Messages 91 to 100 (RFC 4254 §5): the connection layer's. The base has no channels.
    virtual void OnChannelMessage(const uint8_t* /*payload*/, int32_t /*length*/) {}
    // Called by Close: end every channel the server has not closed (no CHANNEL_CLOSE is sent)
    // and wake its writers.
    virtual void CloseChannels() {}
    // Between packets of the loop: false ends it (no channel left).
    virtual bool ServiceChannels() { return true; }
    // On the reading thread after a key exchange has ended well: data held back may go.
    virtual void OnKeysReady() {}
    // On the reading thread before it blocks reading the socket: returns once the socket is
    // readable (false when waiting failed); the connection layer serves its relays meanwhile.
    virtual bool WaitForReadable(ws::SOCKET /*s*/) { return true; }

  private:
    friend class IDvSsh2SessionTestAccess;

    // Reads until `needed` bytes past the consumed ones are held; false when the socket fails
    // or ends first (the session is then closed).
    bool FillReceived(int32_t needed);
    void OnDisconnect(const uint8_t* payload, int32_t length);
    void OnBanner(const uint8_t* payload, int32_t length);
    void OnExtInfo(const uint8_t* payload, int32_t length);
    void OnGlobalRequest(const uint8_t* payload, int32_t length);
    // Ends the running exchange: flags, the keys-ready event, the state.
    void FinishKeyExchange();
    // Whether the message may be sent by this thread while a key exchange runs.
    bool MayPassExchange(uint8_t type) const;
    // Moves the first host-key method of which known_hosts2 holds a key for this host to the
    // front of the order offered: a server with keys of several types is then checked against
    // the stored key rather than asked about as a new host.
    void PreferKnownHostKeyType();

    std::atomic<ws::SOCKET> socket_ = ws::INVALID_SOCKET;
    const uint8_t* methods_ = nullptr;
    uint8_t hostKeyOrder_[kSsh2HostKeySlots] = {};  // the host-key slots of methods_ as offered
    IDvSSH_CommonOptions* options_ = nullptr;
    std::atomic<uint16_t> flags_ = 0;
    IDvByteString closeText_;
    // Bytes read from the socket; [receivedStart_, receivedEnd_) is not consumed yet.
    IDvByteBuffer received_;
    int32_t receivedStart_ = 0;
    int32_t receivedEnd_ = 0;
    IDvSshPacket packet_;  // the compressed form of outgoing payloads
    std::unique_ptr<IDvSsh2KeyExchangeState> kex_;
    // Manual reset, for the session's life: reset while an exchange runs, set when it ends and
    // when the session closes, so a writer that waits for it never finds it gone.
    HANDLE keysReady_ = nullptr;
    CRITICAL_SECTION sendLock_;
    std::atomic<DWORD> readerThread_ = 0;
    std::unique_ptr<IDvSshHostKeyMethod> hostKey_;
    uint8_t sessionId_[kMaxSessionIdBytes] = {};
    int32_t sessionIdLength_ = 0;
    IDvByteBuffer hostKeyBlob_;
    int32_t hostKeyBlobLength_ = 0;
    IDvWideString dataFolder_;
    const IDvSSH::OPT_BASE* keyFileOptions_ = nullptr;
    IDvByteString serverSigAlgs_;
    bool hasServerSigAlgs_ = false;

    std::unique_ptr<IDvSshCipher> outCipher_;
    std::unique_ptr<IDvSshMac> outMac_;
    std::unique_ptr<IDvSshCompression> compressor_;
    uint32_t outSequence_ = 0;
    std::unique_ptr<IDvSshCipher> inCipher_;
    std::unique_ptr<IDvSshMac> inMac_;
    std::unique_ptr<IDvSshCompression> decompressor_;
    uint32_t inSequence_ = 0;
    std::atomic<uint32_t> exchanges_ = 0;
    std::atomic<int32_t> secretExponentBits_ = 0;
};

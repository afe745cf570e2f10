// The transport start and the key exchanges of a session (RFC 4253 §7): KEXINIT, the method
// negotiation, NEWKEYS and the switch to the new keys, and the host-key check.
#include <cstring>

#include "net/link_events.h"
#include "platform/user.h"
#include "ssh/crypto/crypto_engine.h"
#include "ssh/crypto/ssh_bignum.h"
#include "ssh/crypto/ssh_reader.h"
#include "ssh/keys/known_host_check.h"
#include "ssh/options/method_names.h"
#include "ssh/options/ssh_options.h"
#include "ssh/ssh2/ssh2_kex.h"
#include "ssh/ssh2/ssh2_session.h"

namespace {

// Carries a session from the server's first KEXINIT to finished user authentication, and runs
// again for each re-key. StartTransport answers the server's KEXINIT and hands it to
// RunKeyExchange, which picks the methods, lets the chosen one do its exchange and swaps keys
// around the two NEWKEYS messages. What an exchange chooses is gathered in kex_ and moved into the
// live session members one direction at a time, outgoing first. The kSsh2KexRunning flag and the
// keysReady_ event hold back other writers meanwhile. The host key can be checked only after
// ActivateNewKeys has moved it out of kex_.
constexpr int32_t kCookieBytes = 16;
// RFC 8308 §2.1: the client's offer of extension negotiation, in its first KEXINIT only.
constexpr char kExtInfoClientIndicator[] = "ext-info-c";

// The owner's side of the known-hosts check, through the session's options and Close.
class SessionKnownHostOwner final : public IDvCallbackKnownHostOwner {
  public:
    // Both arguments are kept or passed on by reference, so the session and its options must
    // outlive this object; VerifyHostKey keeps it on the stack for one check.
    SessionKnownHostOwner(IDvSsh2Session& session, const IDvSSH_CommonOptions& options)
        : IDvCallbackKnownHostOwner(options), session_(session) {}
    void CloseSession(const char* text) override {
        session_.Close(text, LINKEVT_ERROR_TEXT, SSH_DISCONNECT_HOST_KEY_NOT_VERIFIABLE);
    }

  private:
    IDvSsh2Session& session_;
};

// The packet gets its own copy because BuildPacket pads and encrypts in place, while the exchange
// hash needs the payload's plain bytes. Both lengths are set first, as ReserveSsh2Payload takes no
// size of its own.
bool CopyPayload(IDvSshPacket& packet, const IDvPacketBuffer& payload) {
    packet.size = kPacketHeaderBytes + payload.length;
    packet.payloadLength = payload.length;
    uint8_t* p = packet.ReserveSsh2Payload();
    if (!p) return false;
    std::memcpy(p, payload.data, size_t(payload.length));
    return true;
}

// A name list read from the server's KEXINIT: missing, empty, or the last thing in the
// message, it fails the negotiation.
std::span<const uint8_t> NextList(SshReader& reader, bool* ok) {
    // ok is only ever cleared here, so a caller can read several lists in a row and test it once
    // at the end. A well-formed KEXINIT has further fields after the lists read this way, so
    // nothing remaining means it was cut short.
    const std::span<const uint8_t> list = reader.String();
    if (!reader.Ok() || list.empty() || reader.Remaining() == 0) *ok = false;
    return list;
}

// Ends the session with the text that names the kind and the server's offer.
bool FailNoCommonMethod(IDvSsh2Session& session, const char* kind, std::span<const uint8_t> serverList) {
    // The result is false in all cases, so that a negotiating caller can close the session and
    // return in one statement.
    IDvByteString text;
    FormatNoCommonMethod(text, kind, serverList);
    session.Close(text.Text(), LINKEVT_ERROR_TEXT, SSH_DISCONNECT_KEY_EXCHANGE_FAILED);
    return false;
}

}  // namespace

bool IDvSsh2Session::StartTransport() {
    const HCURSOR previous = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    const uint8_t kexInit = SSH_MSG_KEXINIT;
    const uint8_t* payload = nullptr;
    int32_t length = 0;
    // Must come before SendKexInit, which sends the host key names in the order this leaves
    // behind.
    PreferKnownHostKeyType();
    bool ok = WaitForMessage(&kexInit, 1, &payload, &length, true);
    // The client's KEXINIT always follows the server's.
    ok = ok && SendKexInit() && RunKeyExchange(payload, length);
    // A failure is carried in ok rather than returned at once, so the cursor is put back on that
    // path too.
    SetCursor(previous);
    if (!ok || !VerifyHostKey()) return false;
    SetFlags(kSsh2AuthRunning);
    if (RequestUserAuthService() && RunUserAuth()) {
        ClearFlags(kSsh2AuthRunning);
        SetFlags(kSsh2Authenticated);
        return true;
    }
    ClearFlags(kSsh2AuthRunning);
    return false;
}

bool IDvSsh2Session::SendKexInit() {
    if (!methods_) return false;
    IDvPacketBuffer payload;
    uint8_t cookie[kCookieBytes];
    if (!GetRandomBytes(cookie, kCookieBytes) || !payload.PutByte(SSH_MSG_KEXINIT) ||
        !payload.PutBytes(cookie, kCookieBytes))
        return false;
    const uint8_t* m = methods_;
    // SessionId() is null until the first exchange has been activated, which keeps the extension
    // marker out of a re-key's KEXINIT.
    bool ok = AppendNameList(payload, m + kSsh2KexOffset, kSsh2KexSlots, GetKexMethodName,
                             SessionId() ? nullptr : kExtInfoClientIndicator) &&
              AppendNameList(payload, hostKeyOrder_, kSsh2HostKeySlots, GetHostKeyMethodName);
    // KEXINIT has separate lists for client-to-server and server-to-client; the same preferences
    // are sent for both, here and in the two loops below.
    for (int direction = 0; direction < 2; ++direction)
        ok = ok && AppendNameList(payload, m + kSsh2CipherOffset, kSsh2CipherSlots, GetCipherName);
    for (int direction = 0; direction < 2; ++direction)
        ok = ok && AppendNameList(payload, m + kSsh2MacOffset, kSsh2MacSlots, GetMacName);
    for (int direction = 0; direction < 2; ++direction)
        ok = ok &&
             AppendNameList(payload, m + kSsh2CompressionOffset, kSsh2CompressionSlots, GetCompressionName);
    // Both language lists empty, first_kex_packet_follows false, reserved 0.
    ok = ok && payload.PutUint32(0) && payload.PutUint32(0) && payload.PutByte(0) && payload.PutUint32(0);
    if (!ok) return false;
    // When the server began the re-key, kex_ already holds its KEXINIT and the negotiated methods,
    // so an existing state must be kept, not replaced.
    if (!kex_) kex_ = std::make_unique<IDvSsh2KeyExchangeState>();
    kex_->clientKexInit.length = 0;
    IDvSshPacket packet;
    if (!kex_->clientKexInit.PutBytes(payload.data, payload.length) || !CopyPayload(packet, payload))
        return false;
    // Tells NegotiateAndExchange that our KEXINIT is out, so that it does not send a second one in
    // the same exchange.
    kex_->clientKexInitSent = true;
    return SendMessage(packet);
}

bool IDvSsh2Session::RunKeyExchange(const uint8_t* payload, int32_t length) {
    // An exchange already under way counts as success; starting another would overwrite the state
    // it is using.
    if (Flags() & kSsh2KexRunning) return true;
    // Reset under the send lock: a writer that sees the flag there waits for this exchange.
    EnterSendLock();
    ResetEvent(keysReady_);
    SetFlags(kSsh2KexRunning);
    LeaveSendLock();

    // The message type and cookie take 1 + 16 = 17 bytes, so at least 18 are needed for anything
    // to be left for the lists.
    bool ok = length > 1 + kCookieBytes;
    if (ok && !kex_) kex_ = std::make_unique<IDvSsh2KeyExchangeState>();
    if (ok) {
        kex_->serverKexInit.length = 0;
        ok = kex_->serverKexInit.PutBytes(payload, length) &&
             NegotiateAndExchange(payload + 1 + kCookieBytes, length - 1 - kCookieBytes);
    }
    if (ok) {
        // RFC 4253 §7.3: everything sent after our NEWKEYS uses the new keys, so the outgoing
        // direction switches before the send lock is let go.
        IDvSshPacket newKeys;
        newKeys.size = kPacketHeaderBytes + 1;
        newKeys.payloadLength = 1;
        uint8_t* p = newKeys.ReserveSsh2Payload();
        ok = p != nullptr;
        if (ok) p[0] = SSH_MSG_NEWKEYS;
        // SendMessage will not do here: SendPacket lets go of the lock after sending, and another
        // writer could then get in with the old keys before the switch below.
        EnterSendLock();
        const uint8_t* wire = nullptr;
        // NEWKEYS itself is still built with the old cipher, MAC and compressor. A total of -1
        // skips the send and leaves the old keys in place.
        const int32_t total = ok ? BuildPacket(newKeys, 1, &wire) : -1;
        const ws::SOCKET s = Socket();
        ok = total > 0 && s != ws::INVALID_SOCKET &&
             ws::send(s, reinterpret_cast<const char*>(wire), total, 0) == total;
        if (ok) {
            outCipher_ = std::move(kex_->outCipher);
            outMac_ = std::move(kex_->outMac);
            // A null compressor is moved as well, which turns compression off when the new
            // exchange did not choose zlib.
            compressor_ = std::move(kex_->compressor);
        }
        LeaveSendLock();
    }
    if (ok) {
        const uint8_t newKeysType = SSH_MSG_NEWKEYS;
        const uint8_t* reply = nullptr;
        int32_t replyLength = 0;
        // ReadPacket decrypts with inCipher_ and inMac_, so these must stay the old ones until the
        // server's NEWKEYS has been read.
        ok = WaitForMessage(&newKeysType, 1, &reply, &replyLength, false);
        if (ok) ActivateNewKeys();
    }
    SetFlags(kSsh2KeysInUse);
    // The server no longer speaks the old keys once it has sent its NEWKEYS, and a re-key that
    // failed may not leave the session half alive.
    if (!ok) Close(nullptr, -1, SSH_DISCONNECT_KEY_EXCHANGE_FAILED);
    // Comes after Close on failure: writers woken by the event then find the session closed in
    // BeginSend, instead of sending on it.
    FinishKeyExchange();
    if (ok) OnKeysReady();
    return ok;
}

void IDvSsh2Session::FinishKeyExchange() {
    // The state goes before the flag and the event, so a woken writer never meets a half-finished
    // exchange.
    kex_.reset();
    ClearFlags(kSsh2KexRunning);
    SetEvent(keysReady_);
}

bool IDvSsh2Session::NegotiateAndExchange(const uint8_t* lists, int32_t length) {
    SshReader reader(lists, size_t(length));
    bool ok = true;
    const std::span<const uint8_t> kexList = NextList(reader, &ok);
    if (!ok || !methods_) return false;
    const char* name = ChooseMethod(methods_ + kSsh2KexOffset, kSsh2KexSlots, GetKexMethodName, kexList);
    if (!name) return FailNoCommonMethod(*this, "key exchange", kexList);
    std::unique_ptr<IDvSshKexMethod> method =
        CreateKexMethod({reinterpret_cast<const uint8_t*>(name), std::strlen(name)});
    // The host key list and those after it start where the key exchange list ended. They are views
    // of the received message, so all choices are made before Exchange waits for a further packet.
    const std::span<const uint8_t> rest = reader.Rest();
    if (!method || !NegotiateMethods(rest.data(), int32_t(rest.size()))) return false;
    // A re-key the server started: our KEXINIT goes out now, after the server's.
    if (!kex_->clientKexInitSent && !SendKexInit()) return false;
    return method->Exchange(*this, *kex_);
}

bool IDvSsh2Session::NegotiateMethods(const uint8_t* lists, int32_t length) {
    SshReader reader(lists, size_t(length));
    bool ok = true;
    const std::span<const uint8_t> hostKeys = NextList(reader, &ok);
    const std::span<const uint8_t> cipherOut = NextList(reader, &ok);
    const std::span<const uint8_t> cipherIn = NextList(reader, &ok);
    const std::span<const uint8_t> macOut = NextList(reader, &ok);
    const std::span<const uint8_t> macIn = NextList(reader, &ok);
    const std::span<const uint8_t> compressionOut = NextList(reader, &ok);
    const std::span<const uint8_t> compressionIn = NextList(reader, &ok);
    if (!ok || !methods_ || !kex_) return false;
    const uint8_t* m = methods_;
    const char* hostKey = ChooseMethod(hostKeyOrder_, kSsh2HostKeySlots, GetHostKeyMethodName, hostKeys);
    const char* outCipher = ChooseMethod(m + kSsh2CipherOffset, kSsh2CipherSlots, GetCipherName, cipherOut);
    const char* inCipher = ChooseMethod(m + kSsh2CipherOffset, kSsh2CipherSlots, GetCipherName, cipherIn);
    const char* outMac = ChooseMethod(m + kSsh2MacOffset, kSsh2MacSlots, GetMacName, macOut);
    const char* inMac = ChooseMethod(m + kSsh2MacOffset, kSsh2MacSlots, GetMacName, macIn);
    const char* outZip =
        ChooseMethod(m + kSsh2CompressionOffset, kSsh2CompressionSlots, GetCompressionName, compressionOut);
    const char* inZip =
        ChooseMethod(m + kSsh2CompressionOffset, kSsh2CompressionSlots, GetCompressionName, compressionIn);
    if (!hostKey) return FailNoCommonMethod(*this, "host key", hostKeys);
    // Shows the list of the direction that failed: with an outgoing cipher found and no incoming
    // one, it is cipherIn. If both failed, the outgoing list is shown. MAC and compression below
    // do the same.
    if (!outCipher || !inCipher) return FailNoCommonMethod(*this, "cipher", outCipher ? cipherIn : cipherOut);
    if (!outMac || !inMac) return FailNoCommonMethod(*this, "MAC", outMac ? macIn : macOut);
    if (!outZip || !inZip)
        return FailNoCommonMethod(*this, "compression", outZip ? compressionIn : compressionOut);

    IDvSsh2KeyExchangeState& state = *kex_;
    state.hostKey = CreateHostKeyMethod(hostKey);
    state.outCipher = CreateCipher(outCipher);
    state.inCipher = CreateCipher(inCipher);
    state.outMac = CreateMac(outMac);
    state.inMac = CreateMac(inMac);
    // Null means no compression in that direction, which is what any chosen name other than "zlib"
    // leaves.
    state.compressor.reset();
    state.decompressor.reset();
    const auto isZlib = [](const char* name) { return std::strcmp(name, "zlib") == 0; };
    if (isZlib(outZip)) {
        state.compressor = IDvSshZlibCompressor::Create();
        if (!state.compressor) return false;
    }
    if (isZlib(inZip)) {
        state.decompressor = IDvSshZlibDecompressor::Create();
        if (!state.decompressor) return false;
    }
    return state.hostKey && state.outCipher && state.inCipher && state.outMac && state.inMac;
}

void IDvSsh2Session::ActivateNewKeys() {
    if (!kex_) return;
    IDvSsh2KeyExchangeState& state = *kex_;
    // The session identifier is the first exchange's hash and stays fixed for the life of the
    // session; a non-zero sessionIdLength_ keeps a re-key from replacing it.
    if (sessionIdLength_ == 0 && state.sessionIdLength > 0 && state.sessionIdLength <= kMaxSessionIdBytes) {
        std::memcpy(sessionId_, state.sessionId, size_t(state.sessionIdLength));
        sessionIdLength_ = state.sessionIdLength;
    }
    hostKey_ = std::move(state.hostKey);
    // Only this thread reads, so the incoming direction needs no lock.
    inCipher_ = std::move(state.inCipher);
    inMac_ = std::move(state.inMac);
    decompressor_ = std::move(state.decompressor);
    secretExponentBits_.store(state.secretExponentBits);
    ++exchanges_;
}

void IDvSsh2Session::PreferKnownHostKeyType() {
    if (!options_) return;
    const KnownHostTarget target{dataFolder_.Text(), options_->host.Text(), options_->host.length,
                                 options_->port, options_->host.Text()};
    // Goes through our own order of preference, so the first type with a stored key wins. With
    // none stored, the order stays as it was.
    for (int i = 0; i < kSsh2HostKeySlots && hostKeyOrder_[i] != kNoMethod; ++i) {
        const char* name = HostKeyTypeOfMethod(GetHostKeyMethodName(hostKeyOrder_[i]));
        if (!name || !HasSsh2KnownHostOfType(target, name)) continue;
        const uint8_t known = hostKeyOrder_[i];
        // Moves the earlier entries up by one and keeps their order: with a, b, c and a stored key
        // for c, i is 2, two entries move, and the result is c, a, b.
        std::memmove(hostKeyOrder_ + 1, hostKeyOrder_, size_t(i));
        hostKeyOrder_[0] = known;
        return;
    }
}

bool IDvSsh2Session::VerifyHostKey() {
    IDvPacketBuffer blob;
    const char* typeName = nullptr;
    // hostKey_ is filled by ActivateNewKeys, so without a completed exchange the check fails here.
    if (!hostKey_ || !options_ || !hostKey_->GetPublicKeyBlob(blob, &typeName)) return false;
    const KnownHostTarget target{dataFolder_.Text(), options_->host.Text(), options_->host.length,
                                 options_->port, options_->host.Text()};
    SessionKnownHostOwner owner(*this, *options_);
    return VerifySsh2KnownHost(target, blob.data, blob.length, typeName, owner);
}

/*
 * Runs the client side of an SSH-1 session over one socket. Run takes it through key exchange,
 * authentication, optional compression and the shell request, then reads packets and hands each to
 * HandleMessage until the session is dead. ReadPacket decrypts, checks and inflates what comes in;
 * SendPacket does the reverse under sendLock_, because another thread may send as well. Steps that
 * need one particular answer call WaitForMessage. Cipher and compression are switched on between
 * packets, at points both ends agree on, so the order of the negotiation steps is fixed.
 */
#include "ssh/ssh1/ssh1_session.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common/big_endian.h"
#include "net/link_events.h"
#include "ssh/crypto/crypto_engine.h"
#include "ssh/crypto/ssh_bignum.h"
#include "ssh/crypto/ssh_reader.h"
#include "ssh/keys/known_host_check.h"
#include "ssh/keys/ssh1_rsa.h"
#include "ssh/ssh1/ssh1_limits.h"
#include "ssh/ssh1/ssh1_packet.h"

namespace {

constexpr char kShellDenied[] = "Terminal assignment request denied.";
constexpr char kBadCheckBytes[] = "Corrupted check bytes on input.";
constexpr char kCompressionRefused[] = "Packet compression is disabled by the server.";
constexpr char kSmallKeyQuestion[] =
    "> Host Key Size: %d bits\n> Server Key Size: %d bits\n\nThe recommended size of the host key is 1024 "
    "bits, "
    "and 768 bits for the server key. The minimum size is 512 bits for the smaller key.\n\nAre you sure you "
    "want to continue connecting?\n";
constexpr char kSmallKeyTitle[] = "Confirm | SSH1 Server Host Authentication";
constexpr char kSmallKeyClose[] =
    "Too small server/host key (Host Key Size: %d bits, Server Key Size: %d bits).";
constexpr uint32_t kStyleYesNoExclamation = 52;
constexpr int32_t kButtonYes = 6;
constexpr int32_t kMinKeyBits = 512;
constexpr size_t kCookieBytes = 8;
constexpr int32_t kReadChunk = 16384;

// The SSH-1 number's bytes without leading zeros.
std::vector<uint8_t> Trimmed(std::span<const uint8_t> bytes) {
    // A number of zeros only comes out empty. BitsOf and LessThan both depend on the leading zeros
    // being gone.
    size_t start = 0;
    while (start < bytes.size() && bytes[start] == 0) ++start;
    return std::vector<uint8_t>(bytes.begin() + std::ptrdiff_t(start), bytes.end());
}

// Needs a trimmed number: the loop stops at the first set bit of n[0], and a zero byte there has
// none. For {0x01, 0x00} it starts at 16 and seven shifts bring it to 9.
int32_t BitsOf(const std::vector<uint8_t>& n) {
    if (n.empty()) return 0;
    int32_t bits = int32_t(n.size()) * 8;
    for (uint8_t top = n[0]; (top & 0x80) == 0; top = uint8_t(top << 1)) --bits;
    return bits;
}

// Both numbers are big-endian and trimmed, so the longer one is the larger, and only equal lengths
// need their bytes compared.
bool LessThan(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (a.size() != b.size()) return a.size() < b.size();
    return std::memcmp(a.data(), b.data(), a.size()) < 0;
}

// Writes a two-byte bit count, then the bytes. The count is the byte length times 8, not the exact
// bit length: 128 bytes give 1024, sent as 0x04 0x00. Above 8191 bytes it would no longer fit.
void PutSsh1Bytes(IDvPacketBuffer& out, const std::vector<uint8_t>& bytes) {
    out.PutByte(uint32_t(bytes.size() * 8) >> 8);
    out.PutByte(uint32_t(bytes.size() * 8) & 0xFF);
    out.PutBytes(bytes.data(), int32_t(bytes.size()));
}

// Lets the known-hosts check end the session with its own error text. It holds the session by
// reference and lives on the stack of ExchangeKeys.
class Ssh1KnownHostOwner final : public IDvCallbackKnownHostOwner {
  public:
    Ssh1KnownHostOwner(IDvSsh1Session& session, const IDvSSH_CommonOptions& options)
        : IDvCallbackKnownHostOwner(options), session_(session) {}
    void CloseSession(const char* text) override { session_.Close(text, LINKEVT_ERROR_TEXT); }

  private:
    IDvSsh1Session& session_;
};

}  // namespace

IDvSsh1Session::~IDvSsh1Session() {
    EndX11Relays();
    OPENSSL_cleanse(&x11Cookie_, sizeof x11Cookie_);
    // compressing_ is set only after both zlib streams were initialised, so it also tells whether
    // there are streams to end.
    if (compressing_) {
        deflateEnd(&deflate_);
        inflateEnd(&inflate_);
    }
    OPENSSL_cleanse(sessionKey_, sizeof sessionKey_);
    // Packets are decrypted in place, so receive_ still holds plaintext, as inflated_ does after
    // decompression.
    if (!receive_.empty()) OPENSSL_cleanse(receive_.data(), receive_.size());
    if (!inflated_.empty()) OPENSSL_cleanse(inflated_.data(), inflated_.size());
}

// Blocks until the session is over. The result tells whether the shell was started, not how the
// session ended.
bool IDvSsh1Session::Run(ws::SOCKET socket, IDvSSH::OPT_LINK* options, IDvSsh1DataSink sink, void* context) {
    Attach(socket, options);
    Notify(LINKEVT_SSH_REQUESTED, 1);
    bool ran = false;
    if (Negotiate()) {
        if (!StartShell()) {
            Close(kShellDenied, LINKEVT_ERROR_TEXT);
        } else {
            // The sink and the running bit come before the events that report the session
            // started, so that input typed the moment the owner hears of it is sent.
            sink_ = sink;
            sinkContext_ = context;
            SetFlag(kSsh1ShellGranted | kSsh1LoopRunning);
            Notify(LINKEVT_SSH_READY, 1);
            Notify(LINKEVT_SSH_STARTED, 1);
            ran = true;
            const uint8_t* payload = nullptr;
            int32_t length = 0;
            while (!IsDead() && ReadPacket(&payload, &length)) HandleMessage(payload, length);
        }
    }
    // Does nothing if the session was closed with a text before; otherwise the server gets a
    // disconnect with an empty reason.
    Close(nullptr, 0);
    EndX11Relays();
    DetachSocket();
    // Holds the reasons of disconnects that came before there was a sink to show them, as during
    // negotiation.
    if (closeText_.length > 0) NotifyText(LINKEVT_TEXT, closeText_.Text());
    if ((flags_.load() & kSsh1LoopRunning) == 0) Notify(LINKEVT_SSH_DENIED, 1);
    return ran;
}

// The host key numbers and the credentials are dropped once authentication has returned, whether
// it worked or not. Compression comes last and is optional: a refusal leaves the result true as
// long as the session is alive.
bool IDvSsh1Session::Negotiate() {
    const bool ok = ExchangeKeys() && Authenticate();
    hostN_.clear();
    hostE_.clear();
    if (options_) options_->ForgetCredentials();
    if (!ok) return false;
    RequestCompression();
    return !IsDead();
}

// Reads the server's two public keys, checks the host key, sends a fresh session key encrypted
// under both and turns the cipher on. Each check that can refuse the server comes before the
// session key is sent.
bool IDvSsh1Session::ExchangeKeys() {
    const uint8_t* payload = nullptr;
    int32_t length = 0;
    if (!WaitForMessage(SSH1_SMSG_PUBLIC_KEY, &payload, &length) || length <= 8) return false;
    SshReader reader(payload + 1, size_t(length - 1));
    // This is a span, not a copy: it has to be used before the next packet is read over the
    // receive buffer.
    const std::span<const uint8_t> cookie = reader.Bytes(kCookieBytes);
    // The announced key sizes are read past here and below; the sizes used later are counted from
    // the moduli.
    reader.Uint32();
    const std::vector<uint8_t> serverE = Trimmed(reader.Ssh1Number());
    const std::vector<uint8_t> serverN = Trimmed(reader.Ssh1Number());
    reader.Uint32();
    hostE_ = Trimmed(reader.Ssh1Number());
    hostN_ = Trimmed(reader.Ssh1Number());
    reader.Uint32();  // protocol flags
    const uint32_t cipherMask = reader.Uint32();
    const uint32_t authMask = reader.Uint32();
    // One check covers all the reads above, so none of the values may be used before it.
    if (!reader.Ok()) return false;
    EVP_PKEY* serverKey = RsaPublicKeyFromParts(serverN, serverE);
    EVP_PKEY* hostKey = RsaPublicKeyFromParts(hostN_, hostE_);
    // Frees both keys on every return below. One of them may be null when only the other could be
    // built, which EVP_PKEY_free accepts.
    struct KeyPair {
        EVP_PKEY* keys[2];
        ~KeyPair() {
            EVP_PKEY_free(keys[0]);
            EVP_PKEY_free(keys[1]);
        }
    } held{{serverKey, hostKey}};
    if (!serverKey || !hostKey) return false;

    // The host key against the known-hosts file.
    Bignum n(BN_bin2bn(hostN_.data(), int(hostN_.size()), nullptr));
    Bignum e(BN_bin2bn(hostE_.data(), int(hostE_.size()), nullptr));
    const KnownHostTarget target{dataFolder_.Text(), options_->host.Text(), options_->host.length,
                                 options_->port, options_->host.Text()};
    Ssh1KnownHostOwner owner(*this, *options_);
    if (!n || !e || !VerifySsh1KnownHost(target, n.get(), e.get(), owner)) return false;

    // Undersized keys are asked about before the session key goes out under them.
    hostBits_ = BitsOf(hostN_);
    serverBits_ = BitsOf(serverN);
    if (hostBits_ < kMinKeyBits || serverBits_ < kMinKeyBits) {
        // Each %d grows from two characters to at most eleven, 18 more in all, so the 32 spare
        // bytes are enough.
        char question[sizeof kSmallKeyQuestion + 32];
        std::snprintf(question, sizeof question, kSmallKeyQuestion, hostBits_, serverBits_);
        IDvSshConfirmPrompt prompt;
        prompt.message = question;
        prompt.title = kSmallKeyTitle;
        prompt.style = kStyleYesNoExclamation;
        // The prompt is on this stack and its result is read right after the call, so the handler
        // has to answer before it returns.
        Notify(LINKEVT_MESSAGE_BOX, intptr_t(&prompt));
        if (prompt.result != kButtonYes) {
            char text[sizeof kSmallKeyClose + 32];
            std::snprintf(text, sizeof text, kSmallKeyClose, hostBits_, serverBits_);
            // With a negative code the text goes to the server in the disconnect but raises no
            // event, as the user has just answered the question.
            Close(text, -1);
            return false;
        }
    }

    // Session id = MD5(host n, server n, cookie); the key goes out XORed with it.
    std::vector<uint8_t> hashed = hostN_;
    hashed.insert(hashed.end(), serverN.begin(), serverN.end());
    hashed.insert(hashed.end(), cookie.begin(), cookie.end());
    if (EVP_Digest(hashed.data(), hashed.size(), sessionId_, nullptr, EVP_md5(), nullptr) != 1 ||
        !GetRandomBytes(sessionKey_, kSsh1SessionKeyBytes))
        return false;
    uint8_t plain[kSsh1SessionKeyBytes];
    std::memcpy(plain, sessionKey_, sizeof plain);
    // Only the leading bytes covered by the session id change; the rest go out as generated.
    // sessionKey_ itself stays unmasked, since the ciphers are keyed from it.
    for (int i = 0; i < kSsh1SessionIdBytes; ++i) plain[i] ^= sessionId_[i];
    // First under the key with the smaller modulus, then under the other.
    const bool hostSmaller = LessThan(hostN_, serverN);
    // The inner result is as long as the inner modulus and has to fit under the outer one. A
    // 768-bit key gives 96 bytes, which a 1024-bit key can take; the other way round 128 bytes
    // would not fit into 96.
    EVP_PKEY* inner = hostSmaller ? hostKey : serverKey;
    EVP_PKEY* outer = hostSmaller ? serverKey : hostKey;
    std::vector<uint8_t> first, second;
    const bool encrypted = RsaPublicEncrypt(plain, sizeof plain, inner, first) &&
                           RsaPublicEncrypt(first.data(), first.size(), outer, second);
    // Wiped before the result is looked at, so a failed encryption leaves no key on the stack
    // either.
    OPENSSL_cleanse(plain, sizeof plain);
    if (!encrypted) return false;

    // The first configured cipher the server offers (bit 1 << number); none: the first one.
    uint8_t* ciphers = options_->ssh1Ciphers;
    uint8_t chosen = ciphers[0];
    for (int i = 0; i < 3; ++i) {
        // The bound keeps the shift within 32 bits. With the list 6, 3, 2 and a mask of 0x0C, bit
        // 6 is clear and bit 3 is set, so 3 is chosen.
        if (ciphers[i] < 32 && (cipherMask & (1U << ciphers[i]))) {
            chosen = ciphers[i];
            break;
        }
    }
    // The choice overwrites the first entry of the options' own list, not a copy.
    ciphers[0] = chosen;
    cipherNumber_.store(chosen);
    // Methods the server does not offer become 0 in the options themselves. Numbers from 32 up
    // have no bit in the mask and stay as they are.
    for (uint8_t& method : options_->ssh1AuthMethods)
        if (method < 32 && (authMask & (1U << method)) == 0) method = 0;

    IDvPacketBuffer message;
    message.PutByte(SSH1_CMSG_SESSION_KEY);
    message.PutByte(chosen);
    message.PutBytes(cookie.data(), int32_t(cookie.size()));
    PutSsh1Bytes(message, second);
    message.PutUint32(0);
    // This packet has to leave before cipher_ is set: the server cannot decrypt anything until it
    // has read the key from it.
    if (!SendPacket(message)) return false;
    std::unique_ptr<IDvSsh1Cipher> cipher = IDvSsh1Cipher::Create(chosen, sessionKey_);
    if (!cipher) return false;
    {
        // A disconnect from the UI thread may be sending at this moment.
        std::lock_guard guard(sendLock_);
        cipher_ = std::move(cipher);
    }
    // The server's answer is already encrypted, so the cipher has to be in place before this read.
    return WaitForMessage(SSH1_SMSG_SUCCESS, &payload, &length);
}

// Asks for compression at levels 1 to 9; other values mean none. The request and its answer still
// travel uncompressed.
void IDvSsh1Session::RequestCompression() {
    const uint8_t level = options_->ssh1CompressionLevel;
    if (level == 0 || level > 9) return;
    IDvPacketBuffer message;
    message.PutByte(SSH1_CMSG_REQUEST_COMPRESSION);
    message.PutUint32(level);
    const uint8_t* payload = nullptr;
    int32_t length = 0;
    if (!SendPacket(message) || !WaitForMessage(SSH1_SMSG_SUCCESS, &payload, &length)) {
        // A refusal leaves the session alive and uncompressed, so the user only gets a note. If
        // the session died while waiting, there is nothing to note.
        if (!IsDead()) NotifyText(LINKEVT_TEXT, kCompressionRefused);
        return;
    }
    if (deflateInit(&deflate_, level) != Z_OK) return;
    if (inflateInit(&inflate_) != Z_OK) {
        deflateEnd(&deflate_);
        return;
    }
    // SendPacket reads the flag under this lock, so a packet from another thread is either wholly
    // uncompressed or uses a stream that is ready.
    std::lock_guard guard(sendLock_);
    compressing_ = true;
}

// Forwarding is requested before the terminal and the shell, because once the shell runs the
// server takes no more such requests.
bool IDvSsh1Session::StartShell() {
    IDvSshTerminalSize size;
    // The handler fills size in before Notify returns.
    Notify(LINKEVT_GET_TERMINAL_SIZE, intptr_t(&size));
    int32_t typeLength = 0;
    const char* type = options_->GetString(kSshKeyTerminalType, &typeLength);
    int32_t displayLength = 0;
    if (options_->GetString(kSshKeyX11Display, &displayLength) && displayLength > 0) RequestX11Forwarding();
    if (agentForwarding_) RequestAgentForwarding();
    IDvPacketBuffer message;
    message.PutByte(SSH1_CMSG_REQUEST_PTY);
    message.PutUint32(uint32_t(typeLength));
    message.PutBytes(type, typeLength);
    message.PutUint32(uint32_t(size.rows));
    message.PutUint32(uint32_t(size.columns));
    message.PutUint32(uint32_t(size.width));
    message.PutUint32(uint32_t(size.height));
    message.PutByte(0);  // no terminal modes
    const uint8_t* payload = nullptr;
    int32_t length = 0;
    if (!SendPacket(message) || !WaitForMessage(SSH1_SMSG_SUCCESS, &payload, &length)) return false;
    const uint8_t shell = SSH1_CMSG_EXEC_SHELL;
    // The server does not answer this request with a success message; what comes next is the
    // shell's output, which Run's loop reads.
    return SendPacket(&shell, 1);
}

// Fills the whole buffer or marks the session dead; a connection closed halfway counts as a
// failure.
bool IDvSsh1Session::ReadExactly(uint8_t* data, size_t length) {
    while (length > 0) {
        const ws::SOCKET s = socket_.load();
        // Waiting goes through WaitForReadable before each recv, so that data held for relayed
        // sockets moves on while the server is silent.
        const int n = s == ws::INVALID_SOCKET || !WaitForReadable(s)
                          ? -1
                          : ws::recv(s, reinterpret_cast<char*>(data),
                                     int(length > size_t(kReadChunk) ? kReadChunk : length), 0);
        if (n > 0) {
            data += n;
            length -= size_t(n);
            continue;
        }
        // This thread wants recv to wait. A socket found non-blocking is set back to blocking and
        // the read repeated, instead of ending the session.
        if (n < 0 && ws::WSAGetLastError() == ws::WSAEWOULDBLOCK) {
            ws::u_long blocking = 0;
            if (ws::ioctlsocket(s, ws::FIONBIO, &blocking) == 0) continue;
        }
        SetFlag(kSsh1Dead);
        return false;
    }
    return true;
}

// Delivers one packet's type and data. The pointer leads into receive_ or inflated_ and holds only
// until the next call.
bool IDvSsh1Session::ReadPacket(const uint8_t** payload, int32_t* length) {
    uint8_t header[4];
    if (IsDead() || !ReadExactly(header, sizeof header)) return false;
    const uint32_t packetLength = LoadUint32(header);
    // A length below the type and check, or above what is buffered, is a read error.
    if (packetLength < kMinSsh1PacketLength || packetLength > kMaxSsh1PacketLength) {
        SetFlag(kSsh1Dead);
        return false;
    }
    // The body is a multiple of 8 with at least one byte of padding: length 5 gives 8 bytes,
    // length 8 gives 16.
    const size_t bodyBytes = Ssh1BodyBytes(packetLength);
    // The buffer grows but does not shrink, so it may hold the tail of an earlier packet. The
    // calls below pass bodyBytes, not its size.
    if (receive_.size() < bodyBytes) receive_.resize(bodyBytes);
    if (!ReadExactly(receive_.data(), bodyBytes)) return false;
    if (cipher_ && !cipher_->Decrypt(receive_.data(), bodyBytes)) {
        SetFlag(kSsh1Dead);
        return false;
    }
    std::span<const uint8_t> body;
    const Ssh1BodyCheck check = CheckSsh1Body(packetLength, {receive_.data(), bodyBytes}, &body);
    // A wrong CRC is reported to the server and the owner; the other failures here just mark the
    // session dead.
    if (check == Ssh1BodyCheck::kBadCrc) {
        Close(kBadCheckBytes, LINKEVT_ERROR_TEXT);
        return false;
    }
    if (check != Ssh1BodyCheck::kOk) {
        SetFlag(kSsh1Dead);
        return false;
    }
    if (compressing_) return Inflate(body, payload, length);
    *payload = body.data();
    *length = int32_t(body.size());
    return true;
}

// The zlib stream runs on from packet to packet, so each payload has to pass through here once and
// in the order received.
bool IDvSsh1Session::Inflate(std::span<const uint8_t> in, const uint8_t** payload, int32_t* length) {
    inflate_.next_in = const_cast<Bytef*>(in.data());
    inflate_.avail_in = uInt(in.size());
    size_t produced = 0;
    for (;;) {
        // Keeps at least 4096 bytes free for the next round where the limit allows it: the buffer
        // goes from 0 to 8192, 24576, 57344 and so on up to the limit, and is kept for later
        // packets.
        if (inflated_.size() - produced < 4096) {
            if (inflated_.size() >= size_t(kMaxSsh1CompressedOutput)) break;
            inflated_.resize(std::min(inflated_.size() * 2 + 8192, size_t(kMaxSsh1CompressedOutput)));
        }
        inflate_.next_out = inflated_.data() + produced;
        inflate_.avail_out = uInt(inflated_.size() - produced);
        const int result = inflate(&inflate_, Z_SYNC_FLUSH);
        produced = inflated_.size() - inflate_.avail_out;
        // Z_BUF_ERROR only means that no progress was possible, as when the last round used up the
        // input and exactly filled the output. It does not damage the stream.
        if (result != Z_OK && result != Z_BUF_ERROR) break;
        // Input used up with output space to spare means zlib holds nothing back. With the output
        // full there might be more, so the loop goes round again.
        if (inflate_.avail_in == 0 && inflate_.avail_out > 0) {
            // WaitForMessage reads the type byte without a length check, so an empty result must
            // not count as a packet.
            if (produced == 0) break;
            *payload = inflated_.data();
            *length = int32_t(produced);
            return true;
        }
    }
    // A zlib error or an output at the limit: the stream is out of step.
    SetFlag(kSsh1Dead);
    return false;
}

// Starts with room for data that does not shrink: 1000 bytes get 1065. The buffer is doubled if
// that is too little.
bool IDvSsh1Session::Compress(const uint8_t* payload, int32_t length, std::vector<uint8_t>& out) {
    out.resize(size_t(length) + size_t(length) / 1000 + 64);
    deflate_.next_in = const_cast<Bytef*>(payload);
    deflate_.avail_in = uInt(length);
    size_t produced = 0;
    for (;;) {
        deflate_.next_out = out.data() + produced;
        deflate_.avail_out = uInt(out.size() - produced);
        // The partial flush pushes all of this packet's input out, so the server can decode it
        // without waiting for the next one.
        if (deflate(&deflate_, Z_PARTIAL_FLUSH) != Z_OK) return false;
        produced = out.size() - deflate_.avail_out;
        // Space left over means the flush is complete; a full buffer may hide more output.
        if (deflate_.avail_out > 0) break;
        if (out.size() >= size_t(kMaxSsh1CompressedOutput)) return false;
        out.resize(std::min(out.size() * 2, size_t(kMaxSsh1CompressedOutput)));
    }
    out.resize(produced);
    return true;
}

// The lock is held from compression to the last byte sent. The zlib stream and the cipher both
// carry state from packet to packet, so packets have to reach the wire in the order they were
// processed.
bool IDvSsh1Session::SendPacket(const uint8_t* payload, int32_t length) {
    std::lock_guard guard(sendLock_);
    // Close sets closed_ before it sends its disconnect, so that one type has to pass here.
    if (!payload || length <= 0 || (closed_.load() && payload[0] != SSH1_MSG_DISCONNECT)) return false;
    std::vector<uint8_t> compressed;
    if (compressing_) {
        if (!Compress(payload, length, compressed)) return false;
        payload = compressed.data();
        length = int32_t(compressed.size());
    }
    const uint32_t packetLength = uint32_t(length) + 4;
    // A one-byte payload has length 5 with its CRC, so 3 bytes of padding make a body of 8.
    const size_t padding = 8 - packetLength % 8;
    std::vector<uint8_t> packet(4 + Ssh1BodyBytes(packetLength));
    StoreUint32(packet.data(), packetLength);
    uint8_t* body = packet.data() + 4;
    // Without a cipher the padding stays at the zeros the vector was created with.
    if (cipher_) GetRandomBytes(body, int32_t(padding));
    std::memcpy(body + padding, payload, size_t(length));
    const size_t checked = padding + size_t(length);
    // The CRC covers the padding, so it is computed after that is filled in, and before
    // encryption, which covers the CRC too.
    StoreUint32(body + checked, Ssh1Crc32(body, checked));
    if (cipher_ && !cipher_->Encrypt(body, checked + 4)) return false;
    const ws::SOCKET s = socket_.load();
    size_t sent = 0;
    while (s != ws::INVALID_SOCKET && sent < packet.size()) {
        const int n =
            ws::send(s, reinterpret_cast<const char*>(packet.data() + sent), int(packet.size() - sent), 0);
        // A failed send shows only in the result; the dead flag is not set here.
        if (n <= 0) break;
        sent += size_t(n);
    }
    return sent == packet.size();
}

// Any other message is handled as usual and ends the wait with false. A refusal therefore gives
// false with the session still alive, and callers that care ask IsDead.
bool IDvSsh1Session::WaitForMessage(uint8_t type, const uint8_t** payload, int32_t* length) {
    while (ReadPacket(payload, length)) {
        // A packet that was read has at least its type byte: the smallest length is 5, of which 4
        // are the CRC.
        const uint8_t got = (*payload)[0];
        if (got == type) return true;
        if (got == SSH1_MSG_IGNORE || got == SSH1_MSG_DEBUG) continue;
        HandleMessage(*payload, *length);
        return false;
    }
    return false;
}

void IDvSsh1Session::HandleMessage(const uint8_t* payload, int32_t length) {
    if (!payload || length < 1) return;
    SshReader reader(payload + 1, size_t(length - 1));
    switch (payload[0]) {
        case SSH1_MSG_DISCONNECT: {
            SetFlag(kSsh1Dead);
            const std::span<const uint8_t> reason =
                reader.Ok() ? reader.String() : std::span<const uint8_t>();
            // Before the shell runs there is no sink, so the reason is kept for Run to report at
            // the end.
            if (sink_) {
                if (!reason.empty()) sink_(reason.data(), int32_t(reason.size()), sinkContext_);
            } else if (!reason.empty()) {
                if (closeText_.length > 0) closeText_.Append("\r\n", 2);
                closeText_.Append(reinterpret_cast<const char*>(reason.data()), int32_t(reason.size()));
            }
            break;
        }
        case SSH1_SMSG_STDOUT_DATA:
        case SSH1_SMSG_STDERR_DATA: {
            // A string longer than the message is cut to the message.
            const uint32_t declared = reader.Uint32();
            const size_t n = std::min<size_t>(declared, reader.Remaining());
            if (sink_ && n > 0) sink_(reader.Rest().data(), int32_t(n), sinkContext_);
            break;
        }
        case SSH1_SMSG_EXITSTATUS: {
            // Ends Run's loop after this message. The confirmation still goes out, as SendPacket
            // looks at closed_ and not at the dead flag.
            SetFlag(kSsh1Dead);
            const uint8_t confirmation = SSH1_CMSG_EXIT_CONFIRMATION;
            SendPacket(&confirmation, 1);
            break;
        }
        case SSH1_MSG_CHANNEL_OPEN_CONFIRMATION:
        case SSH1_MSG_CHANNEL_OPEN_FAILURE:
        case SSH1_MSG_CHANNEL_DATA:
        case SSH1_MSG_CHANNEL_CLOSE:
        case SSH1_MSG_CHANNEL_CLOSE_CONFIRMATION:
        case SSH1_SMSG_X11_OPEN:
        case SSH1_MSG_PORT_OPEN:
        case SSH1_SMSG_AGENT_OPEN:
            // The handlers read a four-byte channel number after the type, so anything under 5
            // bytes is dropped.
            if (length > 4) OnChannelMessage(payload, length);
            break;
        default:
            break;
    }
}

void IDvSsh1Session::RequestAgentForwarding() {
    const uint8_t request = SSH1_CMSG_AGENT_REQUEST_FORWARDING;
    const uint8_t* payload = nullptr;
    int32_t length = 0;
    // The flag goes in as the wish and comes out as what the server granted; OnAgentChannelMessage
    // then refuses opens without it.
    agentForwarding_ = SendPacket(&request, 1) && WaitForMessage(SSH1_SMSG_SUCCESS, &payload, &length);
    Notify(LINKEVT_AGENT_FORWARDING, agentForwarding_ ? 1 : 0);
}

// Returns true when the message belonged to an agent channel. False lets OnChannelMessage try the
// display's channels and then refuse an open.
bool IDvSsh1Session::OnAgentChannelMessage(const uint8_t* payload, int32_t length) {
    SshReader reader(payload + 1, size_t(length - 1));
    // In an open this is the server's number for the channel; in the other messages it is the
    // local number given out in the confirmation.
    const uint32_t number = reader.Uint32();
    IDvPacketBuffer reply;
    if (payload[0] == SSH1_SMSG_AGENT_OPEN) {
        if (!agentForwarding_ || agentChannels_.size() >= kMaxAgentChannels) return false;
        // The server addresses the channel by this number from now on, while replies carry the
        // server's own, kept as remote.
        const uint32_t local = nextChannel_++;
        agentChannels_[local] = AgentChannel{number, std::make_unique<IDvAgentRequestReader>()};
        SendOpenConfirmation(number, local);
        return true;
    }
    const auto found = agentChannels_.find(number);
    if (found == agentChannels_.end()) return false;
    AgentChannel& channel = found->second;
    uint8_t end = 0;
    if (payload[0] == SSH1_MSG_CHANNEL_DATA) {
        // A string longer than the message is cut to the message.
        const uint32_t declared = reader.Uint32();
        const size_t n = std::min<size_t>(declared, reader.Remaining());
        IDvPacketBuffer answers;
        const bool served = channel.reader->Take(reader.Rest().data(), int32_t(n), answers, options_);
        if (answers.length > 0) {
            reply.PutByte(SSH1_MSG_CHANNEL_DATA);
            reply.PutUint32(channel.remote);
            reply.PutUint32(uint32_t(answers.length));
            reply.PutBytes(answers.data, answers.length);
            SendPacket(reply);
        }
        // Out of memory: the channel's requests are lost, so the channel goes.
        if (!served) end = SSH1_MSG_CHANNEL_CLOSE;
    } else if (payload[0] == SSH1_MSG_CHANNEL_CLOSE) {
        // The server's side is done and this side has nothing more to send.
        end = SSH1_MSG_CHANNEL_CLOSE_CONFIRMATION;
    } else if (payload[0] == SSH1_MSG_CHANNEL_CLOSE_CONFIRMATION) {
        agentChannels_.erase(found);
        return true;
    }
    if (end) {
        reply.length = 0;
        reply.PutByte(end);
        reply.PutUint32(channel.remote);
        SendPacket(reply);
        // After a confirmation the channel is finished. After a close sent from here the entry
        // stays until the server confirms. The erase comes last because channel refers into the
        // map.
        if (end == SSH1_MSG_CHANNEL_CLOSE_CONFIRMATION) agentChannels_.erase(found);
    }
    return true;
}

bool IDvSsh1Session::SendOpenConfirmation(uint32_t remote, uint32_t local) {
    uint8_t message[9] = {SSH1_MSG_CHANNEL_OPEN_CONFIRMATION};
    StoreUint32(message + 1, remote);
    StoreUint32(message + 5, local);
    return SendPacket(message, int32_t(sizeof message));
}

bool IDvSsh1Session::OnChannelMessage(const uint8_t* payload, int32_t length) {
    // The agent's and the display's channels are this session's only ones; every other open
    // from the server is refused, and so are theirs when they were not granted.
    if (OnAgentChannelMessage(payload, length) || OnX11ChannelMessage(payload, length)) return true;
    SshReader reader(payload + 1, size_t(length - 1));
    const uint32_t remote = reader.Uint32();
    // Only an open is answered with a failure. Data or a close for an unknown channel is left
    // alone and reported as false.
    if (payload[0] != SSH1_SMSG_X11_OPEN && payload[0] != SSH1_SMSG_AGENT_OPEN &&
        payload[0] != SSH1_MSG_PORT_OPEN)
        return false;
    IDvPacketBuffer failure;
    failure.PutByte(SSH1_MSG_CHANNEL_OPEN_FAILURE);
    failure.PutUint32(remote);
    SendPacket(failure);
    return true;
}

void IDvSsh1Session::SendWindowSize(int32_t columns, int32_t rows, int32_t width, int32_t height) {
    // Before the loop runs there is no shell to resize; StartShell asks for the current size
    // itself.
    if ((flags_.load() & kSsh1LoopRunning) == 0 || IsDead()) return;
    IDvPacketBuffer message;
    message.PutByte(SSH1_CMSG_WINDOW_SIZE);
    // Rows go before columns on the wire, the reverse of the parameters.
    message.PutUint32(uint32_t(rows));
    message.PutUint32(uint32_t(columns));
    message.PutUint32(uint32_t(width));
    message.PutUint32(uint32_t(height));
    SendPacket(message);
}

void IDvSsh1Session::Close(const char* text, int32_t code) {
    // The first call wins, from whichever thread it comes; later ones neither send nor notify, so
    // Run can call Close at its end in any case.
    if (closed_.exchange(true)) return;
    SetFlag(kSsh1Dead);
    const size_t n = text ? std::strlen(text) : 0;
    IDvPacketBuffer message;
    message.PutByte(SSH1_MSG_DISCONNECT);
    message.PutUint32(uint32_t(n));
    message.PutBytes(text, int32_t(n));
    if (socket_.load() != ws::INVALID_SOCKET) SendPacket(message);
    if (code > 0 && n > 0) Notify(code, intptr_t(text));
}

void IDvSsh1Session::FormatSessionInfo(IDvByteString& out) const {
    constexpr char kProtocol[] = "> Protocol :\nSSH1 (";
    out.Append(kProtocol, int32_t(sizeof kProtocol - 1));
    if (options_) out.Append(options_->serverVersion.Text(), options_->serverVersion.length);
    constexpr char kCipher[] = ")\n> Cipher :\n";
    out.Append(kCipher, int32_t(sizeof kCipher - 1));
    // Read from the atomic copy, so cipher_, which is replaced under sendLock_, need not be
    // touched here.
    const uint8_t number = cipherNumber_.load();
    const char* name = number == kSsh1CipherDes        ? "des"
                       : number == kSsh1Cipher3Des     ? "3des"
                       : number == kSsh1CipherBlowfish ? "blowfish"
                                                       : "";
    out.Append(name, int32_t(std::strlen(name)));
    constexpr char kLevel[] = "\n> Compression Level :\n";
    out.Append(kLevel, int32_t(sizeof kLevel - 1));
    // Shows the configured level only if compression was really turned on; a refused request reads
    // as disabled.
    if (compressing_ && options_ && options_->ssh1CompressionLevel != 0) {
        char digits[4];
        const int n = std::snprintf(digits, sizeof digits, "%u", unsigned(options_->ssh1CompressionLevel));
        out.Append(digits, n);
    } else {
        constexpr char kDisabled[] = "0 (disabled)";
        out.Append(kDisabled, int32_t(sizeof kDisabled - 1));
    }
    IDvByteString engine;
    if (AppendRandomEngineLine(engine)) {
        constexpr char kEngines[] = "\n\n[*] Active Cryptographic Engine(s)";
        out.Append(kEngines, int32_t(sizeof kEngines - 1));
        out.Append(engine.Text(), engine.length);
    }
}

// Takes input only once Run has set the running bit, and sends the whole block as one packet.
// False means it was not fully sent.
bool IDvSsh1TerminalSession::Send(const uint8_t* data, int32_t length) {
    if ((Flags() & kSsh1LoopRunning) == 0 || IsDead() || length <= 0) return false;
    IDvPacketBuffer message;
    message.PutByte(SSH1_CMSG_STDIN_DATA);
    message.PutUint32(uint32_t(length));
    message.PutBytes(data, length);
    return SendPacket(message);
}

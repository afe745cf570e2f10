// The Diffie-Hellman key exchanges (RFC 4253 §8, RFC 4419), the method choice and the key
// derivation (RFC 4253 §7.2).
#include "ssh/ssh2/ssh2_kex.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstring>
#include <string_view>

#include "ssh/crypto/crypto_engine.h"
#include "ssh/crypto/ssh_bignum.h"
#include "ssh/crypto/ssh_limits.h"
#include "ssh/crypto/ssh_reader.h"
#include "ssh/keys/ssh_key.h"
#include "ssh/options/ssh_options.h"
#include "ssh/ssh2/ssh2_session.h"

namespace {

// The longest key, IV or MAC key any method asks for.
constexpr int32_t kMaxDerivedBytes = 64;

struct BnCtxDeleter {
    // Lets a unique_ptr free the context on every early return of RunDhExchange.
    void operator()(BN_CTX* c) const { BN_CTX_free(c); }
};

std::span<const uint8_t> View(const IDvPacketBuffer& buffer) {
    return {buffer.data, size_t(buffer.length)};
}

// Clears a buffer that held secret bytes (K, the derived keys).
struct ClearOnExit {
    // Declare the guard after the buffer it refers to: locals are destroyed in reverse order, so
    // the bytes are cleared before the buffer goes. The whole capacity is cleared, not just the
    // length in use.
    IDvPacketBuffer& buffer;
    ~ClearOnExit() {
        if (buffer.data) OPENSSL_cleanse(buffer.data, size_t(buffer.capacity));
    }
};

// The digest of the parts with the algorithm into out (room for its size).
bool Digest(const EVP_MD* algorithm, std::initializer_list<std::span<const uint8_t>> parts, uint8_t* out) {
    // A null algorithm takes the same way out as a failed allocation: false, with out untouched.
    EVP_MD_CTX* ctx = algorithm ? EVP_MD_CTX_new() : nullptr;
    if (!ctx) return false;
    bool ok = EVP_DigestInit_ex(ctx, algorithm, nullptr) == 1;
    // Once a step has failed, the rest are skipped through ok, so the context is still freed at
    // the end. Empty parts are passed over because their data pointer may be null; they add
    // nothing to the digest.
    for (const auto& part : parts)
        ok = ok && (part.empty() || EVP_DigestUpdate(ctx, part.data(), part.size()) == 1);
    unsigned int length = 0;
    ok = ok && EVP_DigestFinal_ex(ctx, out, &length) == 1 && int(length) == EVP_MD_get_size(algorithm);
    EVP_MD_CTX_free(ctx);
    return ok;
}

// A payload built in a message buffer, sent as one packet.
bool SendPayload(IDvSsh2Session& session, const IDvPacketBuffer& payload) {
    IDvSshPacket packet;
    // Both sizes are set before the payload space is reserved; the bytes are then copied behind
    // the header.
    packet.size = kPacketHeaderBytes + payload.length;
    packet.payloadLength = payload.length;
    uint8_t* p = packet.ReserveSsh2Payload();
    if (!p) return false;
    std::memcpy(p, payload.data, size_t(payload.length));
    return session.SendMessage(packet);
}

// Messages of other types are dispatched while this waits, so a disconnect during the exchange is
// handled and ends the wait with false. The payload returned still starts with its type byte.
bool WaitFor(IDvSsh2Session& session, uint8_t type, const uint8_t** payload, int32_t* length) {
    return session.WaitForMessage(&type, 1, payload, length, false);
}

bool PutString(IDvPacketBuffer& out, const IDvByteString& text) {
    return PutSshString(out, text.Text(), size_t(text.length));
}

}  // namespace

// Returns null for a name not listed here, so the result needs a check before use. The true
// argument selects the SHA-256 form of a method whose default is SHA-1.
std::unique_ptr<IDvSshKexMethod> CreateKexMethod(std::span<const uint8_t> name) {
    if (EqualsIgnoringCase(name, "diffie-hellman-group1-sha1")) return std::make_unique<IDvSshKexDhGroup1>();
    if (EqualsIgnoringCase(name, "diffie-hellman-group14-sha1"))
        return std::make_unique<IDvSshKexDhGroup14>();
    if (EqualsIgnoringCase(name, "diffie-hellman-group14-sha256"))
        return std::make_unique<IDvSshKexDhGroup14>(true);
    if (EqualsIgnoringCase(name, "diffie-hellman-group-exchange-sha1"))
        return std::make_unique<IDvSshKexDhGroupExchange>();
    if (EqualsIgnoringCase(name, "diffie-hellman-group-exchange-sha256"))
        return std::make_unique<IDvSshKexDhGroupExchange>(true);
    return nullptr;
}

// The client's order decides, not the server's: with slots naming b then a, and the server
// offering "a,b", the result is b. The name returned is the one from nameOf, not the server's
// spelling, and null means that nothing matched.
const char* ChooseMethod(const uint8_t* slots, int slotCount, MethodNameOfIndex nameOf,
                         std::span<const uint8_t> serverList) {
    for (int i = 0; i < slotCount; ++i) {
        // The first unused slot ends the list, as in the KEXINIT that was sent: a method the
        // client did not offer cannot be chosen.
        if (slots[i] == kNoMethod) break;
        const char* name = nameOf(slots[i]);
        if (!name) continue;
        size_t start = 0;
        // Walks the comma-separated names without copying them. For "a,b" start is 0, then 2, then
        // 4, which is past the size of 3 and ends the walk. An empty list is compared once, as an
        // empty name.
        while (start <= serverList.size()) {
            size_t end = start;
            while (end < serverList.size() && serverList[end] != ',') ++end;
            if (EqualsIgnoringCase(serverList.subspan(start, end - start), name)) return name;
            start = end + 1;
        }
    }
    return nullptr;
}

// Writes an SSH name-list: a four-byte length, then the names in slot order with commas between
// them. It stops at the first unused slot, as ChooseMethod does, so what is offered and what can
// be chosen stay the same. A false return can leave part of the list in out.
bool AppendNameList(IDvPacketBuffer& out, const uint8_t* slots, int slotCount, MethodNameOfIndex nameOf,
                    const char* trailer) {
    const int32_t lengthAt = out.length;
    // The length is not known yet; this zero holds its place until PatchUint32 fills it in.
    if (!out.PutUint32(0)) return false;
    bool first = true;
    for (int i = 0; i < slotCount && slots[i] != kNoMethod; ++i) {
        const char* name = nameOf(slots[i]);
        if (!name) continue;
        if (!first && !out.PutByte(',')) return false;
        if (!out.PutBytes(name, int32_t(std::strlen(name)))) return false;
        first = false;
    }
    // The trailer only follows a real name. When no slot gave one, the list stays empty with
    // length 0.
    if (trailer && !first && (!out.PutByte(',') || !out.PutBytes(trailer, int32_t(std::strlen(trailer)))))
        return false;
    // The four length bytes do not count: for "aa,bb" written at offset 0, out.length is 9 and the
    // patched value is 5.
    out.PatchUint32(lengthAt, uint32_t(out.length - lengthAt - 4));
    return true;
}

namespace {

// Names a server puts in its key-exchange list to announce an extension, not a method.
bool IsExtensionMarker(std::string_view name) {
    return name.starts_with("ext-info-") || name.starts_with("kex-strict-");
}

}  // namespace

// Builds the error text for a failed choice, replacing what out held. Empty names and extension
// markers are left out, since neither is a method the server offers.
void FormatNoCommonMethod(IDvByteString& out, const char* kind, std::span<const uint8_t> serverList) {
    out.Reset(nullptr);
    out.Append("No common ", 10);
    out.Append(kind, int32_t(std::strlen(kind)));
    out.Append(" method. The server offers: ", 28);
    const std::string_view list(reinterpret_cast<const char*>(serverList.data()), serverList.size());
    bool first = true;
    size_t shownBytes = 0;
    for (size_t start = 0; start <= list.size();) {
        size_t end = list.find(',', start);
        if (end == std::string_view::npos) end = list.size();
        const std::string_view name = list.substr(start, end - start);
        // Moved on before the continue below, so a skipped name cannot be looked at again. After
        // the last name start is past the size and the loop ends.
        start = end + 1;
        if (name.empty() || IsExtensionMarker(name)) continue;
        // Names are shown whole or not at all: the first that would pass the limit is replaced by
        // ", ..." and ends the text. Each name shown counts its length plus one.
        if (shownBytes + name.size() > size_t(kMaxOfferTextBytes)) {
            out.Append(", ...", 5);
            break;
        }
        if (!first) out.Append(", ", 2);
        first = false;
        shownBytes += name.size() + 1;
        for (const char c : name) {
            // The names are the server's bytes, so control and non-ASCII characters become '?'
            // before they reach the message text.
            const char printable = c >= 0x20 && c < 0x7F ? c : '?';
            out.Append(&printable, 1);
        }
    }
}

// The secret exponent gets twice as many bits as the longer of the two cipher keys, but no fewer
// than the minimum and always fewer than p has. A 32-byte key asks for 2 * 8 * 32 = 512 bits; with
// a 1024-bit p the cap is 1023. A cipher not created yet counts as 0, so the ciphers have to be in
// the state before this is called.
int SecretExponentBits(const IDvSsh2KeyExchangeState& state, const BIGNUM* p) {
    int32_t keyBytes = 0;
    if (state.outCipher) keyBytes = std::max(keyBytes, state.outCipher->KeyLength());
    if (state.inCipher) keyBytes = std::max(keyBytes, state.inCipher->KeyLength());
    return std::min(std::max(kMinSecretExponentBits, 2 * 8 * keyBytes), BN_num_bits(p) - 1);
}

// True only for 1 < f < p - 1; for p = 23 that is 2 to 21. The excluded values 0, 1 and p - 1 have
// powers that are trivial to predict. The group exchange also uses it for the generator. A null
// number or a failed allocation gives false.
bool IsValidDhPublicValue(const BIGNUM* f, const BIGNUM* p) {
    if (!f || !p || BN_is_negative(f) || BN_cmp(f, BN_value_one()) <= 0) return false;
    Bignum limit(BN_dup(p));
    return limit && BN_sub_word(limit.get(), 1) && BN_cmp(f, limit.get()) < 0;
}

// The first block is the digest of K, H, the letter and the session identifier; each further block
// is the digest of K, H and all the blocks before it. The letter keeps keys from the same K and H
// apart. out is written only on success and needs room for count bytes, at most kMaxDerivedBytes.
bool DeriveKeyBytes(const EVP_MD* algorithm, uint8_t* out, int32_t count, std::span<const uint8_t> mpintK,
                    std::span<const uint8_t> hash, std::span<const uint8_t> sessionId, char letter) {
    const int32_t step = algorithm ? EVP_MD_get_size(algorithm) : 0;
    if (count < 0 || count > kMaxDerivedBytes || step <= 0 || step > EVP_MAX_MD_SIZE) return false;
    // Whole digests are produced: room for the last one past count.
    uint8_t material[kMaxDerivedBytes + EVP_MAX_MD_SIZE];
    const uint8_t letterByte = uint8_t(letter);
    bool ok = Digest(algorithm, {mpintK, hash, {&letterByte, 1}, sessionId}, material);
    // With a 20-byte digest and count 64, blocks are added at 20, 40 and 60, which makes 80 bytes,
    // of which the first 64 are used. A block starts below count, so the last one stays inside
    // material.
    for (int32_t have = step; ok && have < count; have += step)
        ok = Digest(algorithm, {mpintK, hash, {material, size_t(have)}}, material + have);
    if (ok) std::memcpy(out, material, size_t(count));
    OPENSSL_cleanse(material, sizeof material);
    return ok;
}

// Keys both ciphers of the new state: letters A and C give the IV and key for sending, B and D
// those for receiving. Both ciphers have to exist. If the second half fails, outCipher has already
// been initialised although the result is false.
bool DeriveCipherKeys(const EVP_MD* algorithm, IDvSsh2KeyExchangeState& state,
                      std::span<const uint8_t> mpintK, std::span<const uint8_t> hash,
                      std::span<const uint8_t> sessionId) {
    uint8_t iv[kMaxDerivedBytes], key[kMaxDerivedBytes];
    bool ok = state.outCipher && state.inCipher;
    // DeriveKeyBytes refuses lengths above kMaxDerivedBytes, which keeps both local arrays large
    // enough whatever the cipher reports.
    ok = ok && DeriveKeyBytes(algorithm, iv, state.outCipher->IvLength(), mpintK, hash, sessionId, 'A') &&
         DeriveKeyBytes(algorithm, key, state.outCipher->KeyLength(), mpintK, hash, sessionId, 'C') &&
         state.outCipher->Init(key, iv, true);
    // Reuses the same two buffers, so the sending cipher has to be initialised before this point.
    ok = ok && DeriveKeyBytes(algorithm, iv, state.inCipher->IvLength(), mpintK, hash, sessionId, 'B') &&
         DeriveKeyBytes(algorithm, key, state.inCipher->KeyLength(), mpintK, hash, sessionId, 'D') &&
         state.inCipher->Init(key, iv, false);
    // Reached on failure too, because the steps above chain through ok instead of returning.
    OPENSSL_cleanse(iv, sizeof iv);
    OPENSSL_cleanse(key, sizeof key);
    return ok;
}

// The same scheme for the MACs, which need no IV: letter E for sending, F for receiving.
bool DeriveMacKeys(const EVP_MD* algorithm, IDvSsh2KeyExchangeState& state, std::span<const uint8_t> mpintK,
                   std::span<const uint8_t> hash, std::span<const uint8_t> sessionId) {
    uint8_t key[kMaxDerivedBytes];
    bool ok = state.outMac && state.inMac;
    ok = ok && DeriveKeyBytes(algorithm, key, state.outMac->KeyLength(), mpintK, hash, sessionId, 'E') &&
         state.outMac->SetKey(key, state.outMac->KeyLength());
    ok = ok && DeriveKeyBytes(algorithm, key, state.inMac->KeyLength(), mpintK, hash, sessionId, 'F') &&
         state.inMac->SetKey(key, state.inMac->KeyLength());
    OPENSSL_cleanse(key, sizeof key);
    return ok;
}

// The part all the Diffie-Hellman methods share: sends e, reads the host key, f and the signature,
// computes K and the exchange hash H, checks the server, then derives the keys into state. The
// methods differ in the group, the two message numbers and extra, the bytes hashed between the
// host key and e, which are empty for the fixed groups. On false the exchange has failed and state
// may be partly filled.
bool RunDhExchange(const IDvSshKexDh& method, IDvSsh2Session& session, IDvSsh2KeyExchangeState& state,
                   const BIGNUM* g, const BIGNUM* p, uint8_t initType, uint8_t replyType,
                   std::span<const uint8_t> extra) {
    const EVP_MD* algorithm = method.Hash();
    const int hashLength = algorithm ? EVP_MD_get_size(algorithm) : 0;
    // The hash is written to a local array of kMaxExchangeHashBytes further down, so a longer
    // digest is refused here.
    if (hashLength <= 0 || hashLength > kMaxExchangeHashBytes) return false;
    std::unique_ptr<BN_CTX, BnCtxDeleter> ctx(BN_CTX_new());
    SecretBignum x(BN_new());
    Bignum e(BN_new());
    if (!ctx || !x || !e || !state.hostKey || !session.Options()) return false;
    // Below p: with its top bit set, x has exactly this many bits.
    state.secretExponentBits = SecretExponentBits(state, p);
    // x is random with its top bit set and odd, which takes at least two bits; then e = g^x mod p.
    if (state.secretExponentBits < 2 ||
        !BN_rand(x.get(), state.secretExponentBits, BN_RAND_TOP_ONE, BN_RAND_BOTTOM_ODD) ||
        !BN_mod_exp(e.get(), g, x.get(), p, ctx.get()))
        return false;

    IDvPacketBuffer init;
    if (!init.PutByte(initType) || !PutSshMpint(init, e.get()) || !SendPayload(session, init)) return false;
    // Everything after the type byte: e with its length prefix, just as it was sent and as the
    // hash needs it. It is a view into init, which must not change until the hash input is built.
    const std::span<const uint8_t> mpintE = View(init).subspan(1);

    const uint8_t* reply = nullptr;
    int32_t replyLength = 0;
    if (!WaitFor(session, replyType, &reply, &replyLength)) return false;
    SshReader reader(reply, size_t(replyLength));
    reader.Byte();
    const std::span<const uint8_t> hostKeyBlob = reader.String();
    // Marks where f starts, length prefix included, so that the hash takes the bytes as received
    // and not a re-encoding. In a reply of 1000 bytes with 700 left after the host key, fStart is
    // 300; with 440 left after f, mpintF is 260 bytes: the prefix and 256 bytes of number.
    const size_t fStart = size_t(replyLength) - reader.Remaining();
    const std::span<const uint8_t> fBytes = reader.Mpint();
    const std::span<const uint8_t> mpintF(reply + fStart, size_t(replyLength) - reader.Remaining() - fStart);
    const std::span<const uint8_t> signature = reader.String();
    if (!reader.Ok() || !state.hostKey->ParsePublicKey(hostKeyBlob.data(), hostKeyBlob.size())) return false;

    // RFC 4253 §8: f outside (1, p-1) would let the server force the shared secret.
    Bignum f = BignumFromMpint(fBytes);
    if (!IsValidDhPublicValue(f.get(), p)) return false;
    SecretBignum k(BN_new());
    // The shared secret K = f^x mod p; the server reaches the same value as e^y mod p with its own
    // secret y.
    if (!k || !BN_mod_exp(k.get(), f.get(), x.get(), p, ctx.get())) return false;
    IDvPacketBuffer mpintK;
    ClearOnExit clearK{mpintK};
    if (!PutSshMpint(mpintK, k.get())) return false;

    const IDvSSH_CommonOptions& options = *session.Options();
    IDvPacketBuffer hashed;
    ClearOnExit clearHashed{hashed};
    // Order and encoding are fixed by the protocol: one byte of difference gives another H, and
    // the signature check fails. PutSshString adds a length prefix; extra, e, f and K go in with
    // PutBytes because they already carry theirs. K makes the buffer secret, hence its guard.
    const bool built = PutString(hashed, options.clientVersion) && PutString(hashed, options.serverVersion) &&
                       PutSshString(hashed, state.clientKexInit.data, size_t(state.clientKexInit.length)) &&
                       PutSshString(hashed, state.serverKexInit.data, size_t(state.serverKexInit.length)) &&
                       PutSshString(hashed, hostKeyBlob.data(), hostKeyBlob.size()) &&
                       hashed.PutBytes(extra.data(), int32_t(extra.size())) &&
                       hashed.PutBytes(mpintE.data(), int32_t(mpintE.size())) &&
                       hashed.PutBytes(mpintF.data(), int32_t(mpintF.size())) &&
                       hashed.PutBytes(mpintK.data, mpintK.length);
    uint8_t hash[kMaxExchangeHashBytes];
    if (!built || !Digest(algorithm, {View(hashed)}, hash)) return false;
    const std::span<const uint8_t> h(hash, size_t(hashLength));

    // The signature over H shows that the server holds the key it sent and saw the same exchange.
    // Only then is the session asked whether it accepts that key, and no cipher or MAC key is
    // derived before both have agreed.
    if (!state.hostKey->VerifySignature(signature.data(), signature.size(), h.data(), h.size())) return false;
    if (!session.CheckHostKeyBlob(hostKeyBlob.data(), int32_t(hostKeyBlob.size()))) return false;

    // RFC 4253 §7.2: the first exchange's H stays the session identifier.
    std::span<const uint8_t> sessionId = h;
    // In a later exchange the session already has its identifier, and the new H only takes the
    // hash's place in the derivation. In the first one H serves as both and is left in state.
    if (session.SessionId()) {
        sessionId = {session.SessionId(), size_t(session.SessionIdLength())};
    } else {
        std::memcpy(state.sessionId, hash, h.size());
        state.sessionIdLength = hashLength;
    }
    const std::span<const uint8_t> kView(mpintK.data, size_t(mpintK.length));
    return DeriveCipherKeys(algorithm, state, kView, h, sessionId) &&
           DeriveMacKeys(algorithm, state, kView, h, sessionId);
}

bool IDvSshKexDhGroup1::Exchange(IDvSsh2Session& session, IDvSsh2KeyExchangeState& state) {
    // The Second Oakley Group, RFC 2409 §6.2.
    Bignum p(BN_get_rfc2409_prime_1024(nullptr));
    Bignum g(BN_new());
    // Generator 2 and no extra hash input, since both sides know the group. A failed allocation
    // ends the exchange before anything is sent.
    return p && g && BN_set_word(g.get(), 2) &&
           RunDhExchange(*this, session, state, g.get(), p.get(), SSH_MSG_KEXDH_INIT, SSH_MSG_KEXDH_REPLY,
                         {});
}

// The same messages and generator as group 1 with a larger prime; the digest comes from the
// method's Hash() inside RunDhExchange.
bool IDvSshKexDhGroup14::Exchange(IDvSsh2Session& session, IDvSsh2KeyExchangeState& state) {
    // The 2048-bit MODP group, RFC 3526 §3.
    Bignum p(BN_get_rfc3526_prime_2048(nullptr));
    Bignum g(BN_new());
    return p && g && BN_set_word(g.get(), 2) &&
           RunDhExchange(*this, session, state, g.get(), p.get(), SSH_MSG_KEXDH_INIT, SSH_MSG_KEXDH_REPLY,
                         {});
}

// Takes two round trips: the client names the sizes it accepts and the server answers with p and
// g, then the shared exchange runs on that group under its own message numbers.
bool IDvSshKexDhGroupExchange::Exchange(IDvSsh2Session& session, IDvSsh2KeyExchangeState& state) {
    IDvPacketBuffer request;
    if (!request.PutByte(SSH_MSG_KEX_DH_GEX_REQUEST) || !request.PutUint32(kGexMinBits) ||
        !request.PutUint32(kGexPreferredBits) || !request.PutUint32(kGexMaxBits) ||
        !SendPayload(session, request))
        return false;
    const uint8_t* group = nullptr;
    int32_t groupLength = 0;
    if (!WaitFor(session, SSH_MSG_KEX_DH_GEX_GROUP, &group, &groupLength)) return false;
    SshReader reader(group, size_t(groupLength));
    reader.Byte();
    const std::span<const uint8_t> pBytes = reader.Mpint();
    const std::span<const uint8_t> gBytes = reader.Mpint();
    if (!reader.Ok()) return false;
    // The length of both numbers with their prefixes, without the type byte and anything after g.
    // A 2048-bit p takes 4 + 257 bytes and g = 2 takes 4 + 1, so a 267-byte payload gives 266.
    const size_t numbersLength = size_t(groupLength) - 1 - reader.Remaining();
    Bignum p = BignumFromMpint(pBytes);
    Bignum g = BignumFromMpint(gBytes);
    // RFC 4419 §3: the group must be of a size the request allowed; one that is even or has a
    // degenerate generator cannot be a real one.
    if (!p || !g || !BN_is_odd(p.get()) || BN_num_bits(p.get()) < int(kGexMinBits) ||
        BN_num_bits(p.get()) > int(kGexMaxBits) || !IsValidDhPublicValue(g.get(), p.get()))
        return false;
    // Hashed between K_S and e: the request as sent, then p and g as received.
    IDvPacketBuffer extra;
    // The three sizes must equal those in the request, or the two sides hash different bytes. p
    // and g are copied out of the group message here, before RunDhExchange reads the next packet.
    if (!extra.PutUint32(kGexMinBits) || !extra.PutUint32(kGexPreferredBits) ||
        !extra.PutUint32(kGexMaxBits) || !extra.PutBytes(group + 1, int32_t(numbersLength)))
        return false;
    return RunDhExchange(*this, session, state, g.get(), p.get(), SSH_MSG_KEX_DH_GEX_INIT,
                         SSH_MSG_KEX_DH_GEX_REPLY, View(extra));
}

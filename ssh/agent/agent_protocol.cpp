/*
 * Answers SSH agent requests, for SSH-1 and SSH-2 keys, from keys that the owner of the options
 * supplies through Notify. IDvAgentRequestReader::Take cuts a byte stream into whole requests, and
 * HandleAgentMessage passes each to Serve, which picks the handler by the type byte. A handler
 * that returns false, for whatever reason, leads to the same failure answer. Private key values
 * are fetched for one request and freed as soon as the load was tried. An answer begins with a
 * four-byte length that is patched once the rest is written.
 */
#include "ssh/agent/agent_protocol.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <span>
#include <string_view>

#include "common/big_endian.h"
#include "common/secret_bytes.h"
#include "net/link_events.h"
#include "ssh/crypto/ssh_reader.h"
#include "ssh/keys/private_key_file.h"
#include "ssh/keys/ssh1_private_key.h"
#include "ssh/options/ssh_options.h"

namespace {

// An SSH-1 request carries no key type text, so this fixed kind is used for the lookup. SSH-2
// requests take the kind from the key blob.
constexpr char kSsh1RsaKind[] = "ssh-rsa1";
constexpr char kDssKeyType[] = "ssh-dss";
constexpr char kRsaKeyType[] = "ssh-rsa";
// SSH-1 challenge response type 1: MD5 over the decrypted challenge and the session id.
constexpr uint32_t kSsh1ResponseMd5 = 1;

// The login agent's value for the kind and key; false when it holds none. The caller frees
// the value (FreeAgentValue).
bool GetAgentValue(const IDvSSH_CommonOptions* options, const char* kind, std::span<const uint8_t> key,
                   IDvSshAgentRecord& record) {
    if (!options || key.empty()) return false;
    record.kind = kind;
    // The record only borrows the kind and key bytes, so both must stay alive until Notify
    // returns.
    record.key = key.data();
    record.keyLength = int32_t(key.size());
    // The result is read from the record right after this call, so the receiver has to fill it in
    // before returning.
    options->Notify(LINKEVT_AGENT_GET, intptr_t(&record));
    return record.value && record.valueLength > 0;
}

// Drops what the buffer held and writes a zero length as a placeholder, then the type: five bytes
// in all, the least that HandleAgentMessage accepts.
bool StartAnswer(IDvPacketBuffer& answer, uint8_t type) {
    answer.length = 0;
    return answer.PutUint32(0) && answer.PutByte(type);
}

bool AnswerIdentities(uint8_t type, int32_t code, IDvPacketBuffer& answer,
                      const IDvSSH_CommonOptions* options) {
    if (!StartAnswer(answer, type)) return false;
    if (options) options->Notify(code, intptr_t(&answer));
    // The receiver of the notification appends the key list itself. If it added nothing, the
    // length is still 5 and a count of zero is written, which makes a valid empty list.
    return answer.length > 5 || answer.PutUint32(0);
}

// The request holds the public key, the encrypted challenge, the session id and the response type,
// in this order. The public key finds the private part, which then decrypts the challenge.
bool AnswerRsaChallenge(SshReader& body, IDvPacketBuffer& answer, const IDvSSH_CommonOptions* options) {
    const std::span<const uint8_t> rest = body.Rest();
    IDvSsh1PrivateKey key;
    const int32_t keyBytes = key.ReadPublicPart(rest.data(), int32_t(rest.size()));
    if (keyBytes < 0) return false;
    // The key parsed the bytes on its own, so the reader must be moved past them before the
    // challenge can be read.
    body.Bytes(size_t(keyBytes));
    IDvByteBuffer identity;
    const int32_t identityLength = key.GetPublicBlob(identity);
    IDvSshAgentRecord record;
    if (identityLength <= 0 ||
        !GetAgentValue(options, kSsh1RsaKind, {identity.data, size_t(identityLength)}, record))
        return false;
    const bool loaded = key.LoadPrivatePart(record.value, record.valueLength) > 0;
    // Freed before the outcome is tested, so the failing path releases the value too.
    FreeAgentValue(record);
    const std::span<const uint8_t> challenge = body.Ssh1Number();
    const std::span<const uint8_t> sessionId = body.Bytes(IDvSsh1PrivateKey::kSessionIdBytes);
    const uint32_t responseType = body.Uint32();
    // The reads above are not checked one by one. Ok covers them all here, before any of the spans
    // is used.
    if (!loaded || !body.Ok() || responseType != kSsh1ResponseMd5) return false;
    uint8_t response[IDvSsh1PrivateKey::kChallengeResponseBytes];
    key.ComputeChallengeResponse(response, challenge.data(), int32_t(challenge.size()), sessionId.data());
    answer.length = 0;
    return answer.PutUint32(1 + sizeof response) && answer.PutByte(SSH_AGENT_RSA_RESPONSE) &&
           answer.PutBytes(response, int32_t(sizeof response));
}

bool AnswerSignRequest(SshReader& body, IDvPacketBuffer& answer, const IDvSSH_CommonOptions* options) {
    const std::span<const uint8_t> blob = body.String();
    const std::span<const uint8_t> data = body.String();
    // The flags may be absent and then count as 0, which leaves an ssh-rsa key with SHA-1.
    const uint32_t flags = body.Remaining() >= 4 ? body.Uint32() : 0;
    if (!body.Ok()) return false;
    SshReader blobReader(blob);
    const std::span<const uint8_t> type = blobReader.String();
    // At most 64 bytes go into the 65-byte zeroed array, so the kind always ends with a NUL.
    if (!blobReader.Ok() || type.empty() || type.size() > 64) return false;
    // The kind is a C text for the owner; a type holding a NUL would match another kind.
    char kind[65] = {};
    std::copy(type.begin(), type.end(), kind);
    if (std::find(type.begin(), type.end(), 0) != type.end()) return false;

    IDvSshAgentRecord record;
    if (!GetAgentValue(options, kind, blob, record)) return false;
    IDvSshPrivateKeyFile key;
    const bool loaded = key.LoadFromAgentBlob(record.value, record.valueLength);
    FreeAgentValue(record);
    // The signature's algorithm: the key type, or for an RSA key the SHA-2 form the flags ask
    // for (the larger digest when both are asked).
    std::string_view algorithm(reinterpret_cast<const char*>(type.data()), type.size());
    // SHA-1 stays in force unless an RSA key comes with a SHA-2 flag. The flags have no influence
    // on the digest of other key types.
    const EVP_MD* digest = EVP_sha1();
    if (algorithm == kRsaKeyType && (flags & kAgentRsaSha512Flag)) {
        algorithm = "rsa-sha2-512";
        digest = EVP_sha512();
    } else if (algorithm == kRsaKeyType && (flags & kAgentRsaSha256Flag)) {
        algorithm = "rsa-sha2-256";
        digest = EVP_sha256();
    }
    int32_t signatureLength = 0;
    // The key object is touched only after a successful load. A failure at any step leaves the
    // signature null.
    const BYTE* signature = loaded && key.key->RestartDigest(digest) &&
                                    key.key->UpdateDigest(data.data(), data.size())
                                ? key.key->Sign(&signatureLength)
                                : nullptr;
    if (!signature || signatureLength <= 0) return false;
    if (!StartAnswer(answer, SSH2_AGENT_SIGN_RESPONSE)) return false;
    // For an ssh-dss key the old-signature flag asks for the signature alone, without the
    // algorithm name and the inner length.
    const bool bare = (flags & kAgentOldSignatureFlag) && algorithm == kDssKeyType;
    bool written = false;
    if (bare) {
        written = answer.PutUint32(uint32_t(signatureLength)) && answer.PutBytes(signature, signatureLength);
    } else {
        // The 8 stands for the two inner length fields. With rsa-sha2-256 (12 characters) and a
        // signature of 256 bytes the outer length is 12 + 256 + 8 = 276.
        written = answer.PutUint32(uint32_t(signatureLength) + uint32_t(algorithm.size()) + 8) &&
                  answer.PutUint32(uint32_t(algorithm.size())) &&
                  answer.PutBytes(algorithm.data(), int32_t(algorithm.size())) &&
                  answer.PutUint32(uint32_t(signatureLength)) && answer.PutBytes(signature, signatureLength);
    }
    if (written) answer.PatchUint32(0, uint32_t(answer.length - 4));
    return written;
}

// Takes a message without its length field, so the first byte is the type. An empty message
// returns false and is answered as a failure.
bool Serve(const uint8_t* message, int32_t length, IDvPacketBuffer& answer,
           const IDvSSH_CommonOptions* options) {
    if (!message || length < 1) return false;
    SshReader body(message + 1, size_t(length - 1));
    switch (message[0]) {
        case SSH_AGENTC_REQUEST_RSA_IDENTITIES:
            return AnswerIdentities(SSH_AGENT_RSA_IDENTITIES_ANSWER, LINKEVT_AGENT_LIST_SSH1_KEYS, answer,
                                    options);
        case SSH2_AGENTC_REQUEST_IDENTITIES:
            return AnswerIdentities(SSH2_AGENT_IDENTITIES_ANSWER, LINKEVT_AGENT_LIST_SSH2_KEYS, answer,
                                    options);
        case SSH_AGENTC_RSA_CHALLENGE:
            return AnswerRsaChallenge(body, answer, options);
        case SSH2_AGENTC_SIGN_REQUEST:
            return AnswerSignRequest(body, answer, options);
        default:
            return false;
    }
}

// Appends without clearing, because Take also uses it to add a refusal behind answers already
// collected. The length 1 counts just the type byte.
void PutFailure(IDvPacketBuffer& answer) {
    answer.PutUint32(1);
    answer.PutByte(SSH_AGENT_FAILURE);
}

}  // namespace

void FreeAgentValue(IDvSshAgentRecord& record) {
    if (!record.value) return;
    // The value holds private key material, so it is overwritten before its memory goes back. It
    // must come from malloc, as it is released with free. The pointer is nulled so that a second
    // call does nothing.
    OPENSSL_cleanse(record.value, size_t(record.valueLength > 0 ? record.valueLength : 0));
    std::free(record.value);
    record.value = nullptr;
}

void HandleAgentMessage(const uint8_t* message, int32_t length, IDvPacketBuffer& answer,
                        const IDvSSH_CommonOptions* options) {
    if (Serve(message, length, answer, options) && answer.length >= 5) {
        answer.PatchUint32(0, uint32_t(answer.length - 4));
        return;
    }
    // A handler may have failed halfway through writing, so its partial answer is discarded first.
    answer.length = 0;
    PutFailure(answer);
}

IDvAgentRequestReader::~IDvAgentRequestReader() {
    Wipe();
}

void IDvAgentRequestReader::Wipe() {
    WipeSecretBytes(pending_);
}

// Accepts pieces of any size and keeps its place between calls: either inside an oversized body
// being dropped (skipping_), inside a partly received request (pending_), or at the start of a new
// one. Returns false only when memory ran out; a refused request still counts as handled.
bool IDvAgentRequestReader::Take(const uint8_t* bytes, int32_t length, IDvPacketBuffer& answers,
                                 const IDvSSH_CommonOptions* options) {
    // A null pointer or a length of zero or less becomes empty input, which changes nothing and
    // returns true.
    std::span<const uint8_t> in(bytes, bytes && length > 0 ? size_t(length) : 0);
    IDvPacketBuffer answer;
    bool ok = true;
    // Answers one whole request; false when memory ran out.
    auto serve = [&](const uint8_t* message, uint32_t messageLength) {
        HandleAgentMessage(message, int32_t(messageLength), answer, options);
        return answers.PutBytes(answer.data, answer.length) != 0;
    };
    try {
        while (ok && !in.empty()) {
            if (skipping_ > 0) {
                // The body to drop may span several calls, so only what has arrived is subtracted.
                const size_t skipped = std::min<size_t>(skipping_, in.size());
                skipping_ -= uint32_t(skipped);
                in = in.subspan(skipped);
                continue;
            }
            if (pending_.empty()) {
                // Whole requests are served straight from the received bytes.
                if (in.size() >= 4) {
                    const uint32_t declared = LoadUint32(in.data());
                    if (declared > kMaxAgentRequestBytes) {
                        // The refusal goes out on the length alone, so an oversized body is never
                        // stored. Skipping exactly that many bytes finds the next request's start.
                        PutFailure(answers);
                        skipping_ = declared;
                        in = in.subspan(4);
                        continue;
                    }
                    // At least four bytes are present, so the subtraction cannot wrap. A declared
                    // length of 0 passes and gets a failure answer.
                    if (in.size() - 4 >= declared) {
                        ok = serve(in.data() + 4, declared);
                        in = in.subspan(4 + size_t(declared));
                        continue;
                    }
                }
                // The rest is an incomplete request, perhaps not even a full length field, and
                // waits for the next call.
                AppendSecretBytes(pending_, in.data(), in.size());
                break;
            }
            // A request begun earlier: its length first, then its body.
            if (pending_.size() < 4) {
                // Completes only the length field: with 3 bytes pending, 1 is taken.
                const size_t take = std::min(4 - pending_.size(), in.size());
                AppendSecretBytes(pending_, in.data(), take);
                in = in.subspan(take);
                if (pending_.size() < 4) break;
            }
            const uint32_t declared = LoadUint32(pending_.data());
            if (declared > kMaxAgentRequestBytes) {
                PutFailure(answers);
                skipping_ = declared;
                Wipe();
                continue;
            }
            // Stops at this request's end, so bytes of the next one stay in the input. With 100
            // declared and 30 pending, at most 74 are taken.
            const size_t take = std::min(size_t(declared) + 4 - pending_.size(), in.size());
            // The whole request's room at once: one block, cleared by Wipe.
            if (pending_.capacity() < size_t(declared) + 4) {
                std::vector<uint8_t> room;
                room.reserve(size_t(declared) + 4);
                AppendSecretBytes(room, pending_.data(), pending_.size());
                Wipe();
                pending_.swap(room);
            }
            AppendSecretBytes(pending_, in.data(), take);
            in = in.subspan(take);
            if (pending_.size() == size_t(declared) + 4) {
                ok = serve(pending_.data() + 4, declared);
                // Emptying pending_ sends the following request back to the direct path above.
                Wipe();
            }
        }
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    // After a failure the partly received request is dropped as well.
    if (!ok) Wipe();
    // The whole capacity is cleared, not just the length, because the buffer is reused and a short
    // answer can leave the tail of a longer one behind it.
    if (answer.data) OPENSSL_cleanse(answer.data, size_t(answer.capacity));
    return ok;
}

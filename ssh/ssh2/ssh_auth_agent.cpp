// The login agent's cache as the authentication methods use it: passwords and
// keyboard-interactive answers keyed by user and server, private keys keyed by their public
// blob. The agent itself lives with the owner; these only build the requests.
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cstdlib>
#include <cstring>

#include "net/link_events.h"
#include "ssh/agent/agent_protocol.h"
#include "ssh/keys/armour_reader.h"
#include "ssh/keys/private_key_file.h"
#include "ssh/keys/private_key_loaders.h"
#include "ssh/keys/public_key_blob.h"
#include "ssh/options/ssh_options.h"
#include "ssh/ssh2/ssh2_session.h"
#include "ssh/ssh2/ssh_auth_message.h"
#include "ssh/ssh2/ssh_auth_method.h"

namespace {

// Stores, fetches and drops login secrets by handing the owner an IDvSshAgentRecord through
// Notify. Passwords and responses are looked up under a digest from ComputeAgentCacheKey, private
// keys under their full public blob. For a store, the record borrows the caller's bytes for the
// length of the call. For a get, the owner fills in the value, which is copied or parsed and then
// released with FreeAgentValue.
constexpr char kPasswordKind[] = "ssh-password";
constexpr char kResponsesKind[] = "ssh-kbdint";

// The result is 0 without options. The exchanges below ignore it and judge a get by the record's
// value and length.
int32_t NotifyAgent(const IDvSsh2Session& session, int32_t code, IDvSshAgentRecord& record) {
    const IDvSSH_CommonOptions* options = session.Options();
    return options ? options->Notify(code, intptr_t(&record)) : 0;
}

}  // namespace

// The key is MD5 over the user name, the server's public key blob and then the extra bytes, if
// there are any. A server with a new host key thus gets a new cache key, and old entries no longer
// match. It fails until the session has a host key and a user name.
bool ComputeAgentCacheKey(const IDvSsh2Session& session, const uint8_t* extra, int32_t extraLength,
                          uint8_t key[kAgentCacheKeyBytes]) {
    const IDvSSH_CommonOptions* options = session.Options();
    const IDvSshHostKeyMethod* hostKey = session.HostKey();
    if (!options || options->userName.length == 0 || !hostKey) return false;
    IDvPacketBuffer blob;
    const char* typeName = nullptr;
    if (!hostKey->GetPublicKeyBlob(blob, &typeName) || blob.length <= 0) return false;
    EVP_MD_CTX* md5 = EVP_MD_CTX_new();
    unsigned int length = 0;
    // The chain stops at the first failing step, a null context included; the free below runs
    // either way and accepts null.
    const bool ok = md5 && EVP_DigestInit_ex(md5, EVP_md5(), nullptr) == 1 &&
                    EVP_DigestUpdate(md5, options->userName.Text(), size_t(options->userName.length)) == 1 &&
                    EVP_DigestUpdate(md5, blob.data, size_t(blob.length)) == 1 &&
                    (extraLength <= 0 || EVP_DigestUpdate(md5, extra, size_t(extraLength)) == 1) &&
                    EVP_DigestFinal_ex(md5, key, &length) == 1 && length == kAgentCacheKeyBytes;
    EVP_MD_CTX_free(md5);
    return ok;
}

// For a store or forget, true means only that the request went out, not that the owner acted on
// it. A get needs out, and leaves it untouched when no value comes back.
bool ExchangeCachedPassword(IDvSsh2Session& session, int32_t code, IDvByteString* out, const char* password) {
    uint8_t key[kAgentCacheKeyBytes];
    if (!ComputeAgentCacheKey(session, nullptr, 0, key)) return false;
    IDvSshAgentRecord record;
    record.kind = kPasswordKind;
    record.key = key;
    record.keyLength = kAgentCacheKeyBytes;
    if (code == LINKEVT_AGENT_STORE) {
        if (!password) return false;
        // The owner copies the value; it does not write through it.
        record.value = reinterpret_cast<uint8_t*>(const_cast<char*>(password));
        record.valueLength = int32_t(std::strlen(password));
        NotifyAgent(session, code, record);
        return true;
    }
    if (code == LINKEVT_AGENT_FORGET) {
        NotifyAgent(session, code, record);
        return true;
    }
    if (code != LINKEVT_AGENT_GET || !out) return false;
    NotifyAgent(session, code, record);
    if (!record.value) return false;
    // Length 0 is a hit here: an empty password can be cached. A negative length is a miss, but
    // the value is still released.
    const bool found = record.valueLength >= 0;
    ClearPassphrase(*out);
    if (found) out->Assign(reinterpret_cast<const char*>(record.value), record.valueLength);
    // Comes after the copy, since the record's value is gone from here on.
    FreeAgentValue(record);
    return found;
}

// The caller's digest goes into the key, so one user on one server can have separate entries for
// different digests. A get replaces the message with the stored payload; a store needs a message
// that is not empty.
bool ExchangeCachedResponses(IDvSsh2Session& session, int32_t code, const uint8_t digest[kAgentCacheKeyBytes],
                             UserAuthMessage& message) {
    uint8_t key[kAgentCacheKeyBytes];
    if (!ComputeAgentCacheKey(session, digest, kAgentCacheKeyBytes, key)) return false;
    IDvSshAgentRecord record;
    record.kind = kResponsesKind;
    record.key = key;
    record.keyLength = kAgentCacheKeyBytes;
    if (code == LINKEVT_AGENT_STORE) {
        const std::span<const uint8_t> payload = message.Payload();
        if (payload.empty()) return false;
        // Points into the message itself, so it is not released here; FreeAgentValue is for values
        // a get brought back.
        record.value = const_cast<uint8_t*>(payload.data());
        record.valueLength = int32_t(payload.size());
        NotifyAgent(session, code, record);
        return true;
    }
    if (code == LINKEVT_AGENT_FORGET) {
        NotifyAgent(session, code, record);
        return true;
    }
    if (code != LINKEVT_AGENT_GET) return false;
    NotifyAgent(session, code, record);
    // A stored payload is an INFO_RESPONSE from its type byte on.
    const bool found =
        record.value && record.valueLength > 0 && message.Assign({record.value, size_t(record.valueLength)});
    FreeAgentValue(record);
    return found;
}

// Handles store and get only; a forget returns false. A store needs a loaded private key, and
// still returns true when the key gives no blob to save, in which case nothing is sent.
bool ExchangeAgentPrivateKey(IDvSsh2Session& session, int32_t code, const IDvPublicKeyBlob& publicKey,
                             IDvSshPrivateKeyFile& privateKey) {
    int32_t blobLength = 0;
    const BYTE* blob = publicKey.GetBlob(&blobLength);
    if (!blob || blobLength <= 0) return false;
    IDvSshAgentRecord record;
    record.kind = publicKey.keyType.Text();
    record.key = blob;
    record.keyLength = blobLength;
    if (code == LINKEVT_AGENT_STORE) {
        if (!privateKey.key) return false;
        IDvByteBuffer saved;
        const int32_t length = privateKey.key->SaveAgentBlob(saved);
        if (length > 0) {
            record.value = saved.data;
            record.valueLength = length;
            record.label = privateKey.path ? FileNameOf(privateKey.path) : nullptr;
            NotifyAgent(session, code, record);
        }
        // The buffer holds the serialized private key, so it is cleared as soon as Notify returns.
        // The owner must have taken its copy by then.
        ClearByteBuffer(saved);
        return true;
    }
    if (code != LINKEVT_AGENT_GET) return false;
    NotifyAgent(session, code, record);
    const bool loaded = record.value && record.valueLength > 0 &&
                        privateKey.LoadFromAgentBlob(record.value, record.valueLength);
    FreeAgentValue(record);
    return loaded;
}

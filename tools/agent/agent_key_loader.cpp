/*
 * Turns a key file on disk into one agent record. A public file that loads beside the private one
 * selects the SSH2 path; otherwise the private file is tried as an SSH1 key. Both paths fill local
 * buffers, point a record at them and pass it to AddRecord. The list makes its own copies, so the
 * buffers need to last only until that call returns.
 */
#include "tools/agent/agent_key_loader.h"

#include "common/strings.h"
#include "ssh/keys/armour_reader.h"
#include "ssh/keys/public_key_blob.h"
#include "ssh/keys/ssh1_private_key.h"
#include "ssh/options/ssh_options.h"
#include "ssh/ssh2/ssh_auth_method.h"

namespace {

constexpr char kSsh1RsaKind[] = "ssh-rsa1";

// Find runs first because Add returns null both for a key already held and for a failure, and the
// result must tell them apart. On AlreadyHeld *added is not written, so it keeps the null that
// LoadKeyIntoAgent stored.
AgentKeyLoad AddRecord(IDvAgentList& list, const IDvSshAgentRecord& record, IDvAgentEntry** added) {
    if (list.Find(record.kind, {record.key, size_t(record.keyLength)})) return AgentKeyLoad::AlreadyHeld;
    IDvAgentEntry* entry = list.Add(record);
    if (added) *added = entry;
    return entry ? AgentKeyLoad::Added : AgentKeyLoad::Failed;
}

AgentKeyLoad Outcome(int32_t status) {
    return status == KEYFILE_CANCELLED ? AgentKeyLoad::Cancelled : AgentKeyLoad::Failed;
}

}  // namespace

AgentKeyLoad LoadKeyIntoAgent(IDvAgentList& list, LPCWSTR privatePath, KeyPassphraseCallback askPassphrase,
                              KeyMessageCallback showMessage, void* context, IDvAgentEntry** added) {
    if (added) *added = nullptr;
    if (!privatePath) return AgentKeyLoad::Failed;
    IDvWideString publicPath(privatePath);
    // The 4 counts the suffix's characters: "id_rsa" becomes "id_rsa.pub".
    publicPath.Append(u".pub", 4);
    IDvPublicKeyBlob publicKey;
    IDvByteBuffer secret;
    if (publicKey.Load(publicPath.Text())) {
        IDvSshPrivateKeyFile privateKey;
        if (!privateKey.Load(privatePath, askPassphrase, showMessage, context))
            return Outcome(privateKey.status);
        int32_t blobLength = 0;
        const BYTE* blob = publicKey.GetBlob(&blobLength);
        const int32_t valueLength = privateKey.key->SaveAgentBlob(secret);
        IDvSshAgentRecord record;
        record.kind = publicKey.keyType.Text();
        record.key = blob;
        record.keyLength = blobLength;
        record.value = secret.data;
        record.valueLength = valueLength;
        record.label = FileNameOf(privatePath);
        const AgentKeyLoad result =
            blob && valueLength > 0 ? AddRecord(list, record, added) : AgentKeyLoad::Failed;
        // record.value points into this buffer, so it may be cleared only after AddRecord has
        // copied it.
        ClearByteBuffer(secret);
        return result;
    }
    // An SSH2 key whose public file does not load also ends up here and is read as SSH1.
    IDvSsh1PrivateKey key;
    if (!key.Load(privatePath, askPassphrase, showMessage, context, false)) return Outcome(key.Status());
    IDvByteBuffer identity;
    const int32_t identityLength = key.GetPublicBlob(identity);
    const int32_t valueLength = key.GetPrivateBlob(secret);
    IDvSshAgentRecord record;
    record.kind = kSsh1RsaKind;
    record.key = identity.data;
    record.keyLength = identityLength;
    record.value = secret.data;
    record.valueLength = valueLength;
    record.label = key.DisplayName().Text();
    const AgentKeyLoad result =
        identityLength > 0 && valueLength > 0 ? AddRecord(list, record, added) : AgentKeyLoad::Failed;
    ClearByteBuffer(secret);
    return result;
}

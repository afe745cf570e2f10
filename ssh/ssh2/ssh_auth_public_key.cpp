// "publickey" (RFC 4252 §7) and the key-file scan that "hostbased" shares: each pair of
// "<name>.pub" and "<name>" in the ssh\keys folder that the method's key-file option matches
// is offered in turn until the server accepts one.
#include <openssl/evp.h>

#include <cstring>
#include <string_view>

#include "net/link_events.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "ssh/keys/private_key_file.h"
#include "ssh/keys/public_key_blob.h"
#include "ssh/keys/ssh_key.h"
#include "ssh/options/ssh_options.h"
#include "ssh/ssh2/ssh2_session.h"
#include "ssh/ssh2/ssh_auth_message.h"
#include "ssh/ssh2/ssh_auth_method.h"

namespace {

constexpr int kProtocol = 2;
constexpr char16_t kKeysFolder[] = u"keys\\";
constexpr char16_t kAllKeys[] = u"*";
constexpr char16_t kPublicExtension[] = u".pub";
constexpr char kNoKeyFileText[] = "Cannot find any key file for SSH%d '%s' user auth.";
constexpr char kNoNamedKeyFileText[] = "Cannot find '%s' for SSH%d '%s' user auth.";
constexpr char kAcceptedText[] = "Server accepted '%s' for SSH%d '%s' user auth.";
constexpr char kRejectedText[] = "Server rejected '%s' for SSH%d '%s' user auth.";
constexpr char kOpenFailedText[] = "Opening '%s' failed.";
constexpr char kCorruptText[] = "'%s' is corrupted or in incompatible format.";
constexpr char kInvalidText[] = "'%s' contains invalid data.";
constexpr char kCancelledText[] = "'%s' private key decryption cancelled.";

// A null text counts as empty, so callers can pass the result of FileNameOf unchecked.
int32_t WideLength(LPCWSTR text) {
    int32_t n = 0;
    while (text && text[n]) ++n;
    return n;
}

// The name in the ANSI code page, as the owner's text lines carry it.
void AppendAnsi(IDvByteString& out, LPCWSTR text, int32_t n) {
    if (n > 0) out.AppendWide(text, n, CP_ACP);
}

// Whether the name's extension (after its last '.') is "pub", ASCII case ignored.
bool HasPublicExtension(LPCWSTR name) {
    const int32_t n = WideLength(name);
    // Walks back to just behind the last '.', or to 0 when there is none. For "id.pub" n is 6 and
    // dot stops at 3, which leaves the three characters to compare; "id.pub.bak" is judged by
    // "bak".
    int32_t dot = n;
    while (dot > 0 && name[dot - 1] != u'.') --dot;
    if (dot == 0 || n - dot != 3) return false;
    for (int32_t i = 0; i < 3; ++i) {
        WCHAR c = name[dot + i];
        if (c >= u'A' && c <= u'Z') c = WCHAR(c + 32);
        // Index 1 + i skips the '.' that kPublicExtension starts with.
        if (c != kPublicExtension[1 + i]) return false;
    }
    return true;
}

}  // namespace

int ChooseSignatureAlgorithms(const IDvSsh2Session& session, const IDvByteString& keyType,
                              IDvSshSignatureAlgorithm (&out)[kMaxSignatureAlgorithms]) {
    const IDvSshSignatureAlgorithm rsaSha512{"rsa-sha2-512", EVP_sha512()};
    const IDvSshSignatureAlgorithm rsaSha256{"rsa-sha2-256", EVP_sha256()};
    const IDvSshSignatureAlgorithm rsaSha1{"ssh-rsa", EVP_sha1()};
    const auto* type = reinterpret_cast<const uint8_t*>(keyType.Text());
    if (!EqualsIgnoringCase({type, size_t(keyType.length)}, "ssh-rsa")) {
        // The name is borrowed from keyType, not copied, so keyType must outlive the use of out.
        out[0] = {keyType.Text(), EVP_sha1()};
        return 1;
    }
    const IDvByteString* accepted = session.ServerSigAlgs();
    // Two entries come back only here, where nothing is known of the server and the caller has to
    // find out by asking. A list that is present but names neither SHA-2 algorithm leads to
    // "ssh-rsa" alone.
    if (!accepted) {
        out[0] = rsaSha256;
        out[1] = rsaSha1;
        return 2;
    }
    out[0] = ListNamesMethod(*accepted, rsaSha512.name)   ? rsaSha512
             : ListNamesMethod(*accepted, rsaSha256.name) ? rsaSha256
                                                         : rsaSha1;
    return 1;
}

// The pointer leads into the session's options and is not the caller's to free. Null and an empty
// option mean the same to Authenticate.
const IDvWideString* IDvSshAuthPublicKey::KeyFileOption(const IDvSsh2Session& session) const {
    const IDvSSH::OPT_BASE* base = session.KeyFileOptions();
    return base ? &base->ssh2PublickeyKeyFile : nullptr;
}

void IDvSshAuthPublicKey::ReportKeyProblem(IDvSsh2Session& session, int32_t status, LPCWSTR path) const {
    const char* format = nullptr;
    switch (status) {
        // KEYFILE_OK says the file itself gave no trouble, so the failed attempt is put down to
        // the server.
        case KEYFILE_OK:
            format = kRejectedText;
            break;
        case KEYFILE_CANNOT_OPEN:
            format = kOpenFailedText;
            break;
        case KEYFILE_UNKNOWN_FORMAT:
            format = kCorruptText;
            break;
        case KEYFILE_INVALID_DATA:
            format = kInvalidText;
            break;
        case KEYFILE_CANCELLED:
            format = kCancelledText;
            break;
        default:
            return;
    }
    IDvByteString name;
    const LPCWSTR fileName = FileNameOf(path);
    AppendAnsi(name, fileName, WideLength(fileName));
    // The arguments must fit the format chosen above: kRejectedText takes the name, the protocol
    // number and the method, the other four take only the name.
    if (status == KEYFILE_OK)
        ReportAuthText(session, LINKEVT_WARNING_TEXT, format, name.Text(), kProtocol, Name());
    else
        ReportAuthText(session, LINKEVT_WARNING_TEXT, format, name.Text());
}

// Scans the keys folder for public key files, pairs each with the private file beside it and hands
// the pair to the virtual AuthenticateWithKey. Name and KeyFileOption are virtual too, so a
// derived method reuses this scan with its own option and texts. One bad pair costs a warning and
// the scan goes on; it ends at the first accepted key, at a closed session or after the last file.
bool IDvSshAuthPublicKey::Authenticate(IDvSsh2Session& session) {
    IDvWideString folder(session.DataFolder());
    if (folder.length > 0) folder.EnsureTrailingChar(u'\\');
    // With the data folder "C:\data" this gives "C:\data\keys\"; an empty data folder leaves the
    // relative "keys\".
    folder.Append(kKeysFolder, WideLength(kKeysFolder));
    const IDvWideString* option = KeyFileOption(session);
    const bool all = !option || option->length == 0;
    IDvWideString pattern;
    if (all)
        pattern.Append(kAllKeys, 1);
    else
        pattern.Append(option->Text(), option->length);
    // Must be taken before the extension is appended, when "*" still has length 1. It is also true
    // when the option itself is "*", so that case gets the general message too.
    const bool wildcard = pattern.length == 1 && pattern.data[0] == u'*';
    pattern.Append(kPublicExtension, WideLength(kPublicExtension));
    IDvWideString search(folder.Text());
    search.Append(pattern.Text(), pattern.length);

    WIN32_FIND_DATAW found;
    HANDLE scan = FindFirstFileW(search.Text(), &found);
    if (scan == INVALID_HANDLE_VALUE) {
        if (wildcard) {
            ReportAuthText(session, LINKEVT_ERROR_TEXT, kNoKeyFileText, kProtocol, Name());
        } else {
            // Takes ".pub" off again for the message: for "id.pub" cut stops at 3 and the name is
            // the first 2 characters, "id".
            int32_t cut = pattern.length;
            while (cut > 0 && pattern.data[cut - 1] != u'.') --cut;
            IDvByteString name;
            AppendAnsi(name, pattern.Text(), cut > 0 ? cut - 1 : pattern.length);
            ReportAuthText(session, LINKEVT_ERROR_TEXT, kNoNamedKeyFileText, name.Text(), kProtocol, Name());
        }
        return false;
    }
    bool accepted = false;
    do {
        if (!session.IsOpen()) break;
        // The name is checked again because FindFirstFileW also matches 8.3 short names, so
        // "*.pub" can return a longer extension such as ".public". In this do-while, continue
        // still runs FindNextFileW, so a skipped entry does not stall the scan.
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || !HasPublicExtension(found.cFileName))
            continue;
        IDvWideString publicPath(folder.Text());
        publicPath.Append(found.cFileName, WideLength(found.cFileName));
        IDvWideString privatePath(folder.Text());
        // HasPublicExtension has made sure of the four characters cut here: "id.pub" becomes "id".
        privatePath.Append(found.cFileName, WideLength(found.cFileName) - WideLength(kPublicExtension));
        const DWORD attributes = GetFileAttributesW(privatePath.Text());
        // A public key without a private file of the same name is passed over without a warning.
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) continue;

        IDvPublicKeyBlob publicKey;
        if (!publicKey.Load(publicPath.Text())) {
            ReportKeyProblem(session, publicKey.status, publicPath.Text());
            continue;
        }
        IDvSshPrivateKeyFile privateKey;
        privateKey.path = privatePath.Text();
        if (AuthenticateWithKey(session, publicKey, privateKey)) {
            IDvByteString name;
            const LPCWSTR fileName = FileNameOf(privatePath.Text());
            AppendAnsi(name, fileName, WideLength(fileName));
            ReportAuthText(session, LINKEVT_TEXT, kAcceptedText, name.Text(), kProtocol, Name());
            // Stored only after the server took the login, so that a later LoadPrivateKey can get
            // the key from the agent instead of the file.
            ExchangeAgentPrivateKey(session, LINKEVT_AGENT_STORE, publicKey, privateKey);
            accepted = true;
            break;
        }
        // A lost connection says nothing about the key, so it is not reported as a key problem.
        if (!session.IsOpen()) break;
        ReportKeyProblem(session, privateKey.status, privatePath.Text());
    } while (FindNextFileW(scan, &found));
    // The loop is left by break or by its condition, never by return, so the search handle is
    // closed on each path. Keep it so when adding an exit.
    FindClose(scan);
    return accepted;
}

bool IDvSshAuthPublicKey::LoadPrivateKey(IDvSsh2Session& session, const IDvPublicKeyBlob& publicKey,
                                         IDvSshPrivateKeyFile& privateKey) {
    // The agent is asked first because its key spares the user the passphrase prompt that loading
    // the file may raise.
    if (ExchangeAgentPrivateKey(session, LINKEVT_AGENT_GET, publicKey, privateKey)) return true;
    // The last argument comes back to both callbacks as their context, which they cast to
    // IDvSsh2Session*, so it must be exactly that pointer.
    return privateKey.Load(nullptr, PromptKeyPassphrase, ConfirmKeyMessage, &session);
}

bool IDvSshAuthPublicKey::SendSigned(IDvSsh2Session& session, UserAuthMessage& message,
                                     const IDvSshSignatureAlgorithm& algorithm, IDvSshPrivateKeyFile& privateKey) {
    IDvSshKey* key = privateKey.key;
    const uint8_t* sessionId = session.SessionId();
    // The length prefix below carries this count in its last byte alone, which holds for
    // identifiers of up to 255 bytes: 32 gives 0, 0, 0, 32.
    const int32_t idBytes = session.SessionIdLength();
    if (!key || !sessionId || !algorithm.name || !algorithm.digest) return false;
    // RFC 4252 §7: the signature covers string(session identifier) and the request up to here.
    const uint8_t idLength[4] = {0, 0, 0, uint8_t(idBytes)};
    // This is a view into message's block. It has to be digested before the signature is appended
    // below, since that may grow the message and move the block.
    const std::span<const uint8_t> payload = message.Payload();
    if (!key->RestartDigest(algorithm.digest) || !key->UpdateDigest(idLength, sizeof idLength) ||
        !key->UpdateDigest(sessionId, size_t(idBytes)) || !key->UpdateDigest(payload.data(), payload.size()))
        return false;
    int32_t signatureLength = 0;
    const BYTE* signature = key->Sign(&signatureLength);
    // A key that cannot sign fails this attempt only.
    if (!signature || signatureLength <= 0) return false;
    const size_t typeLength = std::strlen(algorithm.name);
    // The signature field is one string that wraps two: for "rsa-sha2-256" (12 bytes) and a
    // signature of 256 bytes its length is 4 + 12 + 4 + 256 = 276.
    if (!message.PutUint32(uint32_t(4 + typeLength + 4 + size_t(signatureLength))) ||
        !message.PutString(algorithm.name, typeLength) ||
        !message.PutString(signature, size_t(signatureLength)) || !message.Send(session))
        return false;
    const uint8_t* reply = nullptr;
    int32_t length = 0;
    return WaitForUserAuthReply(session, {SSH_MSG_USERAUTH_SUCCESS, SSH_MSG_USERAUTH_FAILURE}, &reply,
                                &length) &&
           reply[0] == SSH_MSG_USERAUTH_SUCCESS;
}

// Asks the server about the public key first and signs only after PK_OK, so a refused key never
// costs the user a passphrase. The query's payload is copied and becomes the signed request, which
// keeps the two the same but for the flag and the signature.
bool IDvSshAuthPublicKey::AuthenticateWithKey(IDvSsh2Session& session, const IDvPublicKeyBlob& publicKey,
                                              IDvSshPrivateKeyFile& privateKey) {
    int32_t blobLength = 0;
    const BYTE* blob = publicKey.GetBlob(&blobLength);
    if (!blob) return false;
    IDvSshSignatureAlgorithm algorithms[kMaxSignatureAlgorithms];
    const int count = ChooseSignatureAlgorithms(session, publicKey.keyType, algorithms);
    // Each algorithm is queried in turn; the first one the server takes is signed with.
    for (int i = 0; i < count && session.IsOpen(); ++i) {
        UserAuthMessage query;
        if (!PutUserAuthRequest(session, query, Name())) return false;
        // The "has signature" flag: FALSE in the query, TRUE in the signed request (RFC 4252 §7).
        const size_t flagOffset = query.Payload().size();
        if (!query.PutByte(0) || !query.PutString(algorithms[i].name) || !query.PutString(blob, size_t(blobLength)))
            return false;
        UserAuthMessage request;
        // The copy has to come before Send, which wipes the query.
        if (!request.Assign(query.Payload()) || !query.Send(session)) return false;
        const uint8_t* reply = nullptr;
        int32_t length = 0;
        if (!WaitForUserAuthReply(session,
                                  {SSH_MSG_USERAUTH_SUCCESS, SSH_MSG_USERAUTH_FAILURE, SSH_MSG_USERAUTH_PK_OK},
                                  &reply, &length))
            return false;
        // The server may accept the login on the query alone; then no private key is loaded.
        if (reply[0] == SSH_MSG_USERAUTH_SUCCESS) return true;
        // With no algorithm list from the server, a refused "rsa-sha2-256" leads on to "ssh-rsa"
        // for the same key.
        if (reply[0] == SSH_MSG_USERAUTH_FAILURE) continue;
        // Set before SendSigned, because the signature covers this byte. The offset was the
        // payload size before the flag was written: for user "bob" 1 + 7 + 18 + 13 = 39, from the
        // message byte, user name, service and method.
        request.MutablePayload()[flagOffset] = 1;
        // The result is final for this key: when loading or signing fails here, the remaining
        // algorithm is not tried.
        return LoadPrivateKey(session, publicKey, privateKey) &&
               SendSigned(session, request, algorithms[i], privateKey);
    }
    // Reached when each algorithm was refused or the session closed between two queries.
    return false;
}

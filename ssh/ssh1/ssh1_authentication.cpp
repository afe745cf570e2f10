// SSH-1 user authentication: the user name, then password and RSA logins in the configured
// order, each announced and its outcome reported as a text line.
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "net/link_events.h"
#include "platform/files.h"
#include "ssh/crypto/ssh_reader.h"
#include "ssh/keys/armour_reader.h"
#include "ssh/keys/ssh1_private_key.h"
#include "ssh/keys/ssh1_rsa.h"
#include "ssh/ssh1/ssh1_session.h"

namespace {

constexpr char kTrying[] = "Trying '%s' user auth. method...";
constexpr char kSucceeded[] = "'%s' user auth. method succeeded!";
constexpr char kFailed[] = "'%s' user auth. method failed!";
constexpr char kPasswordPrompt[] = "Enter login password for '%s'.";
constexpr char kPasswordTitle[] = "User Auth. | SSH1";
// Put before the prompt once the server has turned a password down.
constexpr char kRefusedLine[] = "The password was refused.\n";
constexpr char kPassphraseTitle[] = "Private Key | SSH1";
constexpr char kSsh1Suffix[] = " | SSH1";
constexpr char kPasswordKind[] = "ssh-password";
constexpr char kSsh1RsaKind[] = "ssh-rsa1";
constexpr char kNoKeyFile[] = "Cannot find any key file for SSH%d '%s' user auth.";
constexpr char kKeyFileMissing[] = "Cannot find '%s' for SSH%d '%s' user auth.";
constexpr char kAccepted[] = "Server accepted '%s' for SSH%d '%s' user auth.";
constexpr char kRejected[] = "Server rejected '%s' for SSH%d '%s' user auth.";
constexpr char kOpenFailed[] = "Opening '%s' failed.";
constexpr char kCorrupted[] = "'%s' is corrupted or in incompatible format.";
constexpr char kInvalid[] = "'%s' contains invalid data.";
constexpr char kCancelled[] = "'%s' private key decryption cancelled.";
constexpr char16_t kKeysFolder[] = u"keys\\";
constexpr char16_t kPublicSuffix[] = u".pub";
constexpr int32_t kMinChallengeData = 34;  // more than 33 bytes after the type

// Formats through a fixed 1024-byte buffer, so longer lines are cut. The attribute lets the
// compiler check the arguments where the format is a constant.
void Format(IDvByteString& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Format(IDvByteString& out, const char* format, ...) {
    char text[1024];
    va_list arguments;
    va_start(arguments, format);
    const int n = std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    // vsnprintf returns the length of the uncut text: a line of 1500 bytes is limited to the 1023
    // that were written. A negative result, an error, gives an empty text.
    out.Assign(text, n < 0 ? 0 : std::min<int32_t>(n, int32_t(sizeof text - 1)));
}

// Travels as the void pointer through the key loader to the two callbacks below. It borrows the
// options and lives on the stack of TryRsaKeyFile, so the callbacks must not keep it.
struct PromptContext {
    const IDvSSH_CommonOptions* options;
};

// Asks the owner for the passphrase of a private key. False means cancelled; an empty answer still
// counts as an answer.
bool AskPassphrase(IDvByteString& passphrase, LPCWSTR text, void* context) {
    const auto* options = static_cast<PromptContext*>(context)->options;
    IDvByteString message;
    // The prompt holds only a pointer to this text, so message must live until Notify returns.
    message.AssignWide(text, -1, 0);
    IDvSshTextPrompt prompt;
    prompt.message = message.Text();
    prompt.title = kPassphraseTitle;
    prompt.hideInput = 1;
    options->Notify(LINKEVT_PROMPT, intptr_t(&prompt));
    if (prompt.cancelled) return false;
    // The answer is copied out because the prompt's destructor wipes and frees it on return.
    passphrase.Assign(prompt.answer.Text(), prompt.answer.length);
    return true;
}

int ConfirmKeyMessage(const char* message, const char* title, uint32_t style, void* context) {
    const auto* options = static_cast<PromptContext*>(context)->options;
    IDvByteString fullTitle;
    fullTitle.Assign(title, -1);
    const size_t n = std::strlen(title);
    // The length test keeps the pointer inside title when it is shorter than the suffix. "Warning"
    // becomes "Warning | SSH1", while a title that already ends that way is kept.
    if (n < sizeof kSsh1Suffix - 1 || std::strcmp(title + n - (sizeof kSsh1Suffix - 1), kSsh1Suffix) != 0)
        fullTitle.Append(kSsh1Suffix, int32_t(sizeof kSsh1Suffix - 1));
    IDvSshConfirmPrompt prompt;
    prompt.message = message;
    prompt.title = fullTitle.Text();
    prompt.style = style;
    options->Notify(LINKEVT_MESSAGE_BOX, intptr_t(&prompt));
    // Stays 0 when there is no owner callback to set it.
    return prompt.result;
}

// Only the letters of text are lowered, so the suffix must be given in lower case: KEY.PUB matches
// ".pub".
bool EndsWithIgnoringCase(LPCWSTR text, const char16_t* suffix) {
    const size_t n = std::char_traits<char16_t>::length(text), m = std::char_traits<char16_t>::length(suffix);
    if (n < m) return false;
    for (size_t i = 0; i < m; ++i) {
        char16_t a = text[n - m + i], b = suffix[i];
        if (a >= u'A' && a <= u'Z') a = char16_t(a + 32);
        if (a != b) return false;
    }
    return true;
}

}  // namespace

bool IDvSsh1Session::Authenticate() {
    IDvPacketBuffer user;
    user.PutByte(SSH1_CMSG_USER);
    user.PutUint32(uint32_t(options_->userName.length));
    user.PutBytes(options_->userName.Text(), options_->userName.length);
    const uint8_t* payload = nullptr;
    int32_t length = 0;
    if (!SendPacket(user)) return false;
    // An immediate success means the server wants no further proof for this user, so no method is
    // tried.
    if (WaitForMessage(SSH1_SMSG_SUCCESS, &payload, &length)) return true;
    for (const uint8_t method : options_->ssh1AuthMethods) {
        // A method can fail because the connection went down, and the next one must not be
        // announced on a dead link.
        if (IsDead() || socket_.load() == ws::INVALID_SOCKET) return false;
        // Passes over unused slots, which hold 255, and any number that has no login routine here.
        if (method != kSsh1AuthPassword && method != kSsh1AuthPublicKey) continue;
        const char* name = method == kSsh1AuthPassword ? "password" : "publickey";
        IDvByteString line;
        Format(line, kTrying, name);
        NotifyText(LINKEVT_TEXT, line.Text());
        const bool ok = method == kSsh1AuthPassword ? AuthenticateByPassword() : AuthenticateByRsa();
        Format(line, ok ? kSucceeded : kFailed, name);
        NotifyText(LINKEVT_TEXT, line.Text());
        if (ok) return true;
    }
    return false;
}

// Derives the agent's lookup key for a password as the MD5 of the user name followed by the host
// key's two numbers. A changed host key therefore gives another cache key, and the password stored
// for the old one is not found. The buffer's 16 bytes are the size of an MD5 digest.
bool IDvSsh1Session::PasswordCacheKey(uint8_t key[16]) const {
    // Without a host key or a user name the result would not tell logins apart, so the cache goes
    // unused.
    if (hostN_.empty() || options_->userName.length == 0) return false;
    std::vector<uint8_t> hashed(options_->userName.Text(),
                                options_->userName.Text() + options_->userName.length);
    hashed.insert(hashed.end(), hostN_.begin(), hostN_.end());
    hashed.insert(hashed.end(), hostE_.begin(), hostE_.end());
    return EVP_Digest(hashed.data(), hashed.size(), key, nullptr, EVP_md5(), nullptr) == 1;
}

// Tries passwords until one is accepted: first the configured one, then at most one from the login
// agent, then what the user types. There is no limit on typed attempts; the loop ends on success,
// cancellation, a failed send or a lost connection.
bool IDvSsh1Session::AuthenticateByPassword() {
    IDvByteString display;
    display.Append(options_->userName.Text(), options_->userName.length);
    display.Append("@", 1);
    options_->AppendHostName(display);
    IDvByteString promptText, refusedText;
    Format(promptText, kPasswordPrompt, display.Text());
    refusedText.Append(kRefusedLine, int32_t(sizeof kRefusedLine - 1));
    refusedText.Append(promptText.Text(), promptText.length);
    // The empty configured password tried first is no refusal the user needs to hear of.
    bool refused = false, typed = false;

    // The configured password is the first candidate, also when it is empty.
    IDvByteString candidate;
    // The password moves out of the options: their copy is wiped and emptied, so a later call
    // starts with an empty candidate.
    candidate.Assign(options_->password.Text(), options_->password.length);
    if (options_->password.data)
        OPENSSL_cleanse(options_->password.data, size_t(options_->password.capacity));
    options_->password.Reset(nullptr);
    uint8_t cacheKey[16];
    // cacheKey is filled only when this is true, so each use of it below depends on cacheable.
    const bool cacheable = PasswordCacheKey(cacheKey);
    bool fromCache = false, askedCache = false, ok = false;
    while (!IsDead() && socket_.load() != ws::INVALID_SOCKET) {
        IDvPacketBuffer message;
        message.PutByte(SSH1_CMSG_AUTH_PASSWORD);
        message.PutUint32(uint32_t(candidate.length));
        message.PutBytes(candidate.Text(), candidate.length);
        const uint8_t* payload = nullptr;
        int32_t length = 0;
        const bool sent = SendPacket(message);
        // The packet holds the password in a buffer of its own, which is wiped before the send
        // result is looked at so that a failed send clears it too.
        if (message.data) OPENSSL_cleanse(message.data, size_t(message.capacity));
        if (!sent) break;
        if (WaitForMessage(SSH1_SMSG_SUCCESS, &payload, &length)) {
            // The accepted password is stored whatever its source, including one that came from
            // the agent. The record lends the candidate's bytes for the duration of the call.
            if (cacheable) {
                IDvSshAgentRecord record;
                record.kind = kPasswordKind;
                record.key = cacheKey;
                record.keyLength = 16;
                record.value = reinterpret_cast<uint8_t*>(candidate.data);
                record.valueLength = candidate.length;
                Notify(LINKEVT_AGENT_STORE, intptr_t(&record));
            }
            ok = true;
            break;
        }
        // A lost connection is no verdict on the password, so the cached entry is kept and the
        // user is not asked.
        if (IsDead()) break;
        // A cached password the server turned down is removed, else the next login would try it
        // again.
        if (fromCache) {
            IDvSshAgentRecord record;
            record.kind = kPasswordKind;
            record.key = cacheKey;
            record.keyLength = 16;
            Notify(LINKEVT_AGENT_FORGET, intptr_t(&record));
            fromCache = false;
        }
        // An empty password counts as refused only if the user typed it. This selects the prompt
        // text that opens with the refusal line.
        if (candidate.length > 0 || typed) refused = true;
        if (candidate.data) OPENSSL_cleanse(candidate.data, size_t(candidate.capacity));
        candidate.Reset(nullptr);
        // askedCache limits the agent to one query, so a refused cached password is followed by
        // the prompt.
        if (cacheable && !askedCache) {
            askedCache = true;
            IDvSshAgentRecord record;
            record.kind = kPasswordKind;
            record.key = cacheKey;
            record.keyLength = 16;
            Notify(LINKEVT_AGENT_GET, intptr_t(&record));
            if (record.value) {
                candidate.Assign(reinterpret_cast<const char*>(record.value),
                                 std::max(record.valueLength, 0));
                // The returned copy belongs to the engine, so it is wiped and then freed with
                // std::free to match its std::malloc. The max keeps a negative length from
                // becoming a huge size.
                OPENSSL_cleanse(record.value, size_t(std::max(record.valueLength, 0)));
                std::free(record.value);
                fromCache = true;
                // Goes back to send the cached password without showing the prompt.
                continue;
            }
        }
        IDvSshTextPrompt prompt;
        prompt.message = (refused ? refusedText : promptText).Text();
        prompt.title = kPasswordTitle;
        prompt.hideInput = 1;
        Notify(LINKEVT_PROMPT, intptr_t(&prompt));
        if (prompt.cancelled) break;
        candidate.Assign(prompt.answer.Text(), prompt.answer.length);
        typed = true;
    }
    // Each way out of the loop passes here, so the last candidate is wiped after success,
    // cancellation and failure alike.
    if (candidate.data) OPENSSL_cleanse(candidate.data, size_t(candidate.capacity));
    return ok;
}

// Looks for key pairs in the keys folder by their .pub files and tries each private file beside
// them until one logs in. With a configured name the pattern is that name plus ".pub"; without one
// it is "*.pub".
bool IDvSsh1Session::AuthenticateByRsa() {
    IDvWideString folder(dataFolder_.Text());
    if (folder.length > 0) folder.EnsureTrailingChar(u'\\');
    folder.Append(kKeysFolder, int32_t(std::char_traits<char16_t>::length(kKeysFolder)));
    const bool any = options_->ssh1KeyFile.length == 0;
    IDvWideString search(folder.Text());
    if (any)
        search.Append(u"*", 1);
    else
        search.Append(options_->ssh1KeyFile.Text(), options_->ssh1KeyFile.length);
    search.Append(kPublicSuffix, 4);
    WIN32_FIND_DATAW found;
    HANDLE scan = FindFirstFileW(search.Text(), &found);
    if (scan == INVALID_HANDLE_VALUE) {
        IDvByteString text;
        if (any) {
            Format(text, kNoKeyFile, 1, "publickey");
        } else {
            IDvByteString pattern;
            pattern.AssignWide(options_->ssh1KeyFile.Text(), options_->ssh1KeyFile.length, 0);
            Format(text, kKeyFileMissing, pattern.Text(), 1, "publickey");
        }
        NotifyText(LINKEVT_ERROR_TEXT, text.Text());
        return false;
    }
    bool ok = false;
    do {
        // The suffix is checked again because a Win32 pattern with a three-letter extension can
        // also match longer ones through short file names. It also guarantees the four characters
        // that nameLength takes off.
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
            !EndsWithIgnoringCase(found.cFileName, kPublicSuffix))
            continue;
        IDvWideString path(folder.Text());
        // "id.pub" leaves "id", the private key file, which must exist and not be a folder.
        const int32_t nameLength = int32_t(std::char_traits<char16_t>::length(found.cFileName)) - 4;
        path.Append(found.cFileName, nameLength);
        const DWORD attributes = GetFileAttributesW(path.Text());
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
        IDvWideString name;
        name.Append(found.cFileName, nameLength);
        ok = TryRsaKeyFile(path, name.Text());
    } while (!ok && !IsDead() && FindNextFileW(scan, &found));
    FindClose(scan);
    return ok;
}

// Runs one RSA login: offers the key's modulus, receives a challenge, obtains the private part and
// sends the response. The private part is sought only after the server has shown interest in the
// key, so the user gets no passphrase prompt for keys it does not want.
bool IDvSsh1Session::TryRsaKeyFile(const IDvWideString& path, LPCWSTR name) {
    IDvByteString fileName;
    fileName.AssignWide(name, -1, 0);
    // Four load statuses have a text of their own, which takes just the file name. Any other
    // status gives the rejection line, whose format takes three arguments.
    auto warn = [&](int32_t status) {
        const char* format = status == KEYFILE_CANNOT_OPEN      ? kOpenFailed
                             : status == KEYFILE_UNKNOWN_FORMAT ? kCorrupted
                             : status == KEYFILE_INVALID_DATA   ? kInvalid
                             : status == KEYFILE_CANCELLED      ? kCancelled
                                                                : nullptr;
        IDvByteString text;
        if (format)
            Format(text, format, fileName.Text());
        else
            Format(text, kRejected, fileName.Text(), 1, "publickey");
        NotifyText(LINKEVT_WARNING_TEXT, text.Text());
    };
    PromptContext context{options_};
    IDvSsh1PrivateKey key;
    // This first load is for the public half, which is enough to make the offer; the call with
    // false further down fetches the rest.
    if (!key.Load(path.Text(), AskPassphrase, ConfirmKeyMessage, &context, true)) {
        warn(key.Status());
        return false;
    }
    // Starting from null makes OpenSSL allocate the modulus, which has to be freed here. It is
    // public, so a plain BN_free will do.
    BIGNUM* n = nullptr;
    if (EVP_PKEY_get_bn_param(key.Key(), "n", &n) != 1) return false;
    IDvPacketBuffer request;
    request.PutByte(SSH1_CMSG_AUTH_RSA);
    const bool put = PutSsh1Number(request, n);
    BN_free(n);
    const uint8_t* payload = nullptr;
    int32_t length = 0;
    // Another answer than the challenge skips the key without a word.
    if (!put || !SendPacket(request) || !WaitForMessage(SSH1_SMSG_AUTH_RSA_CHALLENGE, &payload, &length))
        return false;
    // The payload starts with the message type byte, which is not part of the challenge data: a
    // length of 35 is the least accepted.
    if (length - 1 < kMinChallengeData) {
        warn(0);
        return false;
    }
    SshReader reader(payload + 1, size_t(length - 1));
    const std::span<const uint8_t> challenge = reader.Ssh1Number();
    if (!reader.Ok()) {
        warn(0);
        return false;
    }
    // The span owns no bytes, and the payload must not be relied on through the agent call and a
    // possible passphrase prompt, so the challenge is copied.
    const std::vector<uint8_t> held(challenge.begin(), challenge.end());
    // The private part from the login agent, else from the file.
    IDvByteBuffer identity;
    const int32_t identityLength = key.GetPublicBlob(identity);
    IDvSshAgentRecord record;
    record.kind = kSsh1RsaKind;
    record.key = identity.data;
    record.keyLength = identityLength;
    bool fromAgent = false;
    // Without a public blob there is nothing to look the key up by, so both the agent query here
    // and the store at the end are left out.
    if (identityLength > 0) {
        Notify(LINKEVT_AGENT_GET, intptr_t(&record));
        if (record.value) {
            // Agent data that does not load leaves fromAgent false, and the key file is read
            // instead.
            fromAgent = key.LoadPrivatePart(record.value, std::max(record.valueLength, 0)) > 0;
            OPENSSL_cleanse(record.value, size_t(std::max(record.valueLength, 0)));
            std::free(record.value);
            // The record is used again for the store, so it must not keep the freed pointer.
            record.value = nullptr;
            record.valueLength = 0;
        }
    }
    if (!fromAgent && !key.Load(path.Text(), AskPassphrase, ConfirmKeyMessage, &context, false)) {
        warn(key.Status());
        return false;
    }
    IDvPacketBuffer response;
    response.PutByte(SSH1_CMSG_AUTH_RSA_RESPONSE);
    uint8_t digest[IDvSsh1PrivateKey::kChallengeResponseBytes];
    key.ComputeChallengeResponse(digest, held.data(), int32_t(held.size()), sessionId_);
    response.PutBytes(digest, sizeof digest);
    if (!SendPacket(response)) return false;
    if (!WaitForMessage(SSH1_SMSG_SUCCESS, &payload, &length)) {
        // A dropped connection is not reported as a rejected key.
        if (!IsDead()) warn(0);
        return false;
    }
    IDvByteString text;
    Format(text, kAccepted, fileName.Text(), 1, "publickey");
    NotifyText(LINKEVT_TEXT, text.Text());
    if (identityLength > 0) {
        IDvByteBuffer secret;
        // kind, key and keyLength are still set from the query, so identity must live until here.
        // Only the private blob and the label are added.
        record.valueLength = key.GetPrivateBlob(secret);
        record.value = secret.data;
        // A key that came from the agent is stored again without a label; one read from the file
        // gets its file name.
        record.label = fromAgent ? nullptr : name;
        if (record.valueLength > 0) Notify(LINKEVT_AGENT_STORE, intptr_t(&record));
        // The record only borrowed the blob, so its pointer is dropped before the buffer is
        // cleared.
        record.value = nullptr;
        ClearByteBuffer(secret);
    }
    return true;
}

/*
 * Decides whether a session may go on with the key its server sent. VerifySsh2KnownHost and
 * VerifySsh1KnownHost turn the key into text fields and a fingerprint and leave slot 0 open;
 * CheckEntry puts the host field there, looks the entry up and then accepts, asks, stores or
 * closes through the owner. HasSsh2KnownHostOfType does the same lookup without asking or closing.
 * The field arrays hold bare pointers, so the strings behind them have to live until the lookup
 * and the append are done.
 */
#include "ssh/keys/known_host_check.h"

#include "net/link_events.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "common/strings.h"
#include "ssh/keys/base64.h"
#include "ssh/keys/known_hosts.h"

namespace {

constexpr uint32_t kStyleYesNoExclamation = 0x34;  // MB_YESNO | MB_ICONEXCLAMATION
constexpr uint32_t kStyleStop = 0x10;              // MB_ICONHAND
// These are the ids MessageBox returns on Windows: IDOK, IDCANCEL, IDYES and IDNO.
constexpr int32_t kButtonOk = 1;
constexpr int32_t kButtonCancel = 2;
constexpr int32_t kButtonYes = 6;
// Only an explicit Yes trusts a key: an owner that cannot answer leaves this.
constexpr int32_t kButtonNo = 7;

// The %s take host, key type and fingerprint in this order; CheckEntry's FormatText call has to
// change along with the text.
constexpr char kUnknownHostText[] =
    "The authenticity of host '%s' can't be established. The fingerprint for the %s key sent by the remote "
    "host is :\n\n%s\n\nAre you sure you want to continue connecting and add the fingerprint to the known "
    "host list?";
// Names the key type twice and no host, so its arguments are type, type, fingerprint.
constexpr char kChangedKeyText[] =
    "WARNING: REMOTE HOST IDENTIFICATION HAS CHANGED!\n\nSomeone could be eavesdropping on you right now "
    "(man-in-the-middle attack)! It is also possible that the %s host key has just been changed. The "
    "fingerprint for the %s key sent by the remote host is :\n\n%s\n\nPlease contact your system "
    "administrator and confirm the change!\n\n(If you wish to replace the stored fingerprint for the remote "
    "host, please first go to [ Tools ] -> [ SSH Known Hosts ] and remove the assigned data.)";
constexpr char kAppendFailedText[] = "Updating known host file failed!";

struct ProtocolTexts {
    const WCHAR* fileName;
    // How many leading fields say whose key a line holds. With 2 for SSH2 (host and type) a host
    // may have one key of each type, and a new type is unknown, not changed; with 1 for SSH1 a
    // difference in any field behind the host is a changed key.
    int32_t identityFields;
    const char* confirmTitle;
    const char* changedTitle;
};
constexpr ProtocolTexts kSsh2 = {kSsh2KnownHostsFileName, 2, "Confirm | SSH2", "Host Key | SSH2"};
constexpr ProtocolTexts kSsh1 = {kSsh1KnownHostsFileName, 1, "Confirm | SSH1", "Host Key | SSH1"};

// A printf text with its arguments: the message of a question.
template <typename... Args>
void FormatText(IDvByteString& out, const char* format, Args... args) {
    // The first pass only measures. The second writes n characters and a NUL, so GetBuffer(n) has
    // to give room for n + 1 bytes.
    const int n = std::snprintf(nullptr, 0, format, args...);
    char* buffer = out.GetBuffer(n);
    if (!buffer) return;
    std::snprintf(buffer, size_t(n) + 1, format, args...);
    out.SetLength(n);
}

// The host field of the target's entries into fields[0] (pointing into bracketed for another
// port than 22); false when it is empty or holds a blank or control byte.
bool PutHostField(const KnownHostTarget& target, IDvByteString& bracketed, const char** fields,
                  int32_t* lengths) {
    // Host "alpha" gives the field "[alpha]:2222" at port 2222 and plain "alpha" at port 22, so
    // each port has its own entries.
    if (FormatKnownHostName(target.host, target.hostLength, target.port, bracketed)) {
        fields[0] = bracketed.Text();
        lengths[0] = bracketed.length;
    } else {
        fields[0] = target.host;
        // A null host counts as empty, and the length test below then returns before the pointer
        // is used.
        lengths[0] = target.host ? target.hostLength : 0;
    }
    return lengths[0] > 0 &&
           std::none_of(fields[0], fields[0] + lengths[0], [](char c) { return BYTE(c) <= 0x20; });
}

IDvWideString KnownHostsPath(const KnownHostTarget& target, const ProtocolTexts& texts) {
    IDvWideString path(target.dataFolder);
    // An empty folder gives the bare file name; a lone backslash would point at the drive's root.
    if (path.length > 0) path.EnsureTrailingChar(u'\\');
    path.Append(texts.fileName, int32_t(std::char_traits<WCHAR>::length(texts.fileName)));
    return path;
}

// Shared by both versions: fields[0] is filled here with the host field.
bool CheckEntry(const KnownHostTarget& target, const ProtocolTexts& texts, const char** fields,
                int32_t* lengths, int32_t fieldCount, const char* shownType, const char* fingerprint,
                IDvKnownHostOwner& owner) {
    IDvByteString bracketed;
    // A false with lengths[0] at 0 means an empty host, which is refused without closing the
    // session here.
    if (!PutHostField(target, bracketed, fields, lengths)) {
        // A blank or line end in the host text would write extra fields or lines into the file.
        if (lengths[0] > 0) owner.CloseSession(kHostKeyVerificationFailed);
        return false;
    }
    const IDvWideString path = KnownHostsPath(target, texts);

    const char* shownHost = target.displayName ? target.displayName : "";
    IDvByteString message;
    switch (LookupKnownHost(path.Text(), fields, lengths, texts.identityFields, fieldCount)) {
        case KNOWNHOST_KNOWN:
            return true;
        case KNOWNHOST_UNKNOWN:
            FormatText(message, kUnknownHostText, shownHost, shownType, fingerprint);
            if (owner.AskOwner(message.Text(), texts.confirmTitle, kStyleYesNoExclamation, kButtonNo) !=
                kButtonYes) {
                owner.CloseSession(kHostKeyVerificationFailed);
                return false;
            }
            // The user has already said Yes, so a failed write only brings a notice; with nothing
            // stored, the next connection asks again.
            if (!AppendKnownHost(path.Text(), fields, lengths, fieldCount))
                owner.AskOwner(kAppendFailedText, "Error", kStyleStop, kButtonOk);
            return true;
        case KNOWNHOST_CHANGED:
            // Closed before the warning, because AskOwner waits for the answer and the connection
            // would stay open meanwhile. The answer is ignored: no button lets a changed key
            // through.
            owner.CloseSession(kHostKeyVerificationFailed);
            FormatText(message, kChangedKeyText, shownType, shownType, fingerprint);
            owner.AskOwner(message.Text(), texts.changedTitle, kStyleStop, kButtonCancel);
            return false;
        case KNOWNHOST_UNREADABLE:
            break;
    }
    // The file is there but cannot be read: a changed key cannot be ruled out.
    owner.CloseSession(kHostKeyVerificationFailed);
    return false;
}

}  // namespace

bool VerifySsh2KnownHost(const KnownHostTarget& target, const BYTE* blob, int32_t blobLength,
                         const char* keyType, IDvKnownHostOwner& owner) {
    // These early refusals do not call CloseSession, so the caller has to act on the false itself.
    if (!blob || blobLength < 1 || !keyType || !*keyType) return false;
    BYTE digest[16];
    unsigned int digestLength = 0;
    if (EVP_Digest(blob, size_t(blobLength), digest, &digestLength, EVP_md5(), nullptr) != 1) return false;
    char fingerprint[kFingerprintTextBytes];
    FormatFingerprint(fingerprint, digest);

    // The size EncodeBase64 asks for: a 51-byte blob makes 68 characters, 69 with the NUL.
    // Computed in 64 bits, so that a large blob cannot overflow before the check.
    const int64_t textSize = (int64_t(blobLength) + 2) / 3 * 4 + 1;
    if (textSize > INT32_MAX) return false;
    std::unique_ptr<char[]> text(new char[size_t(textSize)]);
    const int32_t textLength = EncodeBase64(text.get(), int32_t(textSize), blob, blobLength);
    if (textLength < 1) return false;

    const char* fields[3] = {nullptr, keyType, text.get()};
    int32_t lengths[3] = {0, int32_t(std::strlen(keyType)), textLength};
    return CheckEntry(target, kSsh2, fields, lengths, 3, keyType, fingerprint, owner);
}

bool HasSsh2KnownHostOfType(const KnownHostTarget& target, const char* keyType) {
    if (!keyType || !*keyType) return false;
    // An empty key never matches: a line of this host and type reads as changed.
    const char* fields[3] = {nullptr, keyType, ""};
    int32_t lengths[3] = {0, int32_t(std::strlen(keyType)), 0};
    IDvByteString bracketed;
    if (!PutHostField(target, bracketed, fields, lengths)) return false;
    const KnownHostResult result =
        LookupKnownHost(KnownHostsPath(target, kSsh2).Text(), fields, lengths, kSsh2.identityFields, 3);
    return result == KNOWNHOST_KNOWN || result == KNOWNHOST_CHANGED;
}

bool VerifySsh1KnownHost(const KnownHostTarget& target, const BIGNUM* modulus, const BIGNUM* exponent,
                         IDvKnownHostOwner& owner) {
    if (!modulus || !exponent || BN_num_bits(modulus) == 0 || BN_num_bits(exponent) == 0) {
        owner.CloseSession(kHostKeyVerificationFailed);
        return false;
    }
    char fingerprint[kFingerprintTextBytes];
    FormatSsh1Fingerprint(fingerprint, modulus, exponent);
    char bits[16];
    const int bitsLength = std::snprintf(bits, sizeof bits, "%u", unsigned(BN_num_bits(modulus)));
    IDvByteString e, n;
    BignumToDecimal(exponent, e);
    BignumToDecimal(modulus, n);
    const char* fields[4] = {nullptr, bits, e.Text(), n.Text()};
    int32_t lengths[4] = {0, bitsLength, e.length, n.length};
    // The type is only shown to the user: SSH1 lines have no type field.
    return CheckEntry(target, kSsh1, fields, lengths, 4, "ssh-rsa1", fingerprint, owner);
}

int32_t IDvCallbackKnownHostOwner::AskOwner(const char* message, const char* title, uint32_t style,
                                            int32_t preset) {
    IDvSshConfirmPrompt prompt;
    prompt.message = message;
    prompt.title = title;
    prompt.style = style;
    prompt.result = preset;
    // The prompt is on the stack and travels as a bare address, so the callback has to set result
    // before Notify returns and must not keep the pointer.
    options_.Notify(LINKEVT_MESSAGE_BOX, intptr_t(&prompt));
    return prompt.result;
}

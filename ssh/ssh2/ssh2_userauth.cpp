// The user-authentication layer of a session (RFC 4252): the "ssh-userauth" service, the "none"
// request that learns the server's methods, and the loop over the configured methods.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string_view>

#include "net/link_events.h"
#include "ssh/crypto/ssh_reader.h"
#include "ssh/keys/private_key_loaders.h"
#include "ssh/options/method_names.h"
#include "ssh/options/ssh_options.h"
#include "ssh/ssh2/ssh2_session.h"
#include "ssh/ssh2/ssh_auth_message.h"
#include "ssh/ssh2/ssh_auth_method.h"

namespace {

// Logs the user in by trying login methods one after another until the server accepts one.
// RunUserAuth first sends a "none" request through QueryAuthMethods, which either succeeds
// outright or yields the server's comma-separated list. It then walks the configured order, keeps
// to names found in that list, and lets the object CreateAuthMethod builds for each run its own
// exchange on the session. RunUserAuth does not ask for the service itself, so
// RequestUserAuthService has to succeed first. Progress texts and prompts leave through Notify of
// the session's options.
constexpr char kUserAuthService[] = "ssh-userauth";
constexpr char kTryingText[] = "Trying '%s' user auth. method...";
constexpr char kSucceededText[] = "'%s' user auth. method succeeded!";
constexpr char kFailedText[] = "'%s' user auth. method failed!";
// One less than the table's size: the last entry is never picked as a method.
constexpr uint8_t kUserAuthMethodCount = uint8_t(std::size(kSsh2UserAuthNames) - 1);

void AppendFormatV(IDvByteString& out, const char* format, va_list arguments) {
    va_list copy;
    // The measuring pass uses up the list it is given, so it runs on a copy and leaves the
    // original for the real write.
    va_copy(copy, arguments);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n <= 0) return;
    const int32_t start = out.length;
    if (!out.Grow(start + n)) return;
    // Writes n characters and a NUL, so Grow has to leave room for one byte beyond the length
    // asked for.
    std::vsnprintf(out.data + start, size_t(n) + 1, format, arguments);
    out.SetLength(start + n);
}

}  // namespace

// Compares whole items, so "password" is not found in "password-x". For "a,b" (size 3) the items
// start at 0 and 2; the next start, 4, ends the loop. An empty list counts as one empty item.
bool ListNamesMethod(const IDvByteString& list, std::string_view name) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(list.Text());
    const size_t size = size_t(list.length);
    size_t start = 0;
    while (start <= size) {
        size_t end = start;
        while (end < size && bytes[end] != ',') ++end;
        if (EqualsIgnoringCase({bytes + start, end - start}, name)) return true;
        start = end + 1;
    }
    return false;
}

void AppendFormat(IDvByteString& out, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    AppendFormatV(out, format, arguments);
    va_end(arguments);
}

void ReportAuthText(const IDvSsh2Session& session, int32_t code, const char* format, ...) {
    const IDvSSH_CommonOptions* options = session.Options();
    if (!options) return;
    IDvByteString text;
    va_list arguments;
    va_start(arguments, format);
    AppendFormatV(text, format, arguments);
    va_end(arguments);
    // The text is a local buffer, so the receiver may use the pointer only during this call.
    options->Notify(code, intptr_t(text.Text()));
}

// Writes the fields that open the request; the calling method appends its own after them, in wire
// order. After false the message may be half built and must not be sent.
bool PutUserAuthRequest(const IDvSsh2Session& session, UserAuthMessage& message, const char* method) {
    const IDvSSH_CommonOptions* options = session.Options();
    if (!options) return false;
    return message.PutByte(SSH_MSG_USERAUTH_REQUEST) &&
           message.PutString(options->userName.Text(), size_t(options->userName.length)) &&
           message.PutString(kConnectionService) && message.PutString(method);
}

// Null for a null or unknown name, which RunUserAuth takes as a method to skip.
std::unique_ptr<IDvSshAuthMethod> CreateAuthMethod(const char* name) {
    if (!name) return nullptr;
    const std::span<const uint8_t> given{reinterpret_cast<const uint8_t*>(name), std::strlen(name)};
    if (EqualsIgnoringCase(given, "password")) return std::make_unique<IDvSshAuthPassword>();
    if (EqualsIgnoringCase(given, "keyboard-interactive"))
        return std::make_unique<IDvSshAuthKeyboardInteractive>();
    if (EqualsIgnoringCase(given, "publickey")) return std::make_unique<IDvSshAuthPublicKey>();
    if (EqualsIgnoringCase(given, "hostbased")) return std::make_unique<IDvSshAuthHostBased>();
    return nullptr;
}

bool IDvSsh2Session::RequestUserAuthService() {
    UserAuthMessage request;
    if (!request.PutByte(SSH_MSG_SERVICE_REQUEST) || !request.PutString(kUserAuthService) ||
        !request.Send(*this))
        return false;
    const uint8_t* reply = nullptr;
    int32_t length = 0;
    if (!WaitForUserAuthReply(*this, {SSH_MSG_SERVICE_ACCEPT}, &reply, &length)) return false;
    SshReader reader(reply, size_t(length));
    // Steps over the message type to reach the service name, which must be the one asked for.
    reader.Byte();
    return reader.StringEqualsIgnoringCase(kUserAuthService) && reader.Ok();
}

// True with an empty list means "none" was enough to log in. An empty list inside a failure reply
// therefore returns false, or RunUserAuth would take it for a login.
bool IDvSsh2Session::QueryAuthMethods(const char* user, int32_t userLength, IDvByteString& methods) {
    methods.Reset(nullptr);
    UserAuthMessage request;
    if (!request.PutByte(SSH_MSG_USERAUTH_REQUEST) || !request.PutString(user, size_t(userLength)) ||
        !request.PutString(kConnectionService) || !request.PutString("none") || !request.Send(*this))
        return false;
    const uint8_t* reply = nullptr;
    int32_t length = 0;
    if (!WaitForUserAuthReply(*this, {SSH_MSG_USERAUTH_SUCCESS, SSH_MSG_USERAUTH_FAILURE}, &reply, &length))
        return false;
    if (reply[0] == SSH_MSG_USERAUTH_SUCCESS) return true;
    SshReader reader(reply, size_t(length));
    reader.Byte();
    const std::span<const uint8_t> list = reader.String();
    if (!reader.Ok() || list.empty()) return false;
    methods.Assign(reinterpret_cast<const char*>(list.data()), int32_t(list.size()));
    // A copy that came out short counts as a failure, so a cut-off list is never searched.
    return methods.length == int32_t(list.size());
}

bool IDvSsh2Session::RunUserAuth() {
    if (!options_ || !methods_) return false;
    IDvByteString offered;
    if (!QueryAuthMethods(options_->userName.Text(), options_->userName.length, offered)) return false;
    // The server let the user in on the "none" request.
    if (offered.length == 0) return true;
    const uint8_t* order = methods_ + kSsh2UserAuthOffset;
    for (int slot = 0; slot < kSsh2UserAuthSlots && IsOpen(); ++slot) {
        // Tested before the range check, so the end mark stops the scan instead of being skipped
        // like an unusable index.
        if (order[slot] == kNoMethod) break;
        if (order[slot] >= kUserAuthMethodCount) continue;
        const char* name = kSsh2UserAuthNames[order[slot]];
        if (!ListNamesMethod(offered, name)) continue;
        std::unique_ptr<IDvSshAuthMethod> method = CreateAuthMethod(name);
        if (!method) continue;
        ReportAuthText(*this, LINKEVT_TEXT, kTryingText, method->Name());
        const bool accepted = method->Authenticate(*this);
        ReportAuthText(*this, LINKEVT_TEXT, accepted ? kSucceededText : kFailedText, method->Name());
        if (accepted) return true;
    }
    return false;
}

// Asks synchronously: the prompt lives on this stack and its answer is read as soon as Notify
// returns. The old answer is wiped first, so a cancelled prompt leaves no earlier text behind.
bool AskOwnerText(const IDvSsh2Session& session, IDvByteString& answer, const char* message,
                  const char* title, bool hideInput) {
    ClearPassphrase(answer);
    IDvSshTextPrompt prompt;
    prompt.message = message;
    prompt.title = title;
    prompt.hideInput = hideInput ? 1 : 0;
    if (const IDvSSH_CommonOptions* options = session.Options())
        options->Notify(LINKEVT_PROMPT, intptr_t(&prompt));
    if (prompt.cancelled) return false;
    // The owner's text up to its first NUL; the prompt record wipes its own copy.
    const int32_t n = int32_t(strnlen(prompt.answer.Text(), size_t(prompt.answer.length)));
    answer.Assign(prompt.answer.Text(), n);
    return true;
}

bool IDvSsh2Session::PromptText(IDvByteString& answer, const char* message, bool echo) {
    return AskOwnerText(*this, answer, message, kUserAuthTitle, !echo);
}

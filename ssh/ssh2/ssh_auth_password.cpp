// "password" (RFC 4252 §8): the configured password, then the login agent's, then what the user
// types, until the server takes one; with the change the server may ask for on the way.
#include <cstring>

#include "net/link_events.h"
#include "ssh/crypto/ssh_reader.h"
#include "ssh/options/ssh_options.h"
#include "ssh/ssh2/ssh2_session.h"
#include "ssh/ssh2/ssh_auth_message.h"
#include "ssh/ssh2/ssh_auth_method.h"

namespace {

constexpr char kPasswordPrompt[] = "Enter login password for '%s'.";
// Put before the prompt once the server has turned a password down, so that the same empty
// prompt does not come back without a word.
constexpr char kRefusedLine[] = "The password was refused.\n";
constexpr char kExpiredPrompt[] = "Your current password is expired!\nPlease enter a new password for\n";

}  // namespace

bool IDvSshAuthPassword::Authenticate(IDvSsh2Session& session) {
    const IDvSSH_CommonOptions* options = session.Options();
    if (!options) return false;
    IDvByteString display;
    display.Append(options->userName.Text(), options->userName.length);
    display.Append("@", 1);
    options->AppendHostName(display);
    IDvByteString prompt, refusedPrompt;
    AppendFormat(prompt, kPasswordPrompt, display.Text());
    refusedPrompt.Append(kRefusedLine, int32_t(sizeof kRefusedLine - 1));
    refusedPrompt.Append(prompt.Text(), prompt.length);
    bool refused = false;

    SecretByteString candidate;
    bool haveCandidate = options->password.length > 0;
    if (haveCandidate) candidate.Set(options->password.Text(), options->password.length);
    bool fromCache = false;
    bool askedCache = false;
    for (;;) {
        if (!haveCandidate && !askedCache) {
            askedCache = true;
            fromCache = haveCandidate =
                ExchangeCachedPassword(session, LINKEVT_AGENT_GET, &candidate, nullptr);
        }
        if (!haveCandidate) {
            // Cancelled: this method ends, the loop goes on with the next one.
            if (!session.PromptText(candidate, (refused ? refusedPrompt : prompt).Text(), false))
                return false;
            haveCandidate = true;
        }
        SecretByteString newPassword;
        if (SendPassword(session, candidate, newPassword)) {
            const IDvByteString& accepted = newPassword.length > 0 ? newPassword : candidate;
            ExchangeCachedPassword(session, LINKEVT_AGENT_STORE, nullptr, accepted.Text());
            return true;
        }
        // Only a refusal by the server says the cached password is wrong; a lost connection
        // does not.
        if (fromCache && session.IsOpen())
            ExchangeCachedPassword(session, LINKEVT_AGENT_FORGET, nullptr, nullptr);
        if (changeCancelled_ || !session.IsOpen()) return false;
        candidate.Wipe();
        haveCandidate = fromCache = false;
        refused = true;
    }
}

bool IDvSshAuthPassword::SendPassword(IDvSsh2Session& session, const IDvByteString& password,
                                      IDvByteString& newPassword) {
    UserAuthMessage request;
    if (!PutUserAuthRequest(session, request, Name()) || !request.PutByte(0) ||
        !request.PutString(password.Text(), size_t(password.length)) || !request.Send(session))
        return false;
    const uint8_t* reply = nullptr;
    int32_t length = 0;
    if (!WaitForUserAuthReply(
            session, {SSH_MSG_USERAUTH_SUCCESS, SSH_MSG_USERAUTH_FAILURE, SSH_MSG_USERAUTH_PASSWD_CHANGEREQ},
            &reply, &length))
        return false;
    if (reply[0] == SSH_MSG_USERAUTH_SUCCESS) return true;
    if (reply[0] == SSH_MSG_USERAUTH_FAILURE) return false;
    // PASSWD_CHANGEREQ: string prompt, string language tag (not read).
    SshReader reader(reply, size_t(length));
    reader.Byte();
    const std::span<const uint8_t> serverPrompt = reader.String();
    IDvByteString text;
    if (!serverPrompt.empty()) {
        text.Append(reinterpret_cast<const char*>(serverPrompt.data()), int32_t(serverPrompt.size()));
    } else {
        const IDvSSH_CommonOptions* options = session.Options();
        text.Append(kExpiredPrompt, int32_t(sizeof kExpiredPrompt - 1));
        if (options) options->AppendHostName(text);
    }
    return ChangePassword(session, password, text.Text(), newPassword);
}

bool IDvSshAuthPassword::ChangePassword(IDvSsh2Session& session, const IDvByteString& oldPassword,
                                        const char* prompt, IDvByteString& newPassword) {
    if (!session.PromptText(newPassword, prompt, false)) {
        changeCancelled_ = true;
        return false;
    }
    UserAuthMessage request;
    if (!PutUserAuthRequest(session, request, Name()) || !request.PutByte(1) ||
        !request.PutString(oldPassword.Text(), size_t(oldPassword.length)) ||
        !request.PutString(newPassword.Text(), size_t(newPassword.length)) || !request.Send(session))
        return false;
    const uint8_t* reply = nullptr;
    int32_t length = 0;
    // A second CHANGEREQ means the new password was not acceptable (RFC 4252 §8): that try
    // failed, and the loop starts again.
    return WaitForUserAuthReply(
               session,
               {SSH_MSG_USERAUTH_SUCCESS, SSH_MSG_USERAUTH_FAILURE, SSH_MSG_USERAUTH_PASSWD_CHANGEREQ},
               &reply, &length) &&
           reply[0] == SSH_MSG_USERAUTH_SUCCESS;
}

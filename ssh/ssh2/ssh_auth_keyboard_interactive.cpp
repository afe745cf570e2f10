// "keyboard-interactive" (RFC 4256): the server's INFO_REQUESTs are answered from the login
// agent's cache on the first run, else by the user, one prompt at a time.
#include <openssl/evp.h>

#include <cstring>

#include "net/link_events.h"
#include "ssh/crypto/ssh_limits.h"
#include "ssh/crypto/ssh_reader.h"
#include "ssh/options/ssh_options.h"
#include "ssh/ssh2/ssh2_session.h"
#include "ssh/ssh2/ssh_auth_message.h"
#include "ssh/ssh2/ssh_auth_method.h"

namespace {

constexpr char kHeaderText[] = "Keyboard-Interactive User Auth.\r\nfor ";
constexpr char kStepText[] = "\r\n\r\n(Step %u of %u)\r\n";
// The smallest prompt record: an empty string and the echo byte.
constexpr size_t kMinPromptBytes = 4 + 1;

void AppendSpan(IDvByteString& out, std::span<const uint8_t> bytes) {
    out.Append(reinterpret_cast<const char*>(bytes.data()), int32_t(bytes.size()));
}

// The prompt as quoted lines: each line ended by CR, LF or CR LF as "> line\r\n", the rest
// without line end as "> line".
void AppendQuotedPrompt(IDvByteString& out, std::span<const uint8_t> prompt) {
    size_t start = 0;
    for (size_t i = 0; i < prompt.size(); ++i) {
        if (prompt[i] != '\r' && prompt[i] != '\n') continue;
        out.Append("> ", 2);
        AppendSpan(out, prompt.subspan(start, i - start));
        out.Append("\r\n", 2);
        if (prompt[i] == '\r' && i + 1 < prompt.size() && prompt[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < prompt.size()) {
        out.Append("> ", 2);
        AppendSpan(out, prompt.subspan(start));
    }
}

bool DigestRequest(const uint8_t* payload, int32_t length, uint8_t digest[kAgentCacheKeyBytes]) {
    unsigned int n = 0;
    return EVP_Digest(payload, size_t(length), digest, &n, EVP_md5(), nullptr) == 1 &&
           n == kAgentCacheKeyBytes;
}

}  // namespace

bool IDvSshAuthKeyboardInteractive::Authenticate(IDvSsh2Session& session) {
    stop_ = false;
    unpromptedRequests_ = 0;
    for (bool allowCached = true;; allowCached = false) {
        if (RunExchange(session, allowCached)) return true;
        if (stop_ || !session.IsOpen()) return false;
    }
}

bool IDvSshAuthKeyboardInteractive::RunExchange(IDvSsh2Session& session, bool allowCached) {
    const IDvSSH_CommonOptions* options = session.Options();
    if (!options) return false;
    UserAuthMessage next;
    // Language tag and submethods empty (RFC 4256 §3.1).
    if (!PutUserAuthRequest(session, next, Name()) || !next.PutString("") || !next.PutString("")) {
        stop_ = true;
        return false;
    }
    UserAuthMessage sent;                      // what went out last: the answers the cache keeps
    uint8_t digest[kAgentCacheKeyBytes] = {};  // of the request those answers went to
    bool typed = false, cached = false, requested = false;
    for (;;) {
        if (!sent.Assign(next.Payload()) || !next.Send(session)) {
            stop_ = true;
            return false;
        }
        const uint8_t* reply = nullptr;
        int32_t length = 0;
        if (!WaitForUserAuthReply(
                session, {SSH_MSG_USERAUTH_SUCCESS, SSH_MSG_USERAUTH_FAILURE, SSH_MSG_USERAUTH_INFO_REQUEST},
                &reply, &length)) {
            stop_ = true;
            return false;
        }
        if (reply[0] == SSH_MSG_USERAUTH_SUCCESS) {
            if (typed) ExchangeCachedResponses(session, LINKEVT_AGENT_STORE, digest, sent);
            return true;
        }
        if (reply[0] == SSH_MSG_USERAUTH_FAILURE) {
            // A refusal before any question: the server does not offer the method to us.
            if (!requested) stop_ = true;
            if (cached) ExchangeCachedResponses(session, LINKEVT_AGENT_FORGET, digest, sent);
            return false;
        }
        requested = true;
        // Questions the user does not see (no prompt, or answered from the agent) cannot be
        // cancelled: only a limit ends a server that keeps asking them.
        if (++unpromptedRequests_ > kMaxUnpromptedInfoRequests) {
            stop_ = true;
            return false;
        }
        // Answers the server took far enough to ask the next question are kept.
        if (typed) ExchangeCachedResponses(session, LINKEVT_AGENT_STORE, digest, sent);
        typed = cached = false;
        if (!DigestRequest(reply, length, digest)) {
            stop_ = true;
            return false;
        }
        if (allowCached && ExchangeCachedResponses(session, LINKEVT_AGENT_GET, digest, next)) {
            cached = true;
            continue;
        }

        SshReader reader(reply, size_t(length));
        reader.Byte();
        const std::span<const uint8_t> name = reader.String();
        const std::span<const uint8_t> instruction = reader.String();
        reader.String();  // language tag
        const uint32_t count = reader.Uint32();
        // Prompts are read only while the message holds them: a count beyond them fails.
        if (!reader.Ok() || count > reader.Remaining() / kMinPromptBytes) {
            stop_ = true;
            return false;
        }
        IDvByteString header;
        header.Append(kHeaderText, int32_t(sizeof kHeaderText - 1));
        if (!name.empty())
            AppendSpan(header, name);
        else
            header.Append(options->userName.Text(), options->userName.length);
        if (options->address.length > 0) {
            header.Append("@", 1);
            header.Append(options->address.Text(), options->address.length);
        }
        next.Clear();
        if (!next.PutByte(SSH_MSG_USERAUTH_INFO_RESPONSE) || !next.PutUint32(count)) {
            stop_ = true;
            return false;
        }
        SecretByteString answer;
        for (uint32_t i = 0; i < count; ++i) {
            const std::span<const uint8_t> prompt = reader.String();
            const bool echo = reader.Bool();
            if (!reader.Ok()) {
                stop_ = true;
                return false;
            }
            IDvByteString text;
            AppendQuotedPrompt(text, prompt);
            AppendFormat(text, kStepText, i + 1, count);
            if (!instruction.empty()) {
                text.Append("[*] ", 4);
                AppendSpan(text, instruction);
                text.Append("\r\n\r\n", 4);
            }
            text.Append(header.Text(), header.length);
            if (!session.PromptText(answer, text.Text(), echo)) {
                stop_ = true;
                return false;
            }
            unpromptedRequests_ = 0;
            if (!next.PutString(answer.Text(), size_t(answer.length))) {
                stop_ = true;
                return false;
            }
            answer.Wipe();
        }
        typed = true;
    }
}

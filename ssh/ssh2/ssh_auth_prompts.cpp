// The private-key loader's passphrase prompt and message box, raised through the session's
// owner like every other question of user authentication.
#include <cstring>

#include "net/link_events.h"
#include "platform/codepage.h"
#include "platform/user.h"
#include "ssh/options/ssh_options.h"
#include "ssh/ssh2/ssh2_session.h"
#include "ssh/ssh2/ssh_auth_method.h"

namespace {

constexpr char kPassphrasePrompt[] =
    "Please enter the password for the following private key file:\r\n\r\n> ";
constexpr char kKeyTitle[] = "Private Key | SSH2";
constexpr char kTitleSuffix[] = " | SSH2";

}  // namespace

// The result points into path and lives no longer than it. For example "keys\id" gives "id", while
// "keys\" comes back whole because nothing follows its last backslash.
LPCWSTR FileNameOf(LPCWSTR path) {
    if (!path) return nullptr;
    LPCWSTR last = nullptr;
    for (LPCWSTR p = path; *p; ++p)
        if (*p == u'\\') last = p;
    return last && last[1] ? last + 1 : path;
}

bool PromptKeyPassphrase(IDvByteString& passphrase, LPCWSTR path, void* context) {
    auto* session = static_cast<IDvSsh2Session*>(context);
    if (!session || !path) return false;
    IDvByteString message;
    message.Append(kPassphrasePrompt, int32_t(sizeof kPassphrasePrompt - 1));
    const LPCWSTR name = FileNameOf(path);
    // path was checked above, so name is not null and the count can run to its NUL.
    int32_t n = 0;
    while (name[n]) ++n;
    message.AppendWide(name, n, CP_ACP);
    return AskOwnerText(*session, passphrase, message.Text(), kKeyTitle, true);
}

int ConfirmKeyMessage(const char* message, const char* title, uint32_t style, void* context) {
    auto* session = static_cast<IDvSsh2Session*>(context);
    const IDvSSH_CommonOptions* options = session ? session->Options() : nullptr;
    if (!options || !options->callback) return IDCANCEL;
    IDvByteString fullTitle;
    const size_t titleLength = title ? std::strlen(title) : 0;
    fullTitle.Append(title, int32_t(titleLength));
    const size_t suffixLength = sizeof kTitleSuffix - 1;
    // The length test comes first, so a null or short title never reaches strcmp. "Private Key"
    // becomes "Private Key | SSH2", while a title that already ends this way is kept.
    if (titleLength < suffixLength || std::strcmp(title + titleLength - suffixLength, kTitleSuffix) != 0)
        fullTitle.Append(kTitleSuffix, int32_t(suffixLength));
    IDvSshConfirmPrompt prompt;
    prompt.message = message;
    prompt.title = fullTitle.Text();
    prompt.style = style;
    // Preset so that an owner that leaves the prompt untouched counts as a cancel.
    prompt.result = IDCANCEL;
    // The owner gets the address of a local and writes its answer there, so it must not keep the
    // pointer past the call.
    options->Notify(LINKEVT_MESSAGE_BOX, intptr_t(&prompt));
    return prompt.result;
}

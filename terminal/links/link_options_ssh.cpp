/*
 * Fills the SSH option record from a session token. The host and then the port are checked first,
 * and a failure there ends the load before any login data is read. The optional texts follow, and
 * the auto-login answers are moved into the record's user name and password.
 */
#include "terminal/links/link_options_ssh.h"

#include "common/xml_document.h"
#include "terminal/links/token_refusal.h"

// Defined here so that the class's run-time type information lives in one object file, for the
// link's checked cast.
IDvLinkOptions_SSH::~IDvLinkOptions_SSH() = default;

bool IDvLinkOptions_SSH::Load(IDvXmlNode* root, UINT codePage, IDvWideString* reason) {
    host.Assign(nullptr, 0);
    address.Assign(nullptr, 0);
    // Cleared up front because the code below sets these only for non-empty texts; a second load
    // would otherwise keep the values of the first.
    SetString(kSshKeyTerminalType, nullptr);
    SetString(kSshKeyRemoteCopyCommand, nullptr);
    SetString(kSshKeyX11Display, nullptr);
    if (root == nullptr) return false;
    IDvXmlNode* tcpip = root->FindPath(u"Connection/TCPIP", FALSE, nullptr);
    host.AssignWide(TokenAttributeText(tcpip, u"Address"), -1, codePage);
    // A missing TCPIP element gives no text either, so past this check tcpip is not null and can
    // be searched for its SSH child.
    if (host.length == 0) {
        NoteMissingTokenValue(reason, u"Connection/TCPIP", u"Address");
        return false;
    }

    IDvXmlNode* sshElement = tcpip->FindPath(u"SSH", FALSE, nullptr);
    const int32_t loadedPort = IDvSSH::OPT_BASE::Load(sshElement);
    if (loadedPort < 0 || loadedPort > kMaxTcpPort) {
        NoteTokenValueOutOfRange(reason, u"Connection/TCPIP/SSH", u"Port", loadedPort, 0, kMaxTcpPort);
        return false;
    }
    // Assigned only after the range check; zero is accepted.
    port = loadedPort;

    IDvByteString text;
    // The display only with the switch on; without a display no X11 forwarding is asked for.
    if (features & kSshFeatureX11) {
        IDvWideString display;
        display.Assign(TokenAttributeText(sshElement, u"X11_DisplayLocation"), -1);
        // A display of nothing but blanks counts as none after trimming.
        display.Trim();
        if (display.length > 0) {
            text.AssignWide(display.Text(), display.length, codePage);
            SetString(kSshKeyX11Display, text.Text());
        }
    }
    if (sshElement) {
        text.AssignWide(
            TokenAttributeText(sshElement->FindPath(u"SSH2", FALSE, nullptr), u"RemoteCopyCommand"), -1,
            codePage);
        if (text.length > 0) SetString(kSshKeyRemoteCopyCommand, text.Text());
    }

    LoadLoginOptions(root, *this, codePage);
    // Must come before FreeAutoLogin, which deletes the record these texts are copied from.
    // Without an enabled auto-login neither field is assigned here.
    if (autoLogin && autoLogin->enable) {
        userName.AssignWide(autoLogin->userIdResponse.Text(), -1, codePage);
        password.AssignWide(autoLogin->passwordResponse.Text(), -1, codePage);
    }
    FreeAutoLogin();  // an SSH session logs in by itself

    text.AssignWide(TokenAttributeText(root->FindPath(u"Terminal", FALSE, nullptr), u"TerminalAnswerback"),
                    -1, codePage);
    // An empty answerback leaves the terminal type cleared, as set at the start.
    if (text.length > 0) SetString(kSshKeyTerminalType, text.Text());
    return true;
}

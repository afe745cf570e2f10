/*
 * Builds the configuration of one session, either from a token file or from the session defaults
 * alone. Both ways end in BuildLinkOptions, which creates the options object for the link type,
 * stores it in the configuration and has it filled by the token's reader or from the defaults; on
 * the token path the address text can then replace the host and add credentials. The
 * configuration's old options are deleted here before new ones take their place. It also keeps a
 * pointer to the defaults' session block, so the defaults must outlive it. Refusals are explained
 * through an optional reason text.
 */
#include "app/settings/session_config.h"

#include <string_view>

#include "common/xml_document.h"
#include "platform/text.h"
#include "terminal/links/link_options_comport.h"
#include "terminal/links/link_options_ssh.h"
#include "terminal/links/link_options_tapi.h"
#include "terminal/links/link_options_tcp.h"
#include "terminal/links/token_refusal.h"

namespace {

IDvXmlNode* Child(IDvXmlNode* parent, LPCWSTR path) {
    return parent ? parent->FindPath(path, FALSE, nullptr) : nullptr;
}

// These three types share the TCPIP element of a token, which is why LoadSessionToken may exchange
// one for another but not for a COM port or modem.
bool IsTcpIpType(LinkType type) {
    return type == LINK_SSH || type == LINK_TELNET || type == LINK_TCPDIRECT;
}

// A null first text equals nothing, so a missing attribute simply matches none of the keywords.
// The second text is not tested and must not be null.
bool EqualsIgnoringCase(LPCWSTR a, LPCWSTR b) {
    return a && lstrcmpiW(a, b) == 0;
}

CaptureMode ReadCaptureMode(IDvXmlNode* terminal) {
    LPCWSTR mode = TokenAttributeText(terminal, u"SessionDataCapture");
    if (EqualsIgnoringCase(mode, u"Raw Data")) return CAPTURE_RAW_DATA;
    if (EqualsIgnoringCase(mode, u"Text Only")) return CAPTURE_TEXT_ONLY;
    // A missing attribute and an unknown word both mean no capture; neither makes the token
    // invalid.
    return CAPTURE_NONE;
}

// Null stands for an unknown type as well as for failed memory, and BuildLinkOptions treats both
// as a failure.
IDvLinkOptions* CreateLinkOptions(LinkType type) {
    switch (type) {
        case LINK_SSH:
            return new (std::nothrow) IDvLinkOptions_SSH;
        case LINK_TELNET:
            return new (std::nothrow) IDvLinkOptions_TELNET;
        case LINK_TCPDIRECT:
            return new (std::nothrow) IDvLinkOptions_TCPDIRECT;
        case LINK_COMPORT:
            return new (std::nothrow) IDvLinkOptions_COMPORT;
        case LINK_TAPI:
            return new (std::nothrow) IDvLinkOptions_TAPI;
        default:
            return nullptr;
    }
}

// The TCP/IP block of the Telnet and TCP direct options; null for the other types.
IDvLinkOptions::OPT_BASE::TCPIP* SocketBlock(IDvLinkOptions* options) {
    // The result points into the options object itself, so it must not be deleted or kept longer
    // than the options. SSH options have their own host and proxy members and give null here.
    if (auto* telnet = dynamic_cast<IDvLinkOptions_TELNET*>(options)) return telnet;
    if (auto* direct = dynamic_cast<IDvLinkOptions_TCPDIRECT*>(options)) return direct;
    return nullptr;
}

void NoteUnknownLinkType(IDvWideString* reason, LPCWSTR type) {
    // A missing or empty type gets the message for a missing value, as quoting an empty text would
    // tell the user nothing.
    if (!type || !type[0]) {
        NoteMissingTokenValue(reason, u"Connection", u"Type");
        return;
    }
    // The value comes from the file: a long one is cut, so the message stays readable.
    constexpr int32_t kShownTypeUnits = 40;
    IDvWideString text(u"Connection: Type \"");
    const int32_t units = lstrlenW(type);
    // A type of 41 characters is shown as its first 40 and three dots, while one of exactly 40 is
    // shown whole.
    text.Append(type, units < kShownTypeUnits ? units : kShownTypeUnits);
    if (units > kShownTypeUnits) text.Append(u"...", 3);
    static const WCHAR kEnd[] = u"\" is not a known link type.";
    text.Append(kEnd, lstrlenW(kEnd));
    NoteTokenRefusal(reason, text.Text());
}

// The token reader of the options' type.
bool ReadToken(IDvLinkOptions* options, IDvXmlNode* root, const IDvSessionDefaults& defaults, UINT codePage,
               IDvWideString* reason) {
    // The casts rely on linkType naming the real class of the object, as CreateLinkOptions chose
    // it. The COM port and modem readers also receive the default break length, and the modem
    // reader the default device.
    switch (options->linkType) {
        case LINK_SSH:
            return static_cast<IDvLinkOptions_SSH*>(options)->Load(root, codePage, reason);
        case LINK_TELNET:
            return static_cast<IDvLinkOptions_TELNET*>(options)->Load(root, codePage, reason);
        case LINK_TCPDIRECT:
            return static_cast<IDvLinkOptions_TCPDIRECT*>(options)->Load(root, codePage, reason);
        case LINK_COMPORT:
            return static_cast<IDvLinkOptions_COMPORT*>(options)->Load(root, defaults.breakSignalLength,
                                                                       codePage, reason);
        case LINK_TAPI:
            return static_cast<IDvLinkOptions_TAPI*>(options)->Load(
                root, defaults.modemDevice.Text(), defaults.breakSignalLength, codePage, reason);
        default:
            return false;
    }
}

// The host of the parsed address replaces the configured one when they differ.
void ApplyUrlHost(IDvByteString& host, const IDvUrl& url, UINT codePage) {
    IDvByteString urlHost;
    urlHost.AssignWide(url.host.Text(), url.host.length, codePage);
    // An address that holds no host, or whose host converts to nothing, leaves the configured host
    // alone.
    if (urlHost.length == 0) return;
    if (urlHost.length != host.length || std::string_view(urlHost.Text()) != std::string_view(host.Text()))
        host.Assign(urlHost.Text(), urlHost.length);
}

// The session address of the token: the host of the options, then its credentials.
void ApplyTokenAddress(IDvSessionConfig& config, IDvXmlNode* root) {
    // Runs after ReadToken, whose host or dial string is the value compared and replaced here. The
    // code page is the token's own, loaded with the screen settings.
    IDvLinkOptions* options = config.linkOptions;
    const UINT codePage = UINT(config.screen.codePage);
    IDvUrl url;
    if (options->linkType == LINK_TAPI) {
        auto* tapi = static_cast<IDvLinkOptions_TAPI*>(options);
        // The dial text goes through the same address parser, so its host part is the number to
        // dial and it can carry a user and password too.
        url.Parse(TokenAttributeText(Child(root, u"Connection/Modem"), u"Dial"));
        if (url.host.length > 0 &&
            std::u16string_view(url.host.Text()) != std::u16string_view(tapi->dialString.Text()))
            tapi->dialString.Assign(url.host.Text(), url.host.length);
        // Credentials count only when there is something to dial. Otherwise the auto-login record
        // is dropped, including one the token reader may have filled.
        if (tapi->dialString.length > 0)
            ApplyUrlCredentials(config, url);
        else
            options->FreeAutoLogin();
        return;
    }
    url.Parse(TokenAttributeText(Child(root, u"Connection/TCPIP"), u"Address"));
    if (options->linkType == LINK_SSH)
        ApplyUrlHost(static_cast<IDvLinkOptions_SSH*>(options)->host, url, codePage);
    else if (IDvLinkOptions::OPT_BASE::TCPIP* block = SocketBlock(options))
        ApplyUrlHost(block->hostName, url, codePage);
    ApplyUrlCredentials(config, url);
}

void CopyTextToBytes(IDvSSH_CommonOptions& ssh, int32_t key, const IDvWideString& text, UINT codePage) {
    IDvByteString bytes;
    bytes.AssignWide(text.Text(), text.length, codePage);
    // An empty text is not stored, so the key stays as it was.
    if (bytes.length > 0) ssh.SetString(key, bytes.Text());
}

// The builder of the configuration's type; root is the token, or null for the defaults alone.
bool BuildLinkOptions(IDvSessionConfig& config, LinkType type, IDvXmlNode* root, IDvSessionDefaults& defaults,
                      IDvWideString* reason = nullptr) {
    // The new object is created before the old one is deleted, so a failure here leaves the
    // configuration's present options and link type untouched.
    IDvLinkOptions* options = CreateLinkOptions(type);
    if (!options) return false;
    delete config.linkOptions;
    config.linkOptions = options;
    config.linkType = type;
    // Proxy and break length come from the defaults on both paths and are set before the token is
    // read, so that whatever its reader writes has the last word.
    if (type == LINK_SSH) static_cast<IDvLinkOptions_SSH*>(options)->proxy = defaults.proxy;
    if (IDvLinkOptions::OPT_BASE::TCPIP* block = SocketBlock(options)) block->proxySettings = defaults.proxy;
    if (type == LINK_COMPORT)
        static_cast<IDvLinkOptions_COMPORT*>(options)->breakLength = defaults.breakSignalLength;
    if (type == LINK_TAPI)
        static_cast<IDvLinkOptions_TAPI*>(options)->breakLength = defaults.breakSignalLength;
    config.screen.sessionBlock = &defaults.block;

    if (root) {
        // The screen settings must come first: they supply the code page with which the token's
        // texts, address and SSH strings are converted below.
        LoadScreenSettings(Child(root, u"Screen"), config.screen, &defaults.screen);
        IDvXmlNode* terminal = Child(root, u"Terminal");
        LoadTerminalSettings(terminal, config.terminal);
        config.captureMode = ReadCaptureMode(terminal);
        // Drops a record the new options may start with, so that a record found later comes from
        // the token or its address.
        options->FreeAutoLogin();
        if (!ReadToken(options, root, defaults, UINT(config.screen.codePage), reason)) {
            // A refused token leaves no half-filled options behind. The screen, terminal and
            // capture settings read above are not rolled back, so after a failure the
            // configuration should not be used as it is.
            delete config.linkOptions;
            config.linkOptions = nullptr;
            config.linkType = LINK_NONE;
            return false;
        }
        // A COM port has no address, hence neither a host nor credentials to take from one.
        if (type != LINK_COMPORT) ApplyTokenAddress(config, root);
        if (type == LINK_SSH) {
            auto* ssh = static_cast<IDvLinkOptions_SSH*>(options);
            const UINT codePage = UINT(config.screen.codePage);
            int32_t length = 0;
            ssh->GetString(kSshKeyRemoteCopyCommand, &length);
            // The default only fills a gap: a command or terminal type given by the token is kept.
            if (length == 0)
                CopyTextToBytes(*ssh, kSshKeyRemoteCopyCommand, defaults.remoteCopyCommand, codePage);
            // Set back to 0 so that the first key's length cannot be mistaken for the second's.
            length = 0;
            ssh->GetString(kSshKeyTerminalType, &length);
            if (length == 0) CopyTextToBytes(*ssh, kSshKeyTerminalType, defaults.answerback, codePage);
        }
    } else {
        CopyScreenFontAndBackground(defaults.screen, config.screen);
        // Without a token the texts are converted with the code page of the defaults, not with the
        // one in the configuration.
        const UINT codePage = UINT(defaults.screen.codePage);
        switch (type) {
            case LINK_SSH: {
                auto* ssh = static_cast<IDvLinkOptions_SSH*>(options);
                ssh->port = defaults.sshPort;
                // The common SSH settings are taken over member by member through the base class.
                // Host, user name and password are not among them and stay as the new object has
                // them.
                IDvSSH::OPT_BASE& base = *ssh;
                base.protocol = defaults.sshBase.protocol;
                base.features = defaults.sshBase.features;
                std::copy(std::begin(defaults.sshBase.ssh1AuthMethods),
                          std::end(defaults.sshBase.ssh1AuthMethods), base.ssh1AuthMethods);
                std::copy(std::begin(defaults.sshBase.ssh1Ciphers), std::end(defaults.sshBase.ssh1Ciphers),
                          base.ssh1Ciphers);
                base.ssh1CompressionLevel = defaults.sshBase.ssh1CompressionLevel;
                std::copy(std::begin(defaults.sshBase.ssh2Methods), std::end(defaults.sshBase.ssh2Methods),
                          base.ssh2Methods);
                base.ssh1KeyFile.Assign(defaults.sshBase.ssh1KeyFile.Text(), -1);
                base.ssh2PublickeyKeyFile.Assign(defaults.sshBase.ssh2PublickeyKeyFile.Text(), -1);
                base.ssh2HostbasedKeyFile.Assign(defaults.sshBase.ssh2HostbasedKeyFile.Text(), -1);
                // The display location is passed on only when the default features include X11;
                // otherwise the key stays unset.
                if (defaults.sshBase.features & kSshFeatureX11)
                    CopyTextToBytes(*ssh, kSshKeyX11Display, defaults.x11DisplayLocation, codePage);
                CopyTextToBytes(*ssh, kSshKeyRemoteCopyCommand, defaults.remoteCopyCommand, codePage);
                CopyTextToBytes(*ssh, kSshKeyTerminalType, defaults.answerback, codePage);
                break;
            }
            case LINK_TELNET: {
                auto* telnet = static_cast<IDvLinkOptions_TELNET*>(options);
                telnet->port = defaults.telnetPort;
                telnet->terminalType.AssignWide(defaults.answerback.Text(), defaults.answerback.length,
                                                codePage);
                break;
            }
            case LINK_TCPDIRECT:
                static_cast<IDvLinkOptions_TCPDIRECT*>(options)->port = defaults.tcpDirectPort;
                break;
            case LINK_TAPI:
                static_cast<IDvLinkOptions_TAPI*>(options)->deviceName.Assign(defaults.modemDevice.Text(),
                                                                              -1);
                break;
            // COM port options get nothing more here, as their break length was set before the
            // branch.
            default:
                break;
        }
    }
    // Forwarding needs both flags, so a forwarding switch without an enabled agent has no effect.
    // The step follows both branches because each can write the features, and it only adds the
    // bit, leaving one set by the token in place.
    if (type == LINK_SSH && (defaults.block.agentFlags & AGENT_FLAG_ENABLED) &&
        (defaults.block.agentFlags & AGENT_FLAG_FORWARDING)) {
        static_cast<IDvLinkOptions_SSH*>(options)->features |= kSshFeatureAgent;
    }
    return true;
}

}  // namespace

LinkType ReadTokenLinkType(IDvXmlNode* connection) {
    LPCWSTR type = TokenAttributeText(connection, u"Type");
    if (!type) return LINK_NONE;
    if (EqualsIgnoringCase(type, u"TCPIP")) {
        LPCWSTR protocol = TokenAttributeText(Child(connection, u"TCPIP"), u"DefaultProtocol");
        if (EqualsIgnoringCase(protocol, u"SSH")) return LINK_SSH;
        if (EqualsIgnoringCase(protocol, u"TCPDirect")) return LINK_TCPDIRECT;
        // A TCPIP token with a missing or unknown protocol counts as Telnet, so only the outer
        // type can make the result LINK_NONE.
        return LINK_TELNET;
    }
    if (EqualsIgnoringCase(type, u"COMPort")) return LINK_COMPORT;
    if (EqualsIgnoringCase(type, u"Modem")) return LINK_TAPI;
    return LINK_NONE;
}

void SetSessionName(IDvSessionConfig& config, LPCWSTR path) {
    const std::u16string_view text(path ? path : u"");
    // The folder is cut off before the dot is searched, so a dot in a folder name does no harm.
    // C:\Tokens\lab.east.inx gives "lab.east", as only the last extension goes; a null path gives
    // an empty name.
    const size_t slash = text.rfind(u'\\');
    const std::u16string_view name = slash == std::u16string_view::npos ? text : text.substr(slash + 1);
    const size_t dot = name.rfind(u'.');
    const std::u16string_view stem = dot == std::u16string_view::npos ? name : name.substr(0, dot);
    // The stem is a view into the caller's path, so path must not point into sessionName, which is
    // reset before the stem is read.
    config.sessionName.Reset(nullptr);
    config.sessionName.Assign(stem.data(), int32_t(stem.size()));
}

LinkType LoadSessionToken(IDvSessionConfig& config, LPCWSTR path, IDvSessionDefaults& defaults,
                          LinkType forced, IDvWideString* reason) {
    // The old link is dropped before anything is checked, so every refusal below returns with no
    // options and LINK_NONE.
    delete config.linkOptions;
    config.linkOptions = nullptr;
    config.linkType = LINK_NONE;
    IDvXmlDocument document;
    if (!document.Load(path)) {
        NoteTokenRefusal(reason, u"The file cannot be read.");
        return LINK_NONE;
    }
    if (!document.complete) {
        NoteTokenRefusal(reason, u"The file is not a complete XML document.");
        return LINK_NONE;
    }
    IDvXmlNode* root = document.FindPath(kSessionTokenRoot, FALSE);
    // Finding the element is not enough: it must be the document's own first element.
    if (!root || root != document.root) {
        NoteTokenRefusal(reason, u"The first element is not PelicantermSessionToken.");
        return LINK_NONE;
    }
    IDvXmlNode* connection = Child(root, u"Connection");
    LinkType type = ReadTokenLinkType(connection);
    if (type == LINK_NONE) {
        NoteUnknownLinkType(reason, TokenAttributeText(connection, u"Type"));
        return LINK_NONE;
    }
    if (forced != LINK_NONE) {
        // A Telnet token opened with SSH forced becomes an SSH session, whereas a COM port token
        // with SSH forced is refused. The change has to come before BuildLinkOptions, which picks
        // class and reader by this type.
        if (IsTcpIpType(type) && IsTcpIpType(forced)) {
            type = forced;
        } else if (forced != type) {
            NoteTokenRefusal(reason, u"The token's link type is not the one the address asks for.");
            return LINK_NONE;
        }
    }
    // Set only once the type is accepted, so the earlier refusals keep the old session name; a
    // token refused by its reader has already changed it.
    SetSessionName(config, path);
    return BuildLinkOptions(config, type, root, defaults, reason) ? type : LINK_NONE;
}

// Takes the screen and terminal settings from the defaults before the options are built. The
// session name and capture mode are not touched, so the caller has to see to them.
bool LoadSessionConfigFromDefaults(IDvSessionConfig& config, LinkType type, IDvSessionDefaults& defaults) {
    CopyScreenFontAndBackground(defaults.screen, config.screen);
    config.screen.textLineBufferSize = defaults.screen.textLineBufferSize;
    // LoadOptions has already turned these names into full paths, so they are taken as they are
    // and must not be expanded again.
    config.terminal.keyMap.Assign(defaults.terminal.keyMap.Text(), defaults.terminal.keyMap.length);
    config.terminal.colorMap.Assign(defaults.terminal.colorMap.Text(), defaults.terminal.colorMap.length);
    config.terminal.newlineLocal = defaults.terminal.newlineLocal;
    config.terminal.newlineRemote = defaults.terminal.newlineRemote;
    config.terminal.flags = defaults.terminal.flags;
    return BuildLinkOptions(config, type, nullptr, defaults);
}

void ApplyUrlCredentials(IDvSessionConfig& config, const IDvUrl& url) {
    IDvLinkOptions* options = config.linkOptions;
    // A configuration without options is left alone, so the call does no harm after a failed load.
    if (!options) return;
    if (options->linkType == LINK_SSH) {
        auto* ssh = static_cast<IDvLinkOptions_SSH*>(options);
        const UINT codePage = UINT(config.screen.codePage);
        // User and password are handled separately: an address with only a user keeps the password
        // the options already have.
        if (url.user.length > 0) ssh->userName.AssignWide(url.user.Text(), url.user.length, codePage);
        if (url.password.length > 0)
            ssh->password.AssignWide(url.password.Text(), url.password.length, codePage);
        // SSH logs in with its own user name and password members, so no auto-login record is kept
        // beside them.
        options->FreeAutoLogin();
        return;
    }
    // Returning here keeps the record exactly as the token left it, including whether it is
    // enabled.
    if (url.user.length == 0 && url.password.length == 0) return;
    IDvAutoLogin* record = options->GetAutoLogin();
    if (!record) return;
    if (url.user.length > 0) record->userIdResponse.Assign(url.user.Text(), url.user.length);
    if (url.password.length > 0) record->passwordResponse.Assign(url.password.Text(), url.password.length);
    // Credentials in the address switch auto-login on even if the token had it off.
    record->enable = 1;
}

// general.mobile.inx and session.defaults.inx into the options, with the proxy settings and the
// cryptographic-engine choice of the defaults.
#include "app/settings/global_options.h"

#include <cstdio>
#include <string_view>
#include <utility>

#include "app/settings/data_home.h"
#include "app/settings/options.h"
#include "common/xml_document.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/user.h"
#include "ssh/crypto/crypto_engine.h"
#include "terminal/links/link_options.h"
#include "tools/passwords/stored_password.h"

namespace {


constexpr WCHAR kEngineCaption[] = u"Cryptographic Engine | Pelicanterm/Mobile";
constexpr WCHAR kEngineNotApplicableText[] =
    u"SSH cryptographic engine settings cannot be applied if there exist\r\none or more active sessions. "
    u"They will take effect the next time you\r\nlaunch Pelicanterm/Mobile.";
constexpr WCHAR kEngineFallbackText[] =
    u"Built-in engine will be used for the following cryptographic engine(s).\r\n(Activating the listed "
    u"engine(s) failed.)\r\n\r\n";

// Pairs an attribute of the MiscOptions element with the option bit it sets when true.
struct MiscOption {
    LPCWSTR key;
    uint16_t flag;
};
constexpr MiscOption kMiscOptions[] = {
    {u"FullScreenWhenSessionStarts", OPTION_FULL_SCREEN_WHEN_SESSION_STARTS},
    {u"ConfirmDisconnectWhenExit", OPTION_CONFIRM_DISCONNECT_WHEN_EXIT},
    {u"ExitWhenDisconnected", OPTION_EXIT_WHEN_DISCONNECTED},
    {u"NoPowersaveWhileConnected", OPTION_NO_POWERSAVE_WHILE_CONNECTED},
    {u"UseInternetConnManager", OPTION_USE_INTERNET_CONN_MANAGER},
    {u"MinimizeAppWhenClosed", OPTION_MINIMIZE_APP_WHEN_CLOSED},
};

// Ties a child element of Mobile to its index in g_cryptoEngineSlots and to the label that opens
// its line in the failure report.
struct EngineSlot {
    LPCWSTR element;
    int slot;
    const char* label;
};
constexpr EngineSlot kEngineSlots[] = {
    {u"RNG", kEngineSlotRandom, "> RNG: "},
    {u"AES", kEngineSlotAes, "> AES: "},
    {u"SHA1", kEngineSlotSha1, "> SHA1: "},
};

// A null parent gives null, so lookups can be chained and only the last result needs a test.
IDvXmlNode* Child(IDvXmlNode* parent, LPCWSTR path) {
    return parent ? parent->FindPath(path, FALSE, nullptr) : nullptr;
}

void AppendView(IDvWideString& out, std::u16string_view text) {
    out.Append(text.data(), int32_t(text.size()));
}

// Each char is widened on its own, without a code page, so the text must be plain ASCII, as the
// labels and the formatted number are.
void AppendAscii(IDvWideString& out, const char* text) {
    for (; *text; ++text) {
        const WCHAR unit = WCHAR(*text);
        out.Append(&unit, 1);
    }
}

// folder + "\" + name + extension, replacing the name.
void MakeDataFilePath(const IDvOptions& options, int folder, LPCWSTR extension, IDvWideString& name) {
    // An empty name means that no file was chosen and must stay empty; with the steps below it
    // would become a path such as sound\.wav. A name "bell" in DATA_SOUND becomes
    // home\Pelicanterm\sound\bell.wav.
    if (name.length == 0) return;
    IDvWideString path;
    BuildDataPath(options, folder, path);
    AppendView(path, u"\\");
    path.Append(name.Text(), name.length);
    path.Append(extension, int32_t(std::char_traits<WCHAR>::length(extension)));
    name = std::move(path);
}

// The provider passes its probe in the slot.
bool ProbeSlot(int slot) {
    // Runs one real operation of the kind the slot serves, because a provider can be opened and
    // still not offer the algorithm. The slot must already be filled by SelectEngineProvider; the
    // random bytes and the digest are dropped, as only success counts.
    const HCRYPTPROV provider = g_cryptoEngineSlots[slot].provider;
    switch (slot) {
        case kEngineSlotRandom: {
            BYTE bytes[16];
            return CryptGenRandom(provider, sizeof bytes, bytes) != 0;
        }
        case kEngineSlotAes:
            return ProbeAesKeySizes(provider, 0);
        default: {
            uint8_t digest[20];
            const uint8_t data[] = {'a', 'b', 'c'};
            return ProbeSha1Hash(provider, data, sizeof data, digest);
        }
    }
}

// Empties one slot, releasing a provider it holds on its own.
void ClearSlot(int slot) {
    IDvCryptoEngineSlot& entry = g_cryptoEngineSlots[slot];
    // A shared handle has another holder, so releasing it here would pull it away from that
    // holder; the slot just forgets it.
    if (entry.provider && !entry.shared) CryptReleaseContext(entry.provider, 0);
    entry = IDvCryptoEngineSlot{0, false};
}

// Fills defaults.block and the hardware buttons. The result of Load is not tested: without a
// usable root each lookup gives null and the setting takes its default.
void LoadGlobalOptions(IDvOptions& options) {
    IDvSessionBlock& block = options.defaults.block;
    IDvWideString path;
    BuildDataPath(options, DATA_OPTIONS, path);
    AppendView(path, u"\\");
    path.Append(kGlobalOptionsFile, int32_t(std::char_traits<WCHAR>::length(kGlobalOptionsFile)));
    IDvXmlDocument document;
    document.Load(path.Text());
    IDvXmlNode* root = document.FindPath(kGlobalOptionsRoot, FALSE);

    IDvXmlNode* smartClick = Child(root, u"SmartClick");
    const LONG clickMode = smartClick ? smartClick->GetIntAttribute(u"ClickMode", 1) : 1;
    // Click mode 0 is kept as a null pointer, not as a stored 0. On a reload an existing integer
    // is reused, and a failed allocation ends up the same as mode 0.
    if (clickMode != 0) {
        if (!block.clickMode) block.clickMode = new (std::nothrow) int32_t(0);
        if (block.clickMode) *block.clickMode = int32_t(clickMode);
    } else {
        delete block.clickMode;
        block.clickMode = nullptr;
    }

    block.transferCompletionSound.Assign(
        TokenAttributeText(Child(root, u"FileTransfer"), u"TransferCompletionSound"), -1);
    MakeDataFilePath(options, DATA_SOUND, u".wav", block.transferCompletionSound);

    block.loadFlags = 1;
    IDvXmlNode* clipboard = Child(root, u"Clipboard");
    block.slowPasteInterval = clipboard ? int32_t(clipboard->GetIntAttribute(u"SlowPasteInterval", 0)) : 0;

    // This is the state without a MiscOptions element: the sliding keybar on and all other options
    // off.
    block.optionFlags = OPTION_USE_SLIDING_KEYBAR;
    if (IDvXmlNode* misc = Child(root, u"MiscOptions")) {
        for (const MiscOption& option : kMiscOptions)
            if (misc->GetBoolAttribute(option.key, FALSE)) block.optionFlags |= option.flag;
        // The keybar is the one option here whose missing attribute means on, so it stays out of
        // the table: the bit is cleared first and then read with TRUE as the default.
        block.optionFlags &= uint16_t(~OPTION_USE_SLIDING_KEYBAR);
        if (misc->GetBoolAttribute(u"UseSlidingKeybar", TRUE)) block.optionFlags |= OPTION_USE_SLIDING_KEYBAR;
    }

    options.hardwareButtons.reset(LoadHardwareButtonMap(Child(root, u"HWAppKeys")));

    block.agentFlags = 0;
    if (IDvXmlNode* agent = Child(root, u"LoginAgent")) {
        // A LoginAgent element without Enable switches the agent on, while a missing element
        // leaves both flags off.
        if (agent->GetBoolAttribute(u"Enable", TRUE)) block.agentFlags |= AGENT_FLAG_ENABLED;
        if (agent->GetBoolAttribute(u"SSHAgentForwarding", FALSE)) block.agentFlags |= AGENT_FLAG_FORWARDING;
    }
}

}  // namespace

bool SaveLoginAgentSwitches(const IDvOptions& options, uint8_t agentFlags) {
    IDvWideString path;
    BuildDataPath(options, DATA_OPTIONS, path);
    AppendView(path, u"\\");
    path.Append(kGlobalOptionsFile, int32_t(std::char_traits<WCHAR>::length(kGlobalOptionsFile)));
    IDvXmlDocument document;
    // A missing file is no failure: the switches then go into a document that starts empty.
    // BuildDataPath has already created the folder for it.
    const bool exists = GetFileAttributesW(path.Text()) != INVALID_FILE_ATTRIBUTES;
    if (exists && (!document.Load(path.Text()) || !document.complete)) return false;
    IDvXmlNode* root = document.FindPath(kGlobalOptionsRoot, TRUE);
    IDvXmlNode* agent = root ? root->FindPath(u"LoginAgent", TRUE, nullptr) : nullptr;
    if (!agent) return false;
    // Both switches are written even when off. LoadGlobalOptions reads a missing Enable as TRUE,
    // so leaving it out would turn the agent on again at the next load.
    agent->SetAttribute(u"Enable", (agentFlags & AGENT_FLAG_ENABLED) ? u"1" : u"0");
    agent->SetAttribute(u"SSHAgentForwarding", (agentFlags & AGENT_FLAG_FORWARDING) ? u"1" : u"0");
    return document.Save(path.Text()) != 0;
}

// The caller owns the returned record; LoadOptions keeps it in defaults.proxy and deletes the one
// before it.
IDvProxySettings* LoadProxySettings(IDvXmlNode* proxyServer) {
    if (!proxyServer) return nullptr;
    const LONG type = proxyServer->GetIntAttribute(u"Type", 0);
    const LONG port = proxyServer->GetIntAttribute(u"Port", 0);
    LPCWSTR address = TokenAttributeText(proxyServer, u"Address");
    if (type < PROXY_HTTP || type > PROXY_SOCKS5_AUTH || !address || !address[0] || port <= 0 ||
        port > kMaxTcpPort)
        return nullptr;
    auto* settings = new (std::nothrow) IDvProxySettings;
    if (!settings) return nullptr;
    IDvByteString host, noProxy, user, password;
    host.AssignWide(address, -1, CP_ACP);
    noProxy.AssignWide(TokenAttributeText(proxyServer, u"DirectConnection"), -1, CP_ACP);
    user.AssignWide(TokenAttributeText(proxyServer, u"UserName"), -1, CP_ACP);
    IDvWideString clear;
    ReadStoredPasswordAttribute(proxyServer, u"Password", clear);
    password.AssignWide(clear.Text(), clear.length, CP_ACP);
    // The clear password exists in two temporary buffers, and each is wiped as soon as its last
    // reader is done: this one after the conversion, the byte copy only after Set has taken it.
    WipeWideString(clear);
    settings->Set(int(type), host.Text(), int(port), noProxy.Text(), user.Text(), password.Text());
    WipeByteString(password);
    return settings;
}

void ApplyCryptoEngineSettings(IDvXmlNode* engineElement, HWND owner, bool apply) {
    // All slots are emptied before the element is looked at, so an engine that is no longer named
    // in the file does not stay in use.
    if (apply) {
        for (const EngineSlot& entry : kEngineSlots) ClearSlot(entry.slot);
    }
    IDvXmlNode* mobile = Child(engineElement, u"Mobile");
    bool configured = false;
    IDvWideString failures;
    if (mobile) {
        const bool silent = mobile->GetBoolAttribute(u"SilentFallback", FALSE) != 0;
        for (const EngineSlot& entry : kEngineSlots) {
            IDvXmlNode* element = Child(mobile, entry.element);
            LPCWSTR name = TokenAttributeText(element, u"Name");
            if (!name || !name[0]) continue;
            // Noted before the apply test, since without apply a name alone is enough for the
            // message and no provider may be touched.
            configured = true;
            if (!apply) continue;
            const DWORD type = DWORD(element->GetIntAttribute(u"Type", 0));
            // The order matters: the probe reads the slot that the selection has just filled, and
            // it is skipped when the selection fails.
            if (SelectEngineProvider(entry.slot, name, type) && ProbeSlot(entry.slot)) continue;
            // Needed after a failed probe too, as the slot then holds an opened provider that
            // would otherwise be used. SilentFallback only suppresses the report, not this step.
            ClearSlot(entry.slot);
            if (silent) continue;
            AppendAscii(failures, entry.label);
            failures.Append(name, int32_t(std::char_traits<WCHAR>::length(name)));
            // The longest text, " (4294967295)" with its line break, takes 15 characters and a
            // NUL, so 24 are enough.
            char number[24];
            std::snprintf(number, sizeof number, " (%u)\r\n", unsigned(type));
            AppendAscii(failures, number);
        }
    }
    if (!apply) {
        bool held = false;
        // A provider still held counts as well: if the file no longer names an engine, dropping
        // the old one is also a change that has to wait.
        for (const EngineSlot& entry : kEngineSlots)
            held = held || g_cryptoEngineSlots[entry.slot].provider != 0;
        if (configured || held)
            MessageBoxW(owner, kEngineNotApplicableText, kEngineCaption, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    if (failures.length > 0) {
        IDvWideString text(kEngineFallbackText);
        text.Append(failures.Text(), failures.length);
        MessageBoxW(owner, text.Text(), kEngineCaption, MB_OK | MB_ICONINFORMATION);
    }
}

// options.homePath must be set before the call, because both files are found through
// BuildDataPath. The map and sound names are turned into paths only after defaults.Load has read
// them.
void LoadOptions(IDvOptions& options, HWND owner, bool apply) {
    IDvSessionDefaults& defaults = options.defaults;
    IDvWideString path;
    BuildDataPath(options, DATA_OPTIONS, path);
    AppendView(path, u"\\");
    path.Append(kSessionDefaultsFile, int32_t(std::char_traits<WCHAR>::length(kSessionDefaultsFile)));
    IDvXmlDocument document;
    document.Load(path.Text());
    IDvXmlNode* root = document.FindPath(kSessionDefaultsRoot, TRUE);
    defaults.Load(root);
    MakeDataFilePath(options, DATA_KEYMAP, u".inx", defaults.terminal.keyMap);
    MakeDataFilePath(options, DATA_COLORMAP, u".inx", defaults.terminal.colorMap);
    MakeDataFilePath(options, DATA_SOUND, u".wav", defaults.block.bellSound);

    IDvXmlNode* tcpip = Child(root, u"Connection/TCPIP");
    ApplyCryptoEngineSettings(Child(tcpip, u"SSH/CryptographicEngine"), owner, apply);
    delete defaults.proxy;
    defaults.proxy = LoadProxySettings(Child(tcpip, u"ProxyServer"));

    LoadGlobalOptions(options);
}

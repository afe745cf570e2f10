// The exchange routines of the token pages: each moves one element's attributes to or from the
// grid's items through the field tables of the settings binding; what a table cannot say (names
// stored for values, removed elements, protected passwords, defaults that follow other items)
// is written out here.
#include <cstring>
#include <iterator>

#include "common/file_utils.h"
#include "common/settings/settings_binding.h"
#include "common/settings/settings_fields.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/text.h"
#include "ssh/options/method_names.h"
#include "ssh/options/ssh_options.h"
#include "terminal/screen/builtin_fonts.h"
#include "tools/editors/token_font_choices.h"
#include "tools/editors/token_pages.h"
#include "tools/passwords/stored_password.h"

namespace {

using Kind = IDvSettingKind;

constexpr UINT kNotUsedText = 5021;  // "(Not Used)"
constexpr UINT kNoneText = 5022;     // "<none>"
constexpr UINT kDefaultText = 5023;  // "<default>"
constexpr LPCWSTR kDefaultDeviceFont = u"Courier New";
constexpr int32_t kDefaultFontSize = 10;

IDvPropertyGridItem* Item(IDvPropertyGrid& grid, int32_t id) {
    return grid.root ? grid.root->Find(id, nullptr, true) : nullptr;
}

// The child element; created when saving, null when loading finds none (or without a parent).
IDvXmlNode* Child(IDvXmlNode* parent, LPCWSTR path, bool save) {
    return parent ? parent->FindPath(path, save, nullptr) : nullptr;
}

template <size_t N>
void Exchange(IDvXmlNode* element, IDvPropertyGrid& grid, const IDvSettingField (&fields)[N], bool save) {
    ExchangeSettings(element, grid, fields, int32_t(N), save);
}

void Rule(IDvPropertyGrid& grid, int32_t id) {
    OnTokenEditorControlChanged(grid, id, nullptr, false);
}

LPCWSTR Text(IDvXmlNode* element, LPCWSTR name) {
    IDvXmlAttribute* attribute = element ? element->FindAttribute(name, FALSE) : nullptr;
    return attribute && attribute->value ? attribute->value : u"";
}

// The method items with their elements below SSH2 (or SSH1) and their kind.
struct MethodItem {
    int32_t id;
    LPCWSTR path;  // below SSH
    int kind;      // 0: SSH1 user authentication
};
constexpr MethodItem kMethodItems[] = {
    {TOKEN_SSH2_AUTH, u"SSH2/UserAuth", kSsh2UserAuthKind},
    {TOKEN_SSH2_CIPHERS, u"SSH2/Cipher", kSsh2CipherKind},
    {TOKEN_SSH2_MACS, u"SSH2/MAC", kSsh2MacKind},
    {TOKEN_SSH2_KEX, u"SSH2/KeyExchange", kSsh2KexKind},
    {TOKEN_SSH2_HOST_KEYS, u"SSH2/HostKeyType", kSsh2HostKeyKind},
    {TOKEN_SSH2_COMPRESSION, u"SSH2/Compression", kSsh2CompressionKind},
    {TOKEN_SSH1_AUTH, u"SSH1/UserAuth", 0},
};

// How many names of the kind's table the built-in preference list takes: its slots.
int DefaultMethodCount(int kind) {
    for (const IDvSsh2MethodList& list : kSsh2MethodLists)
        if (list.kind == kind) return list.slots;
    return 0;
}

// A stored list of a kind that has gained methods since it was written gets them as the engine
// reads it, so the editor shows what the session will offer.
void FillAddedMethods(IDvPropertyGridItem* item, int kind) {
    IDvByteString list;
    list.AssignWide(item->GetTextPtr(), -1, CP_UTF8);
    const int32_t stored = list.length;
    FillAddedMethods(kind, list);
    if (list.length == stored) return;
    IDvWideString text;
    text.AppendMultiByte(list.Text(), list.length, CP_UTF8);
    item->SetText(text.Text());
}

// A key-file item shows "(Not Used)" while read-only, else "<none>", for no file.
void KeyFileDefault(IDvPropertyGridItem* item, IDvWideString& out) {
    out.LoadResourceText(item && item->IsReadOnly() ? kNotUsedText : kNoneText, false);
}

void ExchangeKeyFile(IDvXmlNode* element, IDvPropertyGrid& grid, int32_t id, LPCWSTR attribute, bool save) {
    IDvPropertyGridItem* item = Item(grid, id);
    IDvWideString shownDefault;
    KeyFileDefault(item, shownDefault);
    ExchangeTextItem(element, attribute, item, shownDefault.Text(), true, save);
}

// The map the session defaults name (the path their loader made), shown as its file name without
// the folder and ".inx" when that file exists; "<default>" otherwise.
void MapDefault(const IDvWideString& configured, IDvWideString& out) {
    const DWORD attributes =
        configured.length > 0 ? GetFileAttributesW(configured.Text()) : INVALID_FILE_ATTRIBUTES;
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        out.LoadResourceText(kDefaultText, false);
        return;
    }
    LPCWSTR text = configured.Text();
    LPCWSTR name = text;
    for (LPCWSTR p = text; *p; ++p)
        if (*p == u'\\' || *p == u'/') name = p + 1;
    const int32_t stem = MatchExtension(name, u".inx");
    out.Assign(name, stem >= 0 ? stem : -1);
}

// Whether any of the four auto-login texts is set.
bool AnyLoginText(IDvPropertyGrid& grid) {
    for (int32_t id : {TOKEN_USER_PROMPT, TOKEN_USER_SEND, TOKEN_PASSWORD_PROMPT, TOKEN_PASSWORD_SEND}) {
        IDvPropertyGridItem* item = Item(grid, id);
        if (item && item->GetTextPtr() && *item->GetTextPtr()) return true;
    }
    return false;
}

}  // namespace

bool GetDefaultMethodList(int32_t id, IDvWideString& defaults, IDvWideString& full) {
    for (const MethodItem& method : kMethodItems) {
        if (method.id != id) continue;
        defaults.Reset(u"");
        full.Reset(u"");
        if (method.kind == 0) {
            for (const IDvSsh1MethodName& name : kSsh1AuthNames) {
                if (full.length > 0) full.Append(u",", 1);
                full.AppendMultiByte(name.name, int32_t(std::strlen(name.name)), CP_UTF8);
            }
            defaults.Assign(full.Text(), full.length);
            return true;
        }
        const char* const* names = GetSsh2DefaultMethodNames(method.kind);
        const int take = DefaultMethodCount(method.kind);
        for (int i = 0; names && names[i]; ++i) {
            if (full.length > 0) full.Append(u",", 1);
            full.AppendMultiByte(names[i], int32_t(std::strlen(names[i])), CP_UTF8);
            if (i == take - 1) defaults.Assign(full.Text(), full.length);
        }
        if (defaults.length == 0) defaults.Assign(full.Text(), full.length);
        return true;
    }
    return false;
}

bool SplitAddressPassword(IDvWideString& address, IDvWideString& password) {
    const std::u16string_view text(address.Text(), size_t(address.length));
    const size_t at = text.rfind(u'@');
    if (at == std::u16string_view::npos) return false;
    const size_t scheme = text.substr(0, at).find(u"://");
    const size_t userStart = scheme == std::u16string_view::npos ? 0 : scheme + 3;
    const size_t colon = text.substr(0, at).find(u':', userStart);
    if (colon == std::u16string_view::npos) return false;
    password.Assign(text.data() + colon + 1, int32_t(at - colon - 1));
    IDvWideString rest;
    rest.Assign(text.data(), int32_t(colon));
    rest.Append(text.data() + at, int32_t(text.size() - at));
    WipeWideString(address);
    address.Assign(rest.Text(), rest.length);
    return true;
}

void ExchangeEngineProvider(IDvXmlNode* slot, IDvPropertyGridItem* choice, bool save) {
    if (!choice) return;
    IDvChoiceList* list = choice->GetChoiceList(true);
    if (!list) return;
    if (save) {
        if (!slot) return;
        IDvChoiceItem* selected = list->Selected();
        const int32_t type = selected ? selected->value : 0;
        slot->SetAttribute(u"Name", type != 0 && selected ? selected->text.Text() : u"");
        slot->SetIntAttribute(u"Type", type);
        return;
    }
    list->selected = 0;  // the built-in engine
    LPCWSTR name = Text(slot, u"Name");
    if (!*name) return;
    const int32_t type = int32_t(slot->GetIntAttribute(u"Type", 0));
    for (int32_t i = 0; i < list->count; ++i) {
        if (list->entries[i]->value == type && lstrcmpiW(list->entries[i]->text.Text(), name) == 0) {
            list->selected = i;
            return;
        }
    }
}

void ExchangeSshPage(IDvXmlNode* ssh, IDvPropertyGrid& grid, const IDvSessionDefaults& defaults, bool save) {
    const IDvSettingField fields[] = {
        {0, TOKEN_SSH_PORT, Kind::Number, u"Port", nullptr, defaults.sshPort},
        {0, TOKEN_SSH_PROTOCOL, Kind::Choice, u"ProtocolPref", nullptr, defaults.sshBase.protocol},
        {0, TOKEN_X11_FORWARDING, Kind::Bool, u"X11Forwarding", nullptr, 0},
        {0, TOKEN_X11_DISPLAY, Kind::Text, u"X11_DisplayLocation", u""},
    };
    Exchange(ssh, grid, fields, save);
    const IDvSettingField ssh2Fields[] = {{0, TOKEN_REMOTE_COPY, Kind::Text, u"RemoteCopyCommand", u"scp"}};
    Exchange(Child(ssh, u"SSH2", save), grid, ssh2Fields, save);
    for (const MethodItem& method : kMethodItems) {
        IDvPropertyGridItem* item = Item(grid, method.id);
        if (!item) continue;
        IDvXmlNode* element = Child(ssh, method.path, save);
        ExchangeTextItem(element, u"Methods", item, u"", false, save);
        if (!save && item->GetTextPtr() == nullptr) {
            // An empty list reads as the built-in one.
            IDvWideString builtIn, full;
            GetDefaultMethodList(method.id, builtIn, full);
            item->SetText(builtIn.Text());
        } else if (!save) {
            FillAddedMethods(item, method.kind);
        }
        if (!save) Rule(grid, method.id);  // the key files' state before they load
    }
    ExchangeKeyFile(Child(ssh, u"SSH2/UserAuth", save), grid, TOKEN_SSH2_PUBLICKEY_FILE, u"KeyFile_publickey",
                    save);
    ExchangeKeyFile(Child(ssh, u"SSH2/UserAuth", save), grid, TOKEN_SSH2_HOSTBASED_FILE, u"KeyFile_hostbased",
                    save);
    ExchangeKeyFile(Child(ssh, u"SSH1/UserAuth", save), grid, TOKEN_SSH1_PUBLICKEY_FILE, u"KeyFile_publickey",
                    save);
    // The SSH1 cipher is stored by name.
    const IDvSettingField cipherFields[] = {
        {0, TOKEN_SSH1_CIPHER, Kind::TextOrDefault, u"Method", u"blowfish"}};
    Exchange(Child(ssh, u"SSH1/Cipher", save), grid, cipherFields, save);
    const IDvSettingField compressionFields[] = {
        {0, TOKEN_SSH1_COMPRESSION, Kind::Choice, u"Level", nullptr, 0}};
    Exchange(Child(ssh, u"SSH1/Compression", save), grid, compressionFields, save);

    if (!Item(grid, TOKEN_ENGINE)) return;
    IDvXmlNode* engine = Child(ssh, u"CryptographicEngine", save);
    const IDvSettingField engineFields[] = {
        {0, TOKEN_ENGINE_FALLBACK, Kind::Bool, u"SilentFallback", nullptr, 0}};
    Exchange(engine, grid, engineFields, save);
    ExchangeEngineProvider(Child(engine, u"Mobile/RNG", save), Item(grid, TOKEN_ENGINE_RNG), save);
    ExchangeEngineProvider(Child(engine, u"Mobile/AES", save), Item(grid, TOKEN_ENGINE_AES), save);
    ExchangeEngineProvider(Child(engine, u"Mobile/SHA1", save), Item(grid, TOKEN_ENGINE_SHA1), save);
}

void ExchangeTcpIpPage(IDvXmlNode* tcpip, IDvPropertyGrid& grid, const IDvSessionDefaults& defaults,
                       bool save) {
    const IDvSettingField fields[] = {{0, TOKEN_ADDRESS, Kind::Text, u"Address", u""}};
    Exchange(tcpip, grid, fields, save);
    if (IDvPropertyGridItem* protocol = Item(grid, TOKEN_DEFAULT_PROTOCOL)) {
        static constexpr LPCWSTR kNames[] = {u"SSH", u"Telnet", u"TCPDirect"};
        if (save) {
            const int32_t value = protocol->GetSelectedValue();
            if (tcpip)
                tcpip->SetAttribute(u"DefaultProtocol", kNames[value >= 1 && value <= 3 ? value - 1 : 0]);
        } else {
            LPCWSTR stored = Text(tcpip, u"DefaultProtocol");
            int32_t value = 1;
            for (int32_t i = 0; i < 3; ++i)
                if (lstrcmpiW(stored, kNames[i]) == 0) value = i + 1;
            protocol->GetChoiceList(true)->SelectValue(value);
        }
    }
    ExchangeSshPage(Child(tcpip, u"SSH", save), grid, defaults, save);
    const IDvSettingField telnetFields[] = {
        {0, TOKEN_TELNET_PORT, Kind::Number, u"Port", nullptr, defaults.telnetPort}};
    Exchange(Child(tcpip, u"Telnet", save), grid, telnetFields, save);
    const IDvSettingField directFields[] = {
        {0, TOKEN_TCP_DIRECT_PORT, Kind::Number, u"Port", nullptr, defaults.tcpDirectPort}};
    Exchange(Child(tcpip, u"TCPDirect", save), grid, directFields, save);

    if (!Item(grid, TOKEN_PROXY)) return;
    IDvXmlNode* proxy = Child(tcpip, u"ProxyServer", save);
    IDvPropertyGridItem* type = Item(grid, TOKEN_PROXY_TYPE);
    if (save && type && type->GetSelectedValue() != 0) {
        // A proxy without an address or a port is no proxy.
        IDvPropertyGridItem* address = Item(grid, TOKEN_PROXY_ADDRESS);
        IDvPropertyGridItem* port = Item(grid, TOKEN_PROXY_PORT);
        const bool noAddress = !address || !address->GetTextPtr() || !*address->GetTextPtr();
        if (noAddress || !port || port->value.number <= 0) {
            type->GetChoiceList(true)->SelectValue(0);
            Rule(grid, TOKEN_PROXY_TYPE);
        }
    }
    const IDvSettingField proxyFields[] = {
        {0, TOKEN_PROXY_TYPE, Kind::Choice, u"Type", nullptr, 0},
        {0, TOKEN_PROXY_ADDRESS, Kind::Text, u"Address", u""},
        {0, TOKEN_PROXY_PORT, Kind::Number, u"Port", nullptr, 0},
        {0, TOKEN_PROXY_USER, Kind::Text, u"UserName", u""},
        {0, TOKEN_PROXY_DIRECT, Kind::Text, u"DirectConnection", u""},
    };
    Exchange(proxy, grid, proxyFields, save);
    if (IDvPropertyGridItem* password = Item(grid, TOKEN_PROXY_PASSWORD)) {
        if (save) {
            if (proxy) WriteStoredPasswordAttribute(proxy, u"Password", password->GetTextPtr());
        } else {
            IDvWideString clear;
            ReadStoredPasswordAttribute(proxy, u"Password", clear);
            password->SetText(clear.Text());
            WipeWideString(clear);
        }
    }
}

void ExchangeComPortPage(IDvXmlNode* comPort, IDvPropertyGrid& grid, const IDvSessionDefaults& defaults,
                         bool save) {
    const IDvSettingField fields[] = {
        {0, TOKEN_COM_PORT, Kind::Number, u"Port", nullptr, 1},
        {0, TOKEN_COM_BAUD, Kind::NumberText, u"BaudRate", nullptr, 9600},
        {0, TOKEN_COM_DATA_BITS, Kind::Choice, u"DataBits", nullptr, 8},
        {0, TOKEN_COM_PARITY, Kind::Choice, u"Parity", nullptr, 0},
        {0, TOKEN_COM_STOP_BITS, Kind::Choice, u"StopBits", nullptr, 0},
        {0, TOKEN_COM_BREAK, Kind::Number, u"BreakSignalLength", nullptr, defaults.breakSignalLength},
    };
    Exchange(comPort, grid, fields, save);
    // DTR, DTR Handshake, DSR, RTS, RTS Handshake, CTS below "hardware"; Receive and Transmit
    // below "software"; the editor's defaults when the child is missing.
    const IDvSettingField hardwareFields[] = {
        {0, TOKEN_COM_DTR, Kind::Bool, u"dtr", nullptr, 1},
        {0, TOKEN_COM_DTR + 1, Kind::Bool, u"dtr_handshake", nullptr, 0},
        {0, TOKEN_COM_DTR + 2, Kind::Bool, u"dsr", nullptr, 0},
        {0, TOKEN_COM_DTR + 3, Kind::Bool, u"rts", nullptr, 1},
        {0, TOKEN_COM_DTR + 4, Kind::Bool, u"rts_handshake", nullptr, 1},
        {0, TOKEN_COM_DTR + 5, Kind::Bool, u"cts", nullptr, 1},
    };
    const IDvSettingField softwareFields[] = {
        {0, TOKEN_COM_RECEIVE, Kind::Bool, u"receive", nullptr, 1},
        {0, TOKEN_COM_TRANSMIT, Kind::Bool, u"transmit", nullptr, 1},
    };
    IDvPropertyGridItem* flow = Item(grid, TOKEN_COM_FLOW);
    if (!flow) return;
    if (save) {
        if (!comPort) return;
        const int32_t kind = flow->GetSelectedValue();
        comPort->SetAttribute(u"FlowControl", kind == 1 ? u"hardware" : kind == 2 ? u"software" : u"");
        if (kind != 1) comPort->RemoveChildren(u"hardware", TRUE);
        if (kind != 2) comPort->RemoveChildren(u"software", TRUE);
        if (kind == 1) Exchange(Child(comPort, u"hardware", true), grid, hardwareFields, true);
        if (kind == 2) Exchange(Child(comPort, u"software", true), grid, softwareFields, true);
        return;
    }
    LPCWSTR stored = Text(comPort, u"FlowControl");
    const int32_t kind = lstrcmpiW(stored, u"hardware") == 0   ? 1
                         : lstrcmpiW(stored, u"software") == 0 ? 2
                                                               : 0;
    flow->GetChoiceList(true)->SelectValue(kind);
    Exchange(kind == 1 ? Child(comPort, u"hardware", false) : nullptr, grid, hardwareFields, false);
    Exchange(kind == 2 ? Child(comPort, u"software", false) : nullptr, grid, softwareFields, false);
}

void ExchangeModemPage(IDvXmlNode* modem, IDvPropertyGrid& grid, const IDvSessionDefaults& defaults,
                       bool save) {
    IDvWideString device;
    if (defaults.modemDevice.length > 0)
        device.Assign(defaults.modemDevice.Text(), defaults.modemDevice.length);
    else
        device.LoadResourceText(kDefaultText, false);
    const IDvSettingField fields[] = {
        {0, TOKEN_MODEM_DIAL, Kind::Text, u"Dial", u""},
        {0, TOKEN_MODEM_DEVICE, Kind::TextOrDefault, u"Device", device.Text()},
    };
    Exchange(modem, grid, fields, save);
}

void ExchangeConnectionPage(IDvXmlNode* connection, IDvPropertyGrid& grid, const IDvSessionDefaults& defaults,
                            bool save) {
    IDvPropertyGridItem* type = Item(grid, TOKEN_CONNECTION_TYPE);
    if (save) {
        if (!connection) return;
        if (!type) {
            // Without a connection type every link element is exchanged and none removed.
            ExchangeTcpIpPage(Child(connection, u"TCPIP", true), grid, defaults, true);
            ExchangeComPortPage(Child(connection, u"COMPort", true), grid, defaults, true);
            ExchangeModemPage(Child(connection, u"Modem", true), grid, defaults, true);
            return;
        }
        const int32_t value = type->GetSelectedValue();
        struct Link {
            int32_t value;
            LPCWSTR element;
            void (*exchange)(IDvXmlNode*, IDvPropertyGrid&, const IDvSessionDefaults&, bool);
        };
        static constexpr Link kLinks[] = {{0, u"TCPIP", &ExchangeTcpIpPage},
                                          {5, u"COMPort", &ExchangeComPortPage},
                                          {6, u"Modem", &ExchangeModemPage}};
        const Link& chosen = value == 5 ? kLinks[1] : value == 6 ? kLinks[2] : kLinks[0];
        for (const Link& link : kLinks)
            if (&link != &chosen) connection->RemoveChildren(link.element, TRUE);
        connection->SetAttribute(u"Type", chosen.element);
        IDvXmlNode* element = Child(connection, chosen.element, true);
        chosen.exchange(element, grid, defaults, true);
        // A password typed into the address goes to the protected auto-login password.
        LPCWSTR addressName = &chosen == &kLinks[2] ? u"Dial" : u"Address";
        IDvWideString address, password;
        address.Assign(Text(element, addressName), -1);
        if (&chosen != &kLinks[1] && SplitAddressPassword(address, password)) {
            element->SetAttribute(addressName, address.Text());
            WriteStoredPasswordAttribute(Child(connection, u"AutoLogin/Password", true), u"Send",
                                         password.Text());
            if (IDvPropertyGridItem* shown =
                    Item(grid, addressName[0] == u'D' ? TOKEN_MODEM_DIAL : TOKEN_ADDRESS))
                shown->SetText(address.Text());
        }
        WipeWideString(password);
        return;
    }
    // A hand-made token with a password in its address loads with it moved, as a save would.
    if (connection) {
        for (auto [element, name] : {std::pair{u"TCPIP", u"Address"}, std::pair{u"Modem", u"Dial"}}) {
            IDvXmlNode* link = Child(connection, element, false);
            IDvWideString address, password;
            address.Assign(Text(link, name), -1);
            if (!link || !SplitAddressPassword(address, password)) continue;
            link->SetAttribute(name, address.Text());
            WriteStoredPasswordAttribute(Child(connection, u"AutoLogin/Password", true), u"Send",
                                         password.Text());
            WipeWideString(password);
        }
    }
    if (type) {
        LPCWSTR stored = Text(connection, u"Type");
        type->GetChoiceList(true)->SelectValue(lstrcmpiW(stored, u"COMPort") == 0 ? 5
                                               : lstrcmpiW(stored, u"Modem") == 0 ? 6
                                                                                  : 0);
    }
    ExchangeTcpIpPage(Child(connection, u"TCPIP", false), grid, defaults, false);
    ExchangeComPortPage(Child(connection, u"COMPort", false), grid, defaults, false);
    ExchangeModemPage(Child(connection, u"Modem", false), grid, defaults, false);
    for (int32_t id : {TOKEN_CONNECTION_TYPE, TOKEN_SSH_PROTOCOL, TOKEN_X11_FORWARDING, TOKEN_SSH2_AUTH,
                       TOKEN_SSH1_AUTH, TOKEN_PROXY_TYPE, TOKEN_COM_FLOW})
        Rule(grid, id);
}

void ExchangeAutoLoginPage(IDvXmlNode* autoLogin, IDvPropertyGrid& grid, bool save) {
    const IDvSettingField userFields[] = {
        {0, TOKEN_USER_PROMPT, Kind::Text, u"Prompt", u""},
        {0, TOKEN_USER_SEND, Kind::Text, u"Send", u""},
    };
    const IDvSettingField passwordFields[] = {{0, TOKEN_PASSWORD_PROMPT, Kind::Text, u"Prompt", u""}};
    IDvPropertyGridItem* password = Item(grid, TOKEN_PASSWORD_SEND);
    if (save) {
        if (!autoLogin) return;
        if (!AnyLoginText(grid)) {
            // An empty AutoLogin element stays.
            if (autoLogin->firstChild) autoLogin->firstChild->FreeChain();
            autoLogin->firstChild = nullptr;
            return;
        }
        Exchange(Child(autoLogin, u"UserID", true), grid, userFields, true);
        IDvXmlNode* passwordElement = Child(autoLogin, u"Password", true);
        Exchange(passwordElement, grid, passwordFields, true);
        if (password) WriteStoredPasswordAttribute(passwordElement, u"Send", password->GetTextPtr());
        return;
    }
    Exchange(Child(autoLogin, u"UserID", false), grid, userFields, false);
    IDvXmlNode* passwordElement = Child(autoLogin, u"Password", false);
    Exchange(passwordElement, grid, passwordFields, false);
    if (password) {
        IDvWideString clear;
        ReadStoredPasswordAttribute(passwordElement, u"Send", clear);
        password->SetText(clear.Text());
        WipeWideString(clear);
    }
    if (IDvPropertyGridItem* enable = Item(grid, TOKEN_AUTO_LOGIN_ENABLE)) {
        enable->value.number = AnyLoginText(grid) ? 1 : 0;
        Rule(grid, TOKEN_AUTO_LOGIN_ENABLE);
    }
}

void ExchangeTerminalPage(IDvXmlNode* terminal, IDvPropertyGrid& grid, const IDvSessionDefaults& defaults,
                          bool save) {
    IDvWideString keyMap, colorMap, sound;
    MapDefault(defaults.terminal.keyMap, keyMap);
    MapDefault(defaults.terminal.colorMap, colorMap);
    sound.LoadResourceText(kDefaultText, false);
    const IDvSettingField fields[] = {
        {0, TOKEN_ANSWERBACK, Kind::Text, u"TerminalAnswerback",
         defaults.answerback.length > 0 ? defaults.answerback.Text() : u"vt100"},
        {0, TOKEN_KEY_MAP, Kind::TextOrDefault, u"KeyMap", keyMap.Text()},
        {0, TOKEN_COLOR_MAP, Kind::TextOrDefault, u"ColorMap", colorMap.Text()},
        {0, TOKEN_BELL_SOUND, Kind::TextOrDefault, u"ASCII_BEL", sound.Text()},
        {0, TOKEN_CAPTURE, Kind::Text, u"SessionDataCapture", u"None"},
    };
    Exchange(terminal, grid, fields, save);
    const IDvSettingField initialFields[] = {
        {0, TOKEN_NEWLINE_LOCAL, Kind::Choice, u"Newline_Local", nullptr, 0},
        {0, TOKEN_NEWLINE_REMOTE, Kind::Choice, u"Newline_Remote", nullptr, 0},
        {0, TOKEN_AUTOWRAP, Kind::Bool, u"LineAutowrap", nullptr, 1},
        {0, TOKEN_LOCAL_ECHO, Kind::Bool, u"LocalEcho", nullptr, 0},
    };
    Exchange(Child(terminal, u"InitialState", save), grid, initialFields, save);
}

void ExchangeScreenPage(IDvXmlNode* screen, IDvPropertyGrid& grid, const IDvSessionDefaults& defaults,
                        bool save) {
    IDvPropertyGridItem* useDefaults = Item(grid, TOKEN_SCREEN_DEFAULTS);
    IDvPropertyGridItem* builtIn = Item(grid, TOKEN_BUILT_IN_FONT);
    IDvPropertyGridItem* name = Item(grid, TOKEN_FONT_NAME);
    IDvPropertyGridItem* size = Item(grid, TOKEN_FONT_SIZE);
    const IDvScreenSettings& fallback = defaults.screen;
    const IDvSettingField colourFields[] = {
        {0, TOKEN_CODE_PAGE, Kind::Choice, u"CharCodePage", nullptr, fallback.codePage},
        {0, TOKEN_TEXT_COLOR, Kind::Color, u"TextColor", nullptr, LONG(fallback.textColor)},
        {0, TOKEN_BACKGROUND_COLOR, Kind::Color, u"BackgroundColor", nullptr, LONG(fallback.backgroundColor)},
    };
    if (save) {
        if (!screen) return;
        if (useDefaults && useDefaults->value.number) {
            screen->RemoveChildren(u"Font", TRUE);
            return;
        }
        IDvXmlNode* font = Child(screen, u"Font", true);
        const bool isBuiltIn = builtIn && builtIn->value.number;
        if (name) {
            if (isBuiltIn) {
                font->SetIntAttribute(u"Name", name->GetSelectedValue() & 0xFFFF);
            } else {
                IDvWideString face;
                name->GetValueText(face);
                font->SetAttribute(u"Name", face.Text());
            }
        }
        if (size) font->SetIntAttribute(u"Size", size->value.number);
        if (builtIn) font->SetAttribute(u"BuiltInFont", isBuiltIn ? u"1" : u"0");
        Exchange(font, grid, colourFields, true);
        return;
    }
    IDvXmlNode* font = Child(screen, u"Font", false);
    if (useDefaults) {
        useDefaults->value.number = font ? 0 : 1;
        Rule(grid, TOKEN_SCREEN_DEFAULTS);
    }
    // Without a Font element the session defaults' font is shown.
    const bool isBuiltIn =
        font ? font->GetBoolAttribute(u"BuiltInFont", TRUE) != 0 : fallback.fontKind == FONT_KIND_BUILTIN;
    if (builtIn) {
        builtIn->value.number = isBuiltIn ? 1 : 0;
        Rule(grid, TOKEN_BUILT_IN_FONT);  // the list and the size's state
    }
    if (name) {
        IDvChoiceList* list = name->GetChoiceList(true);
        if (isBuiltIn) {
            const int32_t number = font ? int32_t(font->GetIntAttribute(u"Name", 0)) : fallback.builtInFont;
            if (list->count == 0) {
                list->Add(u"Built-In Bitmap Font", 0);
                list->selected = 0;
            }
            list->selected = 0;
            for (int32_t i = 0; i < list->count; ++i)
                if ((list->entries[i]->value & 0xFFFF) == number) list->selected = i;
        } else {
            LPCWSTR face = font ? Text(font, u"Name")
                                : (fallback.fontKind == FONT_KIND_DEVICE && fallback.fontFace.length > 0
                                       ? fallback.fontFace.Text()
                                       : kDefaultDeviceFont);
            if (!*face) face = kDefaultDeviceFont;
            name->SetValueText(face);
        }
    }
    if (size) {
        if (isBuiltIn) {
            Rule(grid, TOKEN_FONT_NAME);
        } else {
            const LONG stored = font ? font->GetIntAttribute(u"Size", kDefaultFontSize)
                                     : (fallback.fontSize > 0 ? fallback.fontSize : kDefaultFontSize);
            size->value.number = int32_t(stored > 0 ? stored : kDefaultFontSize);
        }
    }
    Exchange(font, grid, colourFields, false);
}

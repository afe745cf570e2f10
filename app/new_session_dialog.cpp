/*
 * Asks for a new session's data in a property grid and turns the answers into a session config and
 * a URL. Run picks the page for the link type, shows the dialog and, on OK, calls Build.
 * OnInitDialog creates the grid, and Prefill fills it from the defaults and then from the address
 * given to Run. Build loads a config from the same defaults, and one builder per kind of link
 * writes the grid's values over it. Items are looked up by id, so code shared by the pages skips
 * fields a page lacks.
 */
#include "app/new_session_dialog.h"

#include <cstdio>
#include <memory>

#include "app/address_session.h"
#include "app/settings/session_config.h"
#include "common/kit/wait_cursor.h"
#include "common/kit/window_error_message.h"
#include "platform/codepage.h"
#include "platform/text.h"
#include "terminal/links/link_options_comport.h"
#include "terminal/links/link_options_ssh.h"
#include "terminal/links/link_options_tapi.h"
#include "terminal/links/link_options_tcp.h"
#include "tools/editors/token_pages.h"

namespace {

constexpr UINT kConnectCancelBar = 1003;
// A command the dialog posts to itself at the end of OnInitDialog; OnCommand answers it by
// selecting the first item again, this time with true.
constexpr WORD kOpenFirstEditor = 4;
constexpr UINT IDS_INVALID_DESTINATION = 2301;

constexpr int32_t IDS_SERVER_ADDRESS = 5301;
constexpr int32_t IDS_SSH = 5310;
constexpr int32_t IDS_SSH_PORT = 5311;
constexpr int32_t IDS_PROTOCOL_PREFERENCE = 5312;
constexpr int32_t IDS_TELNET = 5360;
constexpr int32_t IDS_TELNET_PORT = 5361;
constexpr int32_t IDS_TCP_DIRECT = 5370;
constexpr int32_t IDS_TCP_DIRECT_PORT = 5371;
constexpr int32_t IDS_COM = 5400;
constexpr int32_t IDS_COM_PORT = 5401;
constexpr int32_t IDS_BAUD_RATE = 5402;
constexpr int32_t IDS_DATA_BITS = 5403;
constexpr int32_t IDS_PARITY = 5404;
constexpr int32_t IDS_STOP_BITS = 5405;
constexpr int32_t IDS_FLOW_CONTROL = 5415;
constexpr int32_t IDS_FLOW_OPTIONS = 5416;
constexpr int32_t IDS_FLOW_FIRST =
    5421;  // DTR, DTR Handshake, DSR, RTS, RTS Handshake, CTS, Receive, Transmit
constexpr int32_t IDS_MODEM = 5500;
constexpr int32_t IDS_DIAL_NUMBER = 5501;
constexpr int32_t IDS_MODEM_DEVICE = 5502;
constexpr int32_t IDS_OPTIONS = 6400;

// The "<default>" entry of the modem devices.
constexpr int32_t kDefaultModemDevice = -2;

// The flag of each flow-control check box, in item order.
constexpr uint16_t kFlowFlags[] = {COM_FLOW_FLAG_DTR, COM_FLOW_FLAG_DTR_HANDSHAKE, COM_FLOW_FLAG_DSR,
                                   COM_FLOW_FLAG_RTS, COM_FLOW_FLAG_RTS_HANDSHAKE, COM_FLOW_FLAG_CTS,
                                   COM_FLOW_FLAG_XIN, COM_FLOW_FLAG_XOUT};
// Splits kFlowFlags: indexes 0 to 5 are the boxes of hardware flow control, 6 and 7 those of
// software flow control.
constexpr int kHardwareFlowItems = 6;

// Every page ends with the capture check box in the top-level group "Options".
constexpr IDvGridBuildEntry kSshPage[] = {
    {GRID_ITEM_GROUP, IDS_SSH},
    {GRID_ITEM_TEXT, IDS_SERVER_ADDRESS},
    {GRID_ITEM_NUMBER, IDS_SSH_PORT},
    {GRID_ITEM_CHOICE, IDS_PROTOCOL_PREFERENCE},
    {-2, 0},
    {GRID_ITEM_GROUP, IDS_OPTIONS},
    {GRID_ITEM_BOOL, kStartCaptureItem},
};
constexpr IDvGridBuildEntry kTelnetPage[] = {
    {GRID_ITEM_GROUP, IDS_TELNET},       {GRID_ITEM_TEXT, IDS_SERVER_ADDRESS},
    {GRID_ITEM_NUMBER, IDS_TELNET_PORT}, {-2, 0},
    {GRID_ITEM_GROUP, IDS_OPTIONS},      {GRID_ITEM_BOOL, kStartCaptureItem},
};
constexpr IDvGridBuildEntry kTcpDirectPage[] = {
    {GRID_ITEM_GROUP, IDS_TCP_DIRECT},       {GRID_ITEM_TEXT, IDS_SERVER_ADDRESS},
    {GRID_ITEM_NUMBER, IDS_TCP_DIRECT_PORT}, {-2, 0},
    {GRID_ITEM_GROUP, IDS_OPTIONS},          {GRID_ITEM_BOOL, kStartCaptureItem},
};
// The eight check boxes must keep the order of kFlowFlags, because box i has the id IDS_FLOW_FIRST
// + i and is paired with kFlowFlags[i] both when prefilling and when building. For example, 5421 +
// 5 = 5426 is the CTS box and goes with COM_FLOW_FLAG_CTS.
constexpr IDvGridBuildEntry kComPortPage[] = {
    {GRID_ITEM_GROUP, IDS_COM},
    {GRID_ITEM_NUMBER, IDS_COM_PORT},
    {GRID_ITEM_COMBO, IDS_BAUD_RATE},
    {GRID_ITEM_CHOICE, IDS_DATA_BITS},
    {GRID_ITEM_CHOICE, IDS_PARITY},
    {GRID_ITEM_CHOICE, IDS_STOP_BITS},
    {GRID_ITEM_CHOICE, IDS_FLOW_CONTROL},
    {-1, IDS_FLOW_OPTIONS},
    {GRID_ITEM_BOOL, IDS_FLOW_FIRST},
    {GRID_ITEM_BOOL, IDS_FLOW_FIRST + 1},
    {GRID_ITEM_BOOL, IDS_FLOW_FIRST + 2},
    {GRID_ITEM_BOOL, IDS_FLOW_FIRST + 3},
    {GRID_ITEM_BOOL, IDS_FLOW_FIRST + 4},
    {GRID_ITEM_BOOL, IDS_FLOW_FIRST + 5},
    {GRID_ITEM_BOOL, IDS_FLOW_FIRST + 6},
    {GRID_ITEM_BOOL, IDS_FLOW_FIRST + 7},
    {-2, 0},
    {GRID_ITEM_GROUP, IDS_OPTIONS},
    {GRID_ITEM_BOOL, kStartCaptureItem},
};
constexpr IDvGridBuildEntry kModemPage[] = {
    {GRID_ITEM_GROUP, IDS_MODEM},         {GRID_ITEM_TEXT, IDS_DIAL_NUMBER},
    {GRID_ITEM_CHOICE, IDS_MODEM_DEVICE}, {-2, 0},
    {GRID_ITEM_GROUP, IDS_OPTIONS},       {GRID_ITEM_BOOL, kStartCaptureItem},
};

// Null entries mean that the link type has no page; Run then gives up before showing a dialog.
struct PageTable {
    const IDvGridBuildEntry* entries;
    int32_t count;
};

PageTable PageOf(LinkType type) {
    switch (type) {
        case LINK_SSH:
            return {kSshPage, int32_t(std::size(kSshPage))};
        case LINK_TELNET:
            return {kTelnetPage, int32_t(std::size(kTelnetPage))};
        case LINK_TCPDIRECT:
            return {kTcpDirectPage, int32_t(std::size(kTcpDirectPage))};
        case LINK_COMPORT:
            return {kComPortPage, int32_t(std::size(kComPortPage))};
        case LINK_TAPI:
            return {kModemPage, int32_t(std::size(kModemPage))};
        default:
            return {nullptr, 0};
    }
}

// The port item and the port that needs no ":port" in the address, per TCP/IP link type.
int32_t PortItem(LinkType type) {
    // Serial and modem links also end at the direct TCP item; their pages do not hold it, so Item
    // returns null and the port code is skipped.
    return type == LINK_SSH ? IDS_SSH_PORT : type == LINK_TELNET ? IDS_TELNET_PORT : IDS_TCP_DIRECT_PORT;
}
// Direct TCP has no usual port, and its 0 makes BuildTcpIp write out any nonzero port.
int32_t PlainPort(LinkType type) {
    return type == LINK_SSH ? 22 : type == LINK_TELNET ? 23 : 0;
}

// The names must match those Prefill compares, so that a URL built here selects the same
// preference when it is opened again. Plain "ssh" is not compared there and leaves the default
// preference selected.
LPCWSTR SshScheme(int32_t preference) {
    switch (preference) {
        case kSshPreferSsh2Only:
            return u"ssh2";
        case kSshPreferSsh2ThenSsh1:
            return u"ssh21";
        case kSshPreferSsh1Only:
            return u"ssh1";
        default:
            return u"ssh";
    }
}

// "user@host", or the host alone; never the password.
void AppendUserAndHost(IDvWideString& out, const IDvUrl& address) {
    if (address.user.length > 0) {
        out.Append(address.user.Text(), address.user.length);
        out.Append(u"@", 1);
    }
    out.Append(address.host.Text(), address.host.length);
}

// Appends the number in decimal after the optional text, so ":" and 2222 give ":2222". The largest
// 32-bit value has ten digits, which fit the buffer; each is plain ASCII and is widened one at a
// time.
void AppendNumber(IDvWideString& out, LPCWSTR before, uint32_t number) {
    char digits[16];
    const int n = std::snprintf(digits, sizeof digits, "%u", number);
    if (before) out.Append(before, lstrlenW(before));
    for (int i = 0; i < n; ++i) {
        const WCHAR c = WCHAR(digits[i]);
        out.Append(&c, 1);
    }
}

}  // namespace

// Returns a config that the caller owns, or null when the type has no page, the user cancels or
// the input is refused. The url member is reset first and written only by a builder that got past
// its checks. text is kept as a pointer, so it must stay valid until this call returns.
IDvSessionConfig* IDvNewSessionDialog::Run(HWND owner, LinkType type, LPCWSTR text, bool capture) {
    type_ = type;
    initial_ = text;
    capture_ = capture;
    url.Reset(nullptr);
    if (!PageOf(type).entries) return nullptr;
    menuBarId = kConnectCancelBar;
    if (IDvGridDialog::Run(owner) != IDOK) return nullptr;
    return Build();
}

// Reads the grid item, so it reports the box as the user left it; a missing item counts as
// unchecked.
bool IDvNewSessionDialog::CaptureChecked() {
    IDvPropertyGridItem* item = Item(kStartCaptureItem);
    return item && item->value.number != 0;
}

// Null before the grid is built or when the page has no such item. Callers test for null instead
// of asking which page is shown.
IDvPropertyGridItem* IDvNewSessionDialog::Item(int32_t id) {
    return grid.root ? grid.root->Find(id, nullptr, true) : nullptr;
}

void IDvNewSessionDialog::OnInitDialog() {
    const PageTable page = PageOf(type_);
    grid.Build(page.entries, page.count, 0, [](IDvPropertyGridItem* item, int32_t id) {
        if (item) FillTokenEditorChoices(item, id);
    });
    // Filling comes before the flow-control step below because an address for a serial port can
    // select another kind of flow control.
    Prefill();
    // The flow-control options shown are those of the kind selected.
    if (IDvPropertyGridItem* flow = Item(IDS_FLOW_CONTROL))
        OnTokenEditorControlChanged(grid, IDS_FLOW_CONTROL, flow, false);
    grid.SelectFirstItem(false);
    // Both messages are posted, so they are handled after initialization has returned, the size
    // message before the one that opens the editor.
    PostMessageW(window, WM_SIZE, 0, 1);
    PostMessageW(window, WM_COMMAND, kOpenFirstEditor, 0);
}

// Works in two layers: defaults and sample texts first, then whatever the given address supplies.
// A value the address leaves out therefore keeps its default.
void IDvNewSessionDialog::Prefill() {
    IDvPropertyGridItem* address = Item(IDS_SERVER_ADDRESS);
    if (address) address->SetText(type_ == LINK_SSH ? u"userid@server.address" : u"server.address");
    if (IDvPropertyGridItem* port = Item(PortItem(type_)); port && address) {
        port->value.number = type_ == LINK_SSH      ? defaults.sshPort
                             : type_ == LINK_TELNET ? defaults.telnetPort
                                                    : defaults.tcpDirectPort;
    }
    IDvPropertyGridItem* preference = Item(IDS_PROTOCOL_PREFERENCE);
    if (preference && preference->GetChoiceList(false))
        preference->GetChoiceList(false)->SelectValue(defaults.sshBase.protocol);
    IDvPropertyGridItem* dial = Item(IDS_DIAL_NUMBER);
    if (dial) dial->SetText(u"dial.number");
    IDvPropertyGridItem* device = Item(IDS_MODEM_DEVICE);
    if (device && defaults.modemDevice.length > 0) device->SetValueText(defaults.modemDevice.Text());
    if (IDvPropertyGridItem* capture = Item(kStartCaptureItem)) capture->value.number = capture_ ? 1 : 0;

    // Without an address the defaults stand, and initialAddress_ is not parsed.
    if (!initial_ || !initial_[0]) return;
    initialAddress_.Parse(initial_);
    // A serial address holds port settings rather than a user and host, so it takes its own path.
    if (type_ == LINK_COMPORT) {
        PrefillComPort(initialAddress_);
        return;
    }
    if (preference && preference->GetChoiceList(false)) {
        const LPCWSTR scheme = initialAddress_.scheme.Text();
        IDvChoiceList* choices = preference->GetChoiceList(false);
        if (lstrcmpiW(scheme, u"ssh2") == 0) choices->SelectValue(kSshPreferSsh2Only);
        if (lstrcmpiW(scheme, u"ssh21") == 0) choices->SelectValue(kSshPreferSsh2ThenSsh1);
        if (lstrcmpiW(scheme, u"ssh1") == 0) choices->SelectValue(kSshPreferSsh1Only);
    }
    const int32_t port = UrlPortNumber(initialAddress_);
    // Only a positive port replaces the default set above, so an address without a port does not
    // clear the field.
    if (IDvPropertyGridItem* portItem = Item(PortItem(type_)); portItem && address && port > 0)
        portItem->value.number = port;
    // The password stays out of the page; Connect applies it while the address is unchanged.
    IDvWideString shown;
    AppendUserAndHost(shown, initialAddress_);
    if (address) address->SetText(shown.Text());
    if (dial) dial->SetText(shown.Text());
    // In a modem address the path names the device, the same form that BuildModem writes.
    if (device && initialAddress_.path.length > 0) device->SetValueText(initialAddress_.path.Text());
}

void IDvNewSessionDialog::PrefillComPort(const IDvUrl& address) {
    IDvWaitCursor wait;
    IDvLinkOptions_COMPORT com;
    ReadComPortState(com);
    // The address is parsed after the port's state has been read, so the settings it gives are
    // laid over that state.
    ParseComPortSpec(com, address.host.Text());
    if (IDvPropertyGridItem* item = Item(IDS_COM_PORT)) item->value.number = com.port;
    // The baud rate is an editable field and is set as text, so a rate outside the offered list
    // can be shown too.
    if (IDvPropertyGridItem* item = Item(IDS_BAUD_RATE)) {
        IDvWideString baud;
        AppendNumber(baud, nullptr, uint32_t(com.baudRate));
        if (IDvEditableChoice* editable = item->GetEditableChoice(true))
            editable->text.Assign(baud.Text(), baud.length);
    }
    const struct {
        int32_t id;
        int value;
    } choices[] = {{IDS_DATA_BITS, com.dataBits},
                   {IDS_PARITY, com.parity},
                   {IDS_STOP_BITS, com.stopBits},
                   {IDS_FLOW_CONTROL, com.flowKind}};
    for (const auto& choice : choices)
        if (IDvPropertyGridItem* item = Item(choice.id); item && item->GetChoiceList(false))
            item->GetChoiceList(false)->SelectValue(choice.value);
    // The loop touches only the boxes of the kind in use: 6 and 7 for software, 0 to 5 for
    // hardware. For any other kind both bounds are 0 and no box is changed.
    const int first = com.flowKind == COM_FLOW_SOFTWARE ? kHardwareFlowItems : 0;
    const int end = com.flowKind == COM_FLOW_SOFTWARE   ? int(std::size(kFlowFlags))
                    : com.flowKind == COM_FLOW_HARDWARE ? kHardwareFlowItems
                                                        : 0;
    for (int i = first; i < end; ++i)
        if (IDvPropertyGridItem* item = Item(IDS_FLOW_FIRST + i))
            item->value.number = (com.flowFlags & kFlowFlags[i]) ? 1 : 0;
}

// The rows are laid out again only when OnTokenEditorControlChanged returns true for the changed
// item.
void IDvNewSessionDialog::OnGridNotify(HWND, WPARAM code, IDvPropertyGridItem* item) {
    if (code == GRIDN_CHANGED && item && OnTokenEditorControlChanged(grid, item->id, item, true))
        grid.Layout();
}

void IDvNewSessionDialog::OnCommand(HWND hwnd, WPARAM wParam, LPARAM) {
    switch (LOWORD(wParam)) {
        case IDOK:
            // The open editor is ended before the dialog closes, because Build reads the items
            // afterwards and would otherwise miss text still being typed. Cancel passes false, as
            // its text is not wanted.
            grid.EndEdit(true);
            EndDialog(hwnd, IDOK);
            break;
        case IDCANCEL:
            grid.EndEdit(false);
            EndDialog(hwnd, IDCANCEL);
            break;
        case kOpenFirstEditor:
            grid.SelectFirstItem(true);
            break;
        default:
            break;
    }
}

// Starting from the defaults gives every setting that the page does not show a value. release()
// hands the config to the builder, which takes it into a unique_ptr at once, so a refused input
// still frees it.
IDvSessionConfig* IDvNewSessionDialog::Build() {
    auto config = std::make_unique<IDvSessionConfig>();
    if (!LoadSessionConfigFromDefaults(*config, type_, defaults) || !config->linkOptions) return nullptr;
    switch (type_) {
        case LINK_SSH:
        case LINK_TELNET:
        case LINK_TCPDIRECT:
            return BuildTcpIp(config.release());
        case LINK_COMPORT:
            return BuildComPort(config.release());
        case LINK_TAPI:
            return BuildModem(config.release());
        default:
            return nullptr;
    }
}

// The page never shows the password, so an address read back from it normally has none. The one
// from the initial address is put back only if user and host are unchanged, with case mattering
// for the user but not for the host: after opening with admin@box, "admin@BOX" keeps the password
// and "Admin@box" does not. A password typed into the field wins over both.
void IDvNewSessionDialog::ApplyCredentials(IDvSessionConfig& config, IDvUrl& address) const {
    if (address.password.length == 0 && initialAddress_.password.length > 0 &&
        lstrcmpW(address.user.Text(), initialAddress_.user.Text()) == 0 &&
        lstrcmpiW(address.host.Text(), initialAddress_.host.Text()) == 0)
        address.password.Assign(initialAddress_.password.Text(), initialAddress_.password.length);
    ApplyUrlCredentials(config, address);
}

// Reads the address or dial number from its item. An empty host, including one of blanks only, is
// reported and refused. A dial number needs nothing more, while the TCP/IP types must also pass
// CheckSessionAddress, which gets the text as typed.
bool IDvNewSessionDialog::ReadDestination(int32_t id, IDvUrl& address) {
    IDvPropertyGridItem* item = Item(id);
    address.Parse(item ? item->GetTextPtr() : nullptr);
    address.host.Trim();
    if (address.host.length == 0) {
        ShowErrorMessage(GetParent(window), IDS_INVALID_DESTINATION, nullptr);
        return false;
    }
    return type_ == LINK_TAPI || CheckSessionAddress(GetParent(window), address, item->GetTextPtr());
}

IDvSessionConfig* IDvNewSessionDialog::BuildTcpIp(IDvSessionConfig* built) {
    std::unique_ptr<IDvSessionConfig> config(built);
    IDvUrl address;
    if (!ReadDestination(IDS_SERVER_ADDRESS, address)) return nullptr;
    const int32_t typedPort = UrlPortNumber(address);
    const IDvPropertyGridItem* portItem = Item(PortItem(type_));
    // A port typed in the address wins over the port field, so "box:2222" with 22 in the field
    // gives 2222. If neither supplies one, 0 leaves the port from the defaults in place.
    int32_t port = typedPort > 0 ? typedPort : portItem ? portItem->value.number : 0;
    IDvLinkOptions* options = config->linkOptions;
    int32_t preference = kSshPreferSsh2Only;
    if (type_ == LINK_SSH) {
        auto* ssh = static_cast<IDvLinkOptions_SSH*>(options);
        ssh->host.AssignWide(address.host.Text(), address.host.length, CP_ACP);
        if (port != 0) ssh->port = port;
        // Read back so that the URL names the port the options really hold, also when the default
        // was kept. The other two branches do the same.
        port = ssh->port;
        if (IDvPropertyGridItem* choice = Item(IDS_PROTOCOL_PREFERENCE))
            ssh->protocol = choice->GetSelectedValue();
        preference = ssh->protocol;
    } else if (type_ == LINK_TELNET) {
        auto* telnet = static_cast<IDvLinkOptions_TELNET*>(options);
        telnet->hostName.AssignWide(address.host.Text(), address.host.length, CP_ACP);
        if (port != 0) telnet->port = port;
        port = telnet->port;
    } else {
        auto* tcp = static_cast<IDvLinkOptions_TCPDIRECT*>(options);
        tcp->hostName.AssignWide(address.host.Text(), address.host.length, CP_ACP);
        if (port != 0) tcp->port = port;
        port = tcp->port;
    }
    ApplyCredentials(*config, address);
    url.Assign(type_ == LINK_SSH ? SshScheme(preference) : type_ == LINK_TELNET ? u"telnet" : u"tcp", -1);
    url.Append(u"://", 3);
    AppendUserAndHost(url, address);
    if (port != PlainPort(type_)) AppendNumber(url, u":", uint32_t(port));
    return config.release();
}

IDvSessionConfig* IDvNewSessionDialog::BuildComPort(IDvSessionConfig* built) {
    std::unique_ptr<IDvSessionConfig> config(built);
    auto* com = static_cast<IDvLinkOptions_COMPORT*>(config->linkOptions);
    // The port number goes in before ReadComPortState so that the call sees the chosen port; the
    // remaining fields come after it so that the page's values replace what was read.
    if (IDvPropertyGridItem* item = Item(IDS_COM_PORT)) com->port = item->value.number;
    ReadComPortState(*com);
    if (IDvPropertyGridItem* item = Item(IDS_BAUD_RATE)) {
        IDvWideString text;
        item->GetValueText(text);
        int32_t baud = 0;
        // Takes the leading digits only: "9600 baud" gives 9600, and text without a leading digit
        // gives 0 and keeps the rate already there. Stopping at 100000000 limits the result to
        // 999999999, which still fits 32 bits.
        for (int32_t i = 0;
             i < text.length && text.Text()[i] >= u'0' && text.Text()[i] <= u'9' && baud < 100000000; ++i)
            baud = baud * 10 + (text.Text()[i] - u'0');
        if (baud > 0) com->baudRate = baud;
    }
    if (IDvPropertyGridItem* item = Item(IDS_DATA_BITS)) com->dataBits = item->GetSelectedValue();
    if (IDvPropertyGridItem* item = Item(IDS_PARITY)) com->parity = item->GetSelectedValue();
    if (IDvPropertyGridItem* item = Item(IDS_STOP_BITS)) com->stopBits = item->GetSelectedValue();
    if (IDvPropertyGridItem* item = Item(IDS_FLOW_CONTROL)) com->flowKind = item->GetSelectedValue();
    // Rebuilt from nothing, so flags from the state read above and ticks in boxes of the other
    // flow kind do not carry over.
    com->flowFlags = 0;
    const int first = com->flowKind == COM_FLOW_SOFTWARE ? kHardwareFlowItems : 0;
    const int end = com->flowKind == COM_FLOW_SOFTWARE   ? int(std::size(kFlowFlags))
                    : com->flowKind == COM_FLOW_HARDWARE ? kHardwareFlowItems
                                                         : 0;
    for (int i = first; i < end; ++i)
        if (IDvPropertyGridItem* item = Item(IDS_FLOW_FIRST + i); item && item->value.number)
            com->flowFlags = uint16_t(com->flowFlags | kFlowFlags[i]);
    IDvWideString settings;
    FormatComPortSpec(*com, settings);
    url.Assign(u"com://", -1);
    url.Append(settings.Text(), settings.length);
    return config.release();
}

IDvSessionConfig* IDvNewSessionDialog::BuildModem(IDvSessionConfig* built) {
    std::unique_ptr<IDvSessionConfig> config(built);
    IDvUrl dial;
    if (!ReadDestination(IDS_DIAL_NUMBER, dial)) return nullptr;
    auto* tapi = static_cast<IDvLinkOptions_TAPI*>(config->linkOptions);
    tapi->dialString.Assign(dial.host.Text(), dial.host.length);
    ApplyCredentials(*config, dial);
    int32_t deviceValue = 0;
    // Drops the device that came with the defaults; the "<default>" entry then leaves the name
    // empty.
    tapi->deviceName.Reset(nullptr);
    if (IDvPropertyGridItem* device = Item(IDS_MODEM_DEVICE)) {
        deviceValue = device->GetSelectedValue();
        IDvWideString text;
        if (deviceValue != kDefaultModemDevice && device->GetValueText(text))
            tapi->deviceName.Assign(text.Text(), text.length);
    }
    url.Assign(u"phone://", -1);
    AppendUserAndHost(url, dial);
    const bool named = tapi->deviceName.length > 0;
    const bool differs = defaults.modemDevice.length > 0
                             ? lstrcmpiW(tapi->deviceName.Text(), defaults.modemDevice.Text()) != 0
                             : deviceValue != 0;
    if (named && differs) {
        url.Append(u"/", 1);
        url.Append(tapi->deviceName.Text(), tapi->deviceName.length);
    }
    return config.release();
}

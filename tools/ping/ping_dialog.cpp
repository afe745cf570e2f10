/*
 * Runs the dialog that asks for a ping or trace route and turns the grid's items into an
 * IDvPingRequest. Two tables describe the items and how they are stored; building, loading, saving
 * and reading go through them. Run loads the settings document, shows the dialog and, on a start
 * command, first saves the items and then reads the request from them, so both steps need the grid
 * to keep its items after the dialog has ended. RunPingDialog does this for the settings file of a
 * given folder.
 */
#include "tools/ping/ping_dialog.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>

#include "common/kit/window_error_message.h"
#include "common/settings/settings_binding.h"
#include "common/xml_document.h"
#include "platform/codepage.h"

namespace {

constexpr int32_t IDS_TARGET_HOST = 6120;
constexpr int32_t IDS_ADDRESS = 6121;
constexpr int32_t IDS_REPLY_TIMEOUT = 6122;
constexpr int32_t IDS_PING_OPTIONS = 6125;
constexpr int32_t IDS_PACKET_SIZE = 6126;
constexpr int32_t IDS_AUDIO_FEEDBACK = 6127;
constexpr UINT IDS_INVALID_DESTINATION = 2301;
// The command that opens the first item's editor.
constexpr WORD kEditFirstItem = 4;
constexpr LPCWSTR kRoot = u"PelicantermTools";
constexpr LPCWSTR kElement = u"Ping";

constexpr IDvGridBuildEntry kEntries[] = {
    {GRID_ITEM_GROUP, IDS_TARGET_HOST},    {GRID_ITEM_COMBO, IDS_ADDRESS},
    {GRID_ITEM_NUMBER, IDS_REPLY_TIMEOUT}, {GRID_ITEM_GROUP, IDS_PING_OPTIONS},
    {GRID_ITEM_COMBO, IDS_PACKET_SIZE},    {GRID_ITEM_BOOL, IDS_AUDIO_FEEDBACK},
};
// Item() indexes this table by position: 0 is the address, 1 the time-out, 2 the packet size and 3
// the audio feedback. ReadPingRequest and OnInitDialog use these positions, so a field inserted or
// moved here must be followed there.
constexpr IDvSettingField kFields[] = {
    {IDS_TARGET_HOST, IDS_ADDRESS, IDvSettingKind::HostList, u"TargetHost", kDefaultHostEntry},
    {IDS_TARGET_HOST, IDS_REPLY_TIMEOUT, IDvSettingKind::Number, u"ReplyTimeout", nullptr, 900},
    {IDS_PING_OPTIONS, IDS_PACKET_SIZE, IDvSettingKind::TextOrDefault, u"PacketSize", u"32"},
    {IDS_PING_OPTIONS, IDS_AUDIO_FEEDBACK, IDvSettingKind::Bool, u"AudioFeedback", nullptr, 1},
};
constexpr IDvSettingsPage kPage = {kEntries, int32_t(std::size(kEntries)), kFields,
                                   int32_t(std::size(kFields))};
constexpr IDvPropertyGridItem::ChoicePair kPacketSizes[] = {{u"32", 32},   {u"64", 64},   {u"128", 128},
                                                            {u"256", 256}, {u"512", 512}, {u"1024", 1024}};

// The leading decimal number of the text (after blanks), 0 without one; saturates.
int32_t NumberOf(const IDvWideString& text) {
    int32_t i = 0;
    while (i < text.length && (text.data[i] == u' ' || text.data[i] == u'\t')) ++i;
    // Held in 64 bits because INT32_MAX * 10 + 9 is computed before the clamp. " 64 bytes" gives
    // 64, while "-5" gives 0 because a minus is no digit.
    int64_t value = 0;
    for (; i < text.length && text.data[i] >= u'0' && text.data[i] <= u'9'; ++i)
        value = std::min<int64_t>(value * 10 + (text.data[i] - u'0'), INT32_MAX);
    return int32_t(value);
}

IDvPropertyGridItem* Item(IDvPropertyGrid& grid, int32_t field) {
    return FindFieldItem(grid, kFields[field]);
}

}  // namespace

IDvPingDialog::IDvPingDialog() {
    menuBarId = IDR_PING_BAR;
    page = &kPage;
}

IDvXmlNode* FindPingSettings(IDvXmlDocument& document, bool create) {
    // The root is requested with TRUE either way; only the element below it obeys `create`. This
    // touches the document in memory, and the file stays as it was until Save.
    IDvXmlNode* root = document.FindPath(kRoot, TRUE);
    return root ? root->FindPath(kElement, create ? TRUE : FALSE, nullptr) : nullptr;
}

void LoadPingSettings(IDvXmlNode* element, IDvPropertyGrid& grid) {
    grid.Build(kPage.entries, kPage.entryCount, 0, [](IDvPropertyGridItem* item, int32_t id) {
        if (item && id == IDS_PACKET_SIZE)
            item->SetChoices(kPacketSizes, int32_t(std::size(kPacketSizes)), false);
    });
    // Comes after Build, since the values go into the items that Build made. The last argument
    // gives the direction: false loads the grid, true stores it.
    ExchangeSettings(element, grid, kPage.fields, kPage.fieldCount, false);
}

void SavePingSettings(IDvPropertyGrid& grid, IDvXmlNode* element) {
    ExchangeSettings(element, grid, kPage.fields, kPage.fieldCount, true);
}

bool ReadPingRequest(IDvPropertyGrid& grid, IDvPingRequest& request) {
    IDvWideString address, packetSize;
    if (IDvPropertyGridItem* item = Item(grid, 0)) item->GetValueText(address);
    address.Trim();
    if (address.length == 0) return false;
    request.targetHost.AssignWide(address.Text(), address.length, CP_ACP);
    const IDvPropertyGridItem* timeout = Item(grid, 1);
    // A number below 1 is passed on as it is; the link puts its own default in its place when it
    // runs.
    request.replyTimeout = timeout ? timeout->value.number : 900;
    if (IDvPropertyGridItem* item = Item(grid, 2)) item->GetValueText(packetSize);
    request.packetSize = NumberOf(packetSize);
    const IDvPropertyGridItem* audio = Item(grid, 3);
    request.audioFeedback = audio && audio->value.number != 0;
    return true;
}

void IDvPingDialog::OnInitDialog() {
    LoadPingSettings(element, grid);
    // Done after the stored settings are loaded, so that a given target replaces the saved
    // address.
    if (initialTarget && initialTarget[0])
        if (IDvPropertyGridItem* address = Item(grid, 0)) address->SetValueText(initialTarget);
    grid.SelectFirstItem(false);
    PostMessageW(window, WM_SIZE, 0, 1);
}

void IDvPingDialog::OnCommand(HWND hwnd, WPARAM wParam, LPARAM lParam) {
    if (LOWORD(wParam) == kEditFirstItem) {
        grid.SelectFirstItem(true);
        return;
    }
    IDvGridDialog::OnCommand(hwnd, wParam, lParam);
}

int IDvPingDialog::Run(HWND owner, LPCWSTR settingsPath, LPCWSTR target, IDvPingRequest* request) {
    IDvXmlDocument document;
    document.Load(settingsPath);
    // Must be set before the dialog runs, because OnInitDialog loads the grid from it. It points
    // into the local document and is therefore usable only until Run returns; null makes the grid
    // show the defaults.
    element = FindPingSettings(document, false);
    initialTarget = target;
    const INT_PTR command = IDvGridDialog::Run(owner);
    if (command != IDM_PING_START && command != IDM_TRACE_ROUTE_START) return 0;
    // Saved before the address is checked, so the other items are remembered even when the request
    // is then refused for an empty address.
    if (IDvXmlNode* saved = FindPingSettings(document, true)) {
        SavePingSettings(grid, saved);
        document.Save(settingsPath);
    }
    if (!ReadPingRequest(grid, *request)) {
        ShowErrorMessage(owner, IDS_INVALID_DESTINATION, nullptr);
        return 0;
    }
    request->traceRoute = command == IDM_TRACE_ROUTE_START;
    return 1;
}

bool RunPingDialog(HWND owner, LPCWSTR optionsFolder, LPCWSTR host, IDvPingRequest& request) {
    IDvWideString path(optionsFolder);
    path.EnsureTrailingChar(u'\\');
    path.Append(kPingSettingsFile, int32_t(std::char_traits<WCHAR>::length(kPingSettingsFile)));
    IDvPingDialog dialog;
    return dialog.Run(owner, path.Text(), host, &request) == 1;
}

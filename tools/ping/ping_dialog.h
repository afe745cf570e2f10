// IDvPingDialog: the target host, reply time-out, packet size and audio feedback of ping and
// trace route, kept in tools.ping.inx of the options folder. Its soft keys "Ping" and "Trace
// Route" save the settings and give a request.
#pragma once

#include "common/settings/grid_dialog.h"
#include "tools/ping/ping_request.h"

constexpr UINT IDR_PING_BAR = 1040;          // "Ping" and "Trace Route"
constexpr UINT IDR_PING_RUNNING_BAR = 1041;  // "Stop" and "Exit" while the tool runs
constexpr WORD IDM_PING_START = 1331;
constexpr WORD IDM_TRACE_ROUTE_START = 1332;
inline constexpr const WCHAR* kPingSettingsFile = u"tools.ping.inx";

// The Ping element of the settings document; null when it has none and `create` is false.
IDvXmlNode* FindPingSettings(IDvXmlDocument& document, bool create);
// Builds the dialog's items into the grid and fills them from the element (null: the defaults).
void LoadPingSettings(IDvXmlNode* element, IDvPropertyGrid& grid);
// Writes the items into the element.
void SavePingSettings(IDvPropertyGrid& grid, IDvXmlNode* element);
// The request of the items, traceRoute left as it is. False, the request unchanged, when the
// address is empty.
bool ReadPingRequest(IDvPropertyGrid& grid, IDvPingRequest& request);

struct IDvPingDialog : IDvGridDialog {
    LPCWSTR initialTarget = nullptr;  // borrowed; put into "Address" when given

    IDvPingDialog();
    // Runs the dialog on the settings file at `settingsPath`. 1 with the request filled; 0 when
    // cancelled, or after error 2301 for an empty address.
    int Run(HWND owner, LPCWSTR settingsPath, LPCWSTR target, IDvPingRequest* request);

    void OnInitDialog() override;
    void OnCommand(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
};

// The ping dialog on tools.ping.inx of `optionsFolder`, with `host` (may be null) as the
// target. True with the request filled.
bool RunPingDialog(HWND owner, LPCWSTR optionsFolder, LPCWSTR host, IDvPingRequest& request);

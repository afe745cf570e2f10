// The Options menu's settings dialogs: "General" edits general.mobile.inx; "Screen",
// "Connection Defaults" and "Terminal Defaults" edit one element each of session.defaults.inx
// with the token pages' routines. One dialog class builds whichever page the command names.
#pragma once

#include "app/settings/options.h"
#include "common/settings/grid_dialog.h"
#include "common/xml_document.h"

// The Options menu's commands, one per page.
constexpr UINT kOptionsPageGeneral = 1240;
constexpr UINT kOptionsPageScreen = 1241;
constexpr UINT kOptionsPageConnection = 1242;
constexpr UINT kOptionsPageTerminal = 1244;

// The soft keys "OK" (1) and "Cancel" (2).
constexpr UINT kOkCancelMenuBar = 101;

// General page items; each is also its label's string id.
enum IDvOptionsItem : int32_t {
    OPTIONS_BUTTONS = 5900,
    OPTIONS_FIRST_BUTTON = 5901,  // up to 20 buttons, in the order the device lists them
    OPTIONS_LAST_BUTTON = 5920,
    OPTIONS_SMART_CLICK = 5850,
    OPTIONS_CLICK_MODE = 5851,
    OPTIONS_APPLICATION = 6100,
    OPTIONS_FULL_SCREEN = 6101,
    OPTIONS_NO_POWER_SAVE = 6102,
    OPTIONS_CONN_MANAGER = 6103,
    OPTIONS_CONFIRM_DISCONNECT = 6104,
    OPTIONS_EXIT_WHEN_DISCONNECTED = 6105,
    OPTIONS_MINIMIZE = 6106,
    OPTIONS_SLIDING_KEYBAR = 6107,
};

struct IDvOptionsDialog : IDvGridDialog {
    const IDvOptions& options;  // the data home and the session defaults shown for missing values
    const UINT command;

    IDvOptionsDialog(const IDvOptions& globalOptions, UINT pageCommand);

    // The page's items; the General page lists the device's buttons.
    void BuildPage();
    // The page between its file's document and the grid; save creates missing elements.
    void ExchangePage(IDvXmlDocument& document, bool save);

    void OnInitDialog() override;
    void OnGridNotify(HWND hwnd, WPARAM code, IDvPropertyGridItem* item) override;
};

// A grid notification of a page of SSH defaults: the token pages' handler (pickers, dependency
// rule), except for the protocol preference, which hides nothing there.
void OnDefaultsGridNotify(HWND hwnd, IDvPropertyGrid& grid, WPARAM code, IDvPropertyGridItem* item,
                          const IDvOptions& options);

// The path of the file the page edits.
void GetOptionsPagePath(const IDvOptions& options, UINT command, IDvWideString& path);

// Builds the page for the command (1240, 1241, 1242 or 1244), loads it from its file, runs it
// and on OK writes it back into the file (the file's other elements kept). 1 when the file was
// written; 0 on Cancel, a cancelled save, or an existing file that cannot be read (error 2321,
// the file left as it is).
int RunOptionsDialog(HWND owner, const IDvOptions& options, UINT command);

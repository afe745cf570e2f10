// IDvTokenEditorDialog: the session token editor, one ".pel" file on four pages of the property
// grid (Connection, Auto Login / Macro, Terminal, Screen). Every switch of page writes the page
// into the token document, so edits survive switching; "Save" writes the file.
#pragma once

#include "app/settings/options.h"
#include "common/settings/grid_dialog.h"
#include "common/xml_document.h"
#include "platform/types.h"

// The editor's menu bar: "Save" (IDOK) and the popup "Properties" with the four pages.
constexpr UINT kTokenEditorMenuBar = 1006;
constexpr UINT kTokenPageScreen = 1241;
constexpr UINT kTokenPageConnection = 1242;
constexpr UINT kTokenPageAutoLogin = 1243;
constexpr UINT kTokenPageTerminal = 1244;

struct IDvTokenEditorDialog : IDvGridDialog {
    IDvXmlDocument document;  // the token being edited
    LPCWSTR path = nullptr;   // borrowed from the caller of Run
    UINT currentPage = kTokenPageConnection;

    const IDvOptions& options;  // the data folders and the session defaults

    explicit IDvTokenEditorDialog(const IDvOptions& globalOptions);
    ~IDvTokenEditorDialog() override;

    // Runs the editor modally on the token file at `path`. With `newToken` the document is
    // built from the defaults (all four pages, so a token saved at once is complete) and the
    // file need not exist; otherwise the file is loaded, and one that cannot be read shows error
    // 2321 with the path and gives false without opening the editor. True when the user saved
    // and the file was written.
    bool Run(HWND owner, LPCWSTR tokenPath, bool newToken);

    void OnInitDialog() override;
    void OnGridNotify(HWND hwnd, WPARAM code, IDvPropertyGridItem* item) override;
    void OnCommand(HWND hwnd, WPARAM wParam, LPARAM lParam) override;

  private:
    IDvXmlNode* Root(bool create);
    // Replaces the grid's items by the page's table, choices filled.
    void BuildPage(UINT page);
    // The page's items to (save) or from its elements in the document.
    void ExchangePage(UINT page, bool save);
    void ShowPage(UINT page);
    // Saves the current page into the document, then shows the other one.
    void SwitchPage(UINT page);
};

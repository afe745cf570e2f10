// IDvPortForwardTokenDialog: the editor of a port-forwarding token (a ".pel" file of the
// ssh\pf folder): the server, its SSH options and auto-login (in their own dialog), the gateway
// modes and the local, dynamic and remote forward entries, one checked item each.
#pragma once

#include <cstdint>

#include "app/settings/options.h"
#include "common/settings/grid_dialog.h"
#include "common/xml_document.h"

// The editor's menu bar: the popup "Port" (Edit, Delete, New > Local, Dynamic, Remote) and "Save".
constexpr UINT kForwardTokenMenuBar = 1036;
constexpr UINT kForwardEdit = 1282;
constexpr UINT kForwardDelete = 1285;
constexpr UINT kForwardNewLocal = 1341;
constexpr UINT kForwardNewDynamic = 1342;
constexpr UINT kForwardNewRemote = 1343;
constexpr UINT kForwardTokenSave = 1322;

// Item ids; each is also its label's string id.
constexpr int32_t FORWARD_SERVER = 6601;
constexpr int32_t FORWARD_SSH_OPTIONS = 6602;
constexpr int32_t FORWARD_GATEWAY = 6610;
constexpr int32_t FORWARD_LOCAL_GATEWAY = 6611;
constexpr int32_t FORWARD_REMOTE_GATEWAY = 6612;
// The forward items of each group count up from here (dynamic, local, remote).
constexpr int32_t kForwardItemBase[3] = {8001, 7001, 9001};

struct IDvPortForwardTokenDialog : IDvGridDialog {
    IDvXmlDocument document;  // the token being edited
    LPCWSTR path = nullptr;   // borrowed from the caller of Run
    int32_t nextId[3] = {};   // per forward type, the id of its next new item

    const IDvOptions& options;

    explicit IDvPortForwardTokenDialog(const IDvOptions& globalOptions);

    // Runs the editor on the token file. A new token (an empty file) starts as an empty
    // document; an existing one that cannot be read shows error 2321 with the path and gives
    // false without opening. True when the user saved and the file was written.
    bool Run(HWND owner, LPCWSTR tokenPath, bool newToken);

    // The grid from the document (missing SSH settings filled in the document from the
    // defaults), or the document from the grid.
    void Exchange(bool save);
    // The forward item selected, or null.
    IDvPropertyGridItem* SelectedForward();
    // Runs the forward dialog for a new entry of the type, or on the selected one.
    void NewForward(int32_t type);
    void EditForward(IDvPropertyGridItem* item);
    void DeleteForward(IDvPropertyGridItem* item);

    void OnInitDialog() override;
    void OnGridNotify(HWND hwnd, WPARAM code, IDvPropertyGridItem* item) override;
    void OnCommand(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    void OnInitMenuPopup(HWND hwnd, HMENU menu, LPARAM lParam) override;
};

// The forward type of an item of the editor (its group's), or -1 for another item.
int32_t ForwardItemType(const IDvPropertyGridItem* item);

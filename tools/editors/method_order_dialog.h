// IDvMethodOrderDialog: the editor of one SSH method list. Every method of the kind is a row:
// the enabled ones first in their order of preference, then the disabled ones in ascending
// order. OK gives the enabled methods in order as a comma-separated list (possibly empty).
#pragma once

#include "common/file_views/list_view.h"
#include "common/kit/dialog.h"
#include "common/strings.h"
#include "platform/shell.h"

// "OK" and the popup "Menu" with the commands below.
constexpr UINT kMethodOrderMenuBar = 1007;
constexpr WORD kMethodEnable = 1310;
constexpr WORD kMethodReset = 1311;
constexpr WORD kMethodTop = 1312;
constexpr WORD kMethodBottom = 1313;
constexpr WORD kMethodUp = 1314;
constexpr WORD kMethodDown = 1315;
constexpr int kMethodListId = 101;
// Row images.
constexpr int kMethodDisabledImage = 0;
constexpr int kMethodEnabledImage = 1;

struct IDvMethodOrderDialog : IDvDialog {
    HWND window = nullptr;
    HWND menuBar = nullptr;
    IDvListView list;
    IDvWideString caption;
    IDvWideString fullList;
    IDvWideString defaultList;
    IDvWideString currentList;  // the list on entry; the result after OK
    SHACTIVATEINFO activateInfo{sizeof(SHACTIVATEINFO), nullptr, 0, 0, 0, 0};

    IDvMethodOrderDialog() = default;
    ~IDvMethodOrderDialog() override;

    // Modal, full screen. 1 with the result in currentList, 2 when cancelled.
    INT_PTR Run(HWND owner, LPCWSTR captionText, LPCWSTR current, LPCWSTR defaults, LPCWSTR full);
    INT_PTR OnMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;

    // Refills the rows from a list text: its names that the full list has, enabled and in its
    // order (spelled as the full list has them), then the others disabled.
    void Fill(LPCWSTR listText);
    // The enabled rows' names joined with ",".
    void GetResult(IDvWideString& out) const;
    // Enable: toggles the selected row, moving it to its place. Beeps without a selection.
    void ToggleSelected();
    // Top, Bottom, Up and Down for an enabled row; beeps when the row cannot move.
    void MoveSelected(WORD command);

  private:
    void Open(HWND hwnd);
    void Layout();
    void OnInitMenuPopup(HMENU menu);
    void OnCommand(WORD command);
    bool IsEnabledRow(int index) const;
    int EnabledCount() const;
    int RowCount() const;
    void InsertRow(int index, LPCWSTR name, bool enabled);
    // Moves row `from` to index `to` (an index of the list after the move) with its mark
    // changed to `enabled`, then selects, focuses and shows it.
    void MoveRow(int from, int to, bool enabled);
    HIMAGELIST marks_ = nullptr;
};

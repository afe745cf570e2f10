// IDvGridEditor: the in-place editor of a property-grid row, a borderless single-line edit or
// a drop-down combo box. The keys that move between rows or end the edit (Tab, Enter, Esc and,
// in a plain edit, Up and Down) are posted to the grid window instead of reaching the edit.
// Owned by the item it edits; deleting it unhooks and destroys the window.
#pragma once

#include "common/kit/window.h"
#include "common/kit/window_hook.h"
#include "common/settings/property_grid_item.h"

struct IDvGridEditor : IDvWindow {
    // Opens the editor of a text, number or combo item over `area` (grid client coordinates)
    // and focuses it; null when the window cannot be made.
    static IDvGridEditor* Open(HWND grid, const IDvPropertyGridItem& item, const RECT& area);

    // Stores the edited text in the item: text and combo items the text, numbers its leading number.
    void Commit(IDvPropertyGridItem& item) const;

    // The hook (a member) is taken off before the base destroys the window.
    ~IDvGridEditor() override = default;

  private:
    struct KeyHook : IDvWindowHook {
        HWND grid = nullptr;
        bool plainEdit = true;
        LRESULT OnMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;
    };
    KeyHook hook_;
};

// Driving the token editor and the method-order editor as a user would: selecting rows, typing
// into items, answering the pickers.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/list_view.h"
#include "platform/testing/device.h"
#include "platform/testing/device_input.h"
#include "platform/testing/message_pump.h"
#include "tools/editors/method_order_dialog.h"
#include "tools/editors/token_editor_dialog.h"

namespace token_editor_driver {

inline IDvTokenEditorDialog* Self(HWND dialog) {
    return static_cast<IDvTokenEditorDialog*>(
        reinterpret_cast<IDvDialog*>(GetWindowLongPtrW(dialog, DWL_USER)));
}
inline IDvPropertyGridItem* Item(HWND dialog, int32_t id) {
    IDvPropertyGrid& grid = Self(dialog)->grid;
    return grid.root ? grid.root->Find(id, nullptr, true) : nullptr;
}
inline std::u16string Value(HWND dialog, int32_t id) {
    IDvWideString text;
    if (IDvPropertyGridItem* item = Item(dialog, id)) item->FormatValue(text);
    return text.Text();
}
inline void Key(int key) {
    platform::testing::PressKey(key);
    ASSERT_TRUE(platform::testing::RunUntilIdle());
}
// Selects the item as the pen would, and brings it into view.
inline void Select(HWND dialog, int32_t id) {
    IDvPropertyGrid& grid = Self(dialog)->grid;
    ASSERT_TRUE(Item(dialog, id)) << id;
    grid.ChangeSelection(Item(dialog, id));
    grid.ScrollIntoView(Item(dialog, id));
    ASSERT_TRUE(platform::testing::RunUntilIdle());
}
// Enter opens the in-place editor, the text replaces what it held, Enter commits.
inline void TypeInto(HWND dialog, int32_t id, const std::u16string& text) {
    Select(dialog, id);
    Key(VK_RETURN);
    ASSERT_TRUE(Item(dialog, id)->editor) << id;
    platform::testing::TypeText(text);
    ASSERT_TRUE(platform::testing::RunUntilIdle());
    Key(VK_RETURN);
}
// Enter on a picked item whose chooser is a popup menu: the script takes entry n (from 1).
inline void PickFromMenu(platform::testing::TestDevice& device, HWND dialog, int32_t id, UINT n) {
    Select(dialog, id);
    device.Script().AnswerPopupMenu(n);
    Key(VK_RETURN);
}

// The method-order editor's rows.
inline void SelectMethodRow(HWND order, int row) {
    HWND list = GetDlgItem(order, kMethodListId);
    LVITEMW none{};
    none.stateMask = LVIS_SELECTED;
    SendMessageW(list, LVM_SETITEMSTATE, WPARAM(-1), reinterpret_cast<LPARAM>(&none));
    LVITEMW state{};
    state.state = state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(list, LVM_SETITEMSTATE, WPARAM(row), reinterpret_cast<LPARAM>(&state));
}
inline int MethodRow(HWND order, const std::u16string& name) {
    HWND list = GetDlgItem(order, kMethodListId);
    const int count = int(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        WCHAR text[128] = {};
        LVITEMW item{};
        item.mask = LVIF_TEXT;
        item.iItem = i;
        item.pszText = text;
        item.cchTextMax = 128;
        SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
        if (name == text) return i;
    }
    return -1;
}
// Enter on a method item: in the editor that opens, `first` goes to the top, `disabled` is
// disabled, and OK.
inline void ReorderMethods(platform::testing::TestDevice& device, HWND dialog, int32_t id,
                           const std::u16string& first, const std::u16string& disabled) {
    Select(dialog, id);
    device.Script().AnswerDialog(IDOK, [first, disabled](HWND order) {
        ASSERT_TRUE(platform::testing::RunUntilIdle());
        SelectMethodRow(order, MethodRow(order, first));
        SendMessageW(order, WM_COMMAND, kMethodTop, 0);
        if (!disabled.empty()) {
            SelectMethodRow(order, MethodRow(order, disabled));
            SendMessageW(order, WM_COMMAND, kMethodEnable, 0);
        }
        SendMessageW(order, WM_COMMAND, IDOK, 0);
    });
    Key(VK_RETURN);
}

}  // namespace token_editor_driver

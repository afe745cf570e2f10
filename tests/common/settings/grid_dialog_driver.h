// Driving any grid dialog on the device as a user would: finding its items, selecting a row,
// typing into an item's in-place editor.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "common/settings/grid_dialog.h"
#include "platform/testing/device_input.h"
#include "platform/testing/message_pump.h"

namespace grid_dialog_driver {

inline IDvPropertyGrid& Grid(HWND dialog) {
    return static_cast<IDvGridDialog*>(reinterpret_cast<IDvDialog*>(GetWindowLongPtrW(dialog, DWL_USER)))
        ->grid;
}
// The item with the id, hidden ones included, or null.
inline IDvPropertyGridItem* Item(HWND dialog, int32_t id) {
    IDvPropertyGrid& grid = Grid(dialog);
    return grid.root ? grid.root->Find(id, nullptr, true) : nullptr;
}
// The value as the grid shows it.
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
    IDvPropertyGrid& grid = Grid(dialog);
    ASSERT_TRUE(Item(dialog, id)) << id;
    grid.ChangeSelection(Item(dialog, id));
    grid.ScrollIntoView(Item(dialog, id));
    ASSERT_TRUE(platform::testing::RunUntilIdle());
}
// Enter opens the in-place editor, the text replaces what it held, Enter commits.
inline void TypeInto(HWND dialog, int32_t id, const std::u16string& text) {
    ASSERT_NO_FATAL_FAILURE(Select(dialog, id));
    Key(VK_RETURN);
    ASSERT_TRUE(Item(dialog, id)->editor) << id;
    platform::testing::TypeText(text);
    ASSERT_TRUE(platform::testing::RunUntilIdle());
    Key(VK_RETURN);
}

}  // namespace grid_dialog_driver

/*
 * Edits the colours of a map document in a property grid and puts them back after OK. OnInitDialog
 * and WriteDocument both walk the grid through ForEachColorItem, so an item is loaded from and
 * stored to the same colour index. The grid items hold the edited values between the dialog's end
 * and WriteDocument, so the editor object must still exist then.
 */
#include "tools/maps/color_map_editor.h"

#include "terminal/screen/color_map.h"
#include "tools/maps/map_file_save.h"

namespace {

constexpr int32_t kGroupCount = 8;
constexpr int32_t kNormalItem = 6361;
constexpr int32_t kBrightItem = 6362;
constexpr UINT kOkCancelMenuBar = 101;

// "Color Index 1" to "Color Index 8", each with its normal colour (index k - 1) and its bright
// one (index k + 7).
constexpr IDvGridBuildEntry kEntries[] = {
    {0, 6371}, {GRID_ITEM_COLOR, kNormalItem}, {GRID_ITEM_COLOR, kBrightItem},
    {0, 6372}, {GRID_ITEM_COLOR, kNormalItem}, {GRID_ITEM_COLOR, kBrightItem},
    {0, 6373}, {GRID_ITEM_COLOR, kNormalItem}, {GRID_ITEM_COLOR, kBrightItem},
    {0, 6374}, {GRID_ITEM_COLOR, kNormalItem}, {GRID_ITEM_COLOR, kBrightItem},
    {0, 6375}, {GRID_ITEM_COLOR, kNormalItem}, {GRID_ITEM_COLOR, kBrightItem},
    {0, 6376}, {GRID_ITEM_COLOR, kNormalItem}, {GRID_ITEM_COLOR, kBrightItem},
    {0, 6377}, {GRID_ITEM_COLOR, kNormalItem}, {GRID_ITEM_COLOR, kBrightItem},
    {0, 6378}, {GRID_ITEM_COLOR, kNormalItem}, {GRID_ITEM_COLOR, kBrightItem},
};

// The colour index of an item: its group's place and whether it is the bright one. The ids
// repeat in every group, so the place decides.
template <typename Visit>
void ForEachColorItem(IDvPropertyGrid& grid, Visit visit) {
    // Groups are numbered from 0 in sibling order, and a bright item adds kGroupCount. In the
    // third group (group is 2) the normal item has index 2 and the bright one 10.
    int32_t group = 0;
    for (IDvPropertyGridItem* band = grid.root; band && group < kGroupCount; band = band->nextSibling, ++group) {
        for (IDvPropertyGridItem* item = band->firstChild; item; item = item->nextSibling) {
            if (item->id == kNormalItem) visit(item, group);
            if (item->id == kBrightItem) visit(item, group + kGroupCount);
        }
    }
}

}  // namespace

IDvColorMapEditor::IDvColorMapEditor() {
    menuBarId = kOkCancelMenuBar;
}

void IDvColorMapEditor::OnInitDialog() {
    grid.Build(kEntries, int32_t(std::size(kEntries)), 0, {});
    IDvXmlNode* element = document ? document->FindPath(kColorMapElementPath, FALSE) : nullptr;
    ForEachColorItem(grid, [&](IDvPropertyGridItem* item, int32_t index) {
        // Despite its name the call serves as a read here: its return value fills the item, with
        // the default colour of the index passed along.
        item->value.color = SaveColorMapEntry(element, index, kDefaultColorMap[index], FALSE);
    });
    IDvGridDialog::OnInitDialog();
}

bool IDvColorMapEditor::WriteDocument() {
    COLORREF colors[kColorMapSize];
    // Starts from the defaults, so an index that no grid item visits still has a defined colour.
    for (int32_t i = 0; i < kColorMapSize; ++i) colors[i] = kDefaultColorMap[i];
    ForEachColorItem(grid, [&](IDvPropertyGridItem* item, int32_t index) { colors[index] = item->value.color; });
    return document && WriteColorMap(*document, colors) != nullptr;
}

bool RunColorMapEditor(HWND owner, IDvXmlDocument& document, IDvWideString& path, LPCWSTR folder) {
    IDvColorMapEditor editor;
    editor.document = &document;
    if (editor.Run(owner) != IDOK) return false;
    if (!editor.WriteDocument()) return false;
    // By now the document holds the new colours, even if this save fails.
    return SaveMapFile(owner, document, path, folder);
}

/*
 * Edits the key texts of a map document in a property grid and stores them after OK. Grid items
 * are tied to keys by position alone: ForEachKeyItem walks the tree and hands out kBindings in
 * step, for loading in OnInitDialog and for storing in WriteDocument. kEntries and kBindings must
 * therefore change together. RunKeyMapEditor runs the dialog, then WriteDocument, then
 * SaveMapFile, and stops at the first that does not succeed.
 */
#include "tools/maps/key_map_editor.h"

#include "terminal/screen/key_map.h"
#include "tools/maps/map_file_save.h"

namespace {

constexpr UINT kOkCancelMenuBar = 101;

constexpr IDvGridBuildEntry kEntries[] = {
    {0, 6200},  // Function Keys
    {GRID_ITEM_TEXT, 6211}, {GRID_ITEM_TEXT, 6212}, {GRID_ITEM_TEXT, 6213}, {GRID_ITEM_TEXT, 6214},
    {GRID_ITEM_TEXT, 6215}, {GRID_ITEM_TEXT, 6216}, {GRID_ITEM_TEXT, 6217}, {GRID_ITEM_TEXT, 6218},
    {GRID_ITEM_TEXT, 6219}, {GRID_ITEM_TEXT, 6220}, {GRID_ITEM_TEXT, 6221}, {GRID_ITEM_TEXT, 6222},
    {0, 6240},   // Arrow Keys
    {-1, 6241},  // Normal
    {GRID_ITEM_TEXT, 6251}, {GRID_ITEM_TEXT, 6252}, {GRID_ITEM_TEXT, 6253}, {GRID_ITEM_TEXT, 6254},
    {-3, 1},
    {-1, 6242},  // Application Mode
    {GRID_ITEM_TEXT, 6251}, {GRID_ITEM_TEXT, 6252}, {GRID_ITEM_TEXT, 6253}, {GRID_ITEM_TEXT, 6254},
    {0, 6300},  // Misc.
    {GRID_ITEM_TEXT, 6311}, {GRID_ITEM_TEXT, 6312}, {GRID_ITEM_TEXT, 6313}, {GRID_ITEM_TEXT, 6314},
    {GRID_ITEM_TEXT, 6315}, {GRID_ITEM_TEXT, 6316}, {GRID_ITEM_TEXT, 6317},
};

// The key and set of every text item, in the grid's display order (the arrow ids repeat in
// both arrow groups, so the order decides).
struct KeyBinding {
    int32_t key;
    BOOL alternative;
};
// One entry for each of the 27 text items of kEntries, in the same order. Item 6251 shows why: its
// first occurrence is text item 12 counted from 0 and means the normal left arrow, its second is
// item 16 and means the alternative one. A text item added to the grid without its entry here
// would shift the bindings of those after it.
constexpr KeyBinding kBindings[] = {
    {KEYMAP_F1, FALSE},          {KEYMAP_F2, FALSE},          {KEYMAP_F3, FALSE},
    {KEYMAP_F4, FALSE},          {KEYMAP_F5, FALSE},          {KEYMAP_F6, FALSE},
    {KEYMAP_F7, FALSE},          {KEYMAP_F8, FALSE},          {KEYMAP_F9, FALSE},
    {KEYMAP_F10, FALSE},         {KEYMAP_F11, FALSE},         {KEYMAP_F12, FALSE},
    {KEYMAP_ARROW_LEFT, FALSE},  {KEYMAP_ARROW_RIGHT, FALSE}, {KEYMAP_ARROW_UP, FALSE},
    {KEYMAP_ARROW_DOWN, FALSE},  {KEYMAP_ARROW_LEFT, TRUE},   {KEYMAP_ARROW_RIGHT, TRUE},
    {KEYMAP_ARROW_UP, TRUE},     {KEYMAP_ARROW_DOWN, TRUE},   {KEYMAP_INSERT, FALSE},
    {KEYMAP_DELETE, FALSE},      {KEYMAP_BACKSPACE, FALSE},   {KEYMAP_HOME, FALSE},
    {KEYMAP_END, FALSE},         {KEYMAP_PAGE_UP, FALSE},     {KEYMAP_PAGE_DOWN, FALSE},
};

// Calls visit(item, binding) for the text items in display order.
template <typename Visit>
void ForEachKeyItem(IDvPropertyGridItem* item, size_t& next, Visit& visit) {
    // Visits an item before its children and its children before its next sibling, which is the
    // display order. The recursion reaches arrow items nested below their group, and next is a
    // reference so that the count runs on across levels.
    for (; item; item = item->nextSibling) {
        // Group items use up no binding; text items beyond the end of the table are passed over.
        if (item->type == GRID_ITEM_TEXT && next < std::size(kBindings)) visit(item, kBindings[next++]);
        ForEachKeyItem(item->firstChild, next, visit);
    }
}
template <typename Visit>
void ForEachKeyItem(IDvPropertyGrid& grid, Visit visit) {
    size_t next = 0;
    ForEachKeyItem(grid.root, next, visit);
}

LPCWSTR SetName(BOOL alternative) {
    return alternative ? kKeyMapAlternativeSetName : kKeyMapNormalSetName;
}

}  // namespace

IDvKeyMapEditor::IDvKeyMapEditor() {
    menuBarId = kOkCancelMenuBar;
}

void IDvKeyMapEditor::OnInitDialog() {
    grid.Build(kEntries, int32_t(std::size(kEntries)), 0, {});
    IDvXmlNode* root = document ? document->FindPath(kKeyMapRootName, FALSE) : nullptr;
    ForEachKeyItem(grid, [&](IDvPropertyGridItem* item, const KeyBinding& binding) {
        // A document without the root or the set leads to a null set here; loading does not ask
        // for either to be created.
        IDvXmlNode* set = root ? root->FindPath(SetName(binding.alternative), FALSE, nullptr) : nullptr;
        item->SetText(KeyMapKeyName(set, binding.key, nullptr, FALSE));
    });
    IDvGridDialog::OnInitDialog();
}

bool IDvKeyMapEditor::WriteDocument() {
    IDvXmlNode* root = document ? document->FindPath(kKeyMapRootName, TRUE) : nullptr;
    if (!root) return false;
    // One failed set makes the result false, but the walk goes on, so the document may then be
    // partly updated.
    bool written = true;
    ForEachKeyItem(grid, [&](IDvPropertyGridItem* item, const KeyBinding& binding) {
        IDvXmlNode* set = root->FindPath(SetName(binding.alternative), TRUE, nullptr);
        if (!set) {
            written = false;
            return;
        }
        // A null text becomes an empty string, so a cleared item is stored as empty rather than
        // passed as null, the value used for reading.
        const LPCWSTR text = item->GetTextPtr();
        KeyMapKeyName(set, binding.key, text ? text : u"", TRUE);
    });
    return written;
}

bool RunKeyMapEditor(HWND owner, IDvXmlDocument& document, IDvWideString& path, LPCWSTR folder) {
    IDvKeyMapEditor editor;
    editor.document = &document;
    if (editor.Run(owner) != IDOK) return false;
    if (!editor.WriteDocument()) return false;
    return SaveMapFile(owner, document, path, folder);
}

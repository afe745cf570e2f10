// The choosers of the token pages' picked items: the method-order editor for method lists, and
// popup menus of the files the data folders hold for key pairs, maps, sounds and macros.
#include <cstdlib>

#include "app/settings/data_home.h"
#include "common/file_utils.h"
#include "common/file_views/file_menu.h"
#include "platform/shell.h"
#include "platform/text.h"
#include "tools/editors/method_order_dialog.h"
#include "tools/editors/token_pages.h"

namespace {

constexpr UINT kNoneText = 5022;     // "<none>"
constexpr UINT kDefaultText = 5023;  // "<default>"
constexpr LPCWSTR kNoFilesText = u"No Files";
constexpr UINT kFirstFileCommand = 1;

bool IsMethodItem(int32_t id) {
    return id == TOKEN_SSH1_AUTH || id == TOKEN_SSH2_AUTH ||
           (id >= TOKEN_SSH2_CIPHERS && id <= TOKEN_SSH2_COMPRESSION);
}

bool PickMethods(HWND owner, IDvPropertyGrid& grid, IDvPropertyGridItem* item) {
    IDvWideString defaults, full;
    if (!GetDefaultMethodList(item->id, defaults, full)) return false;
    WCHAR caption[160];
    wsprintfW(caption, u"%s | SSH%d", item->label.Text(), item->id == TOKEN_SSH1_AUTH ? 1 : 2);
    IDvMethodOrderDialog editor;
    const INT_PTR result = editor.Run(owner, caption, item->GetTextPtr(), defaults.Text(), full.Text());
    SetFocus(grid.window);  // the keys go to the grid again
    if (result == IDOK) {
        item->SetText(editor.currentList.Text());
        if (OnTokenEditorControlChanged(grid, item->id, item, true)) {
            grid.Layout();
            InvalidateRect(grid.window, nullptr, TRUE);
        }
    }
    return true;
}

// The names of the folder's files with the extension (without it; with `paired` only those
// whose name without it also exists), ascending, then a separator and the closing entry; "No
// Files" greyed stands for the names when there are none. The chosen text goes to the item.
void PickFile(HWND owner, IDvPropertyGrid& grid, IDvPropertyGridItem* item, const IDvWideString& folder,
              LPCWSTR extension, bool paired, UINT closingText) {
    IDvStringArray names;
    ListFiles(names, folder.Text(), extension, paired ? TRUE : FALSE);
    if (names.count > 1) std::qsort(names.items, size_t(names.count), sizeof(WCHAR*), CompareTextEntries);
    HMENU menu = CreatePopupMenu();
    if (!menu) return;
    for (int32_t i = 0; i < names.count; ++i)
        AppendMenuW(menu, MF_STRING, kFirstFileCommand + UINT(i), names.items[i]);
    if (names.count == 0) AppendMenuW(menu, MF_STRING | MF_GRAYED, kFirstFileCommand, kNoFilesText);
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    IDvWideString closing;
    closing.LoadResourceText(closingText, false);
    const UINT closingCommand = kFirstFileCommand + UINT(names.count > 0 ? names.count : 1);
    AppendMenuW(menu, MF_STRING, closingCommand, closing.Text());
    POINT at{};
    grid.GetPopupPoint(item, &at);
    const UINT chosen = UINT(TrackPopupMenuEx(menu, TPM_RETURNCMD, at.x, at.y, owner, nullptr));
    DestroyMenu(menu);
    if (chosen == closingCommand) {
        item->SetText(closing.Text());
    } else if (chosen >= kFirstFileCommand && chosen < kFirstFileCommand + UINT(names.count)) {
        item->SetText(names.items[chosen - kFirstFileCommand]);
    } else {
        return;
    }
    if (item->id == TOKEN_BELL_SOUND) {
        // The chosen sound, once, as a preview.
        if (chosen != closingCommand) {
            IDvWideString path;
            path.Assign(folder.Text(), folder.length);
            path.EnsureTrailingChar(u'\\');
            path.Append(item->GetTextPtr(), -1);
            path.Append(u".wav", 4);
            PlaySoundW(path.Text(), nullptr, SND_ASYNC | SND_NODEFAULT | SND_FILENAME);
        }
    }
}

void PickMacro(IDvPropertyGrid& grid, IDvPropertyGridItem* item, const IDvWideString& folder) {
    IDvFileMenu menu;
    menu.extension.Reset(u".txt");
    POINT at{};
    grid.GetPopupPoint(item, &at);
    IDvWideString path;
    if (!menu.Run(folder.Text(), 0, path, at.x, at.y, 0)) return;
    // Relative to the macro folder, without leading backslashes or ".txt".
    LPCWSTR relative = path.Text();
    IDvWideString prefix;
    prefix.Assign(path.Text(), path.length >= folder.length ? folder.length : 0);
    if (prefix.length > 0 && lstrcmpiW(prefix.Text(), folder.Text()) == 0) relative += folder.length;
    while (*relative == u'\\') ++relative;
    IDvWideString text;
    text.Assign(relative, -1);
    const int32_t stem = MatchExtension(text.Text(), u".txt");
    if (stem >= 0) text.SetLength(stem);
    item->SetText(text.Text());
}

}  // namespace

bool PickTokenEditorValue(HWND owner, IDvPropertyGrid& grid, IDvPropertyGridItem* item,
                          const IDvOptions& options) {
    if (!item) return false;
    const int32_t id = item->id;
    if (IsMethodItem(id)) return PickMethods(owner, grid, item);
    IDvWideString folder;
    switch (id) {
        case TOKEN_SSH1_PUBLICKEY_FILE:
        case TOKEN_SSH2_PUBLICKEY_FILE:
        case TOKEN_SSH2_HOSTBASED_FILE:
            BuildDataPath(options, DATA_SSH_KEYS, folder);
            PickFile(owner, grid, item, folder, u".pub", true, kNoneText);
            break;
        case TOKEN_KEY_MAP:
        case TOKEN_COLOR_MAP:
            BuildDataPath(options, id == TOKEN_KEY_MAP ? DATA_KEYMAP : DATA_COLORMAP, folder);
            PickFile(owner, grid, item, folder, u".inx", false, kDefaultText);
            break;
        case TOKEN_BELL_SOUND:
            PlaySoundW(nullptr, nullptr, 0);  // a preview still playing
            BuildDataPath(options, DATA_SOUND, folder);
            PickFile(owner, grid, item, folder, u".wav", false, kDefaultText);
            break;
        case TOKEN_MACRO_FILE:
            BuildDataPath(options, DATA_MACRO, folder);
            PickMacro(grid, item, folder);
            break;
        default:
            return false;
    }
    grid.InvalidateItem(item);
    return true;
}

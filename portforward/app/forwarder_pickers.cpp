// The token picker over the data home's ssh\pf folder and the data-home folder picker.
#include <string_view>

#include "common/file_views/file_menu.h"
#include "common/file_views/folder_picker_dialog.h"
#include "common/kit/message_box.h"
#include "platform/text.h"
#include "platform/user.h"
#include "portforward/app/forwarder_app.h"

namespace {

constexpr LPCWSTR kTokenFolder = u"\\Pelicanterm\\ssh\\pf";
constexpr std::u16string_view kTokenExtension = u".pel";

// The extension is compared in lower case for ASCII letters, so kTokenExtension itself must stay
// lower case: "Work.PEL" matches ".pel". Text shorter than the extension is turned away before the
// tail pointer is formed.
bool EndsWithExtension(const IDvWideString& text) {
    if (size_t(text.length) < kTokenExtension.size()) return false;
    const LPCWSTR tail = text.Text() + text.length - kTokenExtension.size();
    for (size_t i = 0; i < kTokenExtension.size(); ++i) {
        char16_t c = tail[i];
        if (c >= u'A' && c <= u'Z') c = char16_t(c + 32);
        if (c != kTokenExtension[i]) return false;
    }
    return true;
}

// WM_SIZE makes the window lay itself out again, because the header above the log is measured from
// the token name. The handler reads the client area itself, so zero parameters are enough.
void RepaintTokenName() {
    SendMessageW(g_forwarder.mainWindow, WM_SIZE, 0, 0);
    InvalidateRect(g_forwarder.mainWindow, nullptr, TRUE);
}

}  // namespace

void PickForwardingToken(int x, int y) {
    IDvWideString folder;
    folder.Assign(g_forwarder.dataHome.Text(), g_forwarder.dataHome.length);
    folder.Append(kTokenFolder, lstrlenW(kTokenFolder));
    UINT flags = 0;
    // The pair -1, -1 stands for "no position" and is what the menu command passes; a tap passes
    // screen coordinates instead.
    if (x == -1 && y == -1) {
        // Above the soft-key bar, its bottom-left corner at the bar's top-left corner.
        RECT bar{};
        if (g_forwarder.menuBar) GetWindowRect(g_forwarder.menuBar, &bar);
        x = bar.left;
        y = bar.top;
        flags = TPM_LEFTALIGN | TPM_BOTTOMALIGN;
    }
    IDvFileMenu menu;
    menu.extension.Assign(kTokenExtension.data(), int32_t(kTokenExtension.size()));
    IDvWideString chosen;
    if (!menu.Run(folder.Text(), 0, chosen, x, y, flags)) return;
    if (EndsWithExtension(chosen)) chosen.SetLength(chosen.length - int32_t(kTokenExtension.size()));
    // The token name is kept relative to the folder and without its extension. With the folder
    // "\Docs\Pelicanterm\ssh\pf", the choice "\Docs\Pelicanterm\ssh\pf\work\a.pel" loses ".pel",
    // then the folder, then the backslash, and leaves "work\a".
    int32_t start = 0;
    if (chosen.length >= folder.length && std::u16string_view(chosen.Text(), size_t(folder.length)) ==
                                              std::u16string_view(folder.Text(), size_t(folder.length)))
        start = folder.length;
    while (start < chosen.length && chosen.Text()[start] == u'\\') ++start;
    // An empty remainder keeps the token selected before.
    if (start == chosen.length) return;
    g_forwarder.tokenName.Assign(chosen.Text() + start, chosen.length - start);
    RepaintTokenName();
}

void ChangeDataHome(LPCWSTR path) {
    if (!SetDataHome(path)) {
        IDvWideString text;
        text.Assign(u"Invalid home folder path.\n(", -1);
        text.Append(path, lstrlenW(path));
        text.Append(u") ", 2);
        IDvMessageBox box;
        box.Show(g_forwarder.mainWindow, text.Text(), kForwarderTitle, MB_ICONERROR);
    }
    // Needed after a failure too: SetDataHome has then gone to the default home and cleared the
    // token name.
    RepaintTokenName();
}

void PickDataHomeFolder() {
    IDvFolderPickerDialog picker;
    picker.title.Assign(u"Data Home Folder", -1);
    picker.tree.selectedPath.Assign(g_forwarder.dataHome.Text(), g_forwarder.dataHome.length);
    picker.tree.selectedKind = kFolderTreeFolder;
    if (picker.Run(g_forwarder.mainWindow, nullptr) != IDOK) return;
    ChangeDataHome(picker.tree.selectedPath.Text());
}

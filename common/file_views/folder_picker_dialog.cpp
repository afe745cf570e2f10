/*
 * Shows a folder tree in a full-screen dialog and leaves the user's choice in the tree object.
 * WM_INITDIALOG builds the menu bar and the tree, and a posted WM_SIZE then lays the tree out,
 * below a header if there is a title. The tree gets its own notifications first, and a Return key
 * it does not answer becomes the Select command. Selecting stores the path and kind before the
 * dialog ends, so they are ready when the run returns.
 */
#include "common/file_views/folder_picker_dialog.h"

#include "common/kit/dialog_template.h"
#include "common/kit/full_screen_dialog.h"
#include "common/kit/window_painting.h"
#include "platform/gdi.h"

namespace {

constexpr UINT kPickerMenuBar = 1008;  // Select, Refresh
constexpr WORD kRefreshCommand = 1320;
constexpr DWORD kTreeStyle = 0x50010023;  // child, visible, tab stop, buttons, lines, selection always shown

}  // namespace

// Only the pointer to the key text is kept, so the text must stay valid until the dialog has
// opened.
INT_PTR IDvFolderPickerDialog::Run(HWND parent, LPCWSTR leftKeyText) {
    okText = leftKeyText;
    return RunDialogTemplate(parent, &IDvDialog::DialogProc, reinterpret_cast<LPARAM>(this), kDialogFace,
                             kDialogPoints, kFullScreenDialogStyle);
}

void IDvFolderPickerDialog::Open(HWND hwnd) {
    window = hwnd;
    // Cleared on each opening, so the same object can be run again and still gets its first-layout
    // steps.
    laidOut_ = false;
    if (!InitFullScreenDialog(hwnd, kPickerMenuBar, &menuBar)) return;
    SetSoftKeyText(menuBar, IDOK, okText);
    // The tree owns the image list and keeps it between runs, so it is built only once.
    if (!tree.imageList) tree.SetImageList(BuildFolderTreeImageList());
    // Creating the tree also lists its root and applies the preset path and kind, so these must be
    // set before the dialog runs.
    if (!tree.Create(hwnd, nullptr, 0, kTreeStyle | (title.length > 0 ? WS_BORDER : 0))) {
        EndDialog(hwnd, IDCANCEL);
        return;
    }
    // Posted rather than sent, so the layout runs after WM_INITDIALOG has returned. The zero sizes
    // do no harm because the layout measures the window itself.
    PostMessageW(hwnd, WM_SIZE, 0, 0);
}

void IDvFolderPickerDialog::Layout() {
    if (title.length > 0) {
        PlaceBelowHeader(tree.window, window, MeasureDialogHeader(window, title.Text(), false));
    } else {
        RECT client{};
        GetClientRect(window, &client);
        MoveWindow(tree.window, 0, 0, client.right, client.bottom, TRUE);
    }
    // The tree's creation scrolled to the selection at its earlier size, so it is brought into
    // view again at the final one. Later layouts leave scroll position and focus to the user.
    if (!laidOut_) {
        laidOut_ = true;
        HTREEITEM selected =
            reinterpret_cast<HTREEITEM>(SendMessageW(tree.window, TVM_GETNEXTITEM, TVGN_CARET, 0));
        if (selected) SendMessageW(tree.window, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(selected));
        SetFocus(tree.window);
    }
}

void IDvFolderPickerDialog::Select() {
    HTREEITEM selected =
        reinterpret_cast<HTREEITEM>(SendMessageW(tree.window, TVM_GETNEXTITEM, TVGN_CARET, 0));
    int32_t kind = kFolderTreeNone;
    // Asks for the full path, with root folder and file extension. With no selection the path is
    // left empty and the kind is kFolderTreeNone, yet the dialog still ends with IDOK.
    if (!tree.GetItemPath(tree.selectedPath, &kind, selected, true, true)) kind = kFolderTreeNone;
    tree.selectedKind = kind;
    EndDialog(window, IDOK);
}

INT_PTR IDvFolderPickerDialog::OnMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    INT_PTR handled = FALSE;
    // The shared handling comes first; a message it takes never reaches the switch below.
    if (HandleFullScreenMessage(hwnd, message, wParam, lParam, &activateInfo, tree, menuBar, &handled))
        return handled;
    switch (message) {
        case WM_INITDIALOG:
            Open(hwnd);
            // FALSE keeps the dialog manager from setting the focus, which the first layout does
            // instead.
            return FALSE;
        case WM_SIZE:
            if (tree.window) Layout();
            return TRUE;
        case WM_PAINT: {
            // Painting is begun and ended even without a title, since otherwise the window would
            // stay invalid and WM_PAINT would keep coming.
            PAINTSTRUCT paint;
            HDC dc = BeginPaint(hwnd, &paint);
            RECT client{};
            GetClientRect(hwnd, &client);
            if (title.length > 0) DrawDialogHeader(dc, title.Text(), client, false, nullptr, 0, true);
            EndPaint(hwnd, &paint);
            return TRUE;
        }
        case WM_NOTIFY: {
            const auto* header = reinterpret_cast<const NMHDR*>(lParam);
            if (!header || header->hwndFrom != tree.window) return FALSE;
            const LRESULT result = tree.OnNotify(header);
            // Posted, so the dialog does not end while the tree is still inside its own
            // notification.
            if (!result && header->code == NM_RETURN) PostMessageW(hwnd, WM_COMMAND, IDOK, 0);
            SetWindowLongPtrW(hwnd, DWL_MSGRESULT, result);
            return TRUE;
        }
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
                case IDOK:
                    Select();
                    return TRUE;
                case IDCANCEL:
                    EndDialog(hwnd, IDCANCEL);
                    return TRUE;
                case kRefreshCommand:
                    tree.Refresh(true);
                    return TRUE;
                default:
                    return FALSE;
            }
        default:
            return FALSE;
    }
}

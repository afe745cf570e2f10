/*
 * Keeps a dialog's header band and the file list below it in step, and answers the messages that
 * such dialogs share. A layout measures the band for the current folder and stores its height in
 * listTop, which header repaints and tap tests then depend on. Taps and menu commands go to the
 * list, and the list's notices come back through WM_NOTIFY to repaint the band or report a folder
 * that failed.
 */
#include "common/file_views/file_list_page.h"

#include "common/kit/icon_strip.h"
#include "common/kit/window_error_message.h"
#include "common/kit/window_painting.h"
#include "platform/gdi.h"

IDvFileListPage::~IDvFileListPage() {
    if (headerIcon) DeleteObject(headerIcon);
}

// May be called again: the earlier bitmap is deleted first, so the page owns one at most.
void IDvFileListPage::MakeHeaderIcon(int icon) {
    if (headerIcon) DeleteObject(headerIcon);
    IDvIconStrip strip{};
    strip.keyColour = kIconKeyColour;
    const IDvIconPick pick[] = {{icon, 0}};
    headerIcon = BuildIconBitmap(strip, pick, 1);
}

void IDvFileListPage::Layout(HWND dialog, IDvFileList& list) {
    listTop = MeasureDialogHeader(dialog, list.folder.Text(), true, headerIcon);
    PlaceBelowHeader(list.window, dialog, listTop);
    list.FitColumn();
    // Only the first layout moves the focus; a later WM_SIZE must not pull it away from where the
    // user put it.
    if (!laidOut) {
        laidOut = true;
        SetFocus(list.window);
    }
}

void IDvFileListPage::Paint(HWND dialog, const IDvFileList& list) const {
    PaintDialogHeader(dialog, list.folder.Text(), true, headerIcon);
}

void IDvFileListPage::InvalidateHeader(HWND dialog) const {
    RECT band{};
    GetClientRect(dialog, &band);
    // Before the first layout listTop is 0, so the band is empty and nothing is repainted.
    band.bottom = listTop;
    InvalidateRect(dialog, &band, TRUE);
}

void IDvFileListPage::GreyUpAtTop(HMENU menu, const IDvFileList& list) {
    // An empty folder never enters the loop and so counts as the top, as a lone separator does.
    // One other character, as in "\Data", enables the command.
    bool onlySeparators = true;
    for (LPCWSTR p = list.folder.Text(); *p; ++p)
        if (*p != list.separator) onlySeparators = false;
    EnableMenuItem(menu, kFileUpCommand, MF_BYCOMMAND | (onlySeparators ? MF_GRAYED : MF_ENABLED));
}

bool IDvFileListPage::HandleMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, IDvFileList& list,
                                    INT_PTR* result) {
    *result = TRUE;
    switch (message) {
        case WM_SIZE:
            // The size message can come before the list window exists; it is still answered, but
            // without a layout.
            if (list.window) Layout(dialog, list);
            return true;
        case WM_PAINT:
            Paint(dialog, list);
            return true;
        case WM_DRAWITEM:
            if (wParam != kFileListId) return false;
            // A dialog procedure's own return only says that the message was handled, so the real
            // result travels in DWL_MSGRESULT.
            SetWindowLongPtrW(dialog, DWL_MSGRESULT, list.OnDrawItem(reinterpret_cast<const DRAWITEMSTRUCT*>(lParam)));
            return true;
        case WM_NOTIFY: {
            const auto* header = reinterpret_cast<const NMHDR*>(lParam);
            if (!header || header->hwndFrom != list.window) return false;
            if (header->code == FLN_FOLDER_CHANGED)
                InvalidateHeader(dialog);
            else if (header->code == FLN_FOLDER_FAILED)
                ShowFolderAccessError(dialog, reinterpret_cast<const IDvFileListFailure*>(lParam)->path);
            else
                return false;
            return true;
        }
        case WM_LBUTTONDOWN:
            // With a listTop of 24, taps at y 0 to 23 go up one folder and a tap at 24 does not.
            if (GET_Y_LPARAM(lParam) < listTop) list.GoUp();
            return true;
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
                case IDCANCEL:
                case kFileCancelCommand:
                case kFileBackCommand:
                    // The command itself becomes the dialog's end code, so the caller can tell
                    // Cancel from Back.
                    EndDialog(dialog, LOWORD(wParam));
                    return true;
                case kFileUpCommand:
                    list.GoUp();
                    return true;
                case kFileCheckAllCommand:
                    list.CheckAll();
                    return true;
                case kFileUncheckAllCommand:
                    list.UncheckAll(-1);
                    return true;
                default:
                    return false;
            }
        default:
            return false;
    }
}

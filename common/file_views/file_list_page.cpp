#include "common/file_views/file_list_page.h"

#include "common/kit/icon_strip.h"
#include "common/kit/window_painting.h"
#include "platform/gdi.h"

IDvFileListPage::~IDvFileListPage() {
    if (headerIcon) DeleteObject(headerIcon);
}

void IDvFileListPage::MakeHeaderIcon(int icon) {
    if (headerIcon) DeleteObject(headerIcon);
    IDvIconStrip strip{};
    strip.keyColour = kIconKeyColour;
    const IDvIconPick pick[] = {{icon, 0}};
    headerIcon = BuildIconBitmap(strip, pick, 1);
}

void IDvFileListPage::Layout(HWND dialog, IDvFileList& list) {
    RECT client{};
    GetClientRect(dialog, &client);
    HDC dc = GetDC(dialog);
    listTop = DrawDialogHeader(dc, list.folder.Text(), client, true, headerIcon, 0, false);
    ReleaseDC(dialog, dc);
    const int bx = GetSystemMetrics(SM_CXBORDER);
    MoveWindow(list.window, -bx, listTop, client.right + 2 * bx,
               client.bottom - listTop + GetSystemMetrics(SM_CYBORDER), TRUE);
    list.FitColumn();
    if (!laidOut) {
        laidOut = true;
        SetFocus(list.window);
    }
}

void IDvFileListPage::Paint(HWND dialog, const IDvFileList& list) const {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(dialog, &paint);
    RECT client{};
    GetClientRect(dialog, &client);
    DrawDialogHeader(dc, list.folder.Text(), client, true, headerIcon, 0, true);
    EndPaint(dialog, &paint);
}

void IDvFileListPage::InvalidateHeader(HWND dialog) const {
    RECT band{};
    GetClientRect(dialog, &band);
    band.bottom = listTop;
    InvalidateRect(dialog, &band, TRUE);
}

void IDvFileListPage::GreyUpAtTop(HMENU menu, const IDvFileList& list, UINT upCommand) {
    bool onlySeparators = true;
    for (LPCWSTR p = list.folder.Text(); *p; ++p)
        if (*p != list.separator) onlySeparators = false;
    EnableMenuItem(menu, upCommand, MF_BYCOMMAND | (onlySeparators ? MF_GRAYED : MF_ENABLED));
}

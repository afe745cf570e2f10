// IDvBottomSheet: the soft-key bar, the header and the fit to the text of the bottom sheets.
#include "common/kit/bottom_sheet.h"

#include "common/kit/dialog_menu_bar.h"
#include "common/kit/dialog_template.h"
#include "common/kit/message_box_header.h"
#include "common/kit/message_box_layout.h"
#include "platform/shell.h"

// Frees the icon of a sheet that never reached CloseSheet, which nulls the handle after deleting
// it.
IDvBottomSheet::~IDvBottomSheet() {
    if (icon_) DeleteObject(icon_);
}

// The cast to IDvDialog comes before the conversion to LPARAM because DialogProc turns the value
// back into exactly that type.
INT_PTR IDvBottomSheet::RunSheet(HWND parent) {
    return RunDialogTemplate(parent, IDvDialog::DialogProc,
                             reinterpret_cast<LPARAM>(static_cast<IDvDialog*>(this)), kDialogFace,
                             kDialogPoints, kBottomSheetDialogStyle);
}

void IDvBottomSheet::OpenSheet(HWND hwnd, UINT menuBarId) {
    window = hwnd;
    menuBar = CreateMenuBar(hwnd, menuBarId);
    SHDoneButton(hwnd, SHDB_SHOW);
    HideBelowScreen(hwnd);
}

void IDvBottomSheet::PostRelayout() const {
    PostMessageW(window, WM_COMMAND, MAKEWPARAM(kRelayoutCommand, 0), 0);
}

void IDvBottomSheet::FitToText(HWND textEdit) {
    PlaceOnMenuBar(window, menuBar);
    // The flag goes in and the result replaces it, so TextTop and PaintHeader must run after this
    // to use the right layout.
    if (textEdit) fillWorkArea = BYTE(FitDialogToText(window, textEdit, menuBar, fillWorkArea));
}

int IDvBottomSheet::TextTop() const {
    // One border above the client area, which hides the top border of the edit.
    if (!caption) return -GetSystemMetrics(SM_CYBORDER);
    return MeasureSheetHeader(window, caption, icon_, fillWorkArea != 0);
}

int IDvBottomSheet::PaintHeader(HDC dc, const RECT& client) const {
    return DrawSheetHeader(dc, caption, client, icon_, fillWorkArea != 0, true);
}

// The handles are nulled as they are released, so neither a second call nor the destructor frees
// them again.
void IDvBottomSheet::CloseSheet() {
    if (menuBar && IsWindow(menuBar)) DestroyWindow(menuBar);
    menuBar = nullptr;
    if (icon_) DeleteObject(icon_);
    icon_ = nullptr;
    window = nullptr;
}

/*
 * Runs a popup that edits a colour through three number fields and shows the result as it changes.
 * Opening it measures the font, creates the fields, sizes the window to fit and places it over its
 * parent. Each change of a field is brought into range, stored in `color` and followed by a
 * repaint, which draws from `color` alone. The caller sets `color` before Run; because edits are
 * stored at once, it is a result only when Run returns IDOK.
 */
#include "common/settings/color_dialog.h"

#include "common/kit/dialog_menu_bar.h"
#include "common/kit/window_edit_procs.h"
#include "common/kit/window_painting.h"
#include "common/settings/popup_placement.h"
#include "platform/controls.h"
#include "platform/shell.h"
#include "platform/text.h"

namespace {

constexpr UINT kColorMenuBar = 101;
// The order red, green, blue is the index order used for the fields, the swatches and the two
// helpers below.
constexpr int kComponentIds[3] = {kColorRedId, kColorGreenId, kColorBlueId};
constexpr int kMaxComponent = 255;
constexpr COLORREF kSwatchFrame = RGB(0xD2, 0xD2, 0xD2);

BYTE Component(COLORREF color, int index) {
    return index == 0 ? GetRValue(color) : index == 1 ? GetGValue(color) : GetBValue(color);
}

COLORREF WithComponent(COLORREF color, int index, BYTE value) {
    BYTE parts[3] = {GetRValue(color), GetGValue(color), GetBValue(color)};
    parts[index] = value;
    return RGB(parts[0], parts[1], parts[2]);
}

}  // namespace

int IDvColorDialog::Run(HWND parent) {
    return RunPopup(parent);
}

void IDvColorDialog::Open(HWND hwnd) {
    // Stored first because Place and the later handlers work on this member.
    window = hwnd;
    menuBar = CreateMenuBar(hwnd, kColorMenuBar);
    // Esc on the bar comes to the dialog, which cancels.
    if (menuBar)
        SendMessageW(menuBar, SHCMBM_OVERRIDEKEY, VK_ESCAPE,
                     MAKELPARAM(SHMBOF_NODEFAULT | SHMBOF_NOTIFY, SHMBOF_NODEFAULT | SHMBOF_NOTIFY));
    SHDoneButton(hwnd, SHDB_SHOW);
    const int bx = GetSystemMetrics(SM_CXBORDER), by = GetSystemMetrics(SM_CYBORDER);
    const int arrows = 2 * GetSystemMetrics(SM_CXSMICON);
    HDC dc = GetDC(hwnd);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(hwnd, WM_GETFONT, 0, 0)));
    WCHAR widest[16];
    // The widest value plus two spaces as slack sets the width of the fields, measured in the
    // dialog's own font.
    wsprintfW(widest, u"%d  ", kMaxComponent);
    SIZE text{};
    GetTextExtentPoint32W(dc, widest, lstrlenW(widest), &text);
    SelectObject(dc, old);
    ReleaseDC(hwnd, dc);
    const int fieldWidth = text.cx + arrows;
    const int fieldHeight = text.cy + 6 * by;
    const int swatchLeft = 2 * bx + fieldWidth + 2 * bx;
    for (int i = 0; i < 3; ++i) {
        // With 1-pixel borders and a text height of 13, a field is 19 high and the rows start at
        // 2, 22 and 42. The square swatches use the same rows, and the preview spans from 2 to 61,
        // twice as wide as a swatch.
        const int top = 2 * by + i * (fieldHeight + by);
        IDvPlacement place{2 * bx, top, fieldWidth, fieldHeight};
        components[i].Create(hwnd, place, kComponentIds[i], arrows, 0, kMaxComponent, Component(color, i));
        if (components[i].window) SubclassEdit(components[i].window, EnterKeyOkProc);
        swatches[i] = RECT{swatchLeft, top, swatchLeft + fieldHeight, top + fieldHeight};
    }
    const int previewLeft = swatchLeft + fieldHeight + 2 * bx;
    preview = RECT{previewLeft, swatches[0].top, previewLeft + 2 * fieldHeight, swatches[2].bottom};
    const RECT client{0, 0, preview.right + 2 * bx, preview.bottom + 2 * by};
    // The extra two border widths each way make room for the window's own frame. The size must be
    // final before Place, which reads it back to centre the window.
    SetWindowPos(hwnd, nullptr, 0, 0, client.right + 2 * bx, client.bottom + 2 * by,
                 SWP_NOMOVE | SWP_NOZORDER);
    Place();
}

void IDvColorDialog::Place() {
    HWND parent = GetParent(window);
    if (!parent) return;
    RECT own{}, around{};
    GetWindowRect(window, &own);
    GetWindowRect(parent, &around);
    const int width = own.right - own.left, height = own.bottom - own.top;
    // Centres on the parent: a window 129 wide over a parent from 0 to 240 starts at (240 - 129) /
    // 2 = 55.
    RECT r{(around.left + around.right - width) / 2, (around.top + around.bottom - height) / 2, 0, 0};
    r.right = r.left + width;
    r.bottom = r.top + height;
    if (HWND outer = GetParent(parent)) {
        RECT bounds{};
        GetWindowRect(outer, &bounds);
        KeepInside(r, bounds, 0);
    }
    // Only the position is taken from r; the width and height stay those of the window.
    MoveWindow(window, r.left, r.top, width, height, TRUE);
    KeepPopupInView(window, menuBar);
}

void IDvColorDialog::OnEditChange(int index) {
    IDvWideString text;
    components[index].GetText(text);
    LONG value = _wtol(text.Text());
    if (value < 0) value = 0;
    if (value > kMaxComponent) value = kMaxComponent;
    WCHAR shown[16];
    wsprintfW(shown, u"%d", int(value));
    // Comparing texts rather than numbers also catches other spellings: "300" becomes "255", "007"
    // becomes "7" and an empty field becomes "0". The rewritten text passes this test on the next
    // change, so the correction happens only once.
    if (lstrcmpW(shown, text.Text()) != 0) {
        // Setting the text changes it again, and that change is stored.
        SetWindowTextW(components[index].window, shown);
        // Replacing the text resets the caret, so it is put back at the end for further typing.
        SendMessageW(components[index].window, EM_SETSEL, WPARAM(lstrlenW(shown)), lstrlenW(shown));
        return;
    }
    color = WithComponent(color, index, BYTE(value));
    // No erase is requested because Paint covers both rectangles completely, which avoids flicker.
    InvalidateRect(window, &swatches[index], FALSE);
    InvalidateRect(window, &preview, FALSE);
}

void IDvColorDialog::Paint() {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    const int bx = GetSystemMetrics(SM_CXBORDER);
    for (int i = 0; i < 4; ++i) {
        const RECT& r = i < 3 ? swatches[i] : preview;
        // A swatch shows its component alone on black: a green value of 0x80 is drawn as RGB(0,
        // 0x80, 0). Index 3 is the preview with the whole colour.
        const COLORREF fill = i < 3 ? WithComponent(RGB(0, 0, 0), i, Component(color, i)) : color;
        FillSolidRect(dc, r, fill);
        DrawFrame(dc, r, kSwatchFrame, bx);
    }
    EndPaint(window, &paint);
}

INT_PTR IDvColorDialog::OnMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            Open(hwnd);
            return TRUE;
        case WM_COMMAND: {
            const WORD id = LOWORD(wParam);
            // Change notifications are handled before the id is looked at as a command, so only
            // other commands can close the dialog.
            if (HIWORD(wParam) == EN_CHANGE) {
                for (int i = 0; i < 3; ++i)
                    if (id == kComponentIds[i]) OnEditChange(i);
                return TRUE;
            }
            if (id == IDOK || id == IDCANCEL) EndDialog(hwnd, id);
            return TRUE;
        }
        case WM_KEYDOWN:
            if (wParam == VK_ESCAPE) EndDialog(hwnd, IDCANCEL);
            return TRUE;
        case WM_LBUTTONDOWN: {
            const POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            // A tap on the preview accepts the colour. It is posted as an IDOK command, so it ends
            // the dialog by the same path as the other ways to accept.
            if (PtInRect(&preview, at)) PostMessageW(hwnd, WM_COMMAND, IDOK, 0);
            return TRUE;
        }
        case WM_PAINT:
            Paint();
            return TRUE;
        default:
            // In a dialog procedure, FALSE leaves the message to the default handling, so it is
            // returned only when the shared popup code did not take the message.
            return OnPopupMessage(hwnd, message, wParam) ? TRUE : FALSE;
    }
}

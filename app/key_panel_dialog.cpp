#include "app/key_panel_dialog.h"

#include "app/keybar.h"
#include "common/kit/dialog_template.h"
#include "platform/gdi.h"
#include "platform/shell.h"

namespace {

constexpr LPCWSTR kPanelClass = u"IDvKeyPanel";

LRESULT PanelProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CREATE)
        SetWindowLongPtrW(hwnd, 0,
                          reinterpret_cast<LONG_PTR>(reinterpret_cast<const CREATESTRUCTW*>(lParam)->lpCreateParams));
    auto* owner = reinterpret_cast<IDvKeyPanelDialog*>(GetWindowLongPtrW(hwnd, 0));
    if (!owner) return DefWindowProcW(hwnd, message, wParam, lParam);
    switch (message) {
        case WM_GETDLGCODE:
            return DLGC_WANTALLKEYS | DLGC_WANTCHARS;
        case WM_ERASEBKGND:
            return 1;
        case WM_PAINT: {
            PAINTSTRUCT paint;
            HDC dc = BeginPaint(hwnd, &paint);
            RECT client{};
            GetClientRect(hwnd, &client);
            owner->Paint(dc, client);
            EndPaint(hwnd, &paint);
            return 0;
        }
        default:
            return owner->OnPanelMessage(hwnd, message, wParam, lParam);
    }
}

}  // namespace

INT_PTR IDvKeyPanelDialog::Run(HWND owner) {
    WNDCLASSW panelClass{};
    panelClass.lpfnWndProc = PanelProc;
    panelClass.cbWndExtra = sizeof(LONG_PTR);
    panelClass.lpszClassName = kPanelClass;
    RegisterClassW(&panelClass);  // an existing class is no error
    return RunDialogTemplate(owner, IDvDialog::DialogProc, reinterpret_cast<LPARAM>(this), nullptr, 0,
                             kPlainPopupDialogStyle);
}

void IDvKeyPanelDialog::Close(INT_PTR result) {
    if (!dialog) return;
    // Out of view at once; the loop ends when the current message is done.
    ShowWindow(dialog, SW_HIDE);
    EndDialog(dialog, result);
}

INT_PTR IDvKeyPanelDialog::OnMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // A rotated screen leaves the panel in the wrong place: it closes.
    if (message == WM_SETTINGCHANGE && wParam == SETTINGCHANGE_RESET) {
        Close(IDCANCEL);
        return TRUE;
    }
    // Any window the panel does not own coming up (another program's, a call, a reminder) closes
    // the panel; the program and its session go on.
    if (message == WM_ACTIVATE && LOWORD(wParam) == WA_INACTIVE) {
        HWND other = reinterpret_cast<HWND>(lParam);
        if (!other || GetWindow(other, GW_OWNER) != hwnd) Close(IDCANCEL);
        return TRUE;
    }
    // Moved in the window order by someone else (a window put in front of it): it closes, and
    // the program goes on.
    if (!placing && KeybarWindowOrderChanged(hwnd, message, lParam)) {
        Close(IDCANCEL);
        return FALSE;
    }
    if ((message == WM_KEYDOWN || message == WM_KEYUP) && (wParam == VK_TSOFT1 || wParam == VK_TSOFT2)) {
        if (panel) SendMessageW(panel, message, wParam, lParam);
        return TRUE;
    }
    if (message == WM_DESTROY) {
        if (softKeyBar) DestroyWindow(softKeyBar);
        softKeyBar = nullptr;
        return FALSE;
    }
    if (message != WM_INITDIALOG) return FALSE;
    dialog = hwnd;
    // While this panel is in front, the soft keys are its own: their bar tells it of each press.
    SHMENUBARINFO bar{sizeof(SHMENUBARINFO), hwnd, SHCMBF_EMPTYBAR | SHCMBF_HIDDEN, 0, nullptr, 0, 0, nullptr, 0};
    if (SHCreateMenuBar(&bar)) {
        softKeyBar = bar.hwndMB;
        const LPARAM own = MAKELPARAM(SHMBOF_NODEFAULT | SHMBOF_NOTIFY, SHMBOF_NODEFAULT | SHMBOF_NOTIFY);
        SendMessageW(softKeyBar, SHCMBM_OVERRIDEKEY, VK_TSOFT1, own);
        SendMessageW(softKeyBar, SHCMBM_OVERRIDEKEY, VK_TSOFT2, own);
    }
    const int width = place.right - place.left, height = place.bottom - place.top;
    // Over the menu bar, which stays above ordinary windows.
    placing = true;
    SetWindowPos(hwnd, HWND_TOPMOST, place.left, place.top, width, height, 0);
    placing = false;
    panel = CreateWindowExW(0, kPanelClass, u"", WS_CHILD | WS_VISIBLE, 0, 0, width, height, hwnd, nullptr,
                            nullptr, this);
    if (panel) SetFocus(panel);
    return FALSE;  // the focus is set
}

// SHRecognizeGesture: tap-and-hold, the handheld's right click. The pen must stay down within
// the drag distance for kTapAndHoldMs, counted on the device clock from the pen-down message.
#include "platform/shell.h"

namespace {

bool MovedTooFar(POINT down, POINT now) {
    const int dx = now.x - down.x, dy = now.y - down.y;
    return dx > GetSystemMetrics(SM_CXDRAG) || -dx > GetSystemMetrics(SM_CXDRAG) ||
           dy > GetSystemMetrics(SM_CYDRAG) || -dy > GetSystemMetrics(SM_CYDRAG);
}

}  // namespace

DWORD SHRecognizeGesture(SHRGINFO* info) {
    if (!info || info->cbSize != sizeof(SHRGINFO) || !IsWindow(info->hwndClient)) return 0;
    POINT down = info->ptDown;
    ClientToScreen(info->hwndClient, &down);
    // Called while the pen-down message is handled: the hold counts from its time.
    const DWORD start = DWORD(GetMessageTime());
    for (;;) {
        MSG pen;
        while (PeekMessageW(&pen, nullptr, WM_MOUSEFIRST, WM_MOUSELAST, PM_NOREMOVE)) {
            // Lifting the pen, or moving it away, is a tap or a drag: those messages stay for the window.
            if (pen.message != WM_MOUSEMOVE || MovedTooFar(down, pen.pt)) return 0;
            PeekMessageW(&pen, nullptr, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_REMOVE);
        }
        const DWORD held = GetTickCount() - start;
        if (held >= platform::kTapAndHoldMs) break;
        // Waits for pen input or the end of the hold; messages sent meanwhile are served.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, platform::kTapAndHoldMs - held, QS_MOUSE);
    }
    if (info->dwFlags & SHRG_NOTIFYPARENT) {
        HWND parent = GetParent(info->hwndClient);
        NMRGINFO notice{};
        notice.hdr.hwndFrom = info->hwndClient;
        notice.hdr.idFrom = UINT_PTR(GetDlgCtrlID(info->hwndClient));
        notice.hdr.code = GN_CONTEXTMENU;
        notice.ptAction = down;
        if (parent) SendMessageW(parent, WM_NOTIFY, notice.hdr.idFrom, reinterpret_cast<LPARAM>(&notice));
    }
    return GN_CONTEXTMENU;
}

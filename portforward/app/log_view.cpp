/*
 * Shows running text in a multi-line edit by moving the caret to the end and inserting there, and
 * passes the Return key to the parent window. It owns the edit and its font, and without an edit
 * its functions do nothing.
 */
#include "portforward/app/log_view.h"

#include "common/kit/window_edit_procs.h"
#include "platform/controls.h"
#include "platform/gdi.h"
#include "platform/user.h"

IDvLogView::~IDvLogView() {
    // The edit goes first, as it still uses the font.
    if (edit) DestroyWindow(edit);
    if (font) DeleteObject(font);
}

void IDvLogView::AppendLine(LPCWSTR text, bool newLine) {
    if (!edit) return;
    const LRESULT lines = SendMessageW(edit, EM_GETLINECOUNT, 0, 0);
    const LRESULT lastStart = SendMessageW(edit, EM_LINEINDEX, WPARAM(lines > 0 ? lines - 1 : 0), 0);
    const LRESULT lastLength = SendMessageW(edit, EM_LINELENGTH, WPARAM(lastStart), 0);
    const LRESULT end = lastStart + lastLength;
    SendMessageW(edit, EM_SETSEL, WPARAM(end), LPARAM(end));
    if (newLine) {
        // Breaks the line when it holds text, so no blank line appears; empty text then adds
        // nothing more.
        if (lastLength > 0) SendMessageW(edit, EM_REPLACESEL, 0, LPARAM(u"\r\n"));
        if (!text || !*text) return;
    } else if (!text) {
        SendMessageW(edit, EM_REPLACESEL, 0, LPARAM(u"\r\n"));
        return;
    }
    SendMessageW(edit, EM_REPLACESEL, 0, LPARAM(text));
}

void IDvLogView::SetText(LPCWSTR text) {
    if (edit) SetWindowTextW(edit, text);
}

void IDvLogView::PassReturnToParent() {
    // Stacked on the kit's edit subclass, which keeps the edit's own procedure.
    if (edit) SetWindowLongPtrW(edit, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&IDvLogView::LogEditProc));
}

LRESULT IDvLogView::LogEditProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_KEYDOWN && wParam == WPARAM(VK_RETURN)) {
        if (HWND parent = GetParent(edit)) SendMessageW(parent, WM_KEYDOWN, wParam, lParam);
        // The key ends here, so the edit does not act on it too.
        return 0;
    }
    return EditContextProc(edit, message, wParam, lParam);
}

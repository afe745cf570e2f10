/*
 * Runs one in-place edit at a time by subclassing an edit child, so that EditProc sees the ending
 * keys and the loss of focus first. Begin stores the handler and installs the procedure; End
 * reports the text or null and then destroys the child. A non-null edit_ marks a running edit.
 */
#include "platform/controls/label_editor.h"

#include "platform/controls.h"

namespace platform::controls {

LabelEditor::~LabelEditor() {
    // Dropped first so that destruction closes the window without calling back into the owner.
    onEnd_ = nullptr;
    End(true);
}

HWND LabelEditor::Begin(HWND owner, RECT rect, const std::u16string& text, HFONT font, EndHandler onEnd) {
    End(false);
    HWND edit = CreateWindowExW(0, WC_EDIT, text.c_str(), WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL,
                                rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, owner,
                                nullptr, nullptr, nullptr);
    if (!edit) return nullptr;
    owner_ = owner;
    edit_ = edit;
    onEnd_ = std::move(onEnd);
    SendMessageW(edit, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    // Set before the procedure is installed, because EditProc finds its object through it.
    SetWindowLongPtrW(edit, GWL_USERDATA, reinterpret_cast<LONG_PTR>(this));
    previous_ = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(edit, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&LabelEditor::EditProc)));
    SendMessageW(edit, EM_SETSEL, 0, -1);
    SetFocus(edit);
    return edit;
}

void LabelEditor::End(bool cancel) {
    HWND edit = edit_;
    if (!edit) return;
    edit_ = nullptr;  // a second end (the focus leaving below) finds nothing to do
    std::u16string text(size_t(GetWindowTextLengthW(edit)) + 1, u'\0');
    text.resize(size_t(GetWindowTextW(edit, text.data(), int(text.size()))));
    if (GetFocus() == edit) SetFocus(owner_);
    // Moved out before the call so that a handler that calls Begin can store a new one; the local
    // `edit` still names the old window.
    EndHandler onEnd = std::move(onEnd_);
    onEnd_ = nullptr;
    if (onEnd) onEnd(cancel ? nullptr : &text);
    DestroyWindow(edit);
}

LRESULT LabelEditor::EditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<LabelEditor*>(GetWindowLongPtrW(hwnd, GWL_USERDATA));
    const WNDPROC previous = self ? self->previous_ : nullptr;
    if (self && self->edit_ == hwnd) {
        if (message == WM_GETDLGCODE) return DLGC_WANTALLKEYS;
        if (message == WM_KEYDOWN && (wParam == VK_RETURN || wParam == VK_ESCAPE)) {
            self->End(wParam == VK_ESCAPE);
            return 0;
        }
        if (message == WM_CHAR && (wParam == u'\r' || wParam == 27)) return 0;
        if (message == WM_KILLFOCUS) {
            // The edit handles the message first, while its window still exists, because End
            // destroys it.
            LRESULT result = CallWindowProcW(previous, hwnd, message, wParam, lParam);
            self->End(false);
            return result;
        }
    }
    if (!previous) return DefWindowProcW(hwnd, message, wParam, lParam);
    return CallWindowProcW(previous, hwnd, message, wParam, lParam);
}

}  // namespace platform::controls

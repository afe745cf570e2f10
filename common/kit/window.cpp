// IDvWindow: child windows and the edit factories.
#include "common/kit/window.h"

#include "common/kit/window_edit_procs.h"
#include "common/kit/window_painting.h"
#include "platform/controls.h"

namespace {

// Base style of the single-line entry: WS_CHILD | WS_TABSTOP | ES_AUTOHSCROLL.
constexpr DWORD kSingleLineEditStyle = 0x40010080;
// Base style of the multi-line edit: WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_MULTILINE.
constexpr DWORD kMultiLineEditStyle = 0x50810004;
// A bordered edit is this many border widths taller than its text.
constexpr int kBorderedEditExtraBorders = 6;

}  // namespace

HWND IDvWindow::Detach() {
    HWND detached = window;
    window = nullptr;
    return detached;
}

IDvWindow::~IDvWindow() {
    // A parent destroys its children with itself, so the handle may be stale by now; IsWindow
    // keeps it from being destroyed twice.
    if (window && IsWindow(window)) DestroyWindow(window);
}

BOOL IDvWindow::Create(HWND parent, LPCWSTR className, DWORD style, const IDvPlacement& placement, int id) {
    // The handle is overwritten without destroying an earlier window, so call this on a wrapper
    // that holds none. For a child window the menu argument carries the control id.
    window =
        CreateWindowExW(0, className, u"", style, placement.x, placement.y, placement.width, placement.height,
                        parent, reinterpret_cast<HMENU>(intptr_t(id)), nullptr, nullptr);
    if (!window) return FALSE;
    if (parent) {
        const LRESULT font = SendMessageW(parent, WM_GETFONT, 0, 0);
        // The control uses the parent's font without owning it, so that font must outlive the
        // control.
        if (font) SendMessageW(window, WM_SETFONT, WPARAM(font), TRUE);
    }
    return TRUE;
}

int32_t IDvWindow::GetText(IDvWideString& out) const {
    // Emptied first, so each early return leaves an empty string instead of old text.
    out.SetLength(0);
    if (!window || !IsWindow(window)) return 0;
    const int n = GetWindowTextLengthW(window);
    if (n < 1) return 0;
    WCHAR* buffer = out.GetBuffer(n + 1);
    if (!buffer) return 0;
    const int copied = GetWindowTextW(window, buffer, n + 1);
    // The length asked for beforehand may be larger than the real text, so the count actually
    // copied decides.
    return out.SetLength(copied > 0 ? copied : 0);
}

BOOL IDvWindow::CreateSingleLineEdit(HWND parent, IDvPlacement& placement, int id, bool numberOnly,
                                     bool border, bool visible) {
    DWORD style = kSingleLineEditStyle;
    if (numberOnly) style |= ES_NUMBER;
    if (border) style |= WS_BORDER;
    if (visible) style |= WS_VISIBLE;
    // With a text line of 13 and a border of 1 the height becomes 13 + 6 = 19, or 13 without a
    // border. The caller can read it from its placement to put the next control below.
    if (placement.height < 1) {
        const LRESULT font = parent ? SendMessageW(parent, WM_GETFONT, 0, 0) : 0;
        placement.height = TextLineHeight(reinterpret_cast<HFONT>(font));
        if (border) placement.height += kBorderedEditExtraBorders * GetSystemMetrics(SM_CYBORDER);
    }
    return Create(parent, WC_EDIT, style, placement, id);
}

BOOL IDvWindow::CreateMultiLineEdit(HWND parent, const IDvPlacement& placement, int id, DWORD extraStyle,
                                    bool tabInserts) {
    // The subclassing needs an existing window, so it follows a successful Create. Both choices
    // take the edit's GWL_USERDATA slot, which must not be used for anything else afterwards.
    if (!Create(parent, WC_EDIT, extraStyle | kMultiLineEditStyle, placement, id)) return FALSE;
    SubclassEdit(window, tabInserts ? EditTabProc : EditContextProc);
    return TRUE;
}

/*
 * Builds a number-only edit and lays an up-down control over its right end, so the edit must exist
 * first and the arrows take their place from its placement. Both window handles are kept until
 * Detach or the destructor lets them go.
 */
#include "common/settings/spin_edit.h"

#include "platform/controls.h"

namespace {

// WS_CHILD | WS_VISIBLE | WS_BORDER | UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS | UDS_HORZ.
constexpr DWORD kSpinArrowsStyle = 0x50800066;

}  // namespace

BOOL IDvSpinEdit::Create(HWND parent, IDvPlacement& placement, int id, int arrowsWidth, int lower, int upper,
                         int value) {
    if (!CreateSingleLineEdit(parent, placement, id, true, true, true)) return 0;
    // With x 10, width 100 and arrows 16 wide, the arrows start at 94 and end flush with the edit
    // at 110.
    upDown = CreateWindowExW(
        0, UPDOWN_CLASS, u"", kSpinArrowsStyle, placement.x + placement.width - arrowsWidth, placement.y,
        arrowsWidth, placement.height, parent, reinterpret_cast<HMENU>(intptr_t(id + 1)), nullptr, nullptr);
    if (!upDown) return 0;
    SendMessageW(upDown, UDM_SETRANGE32, WPARAM(lower), LPARAM(upper));
    SendMessageW(upDown, UDM_SETPOS32, 0, value);
    SendMessageW(upDown, UDM_SETBUDDY, reinterpret_cast<WPARAM>(window), 0);
    return 1;
}

HWND IDvSpinEdit::Detach() {
    // Cleared so that the destructor leaves the arrows alive along with the edit.
    upDown = nullptr;
    return IDvWindow::Detach();
}

IDvSpinEdit::~IDvSpinEdit() {
    // A parent destroys its children with itself, so the handle may already be dead here.
    if (upDown && IsWindow(upDown)) DestroyWindow(upDown);
    upDown = nullptr;
}

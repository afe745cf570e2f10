// The layer's control classes, registered by the window system when a window of one of
// them is first created.
#include "platform/controls/button_control.h"
#include "platform/controls/combo_box.h"
#include "platform/controls/edit_control.h"
#include "platform/controls/static_control.h"
#include "platform/controls/up_down_control.h"

namespace platform {
namespace {

constexpr DWORD kErrorClassAlreadyExists = 1410;

// `name` is both the key that a requested class is looked up by and the name it is registered
// under.
struct SystemClass {
    const WCHAR* name;
    WNDPROC procedure;
    UINT style;
    LPCWSTR cursor;
};

// CS_DBLCLKS is what makes the system send WM_LBUTTONDBLCLK; without it the edit's word selection
// by double tap would not run.
const SystemClass kSystemClasses[] = {
    {WC_EDIT, controls::EditWindowProc, CS_DBLCLKS, IDC_IBEAM},
    {WC_BUTTON, controls::ButtonWindowProc, 0, IDC_ARROW},
    {WC_STATIC, controls::StaticWindowProc, 0, IDC_ARROW},
    {WC_COMBOBOX, controls::ComboBoxWindowProc, CS_DBLCLKS, IDC_ARROW},
    {controls::kComboListClass, controls::ComboListWindowProc, 0, IDC_ARROW},
    {UPDOWN_CLASS, controls::UpDownWindowProc, 0, IDC_ARROW},
};

// Folds ASCII letters only; other characters must match exactly. The loop ends with the shorter
// name, and the last comparison then holds only if both names ended together.
bool SameName(const WCHAR* a, const WCHAR* b) {
    auto fold = [](WCHAR c) { return c >= u'a' && c <= u'z' ? WCHAR(c - u'a' + u'A') : c; };
    for (; *a && *b; ++a, ++b) {
        if (fold(*a) != fold(*b)) return false;
    }
    return *a == *b;
}

}  // namespace

// False for a name outside the table, and for null or an atom, which cannot be read as a string.
bool RegisterSystemClass(LPCWSTR className) {
    if (!className || IS_INTRESOURCE(className)) return false;
    for (const SystemClass& known : kSystemClasses) {
        if (!SameName(known.name, className)) continue;
        WNDCLASSW info{};
        info.style = known.style;
        info.lpfnWndProc = known.procedure;
        // Room for the pointer that ControlWindowProc stores at kStateSlot.
        info.cbWndExtra = controls::kControlExtraBytes;
        info.hCursor = LoadCursorW(nullptr, known.cursor);
        info.lpszClassName = known.name;
        // Another thread may have registered it meanwhile.
        return RegisterClassW(&info) != 0 || GetLastError() == kErrorClassAlreadyExists;
    }
    return false;
}

}  // namespace platform

#include "common/settings/grid_editor.h"

#include <new>

#include "platform/controls.h"
#include "platform/text.h"

namespace {

// The editor's control id. Its notifications reach the dialog as WM_COMMAND, and a settings
// dialog ends on any command with a nonzero id and notification code 0 or 1 (CBN_SELCHANGE is 1).
constexpr int kEditorId = 0;
// WS_CHILD | WS_BORDER | WS_TABSTOP | CBS_AUTOHSCROLL | CBS_DROPDOWN.
constexpr DWORD kEditorComboStyle = 0x40810042;
// Room for the list below the combo's field.
constexpr int kComboListRows = 6;
// The id of a combo box's edit field.
constexpr int kComboEditId = 1001;

}  // namespace

LRESULT IDvGridEditor::KeyHook::OnMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto passes = [this](WPARAM key) {
        return key == VK_TAB || key == VK_RETURN || key == VK_ESCAPE ||
               (plainEdit && (key == VK_UP || key == VK_DOWN));
    };
    switch (message) {
        case WM_GETDLGCODE:
            return DLGC_WANTALLKEYS;
        case WM_KEYDOWN:
            if (passes(wParam)) {
                PostMessageW(grid, WM_KEYDOWN, wParam, 0);
                return 0;
            }
            break;
        case WM_CHAR:
            if (wParam == u'\t' || wParam == u'\r' || wParam == 0x1B) return 0;
            break;
        default:
            break;
    }
    return IDvWindowHook::OnMessage(hwnd, message, wParam, lParam);
}

IDvGridEditor* IDvGridEditor::Open(HWND grid, const IDvPropertyGridItem& item, const RECT& area) {
    auto* editor = new (std::nothrow) IDvGridEditor;
    if (!editor) return nullptr;
    IDvWideString text;
    HWND keys = nullptr;
    if (item.type == GRID_ITEM_COMBO) {
        IDvPlacement place{area.left, area.top, area.right - area.left,
                           (area.bottom - area.top) * kComboListRows};
        if (!editor->Create(grid, WC_COMBOBOX, kEditorComboStyle, place, kEditorId)) {
            delete editor;
            return nullptr;
        }
        const IDvEditableChoice* editable = item.value.editable;
        if (editable) {
            for (int32_t i = 0; i < editable->choices.count; ++i)
                SendMessageW(editor->window, CB_ADDSTRING, 0,
                             reinterpret_cast<LPARAM>(editable->choices.entries[i]->text.Text()));
            text.Assign(editable->text.Text(), -1);
        }
        const LRESULT found = SendMessageW(editor->window, CB_FINDSTRINGEXACT, WPARAM(-1),
                                           reinterpret_cast<LPARAM>(text.Text()));
        if (found != CB_ERR) SendMessageW(editor->window, CB_SETCURSEL, WPARAM(found), 0);
        SetWindowTextW(editor->window, text.Text());
        SendMessageW(editor->window, CB_SETEDITSEL, 0, MAKELPARAM(0, 0xFFFF));
        keys = GetDlgItem(editor->window, kComboEditId);
        editor->hook_.plainEdit = false;
    } else {
        IDvPlacement place{area.left, area.top, area.right - area.left, 0};
        if (!editor->CreateSingleLineEdit(grid, place, kEditorId, item.IsNumber(), false, false)) {
            delete editor;
            return nullptr;
        }
        if (item.IsNumber()) {
            WCHAR number[16];
            wsprintfW(number, u"%d", int(item.value.number));
            text.Assign(number, -1);
        } else {
            item.GetValueText(text);
            if (item.flags & GRID_ITEM_PASSWORD) SendMessageW(editor->window, EM_SETPASSWORDCHAR, u'*', 0);
        }
        SetWindowTextW(editor->window, text.Text());
        SendMessageW(editor->window, EM_SETSEL, 0, -1);
        keys = editor->window;
    }
    // The editor stands at the bottom of the area, one text line high. A combo box's height
    // also sizes its dropped list, so the list's room is asked for again.
    RECT own{};
    GetWindowRect(editor->window, &own);
    const int height = own.bottom - own.top;
    const int listRoom = item.type == GRID_ITEM_COMBO ? (area.bottom - area.top) * kComboListRows : 0;
    MoveWindow(editor->window, area.left, area.bottom - height, area.right - area.left, height + listRoom,
               FALSE);
    editor->hook_.grid = grid;
    if (keys) editor->hook_.Attach(keys);
    ShowWindow(editor->window, SW_SHOW);
    SetFocus(keys ? keys : editor->window);
    return editor;
}

void IDvGridEditor::Commit(IDvPropertyGridItem& item) const {
    IDvWideString text;
    GetText(text);
    if (item.IsNumber()) {
        item.value.number = _wtol(text.Text());
    } else {
        item.SetValueText(text.Text());
    }
}

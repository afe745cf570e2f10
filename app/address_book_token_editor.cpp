#include "app/address_book_token_editor.h"

#include "common/kit/window_error_message.h"
#include "platform/files.h"

namespace {

constexpr UINT IDS_FILE_NOT_FOUND = 2312;

}  // namespace

void IDvAddressBookTokenEditor::OnCommand(HWND hwnd, WPARAM wParam, LPARAM lParam) {
    // The book made the file before the editor opened (an empty one for a new token).
    if (LOWORD(wParam) == IDOK && GetFileAttributesW(path) == INVALID_FILE_ATTRIBUTES) {
        ShowErrorMessage(hwnd, IDS_FILE_NOT_FOUND, nullptr);
        return;
    }
    IDvTokenEditorDialog::OnCommand(hwnd, wParam, lParam);
}

// The token editor as the address book runs it: a token that left its path while the editor was
// open (renamed or moved by another program) is not written back under the old name; Save then
// says "File not found." and the editor stays open.
#pragma once

#include "tools/editors/token_editor_dialog.h"

struct IDvAddressBookTokenEditor : IDvTokenEditorDialog {
    using IDvTokenEditorDialog::IDvTokenEditorDialog;
    void OnCommand(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
};

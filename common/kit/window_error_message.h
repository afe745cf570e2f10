// The error message box by string id.
#pragma once

#include "platform/user.h"

// The message box caption of the program's errors.
inline constexpr const WCHAR* kErrorCaption = u"Pelicanterm/Mobile";

// Shows the text of string `id` with the stop icon and OK; nothing when the id has no text.
// Some ids take the detail: appended as "\n(detail) ", or formatted into the text's "%s". A
// non-empty reason follows on a line of its own.
void ShowErrorMessage(HWND parent, UINT id, LPCWSTR detail, LPCWSTR reason = nullptr);

// Shows a text of the program's own (not from the string table) in the same box.
void ShowErrorText(HWND parent, LPCWSTR text);

// "Are you sure you want to delete '<name>'?" (string 2331) with Yes and No and the
// exclamation icon; true for Yes.
bool ConfirmDelete(HWND parent, LPCWSTR name);

// A folder that cannot be listed: with a path, "Invalid folder path or insufficient access
// rights." and the path in brackets on the next line; without one, "Retrieving file list
// failed." over that reason. The caption is the owner's window text, or the program's.
void ShowFolderAccessError(HWND owner, LPCWSTR path);

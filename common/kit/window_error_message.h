// The error message box by string id.
#pragma once

#include "common/strings.h"
#include "platform/user.h"

// The message box caption of the program's errors.
inline constexpr const WCHAR* kErrorCaption = u"Pelicanterm/Mobile";

// The text with its first "%s" replaced by the detail; a text without one stays as it is.
void FormatFirstDetail(IDvWideString& text, LPCWSTR detail);

// Shows the text of string `id` with the stop icon and OK; nothing when the id has no text.
// Some ids take the detail: appended as "\n(detail) ", or formatted into the text's "%s".
void ShowErrorMessage(HWND parent, UINT id, LPCWSTR detail);

// A folder that cannot be listed: with a path, "Invalid folder path or insufficient access
// rights." and the path in brackets on the next line; without one, "Retrieving file list
// failed." over that reason. The caption is the owner's window text, or the program's.
void ShowFolderAccessError(HWND owner, LPCWSTR path);

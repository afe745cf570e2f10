// The error message box by string id.
#pragma once

#include "platform/user.h"

// The message box caption of the program's errors.
inline constexpr const WCHAR* kErrorCaption = u"Pelicanterm/Mobile";

// Shows the text of string `id` with the stop icon and OK; nothing when the id has no text.
// Some ids take the detail: appended as "\n(detail) ", or formatted into the text's "%s".
void ShowErrorMessage(HWND parent, UINT id, LPCWSTR detail);

// Texts the transfer dialogs show: a list of remote file names as one line, and the warning
// for a mode that needs an SSH2 session.
#pragma once

#include "common/strings.h"
#include "platform/types.h"

// The non-empty entries, each in double quotes, separated by commas; a double quote inside an
// entry is written as a backslash and a double quote.
void JoinQuotedFileList(const IDvStringArray& list, IDvWideString* text);

// "[ mode ] can only be used in SSH2 sessions..." under the program's caption.
void ShowSsh2OnlyModeMessage(HWND owner, LPCWSTR modeName);

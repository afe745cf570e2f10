// Texts the transfer dialogs show or send: a list of remote file names as one line, the remote
// paths of a download, and the warning for a mode that needs an SSH2 session.
#pragma once

#include "common/strings.h"
#include "platform/types.h"

// The non-empty entries, each in double quotes, separated by commas; a double quote inside an
// entry is written as a backslash and a double quote.
void JoinQuotedFileList(const IDvStringArray& list, IDvWideString* text);

// The SCP download requests: each non-empty name after the remote folder and a separator in the
// folder's own style ("\\" for a folder written with backslashes only, else "/").
void PrefixRemoteFiles(LPCWSTR folder, const IDvStringArray& names, IDvStringArray& out);

// "[ mode ] can only be used in SSH2 sessions..." under the program's caption.
void ShowSsh2OnlyModeMessage(HWND owner, LPCWSTR modeName);

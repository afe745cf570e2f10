/*
 * Wraps the shell's file operation for a single path and checks typed names before they are used.
 * Both functions report to the caller by a plain yes or no.
 */
#include "common/file_views/shell_file_operation.h"

#include <string>

#include "common/file_utils.h"
#include "common/kit/window_error_message.h"

namespace {

constexpr UINT kInvalidNameText = 2311;

}  // namespace

BOOL RunShellFileOperation(HWND owner, LPCWSTR from, LPCWSTR to, UINT operation, FILEOP_FLAGS flags) {
    if (!from) return FALSE;
    // The lists end with a second NUL; std::u16string's own terminator is the first.
    std::u16string fromList(from);
    fromList.push_back(u'\0');
    std::u16string toList(to ? to : u"");
    toList.push_back(u'\0');
    SHFILEOPSTRUCT op{};
    op.hwnd = owner;
    op.wFunc = operation;
    op.pFrom = fromList.c_str();
    op.pTo = to ? toList.c_str() : nullptr;
    op.fFlags = flags;
    // A zero result is not enough: the shell can return it although the user cancelled.
    if (SHFileOperationW(&op) != 0 || op.fAnyOperationsAborted) return FALSE;
    return TRUE;
}

bool CheckNewFileName(HWND owner, LPCWSTR name) {
    if (IsPlainFileName(name)) return true;
    ShowErrorMessage(owner, kInvalidNameText, nullptr);
    // Set after the message, since showing a window can change the last error.
    SetLastError(ERROR_INVALID_NAME);
    return false;
}

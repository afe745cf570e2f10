// The questions the shell's file operations ask before they replace or delete anything.
#pragma once

#include <string_view>

#include "platform/types.h"

namespace platform::shell {

enum class FileQuestion {
    Delete,       // the whole list of a delete; `path` is its first entry
    ReplaceFile,  // `path` is the existing file
    MergeFolder,  // `path` is the existing folder
};

// True when the user answers yes in a message box owned by `owner`.
bool AskFileQuestion(HWND owner, FileQuestion question, std::u16string_view path);

}  // namespace platform::shell

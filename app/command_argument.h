// The one argument of a command line: a quoted or unquoted path, optionally completed with an
// extension so that it names an existing file.
#pragma once

#include "common/strings.h"
#include "platform/types.h"

// Skips leading characters up to the space; a double quote starts an argument that runs to the
// next double quote (or the end), otherwise the argument is the rest of the line. Without an
// extension: true for any non-empty line. With one: true when the argument, or the argument
// with the extension appended, names an existing file (not a folder); otherwise `argument`
// holds the argument without the extension and the result is false.
bool ParseCommandArgument(IDvWideString* argument, LPCWSTR line, LPCWSTR extension);

// An existing file that is not a folder.
bool IsExistingFile(LPCWSTR path);

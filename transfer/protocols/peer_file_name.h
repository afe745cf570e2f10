// The one check for a file or folder name that comes from a peer (an SCP record, a ZMODEM
// header) before it is joined to a local folder: the name must stay inside that folder.
#pragma once

#include <cstdint>

#include "platform/types.h"

// True for a single, non-empty path component other than "." and "..", without '/' or '\'
// and without a drive prefix ("C:").
bool IsSafePeerFileName(const WCHAR* name, int32_t length);

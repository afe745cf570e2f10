// Opening host paths strictly inside one folder: symbolic links are followed only while they
// stay inside it, so no name given to the layer ever reaches a file outside the device root.
#pragma once

#include <string>

#include "platform/files/unique_fd.h"

namespace platform::files {

// Opens `relative` (host names separated by '/', "" for the folder itself) below the folder
// `rootFd`. On failure returns an invalid descriptor with errno set (EXDEV for a link that
// leads outside, or that is absolute).
UniqueFd OpenBeneath(int rootFd, const std::string& relative, int flags, unsigned mode = 0);

}  // namespace platform::files

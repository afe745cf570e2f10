// Host time stamps on the FILETIME scale (100 ns units since 1601-01-01 UTC).
#pragma once

#include <ctime>

#include "platform/types.h"

namespace platform::files {

FILETIME FileTimeFromTimespec(const timespec& time);
timespec TimespecFromFileTime(const FILETIME& time);

}  // namespace platform::files

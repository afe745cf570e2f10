// The host folders behind the device name space: the device root and the program folder.
#pragma once

#include <string>

#include "platform/files/unique_fd.h"

namespace platform::files {

// The device root, opened as a directory (created with its standard folders when missing, but
// only until it has been prepared once: a root removed afterwards stays removed until
// SetDeviceRoot names a root again).
// Invalid with errno set when it cannot be created.
UniqueFd OpenDeviceRoot();
// The folder of the running executable, which the device sees as "\Program Files\Pelicanterm".
UniqueFd OpenProgramFolder();
// The running executable's host file name.
std::string ExecutableHostName();

}  // namespace platform::files

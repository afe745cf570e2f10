// The modems of the device, from the registry (platform/tapi.h lists the values).
#pragma once

#include <string>
#include <vector>

#include "platform/types.h"

namespace platform::comm {

struct ModemDevice {
    std::u16string name;
    std::string port;  // host path of its serial device
    DWORD bearerModes;
    DWORD guardTimeMs;
};

std::vector<ModemDevice> ReadModemDevices();

}  // namespace platform::comm

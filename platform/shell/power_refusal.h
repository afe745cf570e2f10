// A device whose drivers refuse power requirements (tests stand such a device in).
#pragma once

namespace platform {

// While set, SetPowerRequirement fails with ERROR_NOT_SUPPORTED.
void SetPowerRequirementsRefused(bool refused);

}  // namespace platform

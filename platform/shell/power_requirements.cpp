// Power requirements and the idle timer, kept for the display backend (which holds the
// desktop's screen saver off while a requirement is held) and for tests.
#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

#include "platform/shell.h"
#include "platform/shell/power_refusal.h"

namespace platform {
namespace {

// Device names are short ("BKL1:"); a longer text is not a device name.
constexpr size_t kMaxDeviceNameUnits = 64;

// One granted request. The id is the number handed to the caller as its HANDLE, so it must stay
// the same while the entry moves inside the vector.
struct HeldRequirement {
    uintptr_t id;
    PowerRequirement requirement;
};

// The lock guards held and nextId. The two atomics are read and written without it.
struct PowerState {
    std::mutex lock;
    std::vector<HeldRequirement> held;
    // Starts at 1 because id 0 would turn into the null handle that reports failure.
    uintptr_t nextId = 1;
    std::atomic<unsigned> idleResets{0};
    std::atomic<bool> refused{false};
};

PowerState& State() {
    static PowerState* state = new PowerState;  // may be used by static destructors
    return *state;
}

// Copies the name out if it has 1 to 64 units. The scan gives up at the 65th non-zero unit, so an
// unterminated text is not read further than that.
bool DeviceName(LPVOID device, std::u16string* name) {
    if (!device) return false;
    auto text = static_cast<LPCWSTR>(device);
    size_t length = 0;
    while (text[length] != 0) {
        if (++length > kMaxDeviceNameUnits) return false;
    }
    if (length == 0) return false;
    name->assign(text, length);
    return true;
}

}  // namespace

std::vector<PowerRequirement> HeldPowerRequirements() {
    PowerState& state = State();
    std::lock_guard guard(state.lock);
    std::vector<PowerRequirement> result;
    for (const HeldRequirement& entry : state.held) result.push_back(entry.requirement);
    return result;
}

void SetPowerRequirementsRefused(bool refused) {
    State().refused = refused;
}

unsigned IdleTimerResetCount() {
    return State().idleResets.load();
}

}  // namespace platform

HANDLE SetPowerRequirement(LPVOID device, CEDEVICE_POWER_STATE state, ULONG, LPVOID, ULONG) {
    std::u16string name;
    if (!platform::DeviceName(device, &name) || state < D0 || state > D4) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    platform::PowerState& power = platform::State();
    // Tested after the parameters, so a bad name or state still reports ERROR_INVALID_PARAMETER.
    // Refusal stops new requests only; requirements already held stay and can be released.
    if (power.refused) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    std::lock_guard guard(power.lock);
    if (power.held.size() >= platform::kMaxPowerRequirements) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    uintptr_t id = power.nextId++;
    // Requests for the same device are not merged: each gets its own entry and id and needs its
    // own release.
    power.held.push_back({id, {std::move(name), state}});
    SetLastError(ERROR_SUCCESS);
    return reinterpret_cast<HANDLE>(id);
}

DWORD ReleasePowerRequirement(HANDLE requirement) {
    platform::PowerState& power = platform::State();
    std::lock_guard guard(power.lock);
    auto id = reinterpret_cast<uintptr_t>(requirement);
    auto found = std::find_if(power.held.begin(), power.held.end(),
                              [id](const platform::HeldRequirement& entry) { return entry.id == id; });
    // The result is the error number itself; the last error is left alone. Ids count upward, so
    // releasing a handle twice finds nothing the second time and cannot hit a newer requirement.
    if (!requirement || found == power.held.end()) return ERROR_INVALID_PARAMETER;
    power.held.erase(found);
    return ERROR_SUCCESS;
}

void SystemIdleTimerReset() {
    ++platform::State().idleResets;
}

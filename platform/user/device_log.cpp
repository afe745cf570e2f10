// Sounds and cursor shapes are recorded: the headless device has neither speaker nor pointer.
#include "platform/user/device_log.h"

#include <mutex>

#include "platform/user.h"

namespace platform::user {
namespace {

// Beeps kept at most; older ones are dropped.
constexpr size_t kMaxBeeps = 1024;

struct DeviceLog {
    std::mutex lock;
    std::vector<UINT> beeps;
    uint64_t beepCount = 0;
    HCURSOR cursor = nullptr;
};

DeviceLog& Log() {
    static auto* log = new DeviceLog;  // lives until exit
    return *log;
}

}  // namespace

std::vector<UINT> BeepLog() {
    std::lock_guard guard(Log().lock);
    return Log().beeps;
}

void ClearBeepLog() {
    std::lock_guard guard(Log().lock);
    Log().beeps.clear();
}

uint64_t BeepCount() {
    std::lock_guard guard(Log().lock);
    return Log().beepCount;
}

uintptr_t CursorShape() {
    std::lock_guard guard(Log().lock);
    return reinterpret_cast<uintptr_t>(Log().cursor);
}

}  // namespace platform::user

BOOL MessageBeep(UINT type) {
    auto& log = platform::user::Log();
    std::lock_guard guard(log.lock);
    if (log.beeps.size() >= platform::user::kMaxBeeps) log.beeps.erase(log.beeps.begin());
    log.beeps.push_back(type);
    ++log.beepCount;
    return TRUE;
}

HCURSOR LoadCursorW(HINSTANCE, LPCWSTR name) {
    // The system cursors are their ids; no cursor resources of programs exist.
    if (name == IDC_ARROW || name == IDC_WAIT || name == IDC_IBEAM)
        return reinterpret_cast<HCURSOR>(const_cast<WCHAR*>(name));
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
}

HCURSOR SetCursor(HCURSOR cursor) {
    auto& log = platform::user::Log();
    std::lock_guard guard(log.lock);
    HCURSOR previous = log.cursor;
    log.cursor = cursor;
    return previous;
}

HCURSOR GetCursor() {
    auto& log = platform::user::Log();
    std::lock_guard guard(log.lock);
    return log.cursor;
}

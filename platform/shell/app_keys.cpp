// SHSetAppKeyWndAssoc: which window each application key goes to. The display backend routes
// the keys by AppKeyWindow.
#include <array>
#include <mutex>

#include "platform/shell.h"

namespace platform {
namespace {

constexpr BYTE kFirstAppKey = 0xC1;
constexpr BYTE kLastAppKey = 0xFE;

struct AppKeyTable {
    std::mutex lock;
    std::array<HWND, kLastAppKey - kFirstAppKey + 1> windows{};
};

AppKeyTable& Table() {
    static AppKeyTable* table = new AppKeyTable;  // may be used by static destructors
    return *table;
}

}  // namespace

HWND AppKeyWindow(BYTE key) {
    if (key < kFirstAppKey || key > kLastAppKey) return nullptr;
    AppKeyTable& table = Table();
    std::lock_guard guard(table.lock);
    return table.windows[key - kFirstAppKey];
}

}  // namespace platform

BOOL SHSetAppKeyWndAssoc(BYTE key, HWND window) {
    if (key < platform::kFirstAppKey || key > platform::kLastAppKey) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    platform::AppKeyTable& table = platform::Table();
    std::lock_guard guard(table.lock);
    table.windows[key - platform::kFirstAppKey] = window;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

// Accelerator tables: from the program's resources or built by the caller, and the
// translation of key messages into WM_COMMAND.
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/resources.h"
#include "platform/user.h"

namespace {

// A table larger than this is refused: the programs' tables hold a handful of keys.
constexpr int kMaxAccelerators = 1024;

// The mutex guards both the map and the counter. A handle is just the integer key of a map entry,
// not a pointer, so an unknown or destroyed handle misses the lookup instead of being
// dereferenced.
struct AcceleratorTables {
    std::mutex lock;
    std::unordered_map<uintptr_t, std::vector<ACCEL>> tables;
    uintptr_t next = 0x30000;
};

AcceleratorTables& Tables() {
    static auto* tables = new AcceleratorTables;  // lives until exit
    return *tables;
}

HACCEL Insert(std::vector<ACCEL> entries) {
    AcceleratorTables& t = Tables();
    std::lock_guard guard(t.lock);
    // Handles run 0x30000, 0x30004 and so on. The counter moves past each value given out, so
    // destroying 0x30000 does not make the next call return it again.
    uintptr_t value = t.next;
    while (t.tables.count(value)) value += 4;
    t.next = value + 4;
    t.tables.emplace(value, std::move(entries));
    return reinterpret_cast<HACCEL>(value);
}

bool KeyDown(int key) {
    // The high bit means the key is down; the mask drops the low toggle bit.
    return (GetKeyState(key) & 0x8000) != 0;
}

bool Matches(const ACCEL& entry, const MSG& message) {
    const bool alt = KeyDown(VK_MENU);
    if (entry.fVirt & FVIRTKEY) {
        if (message.message != WM_KEYDOWN && message.message != WM_SYSKEYDOWN) return false;
        if (WPARAM(entry.key) != message.wParam) return false;
        // Modifiers must match both ways: a Ctrl+S entry is refused when Shift is held too.
        return ((entry.fVirt & FSHIFT) != 0) == KeyDown(VK_SHIFT) &&
               ((entry.fVirt & FCONTROL) != 0) == KeyDown(VK_CONTROL) && ((entry.fVirt & FALT) != 0) == alt;
    }
    // A character entry matches the character as typed (WM_CHAR), Alt as given.
    if (message.message != WM_CHAR && message.message != WM_SYSCHAR) return false;
    // Shift and Ctrl are not compared here, because they already shape the character: 'a' and 'A'
    // arrive as different codes.
    return WPARAM(entry.key) == message.wParam && ((entry.fVirt & FALT) != 0) == alt;
}

}  // namespace

HACCEL LoadAcceleratorsW(HINSTANCE instance, LPCWSTR name) {
    const platform::AcceleratorTable* table = platform::FindAccelerators(instance, name);
    if (!table) return nullptr;
    std::vector<ACCEL> entries;
    entries.reserve(table->count);
    for (UINT i = 0; i < table->count; ++i) {
        const platform::AcceleratorEntry& e = table->entries[i];
        entries.push_back(ACCEL{e.flags, e.key, e.command});
    }
    // Each load stores a new table, so loading one name twice gives two handles, each destroyed
    // separately.
    return Insert(std::move(entries));
}

HACCEL CreateAcceleratorTableW(const ACCEL* entries, int count) {
    if (!entries || count <= 0 || count > kMaxAccelerators) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // The entries are copied, so the caller may free its array afterwards.
    return Insert(std::vector<ACCEL>(entries, entries + count));
}

BOOL DestroyAcceleratorTable(HACCEL table) {
    AcceleratorTables& t = Tables();
    std::lock_guard guard(t.lock);
    return t.tables.erase(reinterpret_cast<uintptr_t>(table)) ? TRUE : FALSE;
}

int TranslateAcceleratorW(HWND window, HACCEL table, MSG* message) {
    if (!window || !message) return 0;
    WORD command = 0;
    // Kept apart from the command because 0 is a possible command value.
    bool found = false;
    {
        AcceleratorTables& t = Tables();
        // The lock ends with this block, before SendMessageW: a window procedure that called back
        // into these functions would otherwise deadlock on the non-recursive mutex.
        std::lock_guard guard(t.lock);
        auto entries = t.tables.find(reinterpret_cast<uintptr_t>(table));
        if (entries == t.tables.end()) return 0;
        // Table order decides: the first matching entry wins.
        for (const ACCEL& entry : entries->second) {
            if (Matches(entry, *message)) {
                command = entry.cmd;
                found = true;
                break;
            }
        }
    }
    if (!found) return 0;
    // The high word 1 tells an accelerator from a menu choice.
    SendMessageW(window, WM_COMMAND, MAKEWPARAM(command, 1), 0);
    // The result reports that a key matched, whatever the window returned.
    return 1;
}

// The input-mode and shortcut-target calls of the kit.
#include "common/kit/window_shell.h"

#include <cstring>

#include "platform/shell.h"
#include "platform/text.h"

int SetInputMode(HWND window, DWORD mode, DWORD* readBack) {
    DWORD current = mode;
    const bool ok = SHSetImeMode(window, mode) >= 0 && SHGetImeMode(window, &current) >= 0;
    // The second call can fail after the first succeeded, so `current` is set back to the
    // requested mode before it is reported.
    if (!ok) current = mode;
    if (readBack) *readBack = current;
    return ok && current == mode ? 1 : 0;
}

BOOL GetShortcutTarget(WCHAR* path) {
    if (!path) return FALSE;
    // `path` is both input and result, so the target is first collected in a buffer of its own.
    WCHAR target[kShortcutPathUnits] = {};
    const BOOL found = SHGetShortcutTarget(path, target, kShortcutPathUnits);
    target[kShortcutPathUnits - 1] = 0;
    int n = found ? lstrlenW(target) : 0;
    int start = 0;
    // Each quote is tested separately, the closing one first. A quoted \app.exe has 10 units: n
    // drops to 9, start becomes 1 and 8 units are copied. A lone quote leaves length 0 and counts
    // as not found.
    if (n > 0 && target[n - 1] == u'"') --n;
    if (n > 0 && target[0] == u'"') start = 1;
    const int length = n - start;
    if (length < 1) {
        path[0] = 0;
        return FALSE;
    }
    std::memmove(path, target + start, size_t(length) * sizeof(WCHAR));
    path[length] = 0;
    return TRUE;
}

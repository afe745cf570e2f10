// The input method's context: one per window, holding the last finished composition.
#include <algorithm>
#include <cstring>

#include "platform/user/window_system.h"

using platform::user::TreeGuard;
using platform::user::TreeLock;

// A context handle is the window handle itself, so nothing is allocated and releasing only checks
// that the two still match. The finished text is read from the window under the tree lock; a call
// without a buffer returns its size in bytes.
HIMC ImmGetContext(HWND window) {
    TreeGuard guard(TreeLock());
    return platform::user::Find(window) ? reinterpret_cast<HIMC>(window) : nullptr;
}

BOOL ImmReleaseContext(HWND window, HIMC context) {
    return reinterpret_cast<HWND>(context) == window && IsWindow(window) ? TRUE : FALSE;
}

LONG ImmGetCompositionStringW(HIMC context, DWORD index, LPVOID out, DWORD bytes) {
    TreeGuard guard(TreeLock());
    platform::user::Window* w = platform::user::Find(reinterpret_cast<HWND>(context));
    if (!w) return IMM_ERROR_GENERAL;
    if (index == GCS_COMPSTR) return 0;  // compositions arrive finished
    if (index != GCS_RESULTSTR) return IMM_ERROR_GENERAL;
    const LONG size = LONG(w->imeResult.size() * sizeof(WCHAR));
    if (bytes == 0 || !out) return size;
    // Whole characters and no terminator: a 5-byte buffer takes two of three characters, 4 bytes.
    const size_t copied = std::min(size_t(bytes) / sizeof(WCHAR), w->imeResult.size()) * sizeof(WCHAR);
    std::memcpy(out, w->imeResult.data(), copied);
    return LONG(copied);
}

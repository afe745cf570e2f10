// GetModuleFileNameW: the running executable as the device sees it, in the program folder.
#include <algorithm>

#include "platform/errors.h"
#include "platform/files/device_root.h"
#include "platform/files/host_name.h"
#include "platform/files/name_fold.h"
#include "platform/kernel.h"

DWORD GetModuleFileNameW(HMODULE, LPWSTR out, DWORD size) {
    std::u16string name;
    if (!platform::files::Utf8ToUtf16(platform::files::ExecutableHostName(), &name) || name.empty()) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return 0;
    }
    std::u16string path = u"\\Program Files\\Pelicanterm\\" + name;
    if (!platform::files::EqualsNoCase(
            std::u16string_view(path).substr(path.size() - std::min<size_t>(4, path.size())), u".exe")) {
        path += u".exe";
    }
    if (!out || size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // A short buffer receives as much as fits with a terminator, and the result is its size.
    DWORD copied = DWORD(std::min<size_t>(path.size(), size - 1));
    path.copy(out, copied);
    out[copied] = 0;
    if (copied < path.size()) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    SetLastError(ERROR_SUCCESS);
    return copied;
}

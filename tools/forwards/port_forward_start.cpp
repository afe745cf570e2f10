/*
 * Finds the port-forwarding program in this program's own directory and starts it on a chosen
 * token. The token does not travel on the command line: its name is stored in the registry under
 * the current user, and the program is launched after that. A token outside the given folder ends
 * the call early, with no registry write and no message.
 */
#include "tools/forwards/port_forward_start.h"

#include <string_view>

#include "common/application_key.h"
#include "common/kit/message_box.h"
#include "platform/files.h"
#include "platform/kernel.h"
#include "platform/registry.h"
#include "platform/shell.h"
#include "platform/text.h"

namespace {

constexpr LPCWSTR kPortForwardProgram = u"Tubex.mobile.exe";
constexpr LPCWSTR kTokenExtension = u".pel";
constexpr LPCWSTR kProgramCaption = u"Pelicanterm/Mobile";
constexpr LPCWSTR kMissingProgramText =
    u"Failed to locate Pelicanterm/Mobile SSH port forwarding component.\n\nPlease check your "
    u"Pelicanterm/Mobile software installation and make sure all of its components are present.";

}  // namespace

bool PortForwardProgramPath(IDvWideString* path) {
    WCHAR module[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, module, MAX_PATH);
    // GetModuleFileNameW returns the buffer size when the path is cut off, so a length of MAX_PATH
    // is refused like a failure.
    if (length == 0 || length >= MAX_PATH) return false;
    std::u16string_view modulePath(module, length);
    const size_t slash = modulePath.rfind(u'\\');
    if (slash == std::u16string_view::npos) return false;
    // The backslash is kept: in "C:\App\x.exe" it is at index 6, so 7 characters, "C:\App\", are
    // copied before the program name.
    path->Assign(module, int32_t(slash + 1));
    path->Append(kPortForwardProgram, int32_t(std::char_traits<WCHAR>::length(kPortForwardProgram)));
    const DWORD attributes = GetFileAttributesW(path->Text());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool StartPortForwarding(HWND owner, LPCWSTR pfFolder, LPCWSTR tokenPath) {
    // The token's name: its path below the folder, without the extension.
    std::u16string_view folder(pfFolder ? pfFolder : u"");
    std::u16string_view name(tokenPath ? tokenPath : u"");
    // The folder must be an exact, case-sensitive prefix, with something left after it.
    if (folder.empty() || name.size() <= folder.size() || name.substr(0, folder.size()) != folder)
        return false;
    name.remove_prefix(folder.size());
    while (!name.empty() && name.front() == u'\\') name.remove_prefix(1);
    const std::u16string_view extension(kTokenExtension);
    // With folder "\ssh\pf", the token "\ssh\pf\Work\Mail.pel" becomes "Work\Mail". The extension
    // is matched without regard to case, and a name that is nothing but ".pel" stays whole.
    if (name.size() > extension.size() &&
        lstrcmpiW(std::u16string(name.substr(name.size() - extension.size())).c_str(), kTokenExtension) == 0)
        name.remove_suffix(extension.size());
    if (name.empty()) return false;
    const std::u16string text(name);

    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kApplicationKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                        nullptr) == ERROR_SUCCESS) {
        // REG_SZ sizes are in bytes and include the terminating null: "Work\Mail" has 9
        // characters, so 20 bytes are written.
        RegSetValueExW(key, kLastTubexValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                       DWORD((text.size() + 1) * sizeof(WCHAR)));
        RegCloseKey(key);
    }

    IDvWideString program;
    bool started = false;
    if (PortForwardProgramPath(&program)) {
        SHELLEXECUTEINFO info{};
        info.cbSize = sizeof info;
        // Asks for the process handle in `hProcess`, which the caller then owns and has to close.
        info.fMask = SEE_MASK_NOCLOSEPROCESS;
        info.lpVerb = u"open";
        info.lpFile = program.Text();
        info.nShow = SW_SHOWNORMAL;
        started = ShellExecuteExW(&info) != 0;
        // The handle is not kept: the platform reaps the child.
        if (info.hProcess) CloseHandle(info.hProcess);
    }
    if (!started) {
        IDvMessageBox box;
        box.Show(owner, kMissingProgramText, kProgramCaption, MB_OK | MB_ICONERROR);
    }
    return started;
}

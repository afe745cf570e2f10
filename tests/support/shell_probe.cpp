// Started by the shell tests through ShellExecuteExW: writes the command line it received
// (UTF-16) to "\Temp\probe.txt" of the device root it was given, and the number of descriptors
// above 2 it inherited to "\Temp\probe-fds.txt", and exits with its host argument count.
#include <dirent.h>

#include <cstdlib>
#include <string>

#include "platform/files.h"
#include "platform/shell.h"

namespace {

int InheritedDescriptors() {
    DIR* dir = opendir("/proc/self/fd");
    if (!dir) return -1;
    int count = 0;
    while (dirent* entry = readdir(dir)) {
        int fd = std::atoi(entry->d_name);
        if (fd > 2 && fd != dirfd(dir)) ++count;
    }
    closedir(dir);
    return count;
}

bool WriteDeviceFile(LPCWSTR name, const void* data, size_t size) {
    HANDLE file = CreateFileW(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    BOOL ok = WriteFile(file, data, DWORD(size), &written, nullptr);
    CloseHandle(file);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    std::string inherited = std::to_string(InheritedDescriptors());
    std::u16string line = platform::ProgramCommandLine(argc, argv);
    if (!WriteDeviceFile(u"\\Temp\\probe-fds.txt", inherited.data(), inherited.size())) return 100;
    if (!WriteDeviceFile(u"\\Temp\\probe.txt", line.data(), line.size() * sizeof(char16_t))) return 101;
    return argc;
}
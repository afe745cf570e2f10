// Creating the shell's soft-key bar from the program's menu resources.
#include "common/kit/dialog_menu_bar.h"

#include "platform/resources.h"
#include "platform/shell.h"

HWND CreateMenuBar(HWND window, UINT menuBarId) {
    SHMENUBARINFO info{};
    info.cbSize = sizeof info;
    info.hwndParent = window;
    info.hInstRes = platform::ProgramModule();
    if (menuBarId) {
        info.dwFlags = SHCMBF_HMENU;
        info.nToolBarId = menuBarId;
    } else {
        info.dwFlags = SHCMBF_EMPTYBAR;
    }
    // The shell fills hwndMB only on success. The bar is a window of its own, which the caller
    // keeps and destroys, as CloseSheet does.
    if (!SHCreateMenuBar(&info)) return nullptr;
    return info.hwndMB;
}

// Instance start-up: the hand-over of a port-forwarding token to the port-forwarding program,
// the hand-over of the command line to a running instance, and the main window.
#include <string_view>

#include "app/application.h"
#include "app/command_argument.h"
#include "app/command_ids.h"
#include "app/main_window.h"
#include "app/menu_bars.h"
#include "app/settings/data_home.h"
#include "app/single_instance.h"
#include "platform/display/display_backend.h"
#include "platform/kernel.h"
#include "platform/resources.h"
#include "tools/forwards/port_forward_start.h"

namespace {

// Port-forwarding tokens live in this folder of a data home; the port-forwarding program opens
// them. Case-sensitive, as the data home creates it.
constexpr std::u16string_view kPortForwardFolder = u"\\Pelicanterm\\ssh\\pf\\";
constexpr LPCWSTR kTokenExtension = u".pel";

constexpr UINT kMainClassStyle = CS_VREDRAW | CS_HREDRAW;
constexpr DWORD kMainExStyle = 0x80000000;  // WS_EX_NODRAG
constexpr DWORD kMainStyle = WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
constexpr DWORD kShellMainWindowValue = 4;
// A window handle with bit 0 set brings the window's owned windows to the front with it.
constexpr uintptr_t kWithOwnedWindows = 1;

// A port-forwarding token goes, with the command line exactly as received, to the
// port-forwarding program. True when that program was started.
bool HandOverPortForwardToken(LPCWSTR commandLine) {
    IDvWideString argument;
    if (!ParseCommandArgument(&argument, commandLine, kTokenExtension)) return false;
    if (std::u16string_view(argument.Text(), size_t(argument.length)).find(kPortForwardFolder) ==
        std::u16string_view::npos) {
        return false;
    }
    IDvWideString program;
    if (!PortForwardProgramPath(&program)) return false;
    SHELLEXECUTEINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOCLOSEPROCESS;
    info.lpVerb = u"open";
    info.lpFile = program.Text();
    info.lpParameters = commandLine;
    info.nShow = SW_SHOWNORMAL;
    if (ShellExecuteExW(&info) && info.hProcess) CloseHandle(info.hProcess);
    return true;
}

}  // namespace

bool IDvApplication::InitInstance(HINSTANCE module, LPCWSTR commandLine, int show) {
    if (commandLine && commandLine[0] && HandOverPortForwardToken(commandLine)) return false;
    const bool stored = StoreCommandLine(commandLine);

    instance = module;
    mainWindow = nullptr;
    AygshellOrdinal9();

    if (HWND running = FindRunningInstance()) {
        SetForegroundWindow(reinterpret_cast<HWND>(reinterpret_cast<uintptr_t>(running) | kWithOwnedWindows));
        if (stored) PostMessageW(running, WM_COMMAND, IDM_OPEN_COMMAND_LINE, 0);
        return false;
    }

    WNDCLASSW windowClass{};
    windowClass.style = kMainClassStyle;
    windowClass.lpfnWndProc = MainWindowClassProc;
    windowClass.hInstance = module;
    windowClass.hIcon = LoadIconW(module, MAKEINTRESOURCEW(IDI_PROGRAM));  // shared: the class keeps it
    windowClass.lpszClassName = kMainWindowClass;
    if (!RegisterClassW(&windowClass)) return false;

    HWND window =
        CreateWindowExW(kMainExStyle, kMainWindowClass, kMainWindowTitle, kMainStyle, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, module, this);
    if (!window) return false;
    mainWindow = window;
    AygshellOrdinal69(window, kShellMainWindowValue);
    platform::display::SetMainWindow(window);  // the desktop window's close button closes it
    SetMenuBar(*this, IDR_MENUBAR_IDLE);

    IDvWideString home;
    LoadHomeFolderPath(home);
    ValidateHomeFolder(options.homePath, home.Text());
    LoadSettings(true);

    ShowWindow(window, show);
    UpdateWindow(window);
    if (stored) PostMessageW(window, WM_COMMAND, IDM_OPEN_COMMAND_LINE, 0);
    return true;
}

void IDvApplication::LoadSettings(bool apply) {
    LoadOptions(options, mainWindow, apply);
}

// The host process of the port-forwarding program: the display, then the program's window and
// its message loop.
#include <string>

#include "platform/display/display_backend.h"
#include "platform/resources.h"
#include "platform/shell.h"
#include "platform/user.h"
#include "portforward/app/forwarder_app.h"

int main(int argc, char** argv) {
    std::u16string commandLine = platform::ProgramCommandLine(argc, argv);
    // The display has to be up before InitForwarderInstance runs, and Stop is reached whether or
    // not that call succeeds.
    platform::display::Start();
    int exitCode = 0;
    HINSTANCE module = platform::ProgramModule();
    if (InitForwarderInstance(module, commandLine.c_str(), SW_SHOWNORMAL)) {
        HACCEL accelerators = LoadAcceleratorsW(module, MAKEINTRESOURCEW(IDR_FORWARDER_ACCELERATORS));
        MSG message;
        while (GetMessageW(&message, nullptr, 0, 0) > 0) {
            // An accelerator key has already been sent as a command when TranslateAcceleratorW
            // returns nonzero, so dispatching it too would handle the key twice.
            if (g_forwarder.mainWindow && accelerators &&
                TranslateAcceleratorW(g_forwarder.mainWindow, accelerators, &message))
                continue;
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        // The loop ends on WM_QUIT, whose wParam carries the exit code; a failed start leaves 0.
        exitCode = int(message.wParam);
    }
    platform::display::Stop();
    return exitCode;
}

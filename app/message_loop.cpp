#include "app/message_loop.h"

bool TranslateProgramAccelerator(const IDvApplication& app, HACCEL accelerators, MSG* message) {
    if (!accelerators) return false;
    HWND target = app.mainWindow ? app.mainWindow : message->hwnd;
    return target && TranslateAcceleratorW(target, accelerators, message);
}

void DispatchProgramMessage(const IDvApplication& app, HACCEL accelerators, MSG* message) {
    if (TranslateProgramAccelerator(app, accelerators, message)) return;
    TranslateMessage(message);
    DispatchMessageW(message);
}

int RunMessageLoop(const IDvApplication& app, HACCEL accelerators) {
    MSG message{};
    BOOL result;
    // GetMessageW gives -1 on an invalid argument; only 0 (WM_QUIT) ends the loop.
    while ((result = GetMessageW(&message, nullptr, 0, 0)) != 0) {
        if (result < 0) continue;
        DispatchProgramMessage(app, accelerators, &message);
    }
    return int(message.wParam);
}

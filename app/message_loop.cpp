/*
 * Retrieves messages until WM_QUIT; each may first hide the sliding keybar, is then offered to the
 * accelerators, and is dispatched only if they decline it.
 */
#include "app/message_loop.h"

#include "app/sliding_keybar.h"

bool TranslateProgramAccelerator(const IDvApplication& app, HACCEL accelerators, MSG* message) {
    if (!accelerators) return false;
    // Without a main window the message's own window is the target; a thread message has neither
    // and goes on to dispatch.
    HWND target = app.mainWindow ? app.mainWindow : message->hwnd;
    return target && TranslateAcceleratorW(target, accelerators, message);
}

void DispatchProgramMessage(IDvApplication& app, HACCEL accelerators, MSG* message) {
    if (message->message == WM_LBUTTONDOWN && !app.keybar.stayOpen && IsSlidingKeybarVisible(app) &&
        message->hwnd != app.slidingKeybar->window)
        HideSlidingKeybar(app);
    if (TranslateProgramAccelerator(app, accelerators, message)) return;
    TranslateMessage(message);
    DispatchMessageW(message);
}

int RunMessageLoop(IDvApplication& app, HACCEL accelerators) {
    MSG message{};
    BOOL result;
    // GetMessageW gives -1 on an invalid argument; only 0 (WM_QUIT) ends the loop.
    while ((result = GetMessageW(&message, nullptr, 0, 0)) != 0) {
        if (result < 0) continue;
        DispatchProgramMessage(app, accelerators, &message);
    }
    return int(message.wParam);
}

#include "app/main_window.h"

#include "app/application.h"
#include "app/command_ids.h"
#include "app/command_line.h"

LRESULT MainWindowClassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* app = reinterpret_cast<IDvApplication*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == WM_CREATE) {
        app = static_cast<IDvApplication*>(reinterpret_cast<const CREATESTRUCTW*>(lParam)->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(app));
    }
    if (!app) return DefWindowProcW(window, message, wParam, lParam);
    return app->WindowProc(window, message, wParam, lParam);
}

LRESULT IDvApplication::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE:
            mainWindow = window;
            return 0;
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
                case IDM_EXIT:
                    DestroyWindow(window);
                    return 0;
                case IDM_OPEN_COMMAND_LINE: {
                    // The value is read once, whatever follows: a later start must not find it.
                    IDvWideString line;
                    TakeCommandLine(&line);
                    return 0;
                }
                default:
                    break;
            }
            break;
        case WM_DESTROY:
            mainWindow = nullptr;
            PostQuitMessage(0);
            return 0;
        default:
            break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

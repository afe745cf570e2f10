// The terminal program's application object: its instance, main window and the objects that
// live as long as the program. One exists per program (winmain.cpp); tests make their own.
#pragma once

#include <cstdint>
#include <memory>

#include "app/display_power.h"
#include "app/keybar.h"
#include "app/new_session_prompt.h"
#include "app/settings/options.h"
#include "app/terminal_screen_host.h"
#include "app/text_bar.h"
#include "platform/shell.h"
#include "platform/user.h"

// The main window's class and title; another instance recognises a running one by them.
constexpr LPCWSTR kMainWindowClass = u"PelicantermApp";
constexpr LPCWSTR kMainWindowTitle = u"Pelicanterm/Mobile";
// The program's icon resource, which the main window class carries.
constexpr UINT IDI_PROGRAM = 100;

struct IDvSlidingKeybar;

class IDvApplication {
  public:
    // Also creates the session record, which the host owns from then on.
    IDvApplication();
    IDvApplication(const IDvApplication&) = delete;
    IDvApplication& operator=(const IDvApplication&) = delete;
    virtual ~IDvApplication();

    // The main window's procedure (main_window.cpp).
    virtual LRESULT WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    // Brings the instance up (instance_startup.cpp). False when this process is to end without a
    // window: the port-forwarding program took the command line, a running instance was handed
    // it, or the main window could not be made.
    bool InitInstance(HINSTANCE module, LPCWSTR commandLine, int show);
    // The data home, the options and session defaults, the engine and the proxy
    // (instance_startup.cpp). apply is true while no session has a link.
    void LoadSettings(bool apply);

    HINSTANCE instance = nullptr;
    HWND mainWindow = nullptr;
    HWND focusWindow = nullptr;  // had the focus when the program was deactivated
    int32_t fullScreen = 0;
    HWND menuBar = nullptr;
    UINT menuBarId = 0;  // the resource the current bar was made from
    SHACTIVATEINFO activateInfo{};
    IDvTerminalScreenHost host;
    IDvOptions options;
    IDvTextBar textBar;
    IDvKeybarState keybar;
    std::unique_ptr<IDvSlidingKeybar> slidingKeybar;  // made when first shown
    IDvDisplayPower displayPower;
    // Quick connect; null until the program has the dialog (an address then connects at once).
    IDvNewSessionPrompt* newSessionPrompt = nullptr;
};

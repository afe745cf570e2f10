// The terminal-screen host: owns the program's terminal session for the program's life.
#pragma once

#include "terminal/session/terminal_session.h"

class IDvApplication;

class IDvTerminalScreenHost {
  public:
    // Takes the session, which nothing else owns.
    explicit IDvTerminalScreenHost(IDvTerminalSession* ownedSession) : session(ownedSession) {}
    IDvTerminalScreenHost(const IDvTerminalScreenHost&) = delete;
    IDvTerminalScreenHost& operator=(const IDvTerminalScreenHost&) = delete;
    // The link goes first (it may still report to the interpreter), then the session's name,
    // then the session.
    virtual ~IDvTerminalScreenHost();

    // Creates the terminal window, a child of the main window filling its client area, and
    // subclasses it for the session. False when the window cannot be made.
    bool CreateTerminalWindow(HWND parent);
    // What the terminal window passes on: link events go on to the application.
    virtual LRESULT OnHostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    HWND terminalWindow = nullptr;
    IDvTerminalSession* session;
    // Not owned: the application whose part of each link event follows the terminal window's.
    IDvApplication* application = nullptr;
};

// The terminal window's class.
constexpr LPCWSTR kTerminalWindowClass = u"IDvTerminalScreen";

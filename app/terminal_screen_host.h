// The terminal-screen host: owns the program's terminal session for the program's life.
#pragma once

#include "terminal/session/terminal_session.h"

class IDvTerminalScreenHost {
  public:
    // Takes the session, which nothing else owns.
    explicit IDvTerminalScreenHost(IDvTerminalSession* ownedSession) : session(ownedSession) {}
    IDvTerminalScreenHost(const IDvTerminalScreenHost&) = delete;
    IDvTerminalScreenHost& operator=(const IDvTerminalScreenHost&) = delete;
    // The link goes first (it may still report to the interpreter), then the session's name,
    // then the session.
    virtual ~IDvTerminalScreenHost();

    HWND terminalWindow = nullptr;
    IDvTerminalSession* session;
};

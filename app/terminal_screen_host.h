// The terminal-screen host: owns the program's terminal session for the program's life, makes
// the terminal window and completes what the terminal window passes on that needs the
// application: the macro-abort question, transfers the host computer asks for, link events.
#pragma once

#include <memory>

#include "common/strings.h"
#include "terminal/session/terminal_session.h"

class IDvApplication;
class IDvTransferDialogs;

class IDvTerminalScreenHost {
  public:
    // Takes the session, which nothing else owns.
    explicit IDvTerminalScreenHost(IDvTerminalSession* ownedSession) : session(ownedSession) {}
    IDvTerminalScreenHost(const IDvTerminalScreenHost&) = delete;
    IDvTerminalScreenHost& operator=(const IDvTerminalScreenHost&) = delete;
    // The link goes first (it may still report to the interpreter), then the session's name,
    // then the session.
    virtual ~IDvTerminalScreenHost();

    // Deletes the session's link (stopping and waiting for its threads), when it has one. Runs
    // on the UI thread while its message queue exists: the link's wait serves sent messages.
    void DeleteLink();
    // Creates the terminal window, a child of the main window filling its client area, and
    // subclasses it for the session. False when the window cannot be made.
    bool CreateTerminalWindow(HWND parent);
    // What the terminal window passes on: link events go on to the application.
    virtual LRESULT OnHostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // Every code counts as handled.
    void OnHostTerminalRequest(WPARAM code, LPARAM record);
    // A transfer request is kept and posted again, so that the host computer's sender goes on
    // before a dialog runs; the posted copy opens the dialog when the terminal window has the
    // focus, no modal dialog is open and the link is connected, and is dropped otherwise.
    void RunHostTransferRequest(WPARAM code, LPARAM record);

    HWND terminalWindow = nullptr;
    HWND transferProgressWindow = nullptr;  // set and cleared by the transfer windows
    IDvTerminalSession* session;
    // Not owned: the application whose part of each link event follows the terminal window's.
    IDvApplication* application = nullptr;
    // Not owned; null until the program has transfer dialogs.
    IDvTransferDialogs* transferDialogs = nullptr;

  private:
    struct PendingRequest {
        IDvWideString folder;
        IDvWideString text;
    };
    // Whether a transfer may open now.
    bool TransferMayOpen() const;
    std::unique_ptr<PendingRequest> pending_;
};

// The terminal window's class.
constexpr LPCWSTR kTerminalWindowClass = u"IDvTerminalScreen";

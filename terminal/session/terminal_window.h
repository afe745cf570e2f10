// The terminal window's own procedure: the subclass that the terminal-screen host installs on
// its "IDvTerminalScreen" child. It turns keys, characters, input-method results, taps and
// clipboard gestures into bytes for the link, answers the private requests of the screen, the
// interpreter and the macro runner (WM_TERMINAL_REQUEST), and does the session's part of every
// link event (WM_LINK_EVENT). Almost every message then goes on to the saved class procedure,
// the host's, which completes what needs the application.
//
// Everything here runs on the window's (the UI) thread. Link, interpreter, macro and transfer
// threads reach it by SendMessageW and wait for the handler; LINKSTATE_CLOSED and
// TERMREQ_MACRO_FINISHED are posted.
#pragma once

#include "platform/types.h"
#include "platform/user.h"

class IDvTerminalSession;
struct IDvSshConfirmPrompt;

// Puts the session in the window's user data and TerminalWindowProc in place of the class
// procedure, which the session keeps in savedWindowProc (its destructor puts it back).
void SubclassTerminalWindow(IDvTerminalSession* session, HWND window);

// The subclass procedure: the session in the window's user data handles the message; without
// one the message gets default processing.
LRESULT TerminalWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The message switch. Messages it does not consume go on to the session's savedWindowProc.
LRESULT OnWindowMessage(IDvTerminalSession* session, HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// WM_TERMINAL_REQUEST: true when the request was consumed here (the sending requests); the
// others go on to the host afterwards.
bool OnTerminalRequest(IDvTerminalSession* session, WPARAM code, LPARAM record);

// WM_LINK_EVENT, the session's part; the event always goes on to the host afterwards.
void OnLinkEvent(IDvTerminalSession* session, int code, LPARAM detail);

// Keyboard input: true when the message was handled here and must not reach the host.
bool OnKeyDown(IDvTerminalSession* session, UINT virtualKey, LPARAM keyData);
bool OnChar(IDvTerminalSession* session, WCHAR character);
bool OnImeComposition(IDvTerminalSession* session, LPARAM flags);

// Asks the host whether to stop the running macro (TERMREQ_CONFIRM_MACRO_ABORT). True when the
// user said yes.
bool ConfirmMacroAbort(IDvTerminalSession* session);

// LINKEVT_MESSAGE_BOX: the question of the record in the program's message box, owned by the
// terminal window; the button pressed goes into the record.
void ShowLinkMessageBox(IDvTerminalSession* session, IDvSshConfirmPrompt* record);

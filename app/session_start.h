// Session start and end at application level: the screen of a new session, opening its link,
// and what the application does when the link comes up or goes (menu bars, auto-login, the
// startup macro, closing open dialogs).
//
// Everything here runs on the UI thread. Link events other than LINKSTATE_CLOSED are sent by
// the link threads, which wait meanwhile; LINKSTATE_CLOSED arrives posted.
#pragma once

#include "app/application.h"
#include "terminal/session/session_settings.h"

// The terminal window (made when missing), a fresh screen from the configuration or, without
// one, from the session defaults, the defaults' virtual size, view flag 1 and the title.
void PrepareSessionScreen(IDvApplication& app, LPCWSTR sessionName, IDvSessionConfig* config);
// Starts the session of the configuration; takes the configuration and always deletes it.
void StartSession(IDvApplication& app, IDvSessionConfig* config, bool withCapture);
// The application's part of a link event, after the terminal window's.
void OnApplicationLinkEvent(IDvApplication& app, int code, LPARAM detail);
void OnSessionActivity(IDvApplication& app, bool connected);
// Asks for the SSH login user ID under the caption (null: the terminal program's). True with a
// non-empty answer in `userId` (in the code page).
bool PromptLoginUserId(IDvByteString& userId, LPCWSTR target, UINT codePage, HWND owner, LPCWSTR caption = nullptr);
// The auto-login lines ("#waitfor" the prompt, "#wait 490", the answer as a literal line) of
// the link's options; the record is freed either way.
void QueueAutoLogin(IDvApplication& app);
// The startup macro of the link's options, looked up as given, then in the macro folder, then
// there with ".txt"; a missing one is reported once.
void RunStartupMacro(IDvApplication& app, HWND owner);
// Adds every line of the macro file to the session's runner (its queue is dropped first unless
// appending: the runner that held it is deleted). False when the file cannot be read or an old
// runner's thread did not end.
bool LoadMacroFile(IDvApplication& app, LPCWSTR path, bool append);
void UpdateTitle(IDvApplication& app, bool force);
void GetSessionTitle(const IDvApplication& app, IDvWideString& out);
// Sends WM_CLOSE to every visible dialog owned, directly or not, by the main window.
void CloseChildDialogs(HWND mainWindow);

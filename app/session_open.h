// Opening a session from a text: the command line handed over by another instance, an item of
// the Recent menu, a session address. Token files start at once; session URLs go through quick
// connect for their link type.
#pragma once

#include "app/application.h"

// A token file or address-book address starts its token (an "ab" address is also kept in the
// recent sessions); a URL goes to NewSessionByType; an unknown scheme does nothing.
void OpenSessionArgument(IDvApplication& app, LPCWSTR text, bool capture);
// Command 1410. mode 0 (a link exists): the handed-over command line is only deleted. mode 1:
// it is taken and opened.
void OpenCommandLine(IDvApplication& app, int mode);
// The Recent item with that command: its text, and its item data as the capture flag.
void OpenRecentSession(IDvApplication& app, UINT id);
// Commands 1220 (Telnet), 1221 (TCP direct), 1222 (COM port), 1223 (modem) and 1230 (SSH): a
// session of that type, from the text when one is given; the address that describes it is kept
// in the recent sessions.
void NewSessionByType(IDvApplication& app, UINT command, LPCWSTR text, bool capture);
// Command 1210: the address book. A token chosen there starts, its address-book address kept in
// the recent sessions (without the capture flag); it captures when the token asks for it.
void OpenAddressBook(IDvApplication& app);

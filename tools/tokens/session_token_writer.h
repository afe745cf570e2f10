// Writing a session configuration as a session token: every element and attribute the token
// editors own, into an existing token document so that elements and attributes written by hand
// stay as they are. Passwords are written only in their stored (protected) form.
#pragma once

#include "platform/types.h"
#include "terminal/session/session_settings.h"
#include "tools/tokens/session_token.h"

struct IDvXmlNode;

// Writes the configuration below the token's root element. The link elements of the other
// connection types are removed; so are the hardware or software child of a COM port whose flow
// control does not use it. A session address is written without its password, which goes to
// AutoLogin/Password Send.
void WriteSessionToken(IDvXmlNode* root, const IDvSessionConfig& config);

// Writes the configuration into the token file through a replacing write, keeping what the file
// holds beyond it. False, with the file untouched, when the write fails or when an existing file
// is not a complete session token.
bool SaveSessionToken(LPCWSTR path, const IDvSessionConfig& config);

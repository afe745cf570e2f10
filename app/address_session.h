// A session configuration straight from a session address ("ssh://user@host:2222",
// "telnet://host", "tcp://host:7"): the session defaults of the link type with the address's
// host, port and credentials, as quick connect builds it when its page is left as prefilled.
#pragma once

#include "app/settings/session_defaults.h"
#include "net/url.h"
#include "terminal/session/session_settings.h"

// Null for a link type other than SSH, Telnet and TCP direct, or an address without a host.
// The scheme "ssh2", "ssh21" or "ssh1" chooses the SSH protocol preference.
IDvSessionConfig* BuildAddressSession(LinkType type, LPCWSTR text, IDvSessionDefaults& defaults);

// The port of the address; 0 when it has none, -1 when it is no port number from 0 to 65535.
int32_t UrlPortNumber(const IDvUrl& url);

// True when the address has a host that can be a host name or a dotted address and no port
// other than a number from 0 to 65535; otherwise shows a message naming the port or, for the
// host, the typed address, and gives false.
bool CheckSessionAddress(HWND owner, const IDvUrl& url, LPCWSTR typed);

// Shows that the scheme of the address is not one the program knows.
void ShowUnknownScheme(HWND owner, const IDvUrl& url, LPCWSTR typed);

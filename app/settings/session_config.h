// Building a session configuration: from a session token file, or from the session defaults
// when the user connects without one. Each link type has its builder, which creates the link
// options of that type and fills them from the token (or the defaults).
#pragma once

#include "app/settings/session_defaults.h"
#include "net/url.h"
#include "terminal/session/session_settings.h"
#include "tools/tokens/session_token.h"

// The link type of the Connection element: "TCPIP" (any case) by DefaultProtocol ("SSH" 1,
// "TCPDirect" 3, anything else 2), "COMPort" 5, "Modem" 6; otherwise LINK_NONE.
LinkType ReadTokenLinkType(IDvXmlNode* connection);

// The file name after the last backslash, without its last extension.
void SetSessionName(IDvSessionConfig& config, LPCWSTR path);

// Reads the token file into the configuration. forced (LINK_NONE: none) replaces a TCP/IP type
// by another TCP/IP type and must otherwise equal the token's type. Returns the link type, or
// LINK_NONE when the file is no complete token, the types do not fit or the reader refused the
// token; the configuration then has no link options, and reason (when given and empty) says
// what the reader refused first.
LinkType LoadSessionToken(IDvSessionConfig& config, LPCWSTR path, IDvSessionDefaults& defaults,
                          LinkType forced, IDvWideString* reason = nullptr);

// A configuration of the type from the defaults alone. False for an unknown type.
bool LoadSessionConfigFromDefaults(IDvSessionConfig& config, LinkType type, IDvSessionDefaults& defaults);

// The user and password of a session address: the SSH user ID and password, or for the other
// link types the auto-login responses (which enables auto-login).
void ApplyUrlCredentials(IDvSessionConfig& config, const IDvUrl& url);

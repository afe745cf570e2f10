// Reading a port-forwarding token: a session token whose Connection/TCPIP/SSH element holds a
// Tubex element with the gateway modes and the forward entries.
#pragma once

#include "platform/kernel.h"

class IDvForwardConnection;

// Fills the connection's host, user ID, password, SSH options, port and both forward lists
// from the file. False when the file or a required element is missing or the host is empty
// (what was filled stays; the caller deletes the connection). A forward whose text does not
// split, or a static one without target host, is skipped.
bool LoadForwardingToken(IDvForwardConnection& connection, LPCWSTR path);

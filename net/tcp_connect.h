// A blocking TCP connect of a socket to a dotted IPv4 address or a host name.
#pragma once

#include <cstdint>

#include "platform/net.h"

// False when the name does not resolve to an IPv4 address or the connect fails.
bool ConnectTcp(ws::SOCKET s, const char* host, int32_t port);

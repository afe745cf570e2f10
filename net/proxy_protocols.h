// The client side of each proxy protocol, run on a socket already connected to the proxy.
// Each returns Connected when the socket has become a clear channel to the destination: no
// byte of the destination's data is consumed.
#pragma once

#include "common/strings.h"
#include "net/proxy_messages.h"
#include "platform/net.h"

// HTTP CONNECT (RFC 9110 §9.3.6), without authentication.
ProxyOutcome ConnectThroughHttp(ws::SOCKET s, const char* destination, int port);
// SOCKS 4, resolving the destination here (its dotted address goes to addressText), or, with
// remoteNames, SOCKS 4a, where the proxy resolves names.
ProxyOutcome ConnectThroughSocks4(ws::SOCKET s, const char* destination, int port, bool remoteNames,
                                  IDvByteString* addressText);
// SOCKS 5 (RFC 1928), offering user-name authentication (RFC 1929) when a user name is set.
ProxyOutcome ConnectThroughSocks5(ws::SOCKET s, const char* destination, int port, const char* user,
                                  const char* pass);

// The SOCKS exchange on an accepted socket of a dynamic forward: the request read with a time
// limit per piece, the exchange's own answers sent as they fall due, and the final reply.
#pragma once

#include <cstdint>

#include "platform/net.h"
#include "portforward/forwarding/socks_request_reader.h"

// Reads one request into reader (its version, host and port). False on a failed, refused or
// incomplete request, a silent client (kSocksWaitMilliseconds per piece) or a closed socket;
// the reader's version then tells which failure reply is due.
bool ReadSocksRequest(ws::SOCKET s, IDvSocksRequestReader& reader);
// The final reply for the version (nothing for 0). False when it cannot be sent.
bool SendSocksReply(ws::SOCKET s, uint8_t version, bool success);

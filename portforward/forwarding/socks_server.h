// The SOCKS exchange on an accepted socket of a dynamic forward: the request read within one
// time limit for the whole, the exchange's own answers sent as they fall due, and the final reply.
#pragma once

#include <cstdint>

#include "platform/kernel.h"
#include "platform/net.h"
#include "portforward/forwarding/socks_request_reader.h"

// Reads one request into reader (its version, host and port). False on a failed, refused or
// incomplete request, a client that has not sent it whole kSocksRequestMilliseconds after the
// start tick (GetTickCount), or a closed socket; the reader's version then tells which failure
// reply is due.
bool ReadSocksRequest(ws::SOCKET s, IDvSocksRequestReader& reader, DWORD startTick);

// Hands n bytes just received into the reader's free space to it and sends the answers it
// makes: NeedMore while the request is not whole.
IDvSocksRequestReader::Status AdvanceSocksRequest(ws::SOCKET s, IDvSocksRequestReader& reader,
                                                  int32_t received);
// The final reply for the version (nothing for 0). False when it cannot be sent.
bool SendSocksReply(ws::SOCKET s, uint8_t version, bool success);

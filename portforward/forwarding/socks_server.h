// The SOCKS exchange on an accepted socket of a dynamic forward: the request read with a time
// limit per piece, the exchange's own answers sent as they fall due, and the final reply.
#pragma once

#include <cstdint>
#include <mutex>
#include <unordered_set>

#include "platform/kernel.h"
#include "platform/net.h"
#include "portforward/forwarding/socks_request_reader.h"

// Reads one request into reader (its version, host and port). False on a failed, refused or
// incomplete request, a client that has not sent it whole kSocksRequestMilliseconds after the
// start tick (GetTickCount), or a closed socket; the reader's version then tells which failure
// reply is due.
bool ReadSocksRequest(ws::SOCKET s, IDvSocksRequestReader& reader, DWORD startTick);

// The client sockets whose request is being read, so that closing the forwarder wakes every
// one of them, and so that no more than kMaxSocksNegotiations run at once.
class IDvSocksNegotiations {
  public:
    // False when the bound is reached or CloseAll has run.
    bool Add(ws::SOCKET s);
    // Takes the socket back for its reader; false when CloseAll closed it already.
    bool Take(ws::SOCKET s);
    // Closes every socket held and refuses new ones.
    void CloseAll();

  private:
    std::mutex lock_;
    std::unordered_set<ws::SOCKET> sockets_;
    bool closed_ = false;
};
// The final reply for the version (nothing for 0). False when it cannot be sent.
bool SendSocksReply(ws::SOCKET s, uint8_t version, bool success);

// What a proxy exchange ends with, the texts shown for it, and the limits of the exchange.
#pragma once

#include <cstdint>

// The proxy's first answer to a request must begin within this time; the rest of an answer
// that has begun is read without a time-out (closing the socket ends such a read).
constexpr int kProxyAnswerWaitSeconds = 60;
// SOCKS 5 host names and RFC 1929 user names and passwords carry a one-byte length
// (RFC 1928 §5, RFC 1929 §2): longer ones are refused before anything is sent.
constexpr int32_t kMaxSocksFieldLength = 255;

enum class ProxyOutcome {
    Connected,
    InvalidProxyAddress,
    CannotConnect,
    InvalidDestination,
    Rejected,
    AuthenticationFailed,
    Unrecognizable,
};

// The text shown for a failure (null for Connected).
const char* ProxyOutcomeText(ProxyOutcome outcome);

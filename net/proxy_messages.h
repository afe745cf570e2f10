// What a proxy exchange ends with, the texts shown for it, and the limits of the exchange.
#pragma once

#include <cstdint>

// Every read of a proxy's answer waits this long at most for its next bytes.
constexpr int kProxyAnswerWaitSeconds = 60;
// The head of an HTTP CONNECT answer (status line and header lines) may not be longer: a proxy
// that sends more is not answering the request.
constexpr int32_t kMaxHttpReplyHeadBytes = 16384;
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

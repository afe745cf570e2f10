// What the ping dialog asks for and the ping link runs.
#pragma once

#include <cstdint>

#include "common/strings.h"

struct IDvPingRequest {
    IDvByteString targetHost;    // 8-bit text in the system code page, trimmed
    int32_t replyTimeout = 900;  // milliseconds for each reply
    int32_t packetSize = 32;     // bytes of echo data
    bool audioFeedback = true;   // BEL for every reply that came back whole
    bool traceRoute = false;
};

// Socket reads and writes of the proxy exchanges.
#pragma once

#include <cstdint>

#include "platform/net.h"
#include "platform/types.h"

// Sends the whole block; false when the send fails.
bool ProxySend(ws::SOCKET s, const void* data, int32_t n);
// Waits until the proxy's answer begins (data or end of stream), for kProxyAnswerWaitSeconds at
// most; false on time-out or failure.
bool ProxyWaitForAnswer(ws::SOCKET s);
// Reads exactly n bytes over as many segments as the proxy sends them in, each awaited for
// kProxyAnswerWaitSeconds at most. Returns the number of bytes read before the connection ended,
// failed or fell silent (n when complete).
int32_t ProxyReceiveExactly(ws::SOCKET s, BYTE* buffer, int32_t n);
// Reads one byte, awaited for kProxyAnswerWaitSeconds at most; false when the connection ended,
// failed or fell silent.
bool ProxyReceiveByte(ws::SOCKET s, char* c);

/*
 * Maps a socket error number to a fixed sentence, with some related codes sharing one. The texts
 * are string literals that the caller must not free, and an unlisted number gives null, zero
 * included.
 */
#include "net/connect_error.h"

#include "platform/net/wsa_errors.h"

const char* ConnectErrorText(int error) {
    switch (error) {
        case ws::WSAECONNREFUSED:
            return "Connection refused.";
        case ws::WSAETIMEDOUT:
            return "Connection timed out.";
        case ws::WSAEHOSTUNREACH:
        case ws::WSAEHOSTDOWN:
            return "Host unreachable.";
        case ws::WSAENETUNREACH:
        case ws::WSAENETDOWN:
            return "Network unreachable.";
        case ws::WSAECONNRESET:
            return "Connection reset by peer.";
        case ws::WSAEADDRNOTAVAIL:
            return "Address not available.";
        default:
            return nullptr;
    }
}

/*
 * Translates host errno values into the platform's socket error numbers and reports a failure the
 * way socket calls do: last error set, -1 returned. The translation is a plain switch without
 * state, and FailWithErrno chains it with FailWith. Call FailWithErrno straight after the failed
 * host call, since other library calls in between may overwrite errno.
 */
#include "platform/net/host_errors.h"

#include <cerrno>

#include "platform/kernel.h"
#include "platform/net/wsa_errors.h"

namespace platform::net {

// Several host errors share one result, so the translation cannot be reversed: EMFILE and ENFILE
// both become WSAEMFILE.
int SocketErrorFromErrno(int error) {
    switch (error) {
        case EINTR:
            return ws::WSAEINTR;
        // A descriptor that is not open is reported like one that is not a socket, the same number
        // as ENOTSOCK below.
        case EBADF:
            return ws::WSAENOTSOCK;
        case EACCES:
        case EPERM:
            return ws::WSAEACCES;
        case EFAULT:
            return ws::WSAEFAULT;
        case EINVAL:
            return ws::WSAEINVAL;
        case EMFILE:
        case ENFILE:
            return ws::WSAEMFILE;
        // On Linux EWOULDBLOCK has the same value as EAGAIN, so a label of its own would be a
        // duplicate case and would not compile.
        case EAGAIN:
            return ws::WSAEWOULDBLOCK;
        case EINPROGRESS:
            return ws::WSAEINPROGRESS;
        case EALREADY:
            return ws::WSAEALREADY;
        case ENOTSOCK:
            return ws::WSAENOTSOCK;
        case EDESTADDRREQ:
            return ws::WSAEDESTADDRREQ;
        case EMSGSIZE:
            return ws::WSAEMSGSIZE;
        case EPROTOTYPE:
            return ws::WSAEPROTOTYPE;
        case ENOPROTOOPT:
            return ws::WSAENOPROTOOPT;
        case EPROTONOSUPPORT:
            return ws::WSAEPROTONOSUPPORT;
        case ESOCKTNOSUPPORT:
            return ws::WSAESOCKTNOSUPPORT;
        case EOPNOTSUPP:
            return ws::WSAEOPNOTSUPP;
        case EPFNOSUPPORT:
            return ws::WSAEPFNOSUPPORT;
        case EAFNOSUPPORT:
            return ws::WSAEAFNOSUPPORT;
        case EADDRINUSE:
            return ws::WSAEADDRINUSE;
        case EADDRNOTAVAIL:
            return ws::WSAEADDRNOTAVAIL;
        case ENETDOWN:
            return ws::WSAENETDOWN;
        case ENETUNREACH:
            return ws::WSAENETUNREACH;
        case ENETRESET:
            return ws::WSAENETRESET;
        case ECONNABORTED:
            return ws::WSAECONNABORTED;
        // A send after the peer reset the connection gives EPIPE on Linux, WSAECONNRESET on the
        // platform (a local shutdown is told apart by the caller).
        case EPIPE:
        case ECONNRESET:
            return ws::WSAECONNRESET;
        case ENOBUFS:
        case ENOMEM:
            return ws::WSAENOBUFS;
        case EISCONN:
            return ws::WSAEISCONN;
        case ENOTCONN:
            return ws::WSAENOTCONN;
        case ESHUTDOWN:
            return ws::WSAESHUTDOWN;
        case ETIMEDOUT:
            return ws::WSAETIMEDOUT;
        case ECONNREFUSED:
            return ws::WSAECONNREFUSED;
        case ELOOP:
            return ws::WSAELOOP;
        case ENAMETOOLONG:
            return ws::WSAENAMETOOLONG;
        case EHOSTDOWN:
            return ws::WSAEHOSTDOWN;
        case EHOSTUNREACH:
            return ws::WSAEHOSTUNREACH;
        // Zero lands here too and becomes WSAEINVAL, so ask only after a call has really failed.
        default:
            return ws::WSAEINVAL;
    }
}

int FailWith(int error) {
    SetLastError(DWORD(error));
    return -1;
}

int FailWithErrno() {
    // errno is read as the argument, before SetLastError runs, so nothing done there can disturb
    // it.
    return FailWith(SocketErrorFromErrno(errno));
}

}  // namespace platform::net

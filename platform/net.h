// Sockets of the device platform: the Windows Sockets 2 calls, structures and numbers, in the
// namespace ws because their names clash with the POSIX ones. Do not include this header in a
// file that also includes the host's socket headers (<sys/socket.h>, <netinet/in.h>, <netdb.h>,
// <sys/ioctl.h>): their macros reuse these names with other values.
//
// Behaviour kept from the platform where Linux differs:
// - SOCKET is a handle of the layer, not a descriptor. closesocket from any thread makes every
//   call blocked on that socket return at once (recv, send, accept and connect fail with
//   WSAEINTR; select returns and reports the socket in the sets it was asked for), and the
//   descriptor is released only when no call is inside it any more. Socket numbers are never
//   reused, so a stale number gives WSAENOTSOCK rather than reaching another socket.
// - Sends never raise SIGPIPE. A blocking send sends the whole buffer or fails, and concurrent
//   sends on one socket never interleave. A non-blocking call that cannot proceed fails with
//   WSAEWOULDBLOCK.
// - SO_RCVTIMEO and SO_SNDTIMEO (milliseconds as a DWORD, 0 for none) and select's time-out
//   follow the platform clock (platform/clock.h); an expired receive or send fails with
//   WSAETIMEDOUT.
// - select takes sets of up to FD_SETSIZE sockets whatever their numbers. A failed
//   non-blocking connect is reported in the exception set only; urgent data too.
// - ioctlsocket(SIOCATMARK) gives TRUE when no urgent data is waiting, FALSE when an urgent
//   byte is there to be read with MSG_OOB (the inverse of Linux's query).
// - The last WSACleanup closes every socket still open.
#pragma once

// Take the host's select macros out of the way: glibc's <stdlib.h> pulls in <sys/select.h>,
// whose FD_SET, FD_ISSET, FD_CLR, FD_ZERO and FD_SETSIZE macros would rewrite the calls below.
// Including it first makes later inclusions no-ops.
#include <sys/select.h>
#undef FD_SET
#undef FD_CLR
#undef FD_ISSET
#undef FD_ZERO
#undef FD_SETSIZE

#include <bit>
#include <cstddef>
#include <cstdint>

#include "platform/net/wsa_errors.h"
#include "platform/types.h"

namespace ws {

using u_char = unsigned char;
using u_short = unsigned short;
using u_int = unsigned int;
using u_long = uint32_t;  // 32 bits on the device

using SOCKET = UINT_PTR;
constexpr SOCKET INVALID_SOCKET = ~SOCKET(0);
constexpr int SOCKET_ERROR = -1;

// ---- start-up
constexpr int WSADESCRIPTION_LEN = 256;
constexpr int WSASYS_STATUS_LEN = 128;
struct WSADATA {
    WORD wVersion;
    WORD wHighVersion;
    char szDescription[WSADESCRIPTION_LEN + 1];
    char szSystemStatus[WSASYS_STATUS_LEN + 1];
    unsigned short iMaxSockets;
    unsigned short iMaxUdpDg;
    char* lpVendorInfo;
};
// Returns 0 or the error number (not through WSAGetLastError). Versions 1.1 to 2.2.
int WSAStartup(WORD versionRequested, WSADATA* data);
int WSACleanup();
// The thread's last error, shared with GetLastError as on the platform.
int WSAGetLastError();
void WSASetLastError(int error);

// ---- families, types, protocols
constexpr int AF_UNSPEC = 0;
constexpr int AF_INET = 2;
constexpr int AF_INET6 = 23;
constexpr int PF_INET = AF_INET;
constexpr int SOCK_STREAM = 1;
constexpr int SOCK_DGRAM = 2;
constexpr int SOCK_RAW = 3;
constexpr int IPPROTO_IP = 0;
constexpr int IPPROTO_ICMP = 1;
constexpr int IPPROTO_TCP = 6;
constexpr int IPPROTO_UDP = 17;

// Addresses in host order; compare with values in network order through htonl.
constexpr u_long INADDR_ANY = 0x00000000;
constexpr u_long INADDR_LOOPBACK = 0x7F000001;
constexpr u_long INADDR_BROADCAST = 0xFFFFFFFF;
constexpr u_long INADDR_NONE = 0xFFFFFFFF;

constexpr int MSG_OOB = 0x1;
constexpr int MSG_PEEK = 0x2;
constexpr int MSG_DONTROUTE = 0x4;

constexpr int SD_RECEIVE = 0;
constexpr int SD_SEND = 1;
constexpr int SD_BOTH = 2;

constexpr int SOMAXCONN = 0x7FFFFFFF;

// ---- options
constexpr int SOL_SOCKET = 0xFFFF;
constexpr int SO_DEBUG = 0x0001;
constexpr int SO_ACCEPTCONN = 0x0002;
constexpr int SO_REUSEADDR = 0x0004;
constexpr int SO_KEEPALIVE = 0x0008;
constexpr int SO_DONTROUTE = 0x0010;
constexpr int SO_BROADCAST = 0x0020;
constexpr int SO_LINGER = 0x0080;
constexpr int SO_OOBINLINE = 0x0100;
constexpr int SO_DONTLINGER = int(~SO_LINGER);
constexpr int SO_SNDBUF = 0x1001;
constexpr int SO_RCVBUF = 0x1002;
constexpr int SO_SNDTIMEO = 0x1005;
constexpr int SO_RCVTIMEO = 0x1006;
constexpr int SO_ERROR = 0x1007;
constexpr int SO_TYPE = 0x1008;
constexpr int TCP_NODELAY = 0x0001;

struct linger {
    u_short l_onoff;
    u_short l_linger;  // seconds
};

// ---- ioctlsocket commands
constexpr LONG FIONREAD = LONG(0x4004667FU);
constexpr LONG FIONBIO = LONG(0x8004667EU);
constexpr LONG SIOCATMARK = LONG(0x40047307U);

// ---- addresses
struct in_addr {
    u_long s_addr;  // network order
};

struct sockaddr {
    u_short sa_family;
    char sa_data[14];
};

struct sockaddr_in {
    short sin_family;
    u_short sin_port;  // network order
    in_addr sin_addr;
    char sin_zero[8];
};

struct hostent {
    char* h_name;
    char** h_aliases;
    short h_addrtype;
    short h_length;
    char** h_addr_list;  // null-terminated; each entry points at h_length bytes in network order
};

constexpr int AI_PASSIVE = 0x1;
constexpr int AI_CANONNAME = 0x2;
constexpr int AI_NUMERICHOST = 0x4;

struct addrinfo {
    int ai_flags;
    int ai_family;
    int ai_socktype;
    int ai_protocol;
    size_t ai_addrlen;
    char* ai_canonname;
    sockaddr* ai_addr;
    addrinfo* ai_next;
};

// getaddrinfo's results are these socket error numbers.
constexpr int EAI_AGAIN = WSATRY_AGAIN;
constexpr int EAI_BADFLAGS = WSAEINVAL;
constexpr int EAI_FAIL = WSANO_RECOVERY;
constexpr int EAI_FAMILY = WSAEAFNOSUPPORT;
constexpr int EAI_MEMORY = WSA_NOT_ENOUGH_MEMORY;
constexpr int EAI_NONAME = WSAHOST_NOT_FOUND;
constexpr int EAI_NODATA = EAI_NONAME;
constexpr int EAI_SERVICE = WSATYPE_NOT_FOUND;
constexpr int EAI_SOCKTYPE = WSAESOCKTNOSUPPORT;

struct timeval {
    LONG tv_sec;
    LONG tv_usec;
};

// ---- socket sets: a count and an array, so socket numbers set no limit
constexpr u_int FD_SETSIZE = 64;
struct fd_set {
    u_int fd_count;
    SOCKET fd_array[FD_SETSIZE];
};

inline void FD_ZERO(fd_set* set) {
    set->fd_count = 0;
}
inline int FD_ISSET(SOCKET s, const fd_set* set) {
    for (u_int i = 0; i < set->fd_count; ++i)
        if (set->fd_array[i] == s) return 1;
    return 0;
}
// Adds the socket unless it is already there or the set is full.
inline void FD_SET(SOCKET s, fd_set* set) {
    if (!FD_ISSET(s, set) && set->fd_count < FD_SETSIZE) set->fd_array[set->fd_count++] = s;
}
inline void FD_CLR(SOCKET s, fd_set* set) {
    u_int kept = 0;
    for (u_int i = 0; i < set->fd_count; ++i)
        if (set->fd_array[i] != s) set->fd_array[kept++] = set->fd_array[i];
    set->fd_count = kept;
}

// ---- calls (SOCKET_ERROR or INVALID_SOCKET on failure, with WSAGetLastError set)
SOCKET socket(int af, int type, int protocol);
int closesocket(SOCKET s);
int connect(SOCKET s, const sockaddr* name, int nameLength);
int bind(SOCKET s, const sockaddr* name, int nameLength);
int listen(SOCKET s, int backlog);
SOCKET accept(SOCKET s, sockaddr* address, int* addressLength);
int send(SOCKET s, const char* buffer, int length, int flags);
int recv(SOCKET s, char* buffer, int length, int flags);
int shutdown(SOCKET s, int how);
// nfds is ignored. A null time-out waits without limit. Returns the number of set entries
// that are ready, 0 on time-out; the sets are reduced to the ready sockets.
int select(int nfds, fd_set* readSet, fd_set* writeSet, fd_set* exceptSet, const timeval* timeout);
int ioctlsocket(SOCKET s, LONG command, u_long* argument);
int setsockopt(SOCKET s, int level, int name, const char* value, int length);
int getsockopt(SOCKET s, int level, int name, char* value, int* length);
int getsockname(SOCKET s, sockaddr* name, int* nameLength);
int getpeername(SOCKET s, sockaddr* name, int* nameLength);

// ---- names (IPv4). The hostent returned belongs to the calling thread and stays valid
// until its next gethostbyname or gethostbyaddr.
hostent* gethostbyname(const char* name);
hostent* gethostbyaddr(const char* address, int length, int type);
// Returns 0 or an EAI_ number (also set as the last error). Free the list with freeaddrinfo.
int getaddrinfo(const char* node, const char* service, const addrinfo* hints, addrinfo** result);
void freeaddrinfo(addrinfo* list);
// "a.b.c.d" in network order; the shorter forms "a.b.c", "a.b" and "a" and octal or hex parts
// are accepted as on the platform. INADDR_NONE when the text is not an address.
u_long inet_addr(const char* text);
// The dotted form in a buffer of the calling thread, valid until its next call.
char* inet_ntoa(in_addr address);
// The dotted form written to the caller's buffer (at least 16 bytes); returns the end of the text.
constexpr size_t kIpv4AddressTextBytes = 16;
char* RtlIpv4AddressToStringA(const in_addr* address, char* buffer);

constexpr u_short htons(u_short v) {
    if constexpr (std::endian::native == std::endian::big) return v;
    return u_short((v << 8) | (v >> 8));
}
constexpr u_short ntohs(u_short v) {
    return htons(v);
}
constexpr u_long htonl(u_long v) {
    if constexpr (std::endian::native == std::endian::big) return v;
    return (v << 24) | ((v << 8) & 0x00FF0000u) | ((v >> 8) & 0x0000FF00u) | (v >> 24);
}
constexpr u_long ntohl(u_long v) {
    return htonl(v);
}

}  // namespace ws

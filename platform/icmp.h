// ICMP echo of the device platform (the iphlpapi calls): an echo request to an IPv4 address
// with a time-out and IP options (TTL), and its reply record. On Linux an ICMP handle is an
// unprivileged ping socket where net.ipv4.ping_group_range admits the caller's group, else a
// raw ICMP socket (CAP_NET_RAW); where neither is allowed IcmpCreateFile fails with
// ERROR_ACCESS_DENIED.
#pragma once

#include "platform/types.h"

using IPAddr = ULONG;  // network order

struct IP_OPTION_INFORMATION {
    BYTE Ttl;
    BYTE Tos;
    BYTE Flags;
    BYTE OptionsSize;  // IP options other than the TTL are not sent
    BYTE* OptionsData;
};

struct ICMP_ECHO_REPLY {
    IPAddr Address;       // who answered: the target, or the router of an ICMP error
    ULONG Status;         // IP_SUCCESS or an IP_ status
    ULONG RoundTripTime;  // milliseconds
    USHORT DataSize;
    USHORT Reserved;
    void* Data;                     // inside the reply buffer, after the record
    IP_OPTION_INFORMATION Options;  // the reply's TTL
};

// Reply statuses and errors (GetLastError after a failed IcmpSendEcho).
constexpr ULONG IP_SUCCESS = 0;
constexpr ULONG IP_BUF_TOO_SMALL = 11001;
constexpr ULONG IP_DEST_NET_UNREACHABLE = 11002;
constexpr ULONG IP_DEST_HOST_UNREACHABLE = 11003;
constexpr ULONG IP_DEST_PROT_UNREACHABLE = 11004;
constexpr ULONG IP_DEST_PORT_UNREACHABLE = 11005;
constexpr ULONG IP_NO_RESOURCES = 11006;
constexpr ULONG IP_BAD_OPTION = 11007;
constexpr ULONG IP_HW_ERROR = 11008;
constexpr ULONG IP_PACKET_TOO_BIG = 11009;
constexpr ULONG IP_REQ_TIMED_OUT = 11010;
constexpr ULONG IP_BAD_REQ = 11011;
constexpr ULONG IP_BAD_ROUTE = 11012;
constexpr ULONG IP_TTL_EXPIRED_TRANSIT = 11013;
constexpr ULONG IP_TTL_EXPIRED_REASSEM = 11014;
constexpr ULONG IP_PARAM_PROBLEM = 11015;
constexpr ULONG IP_SOURCE_QUENCH = 11016;
constexpr ULONG IP_GENERAL_FAILURE = 11050;

// The reply buffer holds one record, the echoed data and 8 more bytes (the part of an ICMP
// error message that carries the original request).
constexpr DWORD kIcmpErrorDataBytes = 8;

// INVALID_HANDLE_VALUE with GetLastError set when no ICMP socket can be had.
HANDLE IcmpCreateFile();
// Closing from another thread ends an IcmpSendEcho in progress on the handle at once (it fails
// with ERROR_INVALID_HANDLE).
BOOL IcmpCloseHandle(HANDLE handle);
// Sends one echo request with `requestSize` bytes of data and waits up to `timeout` ms (on the
// platform clock) for its answer. Returns 1 with the record at the start of `replyBuffer` when
// the target answered (IP_SUCCESS) or an ICMP error came back for the request (its status,
// its sender's address); 0 with GetLastError IP_REQ_TIMED_OUT when nothing came,
// IP_BUF_TOO_SMALL when the answer's data does not fit, ERROR_INVALID_PARAMETER when the
// buffer is smaller than a record and kIcmpErrorDataBytes.
DWORD IcmpSendEcho(HANDLE handle, IPAddr destination, LPVOID requestData, WORD requestSize,
                   IP_OPTION_INFORMATION* options, LPVOID replyBuffer, DWORD replySize, DWORD timeout);

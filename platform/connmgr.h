// The connection manager of the device platform: the calls that bring up a data connection
// (cellular and other dial-up networks) before a socket connects. On Linux the network is
// already up, so a connection is connected as soon as it is asked for; tests script other
// outcomes through platform/net/connmgr_script.h.
#pragma once

#include "platform/types.h"

// ---- request parameters (CONNMGR_CONNECTIONINFO::dwParams)
constexpr DWORD CONNMGR_PARAM_GUIDDESTNET = 0x1;
constexpr DWORD CONNMGR_PARAM_MAXCOST = 0x2;
constexpr DWORD CONNMGR_PARAM_MINRCVBW = 0x4;
constexpr DWORD CONNMGR_PARAM_MAXCONNLATENCY = 0x8;

// ---- request flags: which proxies the connection may go through
constexpr DWORD CONNMGR_FLAG_PROXY_HTTP = 0x1;
constexpr DWORD CONNMGR_FLAG_PROXY_WAP = 0x2;
constexpr DWORD CONNMGR_FLAG_PROXY_SOCKS4 = 0x4;
constexpr DWORD CONNMGR_FLAG_PROXY_SOCKS5 = 0x8;
constexpr DWORD CONNMGR_FLAG_SUSPEND_AWARE = 0x10;
constexpr DWORD CONNMGR_FLAG_REGISTERED_HOME = 0x20;
constexpr DWORD CONNMGR_FLAG_NO_ERROR_MSGS = 0x40;

// ---- priorities
constexpr DWORD CONNMGR_PRIORITY_VOICE = 0x20000;
constexpr DWORD CONNMGR_PRIORITY_USERINTERACTIVE = 0x08000;
constexpr DWORD CONNMGR_PRIORITY_USERBACKGROUND = 0x02000;
constexpr DWORD CONNMGR_PRIORITY_USERIDLE = 0x00800;
constexpr DWORD CONNMGR_PRIORITY_HIPRIBKGND = 0x00200;
constexpr DWORD CONNMGR_PRIORITY_IDLEBKGND = 0x00080;
constexpr DWORD CONNMGR_PRIORITY_EXTERNAL_INTERACTIVE = 0x00020;
constexpr DWORD CONNMGR_PRIORITY_LOWBKGND = 0x00008;
constexpr DWORD CONNMGR_PRIORITY_CACHED = 0x00002;
constexpr DWORD CONNMGR_PRIORITY_ALWAYS_ON = 0x00001;

// ---- connection statuses
constexpr DWORD CONNMGR_STATUS_UNKNOWN = 0x00;
constexpr DWORD CONNMGR_STATUS_CONNECTED = 0x10;
constexpr DWORD CONNMGR_STATUS_SUSPENDED = 0x11;
constexpr DWORD CONNMGR_STATUS_DISCONNECTED = 0x20;
constexpr DWORD CONNMGR_STATUS_CONNECTIONFAILED = 0x21;
constexpr DWORD CONNMGR_STATUS_CONNECTIONCANCELED = 0x22;
constexpr DWORD CONNMGR_STATUS_CONNECTIONDISABLED = 0x23;
constexpr DWORD CONNMGR_STATUS_NOPATHTODESTINATION = 0x24;
constexpr DWORD CONNMGR_STATUS_WAITINGFORPATH = 0x25;
constexpr DWORD CONNMGR_STATUS_WAITINGFORPHONE = 0x26;
constexpr DWORD CONNMGR_STATUS_PHONEOFF = 0x27;
constexpr DWORD CONNMGR_STATUS_EXCLUSIVECONFLICT = 0x28;
constexpr DWORD CONNMGR_STATUS_NORESOURCES = 0x29;
constexpr DWORD CONNMGR_STATUS_CONNECTIONLINKFAILED = 0x2A;
constexpr DWORD CONNMGR_STATUS_AUTHENTICATIONFAILED = 0x2B;
constexpr DWORD CONNMGR_STATUS_WAITINGCONNECTION = 0x40;
constexpr DWORD CONNMGR_STATUS_WAITINGFORRESOURCE = 0x41;
constexpr DWORD CONNMGR_STATUS_WAITINGFORNETWORK = 0x42;
constexpr DWORD CONNMGR_STATUS_WAITINGDISCONNECTION = 0x80;
constexpr DWORD CONNMGR_STATUS_WAITINGCONNECTIONABORT = 0x81;

// The Internet destination network, {436EF144-B4FB-4863-A041-8F905A62C572}.
inline constexpr GUID IID_DestNetInternet = {
    0x436EF144, 0xB4FB, 0x4863, {0xA0, 0x41, 0x8F, 0x90, 0x5A, 0x62, 0xC5, 0x72}};

// The platform's structure is 64 bytes on the device; cbSize must be at least that.
constexpr DWORD kConnMgrConnectionInfoDeviceSize = 64;
struct CONNMGR_CONNECTIONINFO {
    DWORD cbSize;
    DWORD dwParams;
    DWORD dwFlags;
    DWORD dwPriority;
    BOOL bExclusive;
    BOOL bDisabled;
    GUID guidDestNet;
    HWND hWnd;  // status messages are not posted by this layer; the handle is the only notice
    UINT uMsg;
    LPARAM lParam;
    ULONG ulMaxCost;
    ULONG ulMinRcvBw;
    ULONG ulMaxConnLatency;
};

// The destination network for a URL ("telnet://host"). *index may be null.
HRESULT ConnMgrMapURL(LPCWSTR url, GUID* destination, DWORD* index);
// Asks for a connection; *connection receives a waitable handle that is signalled whenever the
// connection's status changes. Release it with ConnMgrReleaseConnection (not CloseHandle).
HRESULT ConnMgrEstablishConnection(CONNMGR_CONNECTIONINFO* info, HANDLE* connection);
HRESULT ConnMgrConnectionStatus(HANDLE connection, DWORD* status);
// Gives the connection up; `cache` is how many seconds the platform may keep the data
// connection for the next user. The handle is invalid afterwards, and a thread still waiting
// on it is woken (its status reads as disconnected).
HRESULT ConnMgrReleaseConnection(HANDLE connection, LONG cache);

// The telephony line calls, over Hayes-compatible modems on serial devices.
//
// The modems are the subkeys of HKEY_LOCAL_MACHINE platform::kModemsKey, in their order (the
// first is line device 0). Each has:
//   "Port"        REG_SZ, the host serial device of the modem (required; without it the entry
//                 is skipped);
//   "Name"        REG_SZ, the line name (default: the subkey's name);
//   "BearerModes" REG_DWORD, LINEBEARERMODE_ bits the line offers (default voice and data; a
//                 line without data or pass-through cannot carry a data call);
//   "GuardTime"   REG_DWORD, milliseconds of silence around the "+++" escape that hangs up a
//                 modem on a device without a DTR line (default 1000).
//
// Only event-handle notification is offered: lineInitializeEx needs
// LINEINITIALIZEEXOPTION_USEEVENT and returns an event that is set while messages wait for
// lineGetMessage (the event belongs to the instance; lineShutdown closes it).
//
// A line opens its modem's device (a device open elsewhere: LINEERR_ALLOCATED) and resets it
// with "ATE0V1". Dialling sends "ATD" and the address, which may hold only dial characters
// (digits, * # , ; ! @ + W P T and A-D; anything else is LINEERR_INVALADDRESS). A line opened
// with owner privilege offers each "RING" as a call (with the caller's "NMBR =" and "NAME ="
// lines as caller identification); answering sends "ATA". The modem's answers become call
// states: "CONNECT [rate]" connected, "BUSY" busy, and disconnected with the mode
// NO CARRIER -> LINEDISCONNECTMODE_UNAVAIL, NO DIALTONE -> NODIALTONE, NO ANSWER or no answer
// within a minute -> NOANSWER, ERROR -> BADADDRESS. Once connected the line watches the
// device's carrier: the device hanging up (a lost carrier, or the far end of a
// pseudo-terminal closing) disconnects the call with LINEDISCONNECTMODE_NORMAL.
// lineGetID("comm/datamodem") then gives a new serial handle of the call (the caller closes
// it); lineDrop hangs up (DTR off, else the "+++" escape and "ATH").
#pragma once

#include "platform/types.h"

struct HLINEAPP__;
using HLINEAPP = HLINEAPP__*;
struct HLINE__;
using HLINE = HLINE__*;
struct HCALL__;
using HCALL = HCALL__*;

namespace platform {
inline constexpr const WCHAR* kModemsKey = u"Software\\Pelicanterm\\Device\\Modems";
}  // namespace platform

constexpr LONG LINEERR_ALLOCATED = LONG(0x80000001);
constexpr LONG LINEERR_BADDEVICEID = LONG(0x80000002);
constexpr LONG LINEERR_INCOMPATIBLEAPIVERSION = LONG(0x8000000C);
constexpr LONG LINEERR_INVALADDRESS = LONG(0x80000010);
constexpr LONG LINEERR_INVALAPPHANDLE = LONG(0x80000015);
constexpr LONG LINEERR_INVALCALLHANDLE = LONG(0x80000018);
constexpr LONG LINEERR_INVALCALLSTATE = LONG(0x8000001C);
constexpr LONG LINEERR_INVALLINEHANDLE = LONG(0x8000002B);
constexpr LONG LINEERR_INVALMEDIAMODE = LONG(0x8000002F);
constexpr LONG LINEERR_INVALPARAM = LONG(0x80000032);
constexpr LONG LINEERR_INVALPOINTER = LONG(0x80000035);
constexpr LONG LINEERR_INVALPRIVSELECT = LONG(0x80000036);
constexpr LONG LINEERR_NODEVICE = LONG(0x80000042);
constexpr LONG LINEERR_OPERATIONFAILED = LONG(0x80000048);
constexpr LONG LINEERR_RESOURCEUNAVAIL = LONG(0x80000047);
constexpr LONG LINEERR_STRUCTURETOOSMALL = LONG(0x8000004D);

constexpr DWORD LINEINITIALIZEEXOPTION_USEHIDDENWINDOW = 1;
constexpr DWORD LINEINITIALIZEEXOPTION_USEEVENT = 2;
constexpr DWORD LINEINITIALIZEEXOPTION_USECOMPLETIONPORT = 3;

constexpr DWORD LINEBEARERMODE_VOICE = 0x1;
constexpr DWORD LINEBEARERMODE_SPEECH = 0x2;
constexpr DWORD LINEBEARERMODE_MULTIUSE = 0x4;
constexpr DWORD LINEBEARERMODE_DATA = 0x8;
constexpr DWORD LINEBEARERMODE_ALTSPEECHDATA = 0x10;
constexpr DWORD LINEBEARERMODE_NONCALLSIGNALING = 0x20;
constexpr DWORD LINEBEARERMODE_PASSTHROUGH = 0x40;
constexpr DWORD LINEBEARERMODE_RESTRICTEDDATA = 0x80;

constexpr DWORD LINEMEDIAMODE_UNKNOWN = 0x2;
constexpr DWORD LINEMEDIAMODE_INTERACTIVEVOICE = 0x4;
constexpr DWORD LINEMEDIAMODE_DATAMODEM = 0x10;

constexpr DWORD LINEFEATURE_MAKECALL = 0x8;

constexpr DWORD LINEADDRESSMODE_ADDRESSID = 0x1;
constexpr DWORD LINEADDRESSMODE_DIALABLEADDR = 0x2;

constexpr DWORD LINECALLPRIVILEGE_NONE = 0x1;
constexpr DWORD LINECALLPRIVILEGE_MONITOR = 0x2;
constexpr DWORD LINECALLPRIVILEGE_OWNER = 0x4;

constexpr DWORD LINE_CALLINFO = 1;
constexpr DWORD LINE_CALLSTATE = 2;
constexpr DWORD LINE_CLOSE = 3;
constexpr DWORD LINE_LINEDEVSTATE = 8;
constexpr DWORD LINE_REPLY = 12;

constexpr DWORD LINECALLSTATE_IDLE = 0x1;
constexpr DWORD LINECALLSTATE_OFFERING = 0x2;
constexpr DWORD LINECALLSTATE_ACCEPTED = 0x4;
constexpr DWORD LINECALLSTATE_DIALTONE = 0x8;
constexpr DWORD LINECALLSTATE_DIALING = 0x10;
constexpr DWORD LINECALLSTATE_RINGBACK = 0x20;
constexpr DWORD LINECALLSTATE_BUSY = 0x40;
constexpr DWORD LINECALLSTATE_SPECIALINFO = 0x80;
constexpr DWORD LINECALLSTATE_CONNECTED = 0x100;
constexpr DWORD LINECALLSTATE_PROCEEDING = 0x200;
constexpr DWORD LINECALLSTATE_DISCONNECTED = 0x4000;

constexpr DWORD LINEBUSYMODE_STATION = 0x1;

constexpr DWORD LINEDISCONNECTMODE_NORMAL = 0x1;
constexpr DWORD LINEDISCONNECTMODE_UNKNOWN = 0x2;
constexpr DWORD LINEDISCONNECTMODE_REJECT = 0x4;
constexpr DWORD LINEDISCONNECTMODE_PICKUP = 0x8;
constexpr DWORD LINEDISCONNECTMODE_FORWARDED = 0x10;
constexpr DWORD LINEDISCONNECTMODE_BUSY = 0x20;
constexpr DWORD LINEDISCONNECTMODE_NOANSWER = 0x40;
constexpr DWORD LINEDISCONNECTMODE_BADADDRESS = 0x80;
constexpr DWORD LINEDISCONNECTMODE_UNREACHABLE = 0x100;
constexpr DWORD LINEDISCONNECTMODE_CONGESTION = 0x200;
constexpr DWORD LINEDISCONNECTMODE_INCOMPATIBLE = 0x400;
constexpr DWORD LINEDISCONNECTMODE_UNAVAIL = 0x800;
constexpr DWORD LINEDISCONNECTMODE_NODIALTONE = 0x1000;

constexpr DWORD LINECALLINFOSTATE_CALLERID = 0x8000;

constexpr DWORD LINEDEVSTATE_CONNECTED = 0x4;
constexpr DWORD LINEDEVSTATE_DISCONNECTED = 0x8;
constexpr DWORD LINEDEVSTATE_OUTOFSERVICE = 0x80;
constexpr DWORD LINEDEVSTATE_MAINTENANCE = 0x100;
constexpr DWORD LINEDEVSTATE_REINIT = 0x40000;

constexpr DWORD LINECALLPARTYID_NAME = 0x4;
constexpr DWORD LINECALLPARTYID_ADDRESS = 0x8;
constexpr DWORD LINECALLPARTYID_UNAVAIL = 0x40;

constexpr DWORD LINECALLSELECT_LINE = 0x1;
constexpr DWORD LINECALLSELECT_ADDRESS = 0x2;
constexpr DWORD LINECALLSELECT_CALL = 0x4;

constexpr DWORD STRINGFORMAT_ASCII = 1;
constexpr DWORD STRINGFORMAT_UNICODE = 3;
constexpr DWORD STRINGFORMAT_BINARY = 4;

constexpr DWORD TAPI_VERSION_2_0 = 0x00020000;
constexpr DWORD TAPI_VERSION_3_0 = 0x00030000;

using LINECALLBACK = void (*)(DWORD device, DWORD message, DWORD_PTR instance, DWORD_PTR param1,
                              DWORD_PTR param2, DWORD_PTR param3);

struct LINEINITIALIZEEXPARAMS {
    DWORD dwTotalSize;
    DWORD dwNeededSize;
    DWORD dwUsedSize;
    DWORD dwOptions;
    union {
        HANDLE hEvent;
        HANDLE hCompletionPort;
    } Handles;
    DWORD dwCompletionKey;
};

struct LINEEXTENSIONID {
    DWORD dwExtensionID0;
    DWORD dwExtensionID1;
    DWORD dwExtensionID2;
    DWORD dwExtensionID3;
};

struct LINEMESSAGE {
    DWORD hDevice;  // the line or call the message is about
    DWORD dwMessageID;
    DWORD_PTR dwCallbackInstance;
    DWORD_PTR dwParam1;
    DWORD_PTR dwParam2;
    DWORD_PTR dwParam3;
};

// Variable-sized records: the caller sets dwTotalSize; texts follow the fixed part at their
// offsets from the start of the record. A record too small for its fixed part fails with
// LINEERR_STRUCTURETOOSMALL; one too small for its texts succeeds with dwNeededSize above
// dwTotalSize and the texts left out.
struct LINEDEVCAPS {
    DWORD dwTotalSize;
    DWORD dwNeededSize;
    DWORD dwUsedSize;
    DWORD dwProviderInfoSize;
    DWORD dwProviderInfoOffset;
    DWORD dwSwitchInfoSize;
    DWORD dwSwitchInfoOffset;
    DWORD dwPermanentLineID;
    DWORD dwLineNameSize;  // bytes, with the terminating NUL
    DWORD dwLineNameOffset;
    DWORD dwStringFormat;
    DWORD dwAddressModes;
    DWORD dwNumAddresses;
    DWORD dwBearerModes;
    DWORD dwMaxRate;
    DWORD dwMediaModes;
    DWORD dwLineFeatures;
};

struct LINECALLPARAMS {
    DWORD dwTotalSize;
    DWORD dwBearerMode;
    DWORD dwMinRate;
    DWORD dwMaxRate;
    DWORD dwMediaMode;
    DWORD dwCallParamFlags;
    DWORD dwAddressMode;
    DWORD dwAddressID;
};

struct LINECALLINFO {
    DWORD dwTotalSize;
    DWORD dwNeededSize;
    DWORD dwUsedSize;
    HLINE hLine;
    DWORD dwLineDeviceID;
    DWORD dwAddressID;
    DWORD dwBearerMode;
    DWORD dwRate;
    DWORD dwMediaMode;
    DWORD dwCallerIDFlags;
    DWORD dwCallerIDSize;  // the number, bytes with the NUL
    DWORD dwCallerIDOffset;
    DWORD dwCallerIDNameSize;
    DWORD dwCallerIDNameOffset;
};

struct VARSTRING {
    DWORD dwTotalSize;
    DWORD dwNeededSize;
    DWORD dwUsedSize;
    DWORD dwStringFormat;
    DWORD dwStringSize;
    DWORD dwStringOffset;
};

// Asynchronous calls (lineMakeCall, lineAnswer, lineDrop) return a positive request number
// whose LINE_REPLY comes later, or a negative LINEERR_ number.
LONG lineInitializeEx(HLINEAPP* app, HINSTANCE instance, LINECALLBACK callback, LPCWSTR appName, DWORD* numDevs,
                      DWORD* apiVersion, LINEINITIALIZEEXPARAMS* params);
LONG lineShutdown(HLINEAPP app);
LONG lineNegotiateAPIVersion(HLINEAPP app, DWORD deviceId, DWORD lowVersion, DWORD highVersion, DWORD* apiVersion,
                             LINEEXTENSIONID* extension);
LONG lineGetDevCaps(HLINEAPP app, DWORD deviceId, DWORD apiVersion, DWORD extVersion, LINEDEVCAPS* caps);
LONG lineOpen(HLINEAPP app, DWORD deviceId, HLINE* line, DWORD apiVersion, DWORD extVersion,
              DWORD_PTR callbackInstance, DWORD privileges, DWORD mediaModes, const LINECALLPARAMS* params);
LONG lineClose(HLINE line);
LONG lineSetStatusMessages(HLINE line, DWORD lineStates, DWORD addressStates);
LONG lineMakeCall(HLINE line, HCALL* call, LPCWSTR destAddress, DWORD countryCode, const LINECALLPARAMS* params);
LONG lineAnswer(HCALL call, LPCSTR userUserInfo, DWORD size);
LONG lineDrop(HCALL call, LPCSTR userUserInfo, DWORD size);
LONG lineDeallocateCall(HCALL call);
// Takes the oldest waiting message, waiting up to `timeout` ms for one (LINEERR_OPERATIONFAILED
// when none came).
LONG lineGetMessage(HLINEAPP app, LINEMESSAGE* message, DWORD timeout);
LONG lineGetCallInfo(HCALL call, LINECALLINFO* info);
// "comm/datamodem" of a connected call: the record's string is the new serial handle (32 bits)
// followed by the line's name.
LONG lineGetID(HLINE line, DWORD addressId, HCALL call, DWORD select, VARSTRING* id, LPCWSTR deviceClass);

// Serial ports: CreateFileW("COMn:") opens the host serial device configured for COMn, and the
// Comm calls below drive it through termios and the modem-control ioctls.
//
// Which host device is COMn: the REG_SZ value "COMn" (for example "COM1") of HKEY_LOCAL_MACHINE
// platform::kDeviceConfigKey holds its host path; without it COMn is /dev/ttyS<n-1>. A device
// that cannot be opened fails CreateFileW with the host's error (ERROR_FILE_NOT_FOUND for a
// missing one), a port already open in this process with ERROR_ACCESS_DENIED. The open makes
// the line carry raw bytes but keeps its speed, format and flow control as the device holds them
// (a serial driver keeps them from one open to the next): GetCommState reports them until
// SetCommState changes them.
//
// Settings Linux cannot express are refused by SetCommState with ERROR_INVALID_PARAMETER and
// leave the port unchanged: 1.5 stop bits, DSR output flow, DTR handshake, RTS toggle, CTS
// output flow without RTS handshake (or the reverse: the host has one switch for both), byte
// sizes outside 5-8 and rates without a host speed (0 among them). A device without modem
// lines (a pseudo-terminal) takes the DTR and RTS levels of a DCB as given and refuses
// EscapeCommFunction on them with ERROR_NOT_SUPPORTED.
//
// Reads follow the COMMTIMEOUTS rules: an interval time-out of MAXDWORD with a total constant
// of 0 returns at once with what is buffered; otherwise a read waits for its bytes up to the
// total time-out (multiplier x bytes + constant; both 0: no limit), and, once a byte has come,
// returns when no further byte follows within the interval time-out. A write waits for room up
// to its total time-out and reports how much it wrote.
//
// WaitCommEvent blocks until an event of the mask happens. Changing the mask from another
// thread ends a pending wait: with a mask of 0 the wait fails (ERROR_OPERATION_ABORTED), else it
// returns with no event. A line that hangs up (the far end of a pseudo-terminal closes) fails
// the wait, reads and writes with ERROR_BROKEN_PIPE. Closing the last handle also ends a wait.
#pragma once

#include "platform/types.h"

struct DCB {
    DWORD DCBlength;
    DWORD BaudRate;
    DWORD fBinary : 1;
    DWORD fParity : 1;
    DWORD fOutxCtsFlow : 1;
    DWORD fOutxDsrFlow : 1;
    DWORD fDtrControl : 2;
    DWORD fDsrSensitivity : 1;
    DWORD fTXContinueOnXoff : 1;
    DWORD fOutX : 1;
    DWORD fInX : 1;
    DWORD fErrorChar : 1;
    DWORD fNull : 1;
    DWORD fRtsControl : 2;
    DWORD fAbortOnError : 1;
    DWORD fDummy2 : 17;
    WORD wReserved;
    WORD XonLim;
    WORD XoffLim;
    BYTE ByteSize;
    BYTE Parity;
    BYTE StopBits;
    char XonChar;
    char XoffChar;
    char ErrorChar;
    char EofChar;
    char EvtChar;
    WORD wReserved1;
};

struct COMMTIMEOUTS {
    DWORD ReadIntervalTimeout;
    DWORD ReadTotalTimeoutMultiplier;
    DWORD ReadTotalTimeoutConstant;
    DWORD WriteTotalTimeoutMultiplier;
    DWORD WriteTotalTimeoutConstant;
};

constexpr DWORD MAXDWORD = 0xFFFFFFFF;

constexpr BYTE NOPARITY = 0;
constexpr BYTE ODDPARITY = 1;
constexpr BYTE EVENPARITY = 2;
constexpr BYTE MARKPARITY = 3;
constexpr BYTE SPACEPARITY = 4;

constexpr BYTE ONESTOPBIT = 0;
constexpr BYTE ONE5STOPBITS = 1;
constexpr BYTE TWOSTOPBITS = 2;

constexpr DWORD DTR_CONTROL_DISABLE = 0;
constexpr DWORD DTR_CONTROL_ENABLE = 1;
constexpr DWORD DTR_CONTROL_HANDSHAKE = 2;
constexpr DWORD RTS_CONTROL_DISABLE = 0;
constexpr DWORD RTS_CONTROL_ENABLE = 1;
constexpr DWORD RTS_CONTROL_HANDSHAKE = 2;
constexpr DWORD RTS_CONTROL_TOGGLE = 3;

constexpr DWORD EV_RXCHAR = 0x0001;
constexpr DWORD EV_RXFLAG = 0x0002;
constexpr DWORD EV_TXEMPTY = 0x0004;
constexpr DWORD EV_CTS = 0x0008;
constexpr DWORD EV_DSR = 0x0010;
constexpr DWORD EV_RLSD = 0x0020;
constexpr DWORD EV_BREAK = 0x0040;
constexpr DWORD EV_ERR = 0x0080;
constexpr DWORD EV_RING = 0x0100;

constexpr DWORD PURGE_TXABORT = 0x1;
constexpr DWORD PURGE_RXABORT = 0x2;
constexpr DWORD PURGE_TXCLEAR = 0x4;
constexpr DWORD PURGE_RXCLEAR = 0x8;

constexpr DWORD SETXOFF = 1;
constexpr DWORD SETXON = 2;
constexpr DWORD SETRTS = 3;
constexpr DWORD CLRRTS = 4;
constexpr DWORD SETDTR = 5;
constexpr DWORD CLRDTR = 6;
constexpr DWORD SETBREAK = 8;
constexpr DWORD CLRBREAK = 9;

BOOL GetCommState(HANDLE port, DCB* dcb);
BOOL SetCommState(HANDLE port, const DCB* dcb);
BOOL GetCommTimeouts(HANDLE port, COMMTIMEOUTS* timeouts);
BOOL SetCommTimeouts(HANDLE port, const COMMTIMEOUTS* timeouts);
BOOL SetCommMask(HANDLE port, DWORD mask);
BOOL GetCommMask(HANDLE port, DWORD* mask);
BOOL WaitCommEvent(HANDLE port, DWORD* events, void* overlapped);
BOOL PurgeComm(HANDLE port, DWORD flags);
BOOL SetCommBreak(HANDLE port);
BOOL ClearCommBreak(HANDLE port);
BOOL EscapeCommFunction(HANDLE port, DWORD function);

// Basic types of the device platform: integer widths, UTF-16 text, handles, geometry.
#pragma once

#include <cstddef>
#include <cstdint>

using BOOL = int;
using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using LONG = int32_t;
using ULONG = uint32_t;
using INT = int;
using UINT = unsigned int;
using SHORT = int16_t;
using USHORT = uint16_t;
using LONGLONG = int64_t;
using ULONGLONG = uint64_t;
using INT_PTR = intptr_t;
using UINT_PTR = uintptr_t;
using LONG_PTR = intptr_t;
using ULONG_PTR = uintptr_t;
using DWORD_PTR = uintptr_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using COLORREF = DWORD;
using CHAR = char;
using WCHAR = char16_t;  // all wide text is UTF-16
using LPSTR = char*;
using LPCSTR = const char*;
using LPWSTR = WCHAR*;
using LPCWSTR = const WCHAR*;
using LPVOID = void*;
using LPCVOID = const void*;

constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;

// Handles are distinct opaque pointer types, so that one kind cannot be passed for another.
#define PELICAN_DECLARE_HANDLE(name) \
    struct name##__;                 \
    using name = name##__*
// HANDLE is a distinct type too, not a void pointer, so passing an HKEY or HWND as one needs an
// explicit cast.
PELICAN_DECLARE_HANDLE(HANDLE_OBJECT);
using HANDLE = HANDLE_OBJECT;
PELICAN_DECLARE_HANDLE(HWND);
PELICAN_DECLARE_HANDLE(HMENU);
PELICAN_DECLARE_HANDLE(HDC);
PELICAN_DECLARE_HANDLE(HGDIOBJ_OBJECT);
using HGDIOBJ = HGDIOBJ_OBJECT;
PELICAN_DECLARE_HANDLE(HBITMAP);
PELICAN_DECLARE_HANDLE(HFONT);
PELICAN_DECLARE_HANDLE(HBRUSH);
PELICAN_DECLARE_HANDLE(HPEN);
PELICAN_DECLARE_HANDLE(HRGN);
PELICAN_DECLARE_HANDLE(HICON);
PELICAN_DECLARE_HANDLE(HCURSOR);
PELICAN_DECLARE_HANDLE(HACCEL);
PELICAN_DECLARE_HANDLE(HIMAGELIST);
PELICAN_DECLARE_HANDLE(HINSTANCE);
PELICAN_DECLARE_HANDLE(HKEY);
PELICAN_DECLARE_HANDLE(HRSRC);
PELICAN_DECLARE_HANDLE(HGLOBAL);
using HMODULE = HINSTANCE;
#undef PELICAN_DECLARE_HANDLE

// All bits are set, so a null test does not catch this value. It is inline const because
// reinterpret_cast cannot appear in a constant expression.
inline const HANDLE INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(intptr_t(-1));

struct POINT {
    LONG x;
    LONG y;
};

struct SIZE {
    LONG cx;
    LONG cy;
};

// By the platform's convention right and bottom are exclusive: the width is right - left, and
// equal edges mean an empty rectangle.
struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};

// The halves line up with QuadPart only on a little-endian machine: 0x100000002 reads as HighPart
// 1, LowPart 2. The sign lives in HighPart, so -1 gives HighPart -1 and LowPart 0xFFFFFFFF.
union LARGE_INTEGER {
    struct {
        DWORD LowPart;
        LONG HighPart;
    };
    LONGLONG QuadPart;
};

// 100-nanosecond intervals since 1601-01-01 UTC.
struct FILETIME {
    // The full count is (high << 32) | low, with high widened to 64 bits before the shift. The
    // struct is only DWORD-aligned, so build the value instead of casting the pointer.
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};

struct SYSTEMTIME {
    WORD wYear;
    WORD wMonth;
    WORD wDayOfWeek;
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
};

constexpr WORD LOWORD(uintptr_t v) { return WORD(v & 0xFFFF); }
// Takes bits 16 to 31 and drops the upper half of a 64-bit argument. The result is unsigned: a
// packed coordinate of -1 comes back as 65535 until it is cast to SHORT.
constexpr WORD HIWORD(uintptr_t v) { return WORD((v >> 16) & 0xFFFF); }
constexpr BYTE LOBYTE(uintptr_t v) { return BYTE(v & 0xFF); }
constexpr BYTE HIBYTE(uintptr_t v) { return BYTE((v >> 8) & 0xFF); }
// `hi` is widened first because a WORD promotes to signed int, where shifting 0x8000 by 16 would
// reach the sign bit. MAKELONG(0x1234, 0x8000) is 0x80001234.
constexpr DWORD MAKELONG(WORD lo, WORD hi) { return DWORD(lo) | (DWORD(hi) << 16); }
constexpr WORD MAKEWORD(BYTE lo, BYTE hi) { return WORD(lo | (WORD(hi) << 8)); }
// Red is the lowest byte, the reverse of the usual hex notation: RGB(0x11, 0x22, 0x33) is
// 0x00332211.
constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b) { return COLORREF(r) | (COLORREF(g) << 8) | (COLORREF(b) << 16); }
constexpr BYTE GetRValue(COLORREF c) { return BYTE(c & 0xFF); }
constexpr BYTE GetGValue(COLORREF c) { return BYTE((c >> 8) & 0xFF); }
constexpr BYTE GetBValue(COLORREF c) { return BYTE((c >> 16) & 0xFF); }

// A 128-bit identifier, laid out as on the platform.
struct GUID {
    DWORD Data1;
    WORD Data2;
    WORD Data3;
    BYTE Data4[8];
};
inline bool operator==(const GUID& a, const GUID& b) {
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
    for (int i = 0; i < 8; ++i)
        if (a.Data4[i] != b.Data4[i]) return false;
    return true;
}

// Result codes of the platform's component calls: negative on failure.
using HRESULT = LONG;
constexpr HRESULT S_OK = 0;
// A success code despite its name: SUCCEEDED accepts it, while a comparison with S_OK does not.
constexpr HRESULT S_FALSE = 1;
// The unsigned literal exceeds LONG's maximum, and the cast turns it into -2147467263, which is
// what makes FAILED true.
constexpr HRESULT E_NOTIMPL = HRESULT(0x80004001U);
constexpr HRESULT E_POINTER = HRESULT(0x80004003U);
constexpr HRESULT E_FAIL = HRESULT(0x80004005U);
constexpr HRESULT E_HANDLE = HRESULT(0x80070006U);
constexpr HRESULT E_OUTOFMEMORY = HRESULT(0x8007000EU);
constexpr HRESULT E_INVALIDARG = HRESULT(0x80070057U);
constexpr bool SUCCEEDED(HRESULT result) { return result >= 0; }
constexpr bool FAILED(HRESULT result) { return result < 0; }

constexpr int MAX_PATH = 260;

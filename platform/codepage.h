// Code-page conversion between 8-bit text and UTF-16, and lead-byte information.
#pragma once

#include "platform/types.h"

constexpr UINT CP_ACP = 0;  // the system code page: 1252
constexpr UINT CP_OEMCP = 1;
constexpr UINT CP_MACCP = 2;
constexpr UINT CP_THREAD_ACP = 3;
constexpr UINT CP_SYMBOL = 42;
constexpr UINT CP_UTF7 = 65000;
constexpr UINT CP_UTF8 = 65001;

constexpr DWORD MB_PRECOMPOSED = 0x1;
constexpr DWORD MB_ERR_INVALID_CHARS = 0x8;
constexpr DWORD WC_ERR_INVALID_CHARS = 0x80;  // UTF-8 only: a lone surrogate fails the call
constexpr DWORD WC_NO_BEST_FIT_CHARS = 0x400;

constexpr int MAX_LEADBYTES = 12;
constexpr int MAX_DEFAULTCHAR = 2;

struct CPINFO {
    UINT MaxCharSize;
    BYTE DefaultChar[MAX_DEFAULTCHAR];
    BYTE LeadByte[MAX_LEADBYTES];  // pairs of inclusive ranges, ended by two zero bytes
};

// Returns the number of units written (or needed, when outSize is 0); 0 on failure with
// GetLastError set. A negative input length converts up to and including the terminator.
// Invalid input becomes U+FFFD (flags 0), or fails with ERROR_NO_UNICODE_TRANSLATION when
// MB_ERR_INVALID_CHARS is given.
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR in, int inLength, LPWSTR out, int outSize);
// Characters the code page cannot represent become its default character ("?" unless given);
// usedDefault, when not null, reports whether that happened. UTF-7 and UTF-8 take neither
// (ERROR_INVALID_PARAMETER); they write a lone surrogate as U+FFFD.
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR in, int inLength, LPSTR out, int outSize,
                        LPCSTR defaultChar, BOOL* usedDefault);
BOOL GetCPInfo(UINT codePage, CPINFO* info);
BOOL IsDBCSLeadByteEx(UINT codePage, BYTE value);
BOOL IsDBCSLeadByte(BYTE value);
BOOL IsValidCodePage(UINT codePage);
UINT GetACP();
UINT GetOEMCP();

using CODEPAGE_ENUMPROCW = BOOL (*)(LPWSTR codePageText);
constexpr DWORD CP_INSTALLED = 0x1;
constexpr DWORD CP_SUPPORTED = 0x2;
// Calls the procedure with the decimal number of every code page the layer can convert.
BOOL EnumSystemCodePagesW(CODEPAGE_ENUMPROCW proc, DWORD flags);

// The converters behind MultiByteToWideChar and WideCharToMultiByte: UTF-8 and code page 1252
// written here (the terminal decodes every received byte through them), every other code page
// through glibc's iconv.
#pragma once

#include <bit>
#include <cstddef>

#include "platform/kernel/codepage_sink.h"
#include "platform/kernel/codepage_table.h"
#include "platform/types.h"

namespace platform {

using WideSink = OutputSink<WCHAR>;
using ByteSink = OutputSink<char>;

constexpr WCHAR kReplacementChar = 0xFFFD;
// iconv's name of the layer's UTF-16 (WCHAR in the host's byte order, no byte-order mark).
constexpr const char* kIconvWideName = std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";

// What an encoder writes for a character the code page lacks.
struct DefaultBytes {
    char bytes[2];
    size_t length;
};

// Decoders return false only when strict and the input holds an invalid sequence; otherwise
// every invalid sequence becomes U+FFFD.
bool DecodeUtf8(const BYTE* in, size_t n, bool strict, WideSink& sink);
bool Decode1252(const BYTE* in, size_t n, bool strict, WideSink& sink);
// False when the code page cannot be opened, or strict and the input is invalid.
bool DecodeWithIconv(const CodePageInfo& info, const BYTE* in, size_t n, bool strict, WideSink& sink);

// A lone surrogate becomes U+FFFD (EF BF BD), or fails the call when strict.
bool EncodeUtf8(const WCHAR* in, size_t n, bool strict, ByteSink& sink);
void Encode1252(const WCHAR* in, size_t n, const DefaultBytes& fallback, bool& usedDefault, ByteSink& sink);
// False when the code page cannot be opened.
bool EncodeWithIconv(const CodePageInfo& info, const WCHAR* in, size_t n, const DefaultBytes& fallback,
                     bool& usedDefault, ByteSink& sink);

}  // namespace platform

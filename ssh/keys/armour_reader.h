// Readers of the 8-bit text files of keys and known hosts over a file handle: fields and
// lines, the header block of an armoured file (RFC 4716 §3.3, RFC 1421 §4.6) and its base64
// body. The handle's position is left just behind what each call consumed.
#pragma once

#include <cstdint>

#include "common/strings.h"
#include "platform/types.h"

// Reads the next token into buffer from offset start on (the text is not terminated). Bytes
// at or below 0x20 before it are skipped; the token ends at a byte at or below 0x20 (field
// mode) or below 0x20 (whole-line mode, blanks belong to the line), which is consumed and not
// stored, or at the end of the file. A token longer than kMaxFileTokenBytes is cut there and
// its rest skipped. Returns buffer.data, or null at the end of the file before any byte. A
// failing read (failed set when given) returns what was collected, which may be nothing.
const BYTE* ReadFileToken(HANDLE file, IDvByteBuffer& buffer, int32_t start, int32_t* length, bool wholeLine,
                          bool* failed = nullptr);

// Reads the next line of text (after skipped bytes at or below 0x20, as above) up to its CR or
// LF: tabs and other control bytes stay in it. For files whose lines hold fields.
const BYTE* ReadFileLine(HANDLE file, IDvByteBuffer& buffer, int32_t* length, bool* failed);

// Called with each header line's first physical line (continuations are not passed); false
// stops the reading.
using ArmourHeaderCallback = bool (*)(const BYTE* line, int32_t length, void* context);

// Reads the header lines that follow an armour's begin line: each holds a ':', and one that
// ends in '\' continues on the next line. Returns the length of the first body line, which
// then stands at the buffer's start, or -1 at the end of the file, on a read error or when
// the callback (may be null) stops.
int32_t ReadArmourHeaders(HANDLE file, IDvByteBuffer& buffer, ArmourHeaderCallback callback, void* context);

// Decodes the first body line (firstLength bytes at the buffer's start), then each following
// line, until the end of the file, an empty read or a line that begins with '-' (the end
// line). Returns the decoded bytes, which stand at the buffer's start; 0 when the body decodes
// to more than kMaxArmouredBodyBytes.
int32_t ReadArmouredBody(HANDLE file, IDvByteBuffer& buffer, int32_t firstLength);

// Overwrites the buffer's bytes (it may have held a private key's body or line) before it is
// freed or reused.
void ClearByteBuffer(IDvByteBuffer& buffer);

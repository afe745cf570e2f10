// The answers of the remote copy program in its sink mode to an upload's records: a zero byte
// acknowledges; a line that starts with 1 (a warning) or 2 (an error) refuses with its text.
#pragma once

#include <cstdint>

#include "common/strings.h"
#include "platform/types.h"

enum class ScpAnswer { kAcknowledged, kRefused, kMalformed };

// Moves channel bytes into `pending` up to the end of one answer: a zero byte that begins it,
// or a '\n'. Returns the number of bytes taken and sets `complete` when the answer ended, or
// returns -1 once the pending answer passes kScpMaxRecordBytes without an end.
int32_t TakeScpAnswer(IDvByteString& pending, const uint8_t* bytes, int32_t length, bool& complete);

// Reads one complete answer (length >= 1). A refusal's text, its line end dropped, is decoded
// with the code page into `text`.
ScpAnswer ReadScpAnswer(const char* answer, int32_t length, UINT codePage, IDvWideString& text);

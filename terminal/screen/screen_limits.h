// Limits of the terminal screen and its interpreter against what a host may send.
#pragma once

#include <cstdint>

// Terminal area sizes a layout is clamped to; a wide character needs two columns.
constexpr int32_t MIN_COLUMNS = 2;
constexpr int32_t MAX_COLUMNS = 1024;
constexpr int32_t MAX_ROWS = 1024;

// A control sequence carries at most this many parameters; one with more is ignored whole.
constexpr int32_t MAX_SEQUENCE_PARAMETERS = 32;
// Parameter values saturate here (counts, rows and columns are far smaller).
constexpr int32_t MAX_PARAMETER_VALUE = 65535;
// Bytes of a parameter list; a longer list makes the sequence ignored.
constexpr int32_t MAX_PARAMETER_BYTES = 256;
// Bytes of an operating-system command (titles, folders); a longer command is ignored.
constexpr int32_t MAX_STRING_BYTES = 4096;

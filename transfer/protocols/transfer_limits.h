// The limits and periods of the file transfers, in one place.
#pragma once

#include <cstdint>

#include "platform/types.h"

// The progress window drives OnTimer this often; worker threads report progress as often.
constexpr DWORD kProgressMilliseconds = 1500;
// A speed sample is taken at most this often while bytes move.
constexpr DWORD kSpeedSampleMilliseconds = 2000;
// Without progress for this long a transfer counts one time-out.
constexpr DWORD kSilentPeriodMilliseconds = 5000;
// The transfer is cancelled on this silent period.
constexpr int kMaxSilentPeriods = 15;
// A failure is shown once the host has been silent this long (its last bytes are swallowed).
constexpr DWORD kFailureReportDelayMilliseconds = 1900;
// How long a stopping worker thread is waited for before the wait goes on serving messages.
constexpr DWORD kWorkerStopMilliseconds = 3000;
// Detaching a transfer from its receive path looks this often whether the last call has left.
constexpr DWORD kDetachPollMilliseconds = 5;

// Raw upload: bytes read and sent at a time.
constexpr DWORD kRawBlockBytes = 16384;

// SCP: bytes of file data per channel write; the longest control line taken from the server
// (a longer one is a protocol error, not a reason to grow without bound); the longest command.
constexpr DWORD kScpBlockBytes = 14336;
constexpr int32_t kScpMaxRecordBytes = 2048;
constexpr int32_t kScpMaxCommandBytes = 2047;

// ZMODEM: the subpacket size sent and the largest accepted (the ZRINIT buffer size is 0, but a
// sender that ignores it gets its subpacket treated as damaged); the attention string.
constexpr int32_t kZmodemBlockBytes = 1024;
// A streaming run hands the link this much at a time (a write per subpacket costs more than
// the subpacket); headers from the receiver are still acted on between two such writes.
constexpr int32_t kZmodemStreamBatchBytes = 16 * 1024;
constexpr int32_t kZmodemMaxSubpacketBytes = 1024;
constexpr int32_t kZmodemMaxAttentionBytes = 31;
// A ZFILE subpacket names one file; this bounds the name taken from it.
constexpr int32_t kZmodemMaxNameBytes = 1023;
// A file's data may run this far past the length its ZFILE announced (a file that grew while
// it was sent); more fails the transfer rather than filling the folder.
constexpr int64_t kZmodemLengthSlackBytes = 64 * 1024;

// XMODEM: block sizes and the largest block (header, number, complement, data, CRC).
constexpr int32_t kXmodemBlockBytes = 128;
constexpr int32_t kXmodem1KBlockBytes = 1024;
constexpr int32_t kXmodemMaxFrameBytes = 3 + kXmodem1KBlockBytes + 2;

/*
 * Walks the chunks of a RIFF file held in memory and copies out its format and samples. ParseWave
 * checks each chunk against the RIFF end before its contents are read, passes the first format
 * chunk to ParseFormat and returns at the first data chunk, so whatever follows that is not looked
 * at. The byte readers check no bounds themselves; their callers must. `out` is written only on
 * success.
 */
#include "platform/shell/wave_file.h"

#include <cstring>

namespace platform::shell {
namespace {

constexpr WORD kPcmFormat = 1;
constexpr size_t kChunkHeaderBytes = 8;
constexpr size_t kRiffHeaderBytes = 12;
constexpr size_t kPcmFormatBytes = 16;

DWORD Read32(const BYTE* p) {
    // Little-endian: 44 AC 00 00 reads as 44100. Each byte is widened first, since shifting a
    // promoted int by 24 could reach its sign bit.
    return DWORD(p[0]) | (DWORD(p[1]) << 8) | (DWORD(p[2]) << 16) | (DWORD(p[3]) << 24);
}
WORD Read16(const BYTE* p) {
    return WORD(p[0] | (p[1] << 8));
}
bool IsTag(const BYTE* p, const char* tag) {
    return std::memcmp(p, tag, 4) == 0;
}

bool ParseFormat(const BYTE* p, size_t size, WaveFormat* format) {
    if (size < kPcmFormatBytes || Read16(p) != kPcmFormat) return false;
    format->channels = Read16(p + 2);
    format->samplesPerSecond = Read32(p + 4);
    format->blockAlign = Read16(p + 12);
    format->bitsPerSample = Read16(p + 14);
    WORD bits = format->bitsPerSample;
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
    if (format->channels == 0 || format->channels > kMaxWaveChannels) return false;
    if (format->samplesPerSecond == 0 || format->samplesPerSecond > kMaxWaveSampleRate) return false;
    // 16-bit stereo needs 2 * (16 / 8) = 4. A match also means the block size is not zero, which
    // ParseWave needs before it divides by it.
    return format->blockAlign == format->channels * (bits / 8);
}

}  // namespace

bool ParseWave(const BYTE* data, size_t size, WaveSound* out) {
    if (!data || size < kRiffHeaderBytes || !IsTag(data, "RIFF") || !IsTag(data + 8, "WAVE")) return false;
    // The chunks end where the RIFF length says; a length beyond the data is a damaged file.
    DWORD riff = Read32(data + 4);
    // `size` is at least 12 here, so the subtraction cannot wrap. A length of 4 or more puts `end`
    // at or after the first chunk, which keeps `end - pos` from wrapping in the loop.
    if (riff < 4 || riff > size - kChunkHeaderBytes) return false;
    size_t end = kChunkHeaderBytes + riff;
    size_t pos = kRiffHeaderBytes;
    bool haveFormat = false;
    WaveFormat format;
    while (end - pos >= kChunkHeaderBytes) {
        const BYTE* header = data + pos;
        DWORD length = Read32(header + 4);
        pos += kChunkHeaderBytes;
        // Compared with what is left rather than by adding to `pos`, as a huge length could
        // overflow the sum.
        if (length > end - pos) return false;
        if (IsTag(header, "fmt ") && !haveFormat) {
            if (!ParseFormat(data + pos, length, &format)) return false;
            haveFormat = true;
        } else if (IsTag(header, "data")) {
            if (!haveFormat || length % format.blockAlign != 0) return false;
            out->format = format;
            out->samples.assign(data + pos, data + pos + length);
            return true;
        }
        pos += length;
        // An odd last chunk may lack its pad byte; stepping past `end` would make the unsigned
        // `end - pos` wrap.
        if (length % 2 != 0 && pos < end) ++pos;  // chunks are padded to an even length
    }
    return false;
}

}  // namespace platform::shell

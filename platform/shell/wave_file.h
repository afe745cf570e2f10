// Checking WAVE sound data (RIFF "WAVE" with a "fmt " chunk and a "data" chunk).
#pragma once

#include "platform/shell.h"

namespace platform::shell {

// Sounds are short notices; a file beyond this is not read.
constexpr DWORD kMaxWaveBytes = 16 * 1024 * 1024;
constexpr WORD kMaxWaveChannels = 8;
constexpr DWORD kMaxWaveSampleRate = 192000;

// The PCM sound in `data`: chunks are walked within the RIFF length, the first "fmt " must
// describe integer PCM (8, 16, 24 or 32 bits, a block size that matches) and come before the
// "data" chunk, which must lie wholly inside the data. False for anything else.
bool ParseWave(const BYTE* data, size_t size, WaveSound* out);

}  // namespace platform::shell

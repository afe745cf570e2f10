// Checks hostile bytes as WAVE sound data.
//
// Input: the file's bytes. An accepted sound must have a format within the player's limits, a
// whole number of sample frames, and samples that are bytes of the file; bytes after the
// RIFF length must change nothing.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <vector>

#include "platform/shell/wave_file.h"

namespace {

constexpr size_t kTrailerBytes = 16;

void Check(bool condition) {
    if (!condition) std::abort();
}

void CheckSound(const platform::WaveSound& sound, const uint8_t* data, size_t size) {
    using namespace platform::shell;
    const platform::WaveFormat& f = sound.format;
    Check(f.channels >= 1 && f.channels <= kMaxWaveChannels);
    Check(f.samplesPerSecond >= 1 && f.samplesPerSecond <= kMaxWaveSampleRate);
    Check(f.bitsPerSample == 8 || f.bitsPerSample == 16 || f.bitsPerSample == 24 || f.bitsPerSample == 32);
    Check(f.blockAlign == f.channels * (f.bitsPerSample / 8) && sound.samples.size() % f.blockAlign == 0);
    const auto& s = sound.samples;
    const auto found = std::search(data, data + size, std::boyer_moore_horspool_searcher(s.begin(), s.end()));
    Check(s.empty() || found != data + size);
}

bool Same(const platform::WaveSound& a, const platform::WaveSound& b) {
    return a.format.channels == b.format.channels && a.format.samplesPerSecond == b.format.samplesPerSecond &&
           a.format.bitsPerSample == b.format.bitsPerSample && a.format.blockAlign == b.format.blockAlign &&
           a.samples == b.samples;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    platform::WaveSound sound;
    const bool ok = platform::shell::ParseWave(data, size, &sound);
    if (ok) CheckSound(sound, data, size);

    // Only a RIFF length within the data bounds the chunks; a longer one makes the file damaged.
    if (size < 8 || (uint32_t(data[4]) | data[5] << 8 | data[6] << 16 | uint32_t(data[7]) << 24) > size - 8)
        return 0;
    std::vector<BYTE> longer(data, data + size);
    longer.resize(size + kTrailerBytes, 0xA5);
    platform::WaveSound again;
    Check(platform::shell::ParseWave(longer.data(), longer.size(), &again) == ok);
    Check(!ok || Same(sound, again));
    return 0;
}

#include "platform/display/sdl_sound.h"

#include "platform/display/sdl_library.h"

#include <cstdio>

#include "platform/user/device_log.h"

namespace platform::display {
namespace {

// The system's default sound: a short beep, made here.
constexpr DWORD kBeepRate = 22050;
constexpr DWORD kBeepHz = 880;
constexpr DWORD kBeepMs = 150;

std::shared_ptr<const WaveSound> Beep() {
    static const std::shared_ptr<const WaveSound> beep = [] {
        auto sound = std::make_shared<WaveSound>();
        sound->format = WaveFormat{1, kBeepRate, 8, 1};
        const DWORD count = kBeepRate * kBeepMs / 1000;
        sound->samples.resize(count);
        for (DWORD i = 0; i < count; ++i) {
            // A square wave at a quarter of full scale around the 8-bit midpoint.
            sound->samples[i] = BYTE((i * kBeepHz * 2 / kBeepRate) % 2 ? 160 : 96);
        }
        return sound;
    }();
    return beep;
}

bool SameFormat(const WaveFormat& a, const WaveFormat& b) {
    return a.channels == b.channels && a.samplesPerSecond == b.samplesPerSecond &&
           a.bitsPerSample == b.bitsPerSample;
}

}  // namespace

SdlSoundPlayer::SdlSoundPlayer() {
    audio_ = Sdl().InitSubSystem(SDL_INIT_AUDIO) == 0;
    if (!audio_) std::fprintf(stderr, "no sound: %s\n", Sdl().GetError());
    seen_ = SoundEventCount();
    beepsSeen_ = user::BeepCount();
}

SdlSoundPlayer::~SdlSoundPlayer() {
    if (device_) Sdl().CloseAudioDevice(device_);
    if (audio_) Sdl().QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlSoundPlayer::Update() {
    const uint64_t count = SoundEventCount();
    if (count != seen_) {
        seen_ = count;
        const std::vector<SoundEvent> log = SoundLog();
        if (!log.empty() && log.back().stop) {
            Stop();
        } else if (!log.empty()) {  // else cleared meanwhile
            Play(log.back().sound ? *log.back().sound : *Beep());
        }
    }
    const uint64_t beeps = user::BeepCount();
    if (beeps != beepsSeen_) {
        beepsSeen_ = beeps;
        Play(*Beep());
    }
}

uint32_t SdlSoundPlayer::QueuedBytes() const {
    return device_ ? Sdl().GetQueuedAudioSize(device_) : 0;
}

void SdlSoundPlayer::Play(const WaveSound& sound) {
    if (!audio_) return;
    // Checked WAVE data is little-endian PCM: 8-bit unsigned, else signed. SDL has no 24-bit
    // format; such a sound stays silent.
    SDL_AudioFormat format;
    switch (sound.format.bitsPerSample) {
        case 8:
            format = AUDIO_U8;
            break;
        case 16:
            format = AUDIO_S16LSB;
            break;
        case 32:
            format = AUDIO_S32LSB;
            break;
        default:
            return;
    }
    if (device_ && !SameFormat(format_, sound.format)) {
        Sdl().CloseAudioDevice(device_);
        device_ = 0;
    }
    if (!device_) {
        SDL_AudioSpec wanted{};
        wanted.freq = int(sound.format.samplesPerSecond);
        wanted.format = format;
        wanted.channels = Uint8(sound.format.channels);
        wanted.samples = 1024;
        device_ = Sdl().OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
        if (!device_) {
            // Said once: each further try would make the audio library print its own errors
            // again (several lines per sound on a machine without a sound card).
            std::fprintf(stderr, "no sound: %s\n", Sdl().GetError());
            audio_ = false;
            return;
        }
        format_ = sound.format;
    }
    Sdl().ClearQueuedAudio(device_);
    if (!sound.samples.empty()) Sdl().QueueAudio(device_, sound.samples.data(), Uint32(sound.samples.size()));
    Sdl().PauseAudioDevice(device_, 0);
}

void SdlSoundPlayer::Stop() {
    if (device_) Sdl().ClearQueuedAudio(device_);
}

}  // namespace platform::display

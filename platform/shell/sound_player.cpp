// PlaySoundW: WAVE files and resources, checked and handed to the display backend's player
// through the sound log.
#include <deque>
#include <mutex>
#include <vector>

#include "platform/resources.h"
#include "platform/shell.h"
#include "platform/shell/wave_file.h"
#include "platform/shell/whole_file.h"

namespace platform {
namespace {

// All fields are guarded by the lock.
struct SoundState {
    std::mutex lock;
    std::deque<SoundEvent> log;
    bool playing = false;  // an asynchronous sound has started and not been stopped or replaced
    // Events recorded since start.
    uint64_t recorded = 0;
};

SoundState& State() {
    static SoundState* state = new SoundState;  // may be used by static destructors
    return *state;
}

// Adds the event and sets the playing flag under one lock, so readers see both change together.
// Any recorded event replaces the flag: a stop or a synchronous sound clears it, an asynchronous
// one sets it.
void Record(SoundEvent event, bool playing) {
    SoundState& state = State();
    std::lock_guard guard(state.lock);
    // Drops the oldest event at the limit, so the log holds the latest kMaxSoundEvents.
    if (state.log.size() >= kMaxSoundEvents) state.log.pop_front();
    state.log.push_back(std::move(event));
    ++state.recorded;
    state.playing = playing;
}

DWORD ReadWaveFile(LPCWSTR path, WaveSound* sound) {
    std::vector<BYTE> bytes;
    if (DWORD error = shell::ReadWholeFile(path, shell::kMaxWaveBytes, &bytes)) return error;
    return shell::ParseWave(bytes.data(), bytes.size(), sound) ? ERROR_SUCCESS : ERROR_INVALID_DATA;
}

// Parses the resource where it lies, without the copy that a file needs. A failed lookup passes on
// the last error of FindResourceW.
DWORD LoadWaveResource(HMODULE module, LPCWSTR name, WaveSound* sound) {
    HRSRC resource = FindResourceW(module, name, RT_WAVE);
    if (!resource) return GetLastError();
    auto data = static_cast<const BYTE*>(LockResource(LoadResource(module, resource)));
    DWORD size = SizeofResource(module, resource);
    return shell::ParseWave(data, size, sound) ? ERROR_SUCCESS : ERROR_INVALID_DATA;
}

// Gives numbered resources a readable name: 101 becomes "#101". A numbered name is not a pointer
// to text and must not be read as one.
std::u16string ResourceNameText(LPCWSTR name) {
    if (!IS_INTRESOURCE(name)) return name;
    std::u16string text = u"#";
    std::string digits = std::to_string(reinterpret_cast<uintptr_t>(name));
    text.append(digits.begin(), digits.end());
    return text;
}

}  // namespace

std::vector<SoundEvent> SoundLog() {
    SoundState& state = State();
    std::lock_guard guard(state.lock);
    return {state.log.begin(), state.log.end()};
}

// Leaves the recorded count alone, so SoundEventCount does not go backwards.
void ClearSoundLog() {
    SoundState& state = State();
    std::lock_guard guard(state.lock);
    state.log.clear();
    state.playing = false;
}

bool IsSoundPlaying() {
    SoundState& state = State();
    std::lock_guard guard(state.lock);
    return state.playing;
}

// Counts events that the log has dropped too, so a change shows new events even when the log's
// size stays at its limit.
uint64_t SoundEventCount() {
    SoundState& state = State();
    std::lock_guard guard(state.lock);
    return state.recorded;
}

}  // namespace platform

BOOL PlaySoundW(LPCWSTR sound, HMODULE module, DWORD flags) {
    using platform::SoundEvent;
    using platform::SoundSource;
    // A null name means stop. It is handled ahead of SND_NOSTOP, so a stop is recorded even with
    // that flag set.
    if (!sound) {
        SoundEvent stop;
        stop.stop = true;
        stop.flags = flags;
        platform::Record(std::move(stop), false);
        SetLastError(ERROR_SUCCESS);
        return TRUE;
    }
    // A busy refusal records nothing, and the sound that is playing goes on.
    if ((flags & SND_NOSTOP) && platform::IsSoundPlaying()) {
        SetLastError(ERROR_BUSY);
        return FALSE;
    }
    // Compares with the whole mask, because a test for non-zero would also accept a part of a
    // value made of several bits.
    bool resource = (flags & SND_RESOURCE) == SND_RESOURCE;
    SoundEvent event;
    event.flags = flags;
    event.source = resource ? SoundSource::Resource : SoundSource::File;
    event.name = resource ? platform::ResourceNameText(sound) : std::u16string(sound);
    auto wave = std::make_shared<platform::WaveSound>();
    DWORD error = resource ? platform::LoadWaveResource(module, sound, wave.get())
                           : platform::ReadWaveFile(sound, wave.get());
    bool async = flags & SND_ASYNC;
    if (error != ERROR_SUCCESS) {
        // The default sound is logged in place of the one that failed to load, yet the call still
        // returns FALSE with the load error. With SND_NODEFAULT nothing is logged and the playing
        // flag keeps its value.
        if (!(flags & SND_NODEFAULT)) {
            SoundEvent fallback;
            fallback.source = SoundSource::SystemDefault;
            fallback.flags = flags;
            platform::Record(std::move(fallback), async);
        }
        SetLastError(error);
        return FALSE;
    }
    // Attached only after a successful load, so the event of a named sound in the log has its
    // parsed wave.
    event.sound = std::move(wave);
    // A synchronous sound has ended by the time the call returns.
    platform::Record(std::move(event), async);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

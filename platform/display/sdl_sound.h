// Plays what PlaySoundW recorded, through SDL's audio (SDL thread only).
#pragma once

#include <cstdint>
#include <memory>

#include "platform/shell.h"

namespace platform::display {

class SdlSoundPlayer {
  public:
    // Starts SDL's audio; without an audio device the player stays silent (said once on stderr).
    SdlSoundPlayer();
    ~SdlSoundPlayer();
    SdlSoundPlayer(const SdlSoundPlayer&) = delete;
    SdlSoundPlayer& operator=(const SdlSoundPlayer&) = delete;

    // Follows the sound log: the newest event since the last call wins (a new sound replaces
    // the one playing; a stop ends it); a MessageBeep since then plays the default sound.
    void Update();
    // Sample bytes still waiting to be played.
    uint32_t QueuedBytes() const;

  private:
    void Play(const WaveSound& sound);
    void Stop();

    bool audio_ = false;
    uint32_t device_ = 0;
    WaveFormat format_{};
    uint64_t seen_ = 0;       // sound events handled
    uint64_t beepsSeen_ = 0;  // beeps handled
};

}  // namespace platform::display

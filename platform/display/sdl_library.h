// SDL's functions, loaded when the first desktop window is opened. SDL brings some fifty shared
// libraries with it (X11, Wayland, the sound servers); a program on the headless display, or
// one that has not opened its window yet, maps none of them and pays nothing to load them.
#pragma once

#include <SDL2/SDL.h>

#include <string>

struct SDL_SysWMinfo;

namespace platform::display {

// Every SDL function the display backend calls.
#define PELICAN_SDL_FUNCTIONS(F)                                                                            \
    F(ClearQueuedAudio)                                                                                     \
    F(CloseAudioDevice)                                                                                     \
    F(ConvertPixels)                                                                                        \
    F(CreateSystemCursor)                                                                                   \
    F(CreateWindow)                                                                                         \
    F(DestroyWindow)                                                                                        \
    F(DisableScreenSaver)                                                                                   \
    F(EnableScreenSaver) F(FreeCursor) F(GetClipboardText) F(GetError) F(GetKeyFromName)                    \
        F(GetQueuedAudioSize) F(GetWindowSurface) F(HasClipboardText) F(InitSubSystem)                      \
            F(IsScreenSaverEnabled) F(LockSurface) F(OpenAudioDevice) F(PauseAudioDevice) F(PollEvent)      \
                F(QueueAudio) F(QuitSubSystem) F(SetClipboardText) F(SetCursor) F(SetHint) F(SetWindowSize) \
                    F(TLSCleanup) F(UnlockSurface) F(UpdateWindowSurface) F(free)

struct SdlLibrary {
#define PELICAN_SDL_POINTER(name) decltype(&SDL_##name) name = nullptr;
    PELICAN_SDL_FUNCTIONS(PELICAN_SDL_POINTER)
#undef PELICAN_SDL_POINTER
    // Declared in SDL_syswm.h, which brings the X11 headers and their macros with it.
    SDL_bool (*GetWindowWMInfo)(SDL_Window* window, SDL_SysWMinfo* info) = nullptr;
};

// Loads SDL once (later calls return the same table); null with the reason in *error when
// the library or one of its functions is missing.
const SdlLibrary* LoadSdl(std::string* error);
// The loaded table; loads it first if need be and ends the program when SDL cannot be had.
const SdlLibrary& Sdl();

}  // namespace platform::display

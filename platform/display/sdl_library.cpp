/*
 * Opens the SDL library at run time and fills a table of function pointers, once per process.
 * LoadSdl and Sdl share that one result: the first hands a failure back to its caller, the second
 * prints it and aborts. Calling LoadSdl first therefore lets a program report a missing SDL and
 * carry on.
 */
#include "platform/display/sdl_library.h"

#include <dlfcn.h>
#include <errno.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace platform::display {
namespace {

constexpr char kLibraryName[] = "libSDL2-2.0.so.0";

struct LoadedSdl {
    SdlLibrary table;
    bool loaded = false;
    std::string error;
};

LoadedSdl Load() {
    LoadedSdl result;
    // Never closed: SDL keeps threads and handlers of its own until the process ends.
    void* library = dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* reason = dlerror();
        result.error = std::string("cannot load ") + kLibraryName + ": " + (reason ? reason : "not found");
        return result;
    }
// The return sits inside the macro, so the first missing function ends Load with `loaded` still
// false and the table partly filled.
#define PELICAN_SDL_RESOLVE(name)                                                                    \
    result.table.name = reinterpret_cast<decltype(result.table.name)>(dlsym(library, "SDL_" #name)); \
    if (!result.table.name) {                                                                        \
        result.error = std::string(kLibraryName) + " has no SDL_" #name;                             \
        return result;                                                                               \
    }
    PELICAN_SDL_FUNCTIONS(PELICAN_SDL_RESOLVE)
    PELICAN_SDL_RESOLVE(GetWindowWMInfo)
#undef PELICAN_SDL_RESOLVE
    result.loaded = true;
    return result;
}

const LoadedSdl& Loaded() {
    // C++ runs this initialiser once even when threads race to it. A failure is kept as well, so
    // later calls do not try again.
    static const LoadedSdl loaded = Load();
    return loaded;
}

}  // namespace

const SdlLibrary* LoadSdl(std::string* error) {
    const LoadedSdl& loaded = Loaded();
    if (!loaded.loaded) {
        if (error) *error = loaded.error;
        return nullptr;
    }
    return &loaded.table;
}

const SdlLibrary& Sdl() {
    const LoadedSdl& loaded = Loaded();
    if (!loaded.loaded) {
        std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, loaded.error.c_str());
        std::abort();
    }
    return loaded.table;
}

}  // namespace platform::display

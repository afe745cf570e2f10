#include "platform/display/display_backend.h"

#include <errno.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <mutex>
#include <string>
#include <thread>

#include "platform/display/sdl_library.h"

#include "platform/clock.h"
#include "platform/display/sdl_display.h"

namespace platform::display {
namespace {

// How long the display's thread rests between rounds of desktop events: the screen is
// presented at most this often.
constexpr int kFrameMs = 16;

struct SdlThread {
    std::thread thread;
    std::atomic<bool> stop{false};
    std::atomic<HWND> mainWindow{nullptr};
};

std::mutex g_lock;
SdlThread* g_running = nullptr;  // g_lock

void RunDisplay(SdlThread* running, int scale, std::promise<std::string> opened) {
    std::string error;
    std::unique_ptr<SdlDisplay> display = SdlDisplay::Open(scale, &error);
    opened.set_value(display ? std::string() : (error.empty() ? std::string("unknown failure") : error));
    while (display && !running->stop.load()) {
        display->SetMainWindow(running->mainWindow.load());
        display->Pump();
        display->Wait(kFrameMs);
    }
    display.reset();
    // SDL keeps per-thread data (its error text) for threads it did not start.
    Sdl().TLSCleanup();
}

[[noreturn]] void Fail(const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, message.c_str());
    std::exit(1);
}

}  // namespace

bool ChooseBackend(Backend* backend) {
    const char* setting = std::getenv("PELICANTERM_DISPLAY");
    if (!setting || !*setting) {
        *backend = IsManualClock() ? Backend::Headless : Backend::Sdl;
        return true;
    }
    if (std::strcmp(setting, "headless") == 0) {
        *backend = Backend::Headless;
        return true;
    }
    if (std::strcmp(setting, "sdl") == 0) {
        *backend = Backend::Sdl;
        return true;
    }
    return false;
}

void Start() {
    Backend backend;
    if (!ChooseBackend(&backend)) {
        Fail(std::string("PELICANTERM_DISPLAY=") + std::getenv("PELICANTERM_DISPLAY") +
             " names no display; use sdl or headless");
    }
    if (backend == Backend::Headless) return;
    std::lock_guard guard(g_lock);
    if (g_running) return;
    auto running = std::make_unique<SdlThread>();
    std::promise<std::string> opened;
    std::future<std::string> result = opened.get_future();
    running->thread = std::thread(RunDisplay, running.get(), ScaleFromEnvironment(), std::move(opened));
    const std::string error = result.get();
    if (!error.empty()) {
        running->thread.join();
        Fail("cannot open a window without a display server (" + error +
             "); set PELICANTERM_DISPLAY=headless to run without one");
    }
    g_running = running.release();
    // A program that exits without Stop still gives the desktop its screen saver back.
    static const bool stopAtExit = std::atexit(Stop) == 0;
    (void)stopAtExit;
}

void SetMainWindow(HWND window) {
    std::lock_guard guard(g_lock);
    if (g_running) g_running->mainWindow.store(window);
}

void Stop() {
    std::unique_ptr<SdlThread> running;
    {
        std::lock_guard guard(g_lock);
        running.reset(g_running);
        g_running = nullptr;
    }
    if (!running) return;
    // The thread sees the flag within a frame.
    running->stop.store(true);
    running->thread.join();
}

}  // namespace platform::display

#include "app/winmain.h"

#include <cstdlib>

#include "app/message_loop.h"
#include "app/quick_connect_prompt.h"
#include "platform/resources.h"
#include "ssh/crypto/crypto_engine.h"

// Constructed before the engine's exit handler is registered, so that at exit the providers are
// released first and the application object is destroyed after them.
IDvApplication g_application;

namespace {

const int g_engineExitHandler = std::atexit([] { ReleaseEngineProviders(); });

}  // namespace

int WinMain(HINSTANCE instance, HINSTANCE, LPWSTR commandLine, int show) {
    // Quick connect is there before start-up, which may open an address of the command line.
    IDvQuickConnectPrompt quickConnect(g_application.options.defaults);
    g_application.newSessionPrompt = &quickConnect;
    if (!g_application.InitInstance(instance, commandLine, show)) {
        g_application.newSessionPrompt = nullptr;
        return 0;
    }
    HACCEL accelerators = LoadAcceleratorsW(instance, MAKEINTRESOURCEW(IDR_ACCELERATORS));
    const int exitCode = RunMessageLoop(g_application, accelerators);
    // A session still linked at exit (Exit closes the link without waiting for its end) goes
    // now: its threads are waited for while this thread's message queue still exists, which is
    // not so any more when the application object itself is destroyed at process exit.
    g_application.host.DeleteLink();
    if (accelerators) DestroyAcceleratorTable(accelerators);
    g_application.newSessionPrompt = nullptr;
    return exitCode;
}

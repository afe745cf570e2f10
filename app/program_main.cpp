// The host process of the terminal program: the display, then the program's own entry point.
#include <string>

#include "app/winmain.h"
#include "platform/display/display_backend.h"
#include "platform/resources.h"
#include "platform/shell.h"

int main(int argc, char** argv) {
    std::u16string commandLine = platform::ProgramCommandLine(argc, argv);
    platform::display::Start();
    const int exitCode = WinMain(platform::ProgramModule(), nullptr, commandLine.data(), SW_SHOWNORMAL);
    platform::display::Stop();
    return exitCode;
}

// The X server's screen saver, for the display tests: `screen_saver_probe timeout N` sets the
// saver to start after N idle seconds; `screen_saver_probe state` prints "on", "off" or
// "disabled".
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    Display* display = XOpenDisplay(nullptr);
    if (!display) return 3;
    int result = 0;
    if (std::strcmp(argv[1], "timeout") == 0 && argc == 3) {
        XSetScreenSaver(display, std::atoi(argv[2]), 0, PreferBlanking, AllowExposures);
        XSync(display, False);
    } else if (std::strcmp(argv[1], "state") == 0) {
        int event = 0, error = 0;
        XScreenSaverInfo* info = XScreenSaverQueryExtension(display, &event, &error) ? XScreenSaverAllocInfo() : nullptr;
        if (info && XScreenSaverQueryInfo(display, DefaultRootWindow(display), info)) {
            std::puts(info->state == ScreenSaverOn ? "on" : info->state == ScreenSaverOff ? "off" : "disabled");
        } else {
            result = 4;
        }
        if (info) XFree(info);
    } else {
        result = 2;
    }
    XCloseDisplay(display);
    return result;
}

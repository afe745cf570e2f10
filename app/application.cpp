/*
 * Links the host back to its application and destroys a main window that still exists.
 */
#include "app/application.h"

#include "app/sliding_keybar.h"

IDvApplication::IDvApplication() : host(new IDvTerminalSession) {
    activateInfo.cbSize = sizeof activateInfo;
    host.application = this;
}

IDvApplication::~IDvApplication() {
    if (mainWindow && IsWindow(mainWindow)) DestroyWindow(mainWindow);
}

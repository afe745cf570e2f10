// The virtual screen size page (command 1258): width and height of the screen's virtual size,
// applied to the screen or reset to none.
#pragma once

#include "app/application.h"

void RunVirtualScreenDialog(IDvApplication& app);

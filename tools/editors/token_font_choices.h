// The font names of the Screen page, which change with its Built-In Font check box.
#pragma once

#include "common/settings/property_grid_item.h"

// The two built-in bitmap fonts (value: the font's number in the low 16 bits, its point size at
// the screen's resolution in the high 16 bits), or the device's font families; sorted by text.
void FillTokenFontNames(IDvPropertyGridItem* item, bool builtIn);

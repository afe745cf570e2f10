// The display names of the code pages the Character Code Page list shows by name.
#pragma once

#include <cstdint>

#include "platform/types.h"

struct IDvCodePageName {
    uint32_t codePage;
    LPCWSTR name;
};

// The table, ordered by code page.
extern const IDvCodePageName kCodePageNames[133];

// The name of the code page, or null when the table has none.
LPCWSTR FindCodePageName(uint32_t codePage);

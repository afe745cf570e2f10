// The registry key under HKEY_CURRENT_USER that both programs keep their values in.
#pragma once

#include "platform/types.h"

constexpr LPCWSTR kApplicationKey = u"Software\\Duvane Networks\\Pelicanterm";

// The registry key under HKEY_CURRENT_USER that both programs keep their values in.
#pragma once

#include "platform/types.h"

constexpr LPCWSTR kApplicationKey = u"Software\\Duvane Networks\\Pelicanterm";
// REG_SZ: the port-forwarding token the terminal program hands to the port-forwarding program
// (its path below the ssh\pf folder, without ".pel"), which keeps it as its remembered token.
constexpr LPCWSTR kLastTubexValue = u"LastTubex";

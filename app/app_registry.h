// The terminal program's registry key and the values through which its instances, and the
// port-forwarding program, hand a command line over.
#pragma once

#include "common/application_key.h"
#include "platform/types.h"

// REG_SZ: a command line for the running instance; deleted by whoever reads it.
constexpr LPCWSTR kCommandLineValue = u"CmdLine";
// DWORD: non-zero lets one more instance start; deleted at every reading.
constexpr LPCWSTR kAllowMultipleInstancesValue = u"AllowMultipleInstances";

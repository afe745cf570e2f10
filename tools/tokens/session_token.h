// The session token: one XML settings document with the extension ".pel" under this root.
#pragma once

#include "platform/types.h"

constexpr LPCWSTR kSessionTokenRoot = u"PelicantermSessionToken";
constexpr LPCWSTR kSessionTokenExtension = u".pel";

// The parts of the global options that other layers are handed: the proxy of the session
// defaults and the cryptographic-engine choice.
#pragma once

#include <cstdint>

#include "net/proxy_settings.h"
#include "platform/types.h"

struct IDvXmlNode;

// The two files of the options folder and their roots.
constexpr LPCWSTR kSessionDefaultsFile = u"session.defaults.inx";
constexpr LPCWSTR kSessionDefaultsRoot = u"PelicantermSessionDefaults";
constexpr LPCWSTR kGlobalOptionsFile = u"general.mobile.inx";
constexpr LPCWSTR kGlobalOptionsRoot = u"PelicantermGlobalOptions";

// A new record from the ProxyServer element (its password stored protected), or null for a
// direct connection: no element, a type other than 1 to 5, an empty address or a port outside
// 1 to 65535.
IDvProxySettings* LoadProxySettings(IDvXmlNode* proxyServer);

// The SSH/CryptographicEngine element: with apply, the engine slots are emptied and filled with
// the named providers that pass their probe, failures being reported together (unless
// SilentFallback); without apply, a configured engine is only reported as not applicable now.
void ApplyCryptoEngineSettings(IDvXmlNode* engineElement, HWND owner, bool apply);

struct IDvOptions;

// Writes the login agent's switches (the agent flags) into general.mobile.inx's LoginAgent
// element. A file that exists but cannot be read whole is left as it is (false), so that its
// other settings are never replaced by this element alone.
bool SaveLoginAgentSwitches(const IDvOptions& options, uint8_t agentFlags);

// The login agent's answers to the SSH engine's LINKEVT_AGENT_* codes, on the UI thread where
// the engine's events arrive. The engine reaches the agent only through the owner callback of
// this program's own sessions; nothing else can ask it.
#pragma once

#include <cstdint>
#include <memory>

#include "tools/agent/agent_list.h"

// Handles one agent code; other codes, and every code while the agent is disabled, do
// nothing. A store makes the list when there is none. True when the code was an agent code.
bool HandleAgentRequest(std::unique_ptr<IDvAgentList>& list, bool enabled, int32_t code, intptr_t argument);

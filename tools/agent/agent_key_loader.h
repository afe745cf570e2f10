// Loading a key file into the login agent: an SSH2 key (the private file beside its ".pub"
// file) under its public blob, or an SSH1 key file under its identity. The agent keeps the
// private numbers in memory only; the files are only read.
#pragma once

#include "platform/types.h"
#include "ssh/keys/private_key_file.h"
#include "tools/agent/agent_list.h"

enum class AgentKeyLoad {
    Added,        // *added is the new entry
    AlreadyHeld,  // the agent holds the key already; nothing changed
    Cancelled,    // the passphrase was cancelled
    Failed,       // unreadable, damaged or of another format
};

// The private key at privatePath (its public file is privatePath + ".pub" for SSH2 keys); the
// passphrase and questions go through the callbacks with context.
AgentKeyLoad LoadKeyIntoAgent(IDvAgentList& list, LPCWSTR privatePath, KeyPassphraseCallback askPassphrase,
                              KeyMessageCallback showMessage, void* context, IDvAgentEntry** added);

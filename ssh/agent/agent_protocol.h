// The authentication-agent protocol (OpenSSH PROTOCOL.agent) served from the owner's login
// agent for the agent channels the server opens: identities of both protocols, the SSH1 RSA
// challenge and the SSH2 sign request. Every request comes from the server and is read
// through the bounds-checked reader; whatever cannot be served is answered SSH_AGENT_FAILURE.
#pragma once

#include <cstdint>
#include <vector>

#include "common/strings.h"

class IDvSSH_CommonOptions;
struct IDvSshAgentRecord;

constexpr uint8_t SSH_AGENTC_REQUEST_RSA_IDENTITIES = 1;
constexpr uint8_t SSH_AGENT_RSA_IDENTITIES_ANSWER = 2;
constexpr uint8_t SSH_AGENTC_RSA_CHALLENGE = 3;
constexpr uint8_t SSH_AGENT_RSA_RESPONSE = 4;
constexpr uint8_t SSH_AGENT_FAILURE = 5;
constexpr uint8_t SSH2_AGENTC_REQUEST_IDENTITIES = 11;
constexpr uint8_t SSH2_AGENT_IDENTITIES_ANSWER = 12;
constexpr uint8_t SSH2_AGENTC_SIGN_REQUEST = 13;
constexpr uint8_t SSH2_AGENT_SIGN_RESPONSE = 14;
// SSH_AGENT_OLD_SIGNATURE: a bare DSA signature without its type and length.
constexpr uint32_t kAgentOldSignatureFlag = 1;
// SSH_AGENT_RSA_SHA2_256 and SSH_AGENT_RSA_SHA2_512: an "ssh-rsa" key signs the SHA-2 digest
// and the signature is named "rsa-sha2-256" or "rsa-sha2-512" (RFC 8332).
constexpr uint32_t kAgentRsaSha256Flag = 2;
constexpr uint32_t kAgentRsaSha512Flag = 4;
// A request declaring more than this is refused unread; no agent message comes near it.
constexpr uint32_t kMaxAgentRequestBytes = 256 * 1024;
// At most this many agent channels of a session are open at once (each may hold a request up
// to the limit above); the server's further opens are refused.
constexpr size_t kMaxAgentChannels = 16;

// The value a get returned: the owner's malloc'ed copy, wiped and freed.
void FreeAgentValue(IDvSshAgentRecord& record);

// Answers one whole request (type byte and body) into answer, which is replaced: uint32 length,
// then the answer message. The owner is asked through options' callback (null: no agent).
void HandleAgentMessage(const uint8_t* message, int32_t length, IDvPacketBuffer& answer,
                        const IDvSSH_CommonOptions* options);

// One agent channel's byte stream cut into requests: bytes arrive in any pieces, several
// requests may share one piece, and each whole request is answered in order.
class IDvAgentRequestReader {
  public:
    IDvAgentRequestReader() = default;
    IDvAgentRequestReader(const IDvAgentRequestReader&) = delete;
    IDvAgentRequestReader& operator=(const IDvAgentRequestReader&) = delete;
    // What is still collected may be part of a signing request: wiped.
    ~IDvAgentRequestReader();

    // Takes the bytes and appends the answers of every request they complete to answers (not
    // cleared first). A request declaring more than the limit is answered with a failure at
    // once and its bytes are skipped as they come. False when memory ran out (all collected
    // bytes dropped).
    bool Take(const uint8_t* bytes, int32_t length, IDvPacketBuffer& answers,
              const IDvSSH_CommonOptions* options);

  private:
    void Wipe();

    std::vector<uint8_t> pending_;  // the start of a request not yet whole
    uint32_t skipping_ = 0;         // bytes of a refused request still to come
};

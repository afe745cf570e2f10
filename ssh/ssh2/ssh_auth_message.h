// An outgoing user-authentication message (RFC 4252 §5). It may hold a password, a new password
// or keyboard-interactive answers, so every block it leaves behind, when it grows or ends, is
// cleared first. The payload is built in place behind room for the packet header, as the
// packet layer wants it.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>

#include "common/strings.h"
#include "ssh/crypto/ssh_packet.h"

class IDvSsh2Session;

// 8-bit text that holds a secret (a password, an answer): wiped when replaced or freed. Set
// frees the old block first, so no copy is left behind by a reallocation.
struct SecretByteString : IDvByteString {
    SecretByteString() = default;
    ~SecretByteString() { Wipe(); }
    void Set(const char* text, int32_t n);
    void Wipe();
};

class UserAuthMessage {
  public:
    UserAuthMessage() = default;
    UserAuthMessage(const UserAuthMessage&) = delete;
    UserAuthMessage& operator=(const UserAuthMessage&) = delete;
    ~UserAuthMessage() { Clear(); }

    // Each writer returns false, and the message stays failed, when it cannot grow.
    bool PutByte(uint8_t value);
    bool PutUint32(uint32_t value);
    bool PutBytes(const void* bytes, size_t length);
    bool PutString(const void* bytes, size_t length);
    bool PutString(const char* text);
    // Replaces the payload by a copy of the bytes.
    bool Assign(std::span<const uint8_t> bytes);

    std::span<const uint8_t> Payload() const;
    std::span<uint8_t> MutablePayload();
    bool Ok() const { return !failed_; }
    // Wipes and empties the payload.
    void Clear();

    // Sends the payload under the session's send lock. The packet layer encrypts it in place,
    // so the payload is gone (wiped) afterwards either way: keep a copy first when needed.
    bool Send(IDvSsh2Session& session);

  private:
    uint8_t* Extend(size_t n);

    IDvSshPacket packet_;
    bool failed_ = false;
};

// Reads until one of the types arrives (others are dispatched as usual): its payload, valid
// until the next read, or false when the session ended first.
bool WaitForUserAuthReply(IDvSsh2Session& session, std::initializer_list<uint8_t> types,
                          const uint8_t** payload, int32_t* length);

/*
 * Builds outgoing login messages in a growing block that is wiped before it is let go, and waits
 * for the server's replies. The Put methods gain their room through Extend, which keeps size and
 * payloadLength in step. A failed growth sets failed_, and then later writes and Send refuse until
 * Clear resets it. Send ends with Clear, so one object can build message after message.
 */
#include "ssh/ssh2/ssh_auth_message.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cstring>

#include "common/big_endian.h"
#include "ssh/keys/private_key_loaders.h"
#include "ssh/ssh2/ssh2_session.h"

namespace {

constexpr int32_t kFirstCapacity = 256;

// The whole block, not only the payload: the packet layer writes padding and MAC behind it.
void Wipe(IDvSshPacket& packet) {
    if (packet.data) OPENSSL_cleanse(packet.data, size_t(packet.capacity));
}

}  // namespace

void SecretByteString::Set(const char* text, int32_t n) {
    Wipe();
    Assign(text, n);
}

void SecretByteString::Wipe() {
    ClearPassphrase(*this);
}

// The returned pointer holds only until the next growth, which moves the payload to another block.
// With capacity 256 and 300 bytes needed, tail room included, the new block has max(300, 512, 256)
// = 512 bytes.
uint8_t* UserAuthMessage::Extend(size_t n) {
    if (failed_) return nullptr;
    const int64_t needed = int64_t(packet_.size) + int64_t(n) + kPacketTailRoom;
    // n is tested by itself because a huge size_t can turn negative in int64_t and make needed
    // look small.
    if (n > size_t(INT32_MAX) || needed > INT32_MAX) {
        failed_ = true;
        return nullptr;
    }
    if (needed > packet_.capacity) {
        // IDvSshPacket would free the old block as it stands; grow by hand so it is wiped.
        const int64_t grown = std::max<int64_t>({needed, int64_t(packet_.capacity) * 2, kFirstCapacity});
        IDvSshPacket bigger;
        if (!bigger.Reserve(int32_t(std::min<int64_t>(grown, INT32_MAX)), false)) {
            failed_ = true;
            return nullptr;
        }
        if (packet_.data) std::memcpy(bigger.data, packet_.data, size_t(packet_.size));
        Wipe(packet_);
        // Only the block and its capacity change hands; size and payloadLength stay, and the wiped
        // block goes with bigger.
        std::swap(packet_.data, bigger.data);
        std::swap(packet_.capacity, bigger.capacity);
    }
    uint8_t* first = packet_.data + packet_.size;
    packet_.size += int32_t(n);
    packet_.payloadLength += int32_t(n);
    return first;
}

bool UserAuthMessage::PutByte(uint8_t value) {
    uint8_t* p = Extend(1);
    if (!p) return false;
    *p = value;
    return true;
}

bool UserAuthMessage::PutUint32(uint32_t value) {
    uint8_t* p = Extend(4);
    if (!p) return false;
    StoreUint32(p, value);
    return true;
}

bool UserAuthMessage::PutBytes(const void* bytes, size_t length) {
    if (length == 0) return !failed_;
    uint8_t* p = Extend(length);
    if (!p) return false;
    std::memcpy(p, bytes, length);
    return true;
}

bool UserAuthMessage::PutString(const void* bytes, size_t length) {
    if (length > UINT32_MAX) {
        failed_ = true;
        return false;
    }
    return PutUint32(uint32_t(length)) && PutBytes(bytes, length);
}

bool UserAuthMessage::PutString(const char* text) {
    return PutString(text, text ? std::strlen(text) : 0);
}

// The bytes must not come from this message's own payload, since Clear wipes that before the copy.
bool UserAuthMessage::Assign(std::span<const uint8_t> bytes) {
    Clear();
    return PutBytes(bytes.data(), bytes.size());
}

std::span<const uint8_t> UserAuthMessage::Payload() const {
    if (!packet_.data) return {};
    return {packet_.Payload(), size_t(packet_.payloadLength)};
}

std::span<uint8_t> UserAuthMessage::MutablePayload() {
    if (!packet_.data) return {};
    return {packet_.Payload(), size_t(packet_.payloadLength)};
}

void UserAuthMessage::Clear() {
    Wipe(packet_);
    packet_.size = kPacketHeaderBytes;
    packet_.payloadLength = 0;
    failed_ = false;
}

bool UserAuthMessage::Send(IDvSsh2Session& session) {
    // Clear also resets failed_, so Ok() reads true after a failed send and only this result
    // tells.
    const bool sent = !failed_ && packet_.payloadLength > 0 && session.SendMessage(packet_);
    Clear();
    return sent;
}

bool WaitForUserAuthReply(IDvSsh2Session& session, std::initializer_list<uint8_t> types,
                          const uint8_t** payload, int32_t* length) {
    // Callers read reply[0] straight away, so an empty payload counts as a failure.
    return session.WaitForMessage(types.begin(), int32_t(types.size()), payload, length, false) &&
           *length > 0;
}

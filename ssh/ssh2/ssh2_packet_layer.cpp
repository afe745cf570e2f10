// The binary packet protocol (RFC 4253 §6): what the socket holds is read into one reused buffer,
// as much as fits in one call, and packets are cut from it, decrypted and checked in place;
// outgoing ones are padded, authenticated and encrypted in the sender's own buffer. Once the
// buffers have grown, no packet costs an allocation.
#include <openssl/crypto.h>

#include <algorithm>
#include <cstring>

#include "common/big_endian.h"
#include "ssh/crypto/crypto_engine.h"
#include "ssh/ssh2/ssh2_session.h"

namespace {

constexpr int32_t kMinPaddingBytes = 4;
// The longest MAC of any method (SHA-1's).
constexpr int32_t kMaxMacBytes = 20;

}  // namespace

bool IDvSsh2Session::FillReceived(int32_t needed) {
    while (receivedEnd_ - receivedStart_ < needed) {
        // Room for the rest of the packet after the bytes already there: they move to the
        // front, and the buffer grows when the packet is larger than it.
        if (needed > received_.capacity - receivedStart_) {
            const int32_t held = receivedEnd_ - receivedStart_;
            if (receivedStart_ > 0 && held > 0)
                std::memmove(received_.data, received_.data + receivedStart_, size_t(held));
            receivedStart_ = 0;
            receivedEnd_ = held;
            if (needed > received_.capacity &&
                !received_.Reserve(std::max(needed, kSsh2ReceiveBufferBytes), held)) {
                Close(nullptr, -1, SSH_DISCONNECT_PROTOCOL_ERROR);
                return false;
            }
        }
        const ws::SOCKET s = socket_.load();
        if (s == ws::INVALID_SOCKET) {
            Close(nullptr, -1, SSH_DISCONNECT_PROTOCOL_ERROR);
            return false;
        }
        if (!WaitForReadable(s)) {
            Close(nullptr, -1, SSH_DISCONNECT_PROTOCOL_ERROR);
            return false;
        }
        // Whatever the socket holds, up to the end of the buffer: one call serves many packets.
        const int n = ws::recv(s, reinterpret_cast<char*>(received_.data + receivedEnd_),
                               received_.capacity - receivedEnd_, 0);
        if (n == ws::SOCKET_ERROR) {
            const int error = ws::WSAGetLastError();
            if (error == ws::WSAEINTR) continue;
            if (error == ws::WSAEWOULDBLOCK) {
                ws::u_long blocking = 0;
                ws::ioctlsocket(s, ws::FIONBIO, &blocking);
                continue;
            }
        }
        if (n <= 0) {
            Close(nullptr, -1, SSH_DISCONNECT_PROTOCOL_ERROR);
            return false;
        }
        receivedEnd_ += n;
    }
    return true;
}

bool IDvSsh2Session::ReadPacket(const uint8_t** payload, int32_t* length) {
    *payload = nullptr;
    *length = 0;
    if (IsClosed()) return false;
    const int32_t block =
        inCipher_ ? std::max(inCipher_->BlockSize(), kMinSsh2BlockBytes) : kMinSsh2BlockBytes;
    const int32_t macLength = inMac_ ? inMac_->MacLength() : 0;
    if (macLength > kMaxMacBytes) {
        Close(nullptr, -1, SSH_DISCONNECT_PROTOCOL_ERROR);
        return false;
    }

    if (!FillReceived(block)) return false;
    uint8_t* packet = received_.data + receivedStart_;
    if (inCipher_ && !inCipher_->Crypt(packet, packet, size_t(block))) {
        Close(nullptr, -1, SSH_DISCONNECT_PROTOCOL_ERROR);
        return false;
    }
    // The length is checked before anything is allocated for it: a top-bit or zero length, one
    // past the limit, or one that does not end on a block boundary ends the session.
    const uint32_t packetLength = LoadUint32(packet);
    const uint8_t padding = packet[4];
    if (packetLength == 0 || packetLength > kMaxSsh2PacketLength ||
        (packetLength + 4) % uint32_t(block) != 0 || padding > packetLength - 1) {
        Close(nullptr, -1, SSH_DISCONNECT_PROTOCOL_ERROR);
        return false;
    }
    const int32_t wireLength = int32_t(packetLength) + 4;
    // The first block, already decrypted, moves with the rest of the packet if the buffer is
    // compacted or grown.
    if (!FillReceived(wireLength + macLength)) return false;
    packet = received_.data + receivedStart_;
    const int32_t rest = wireLength - block;
    if (inCipher_ && rest > 0 && !inCipher_->Crypt(packet + block, packet + block, size_t(rest))) {
        Close(nullptr, -1, SSH_DISCONNECT_PROTOCOL_ERROR);
        return false;
    }
    if (inMac_) {
        uint8_t computed[kMaxMacBytes];
        if (!inMac_->Compute(computed, inSequence_, packet, size_t(wireLength)) ||
            CRYPTO_memcmp(computed, packet + wireLength, size_t(macLength)) != 0) {
            // An altered packet may not be skipped: it could be data, an EOF or a CLOSE.
            Close(nullptr, -1, SSH_DISCONNECT_MAC_ERROR);
            return false;
        }
    }
    ++inSequence_;
    receivedStart_ += wireLength + macLength;
    const uint8_t* body = packet + 5;
    int32_t bodyLength = int32_t(packetLength) - 1 - padding;
    if (decompressor_ && bodyLength > 0 && !decompressor_->Decompress(body, bodyLength)) {
        // The inflate stream is out of step for every later packet.
        Close(nullptr, -1, SSH_DISCONNECT_COMPRESSION_ERROR);
        return false;
    }
    *payload = body;
    *length = bodyLength;
    return true;
}

int32_t IDvSsh2Session::BuildPacket(IDvSshPacket& given, int32_t payloadLength, const uint8_t** data) {
    IDvSshPacket* packet = &given;
    if (compressor_) {
        if (!compressor_->Compress(packet_, given, payloadLength)) return -1;
        packet = &packet_;
    }
    const int32_t block =
        outCipher_ ? std::max(outCipher_->BlockSize(), kMinSsh2BlockBytes) : kMinSsh2BlockBytes;
    const int32_t macLength = outMac_ ? outMac_->MacLength() : 0;
    int32_t padding = block - (payloadLength + 5) % block;
    if (padding < kMinPaddingBytes) padding += block;
    const int32_t wireLength = 5 + payloadLength + padding;
    if (payloadLength < 0 || payloadLength > packet->payloadLength) return -1;
    if (!packet->Reserve(wireLength + macLength, true)) return -1;
    uint8_t* bytes = packet->data;
    bytes[4] = uint8_t(padding);
    if (!GetRandomBytes(bytes + 5 + payloadLength, padding)) return -1;
    StoreUint32(bytes, uint32_t(wireLength - 4));
    if (outMac_ && !outMac_->Compute(bytes + wireLength, outSequence_, bytes, size_t(wireLength))) return -1;
    if (outCipher_ && !outCipher_->Crypt(bytes, bytes, size_t(wireLength))) return -1;
    ++outSequence_;
    *data = bytes;
    return wireLength + macLength;
}

bool IDvSsh2Session::SendPacket(IDvSshPacket& packet, int32_t payloadLength) {
    const uint8_t* data = nullptr;
    const int32_t total = BuildPacket(packet, payloadLength, &data);
    bool sent = false;
    const ws::SOCKET s = socket_.load();
    if (total > 0 && s != ws::INVALID_SOCKET)
        sent = ws::send(s, reinterpret_cast<const char*>(data), total, 0) == total;
    LeaveSendLock();
    return sent;
}

bool IDvSsh2Session::MayPassExchange(uint8_t type) const {
    const bool transport =
        type < kFirstNonTransportMessage && type != SSH_MSG_SERVICE_REQUEST && type != SSH_MSG_SERVICE_ACCEPT;
    return transport || IsReadingThread();
}

bool IDvSsh2Session::TryBeginSend(uint8_t type) {
    const bool mayPassExchange = MayPassExchange(type);
    EnterSendLock();
    if (IsClosed() || (!mayPassExchange && (Flags() & kSsh2KexRunning))) {
        LeaveSendLock();
        return false;
    }
    return true;
}

bool IDvSsh2Session::BeginSend(uint8_t type) {
    const bool mayPassExchange = MayPassExchange(type);
    for (;;) {
        EnterSendLock();
        if (IsClosed()) {
            LeaveSendLock();
            return false;
        }
        if (mayPassExchange || !(Flags() & kSsh2KexRunning)) return true;
        // The event was reset under this lock when the exchange began, so its end is not
        // missed; it is set again when the exchange ends or the session closes.
        LeaveSendLock();
        WaitForSingleObject(keysReady_, INFINITE);
    }
}

bool IDvSsh2Session::SendMessage(IDvSshPacket& packet) {
    if (packet.payloadLength < 1 || !BeginSend(packet.Payload()[0])) return false;
    return SendPacket(packet, packet.payloadLength);
}

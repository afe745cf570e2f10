// The binary packet protocol (RFC 4253 §6): packets are read into one reused buffer and
// decrypted and checked in place; outgoing ones are padded, authenticated and encrypted in the
// sender's own buffer. Once the buffers have grown, no packet costs an allocation.
#include <openssl/crypto.h>

#include <algorithm>
#include <cstring>

#include "common/big_endian.h"
#include "ssh/crypto/crypto_engine.h"
#include "ssh/ssh2/ssh2_session.h"

namespace {

constexpr int32_t kReceiveGrowthBytes = 4096;
constexpr int32_t kMinPaddingBytes = 4;

}  // namespace

int32_t IDvSsh2Session::ReadBytes(uint8_t* buffer, int32_t count) {
    int32_t done = 0;
    while (done < count) {
        const ws::SOCKET s = socket_.load();
        if (s == ws::INVALID_SOCKET) {
            Close(nullptr, -1, SSH_DISCONNECT_PROTOCOL_ERROR);
            break;
        }
        ws::fd_set readable;
        ws::FD_ZERO(&readable);
        ws::FD_SET(s, &readable);
        const int ready = ws::select(0, &readable, nullptr, nullptr, nullptr);
        if (ready == ws::SOCKET_ERROR) {
            if (ws::WSAGetLastError() == ws::WSAEINTR) continue;
            Close(nullptr, -1, SSH_DISCONNECT_PROTOCOL_ERROR);
            break;
        }
        if (ready == 0) continue;
        const int n = ws::recv(s, reinterpret_cast<char*>(buffer + done), count - done, 0);
        if (n == ws::SOCKET_ERROR) {
            if (ws::WSAGetLastError() == ws::WSAEWOULDBLOCK) {
                ws::u_long blocking = 0;
                ws::ioctlsocket(s, ws::FIONBIO, &blocking);
                continue;
            }
            Close(nullptr, -1, SSH_DISCONNECT_PROTOCOL_ERROR);
            break;
        }
        if (n == 0) {
            Close(nullptr, -1, SSH_DISCONNECT_PROTOCOL_ERROR);
            break;
        }
        done += n;
    }
    return done;
}

bool IDvSsh2Session::ReadPacket(const uint8_t** payload, int32_t* length) {
    *payload = nullptr;
    *length = 0;
    if (IsClosed()) return false;
    const int32_t block =
        inCipher_ ? std::max(inCipher_->BlockSize(), kMinSsh2BlockBytes) : kMinSsh2BlockBytes;
    const int32_t macLength = inMac_ ? inMac_->MacLength() : 0;

    if (!receive_.Reserve(std::max(2 * block, kReceiveGrowthBytes), 0)) {
        Close(nullptr, -1, SSH_DISCONNECT_PROTOCOL_ERROR);
        return false;
    }
    if (ReadBytes(receive_.data, block) != block) return false;
    if (inCipher_ && !inCipher_->Crypt(receive_.data, receive_.data, size_t(block))) {
        Close(nullptr, -1, SSH_DISCONNECT_PROTOCOL_ERROR);
        return false;
    }
    // The length is checked before anything is allocated for it: a top-bit or zero length, one
    // past the limit, or one that does not end on a block boundary ends the session.
    const uint32_t packetLength = LoadUint32(receive_.data);
    const uint8_t padding = receive_.data[4];
    if (packetLength == 0 || packetLength > kMaxSsh2PacketLength ||
        (packetLength + 4) % uint32_t(block) != 0 || padding > packetLength - 1) {
        Close(nullptr, -1, SSH_DISCONNECT_PROTOCOL_ERROR);
        return false;
    }
    const int32_t wireLength = int32_t(packetLength) + 4;
    const int32_t needed = wireLength + 2 * macLength + block;
    if (needed > receive_.capacity) {
        const int32_t rounded =
            (needed + kReceiveGrowthBytes - 1) / kReceiveGrowthBytes * kReceiveGrowthBytes;
        if (!receive_.Reserve(rounded, block)) {
            Close(nullptr, -1, SSH_DISCONNECT_PROTOCOL_ERROR);
            return false;
        }
    }
    uint8_t* packet = receive_.data;
    const int32_t rest = wireLength - block;
    if (ReadBytes(packet + block, rest + macLength) != rest + macLength) return false;
    if (inCipher_ && rest > 0 && !inCipher_->Crypt(packet + block, packet + block, size_t(rest))) {
        Close(nullptr, -1, SSH_DISCONNECT_PROTOCOL_ERROR);
        return false;
    }
    if (inMac_) {
        uint8_t* computed = packet + wireLength + macLength;
        if (!inMac_->Compute(computed, inSequence_, packet, size_t(wireLength)) ||
            CRYPTO_memcmp(computed, packet + wireLength, size_t(macLength)) != 0) {
            // An altered packet may not be skipped: it could be data, an EOF or a CLOSE.
            Close(nullptr, -1, SSH_DISCONNECT_MAC_ERROR);
            return false;
        }
    }
    ++inSequence_;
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

bool IDvSsh2Session::BeginSend(uint8_t type) {
    const bool transport =
        type < kFirstNonTransportMessage && type != SSH_MSG_SERVICE_REQUEST && type != SSH_MSG_SERVICE_ACCEPT;
    const bool mayPassExchange = transport || IsReadingThread();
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

// SSH2 "zlib" compression (RFC 4253 §6.2): one deflate stream for what is sent and one inflate
// stream for what is received, each running on across packets (a partial flush ends every
// packet) and replaced at every key exchange. "none" has no object.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <memory>

#include "common/strings.h"
#include "ssh/crypto/ssh_packet.h"
#include "ssh/crypto/wiping_zlib_memory.h"

class IDvSshCompression {
  public:
    IDvSshCompression() = default;
    IDvSshCompression(const IDvSshCompression&) = delete;
    IDvSshCompression& operator=(const IDvSshCompression&) = delete;
    virtual ~IDvSshCompression() = default;

    virtual const char* Name() const { return "zlib"; }
    // Compresses the source's payload into the target's (length in: the source payload's
    // length; out: the compressed length). False when this object does not compress or
    // deflate fails.
    virtual bool Compress(IDvSshPacket& target, const IDvSshPacket& source, int32_t& length) = 0;
    // Inflates the payload; on success payload and length point at the result in the object's
    // own buffer (valid until the next call). False when this object does not decompress, the
    // data are corrupt, or the result would pass kMaxDecompressedPayloadBytes; the stream is
    // then out of step and the session must end.
    virtual bool Decompress(const uint8_t*& payload, int32_t& length) = 0;
};

class IDvSshZlibCompressor final : public IDvSshCompression {
  public:
    ~IDvSshZlibCompressor() override;
    // Null when zlib cannot start the stream. release: see IDvWipingZlibMemory.
    static std::unique_ptr<IDvSshZlibCompressor> Create(IDvWipingZlibMemory::Release release = nullptr);
    bool Compress(IDvSshPacket& target, const IDvSshPacket& source, int32_t& length) override;
    bool Decompress(const uint8_t*&, int32_t&) override { return false; }

  private:
    explicit IDvSshZlibCompressor(IDvWipingZlibMemory::Release release) : memory_(release) {}
    IDvWipingZlibMemory memory_;
    z_stream stream_ = {};
};

class IDvSshZlibDecompressor final : public IDvSshCompression {
  public:
    ~IDvSshZlibDecompressor() override;
    static std::unique_ptr<IDvSshZlibDecompressor> Create(IDvWipingZlibMemory::Release release = nullptr);
    bool Compress(IDvSshPacket&, const IDvSshPacket&, int32_t&) override { return false; }
    bool Decompress(const uint8_t*& payload, int32_t& length) override;

  private:
    explicit IDvSshZlibDecompressor(IDvWipingZlibMemory::Release release) : memory_(release) {}
    IDvWipingZlibMemory memory_;
    z_stream stream_ = {};
    IDvByteBuffer output_;
};

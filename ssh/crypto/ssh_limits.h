// Limits of the SSH engine on what a peer can make it hold or compute.
#pragma once

#include <cstddef>
#include <cstdint>

// RFC 4253 §6.1 asks for payloads of at least 32768 bytes; the engine takes packets of up to
// 0xA0000 bytes, and an inflated payload may not pass the same size.
constexpr int32_t kMaxDecompressedPayloadBytes = 655359;
// The compressor stops growing its output there too: a payload larger than that is refused.
constexpr int32_t kMaxCompressedPayloadBytes = 655359;
// A host key or signature larger than this costs more to check than any real server needs.
constexpr int32_t kMaxHostKeyModulusBits = 16384;
// Smaller RSA moduli are factored with public means: such a host key proves nothing.
constexpr int32_t kMinRsaHostKeyModulusBits = 1024;
// Keyboard-interactive requests in a row that put no question to the user (no prompt, or
// answered from the login agent): the user cannot cancel them, so this ends a server that keeps
// sending them, or failing after them.
constexpr int32_t kMaxUnpromptedInfoRequests = 16;
// Packet layout: uint32 packet length and byte padding length before the payload, and room
// after it for padding (at most one block + 3 bytes) and the MAC (at most 20 bytes).
constexpr int32_t kPacketHeaderBytes = 5;
constexpr int32_t kPacketTailRoom = 48;

// The server's name list quoted in the text of a failed negotiation is cut at this many bytes.
constexpr int32_t kMaxOfferTextBytes = 1024;
// The server-sig-algs list of SSH_MSG_EXT_INFO (RFC 8308 §3.1) kept for choosing signatures.
constexpr int32_t kMaxServerSigAlgsBytes = 4096;

// Key and known-hosts text files: a token (a field or a line) longer than this is cut there,
// the rest of it skipped; a one-line public key of the largest host key fits with room.
constexpr int32_t kMaxFileTokenBytes = 16384;
// The decoded body of an armoured key file; the largest RSA private key is far below it.
constexpr int32_t kMaxArmouredBodyBytes = 65536;

// What one channel holds for the server while its window is shut: typed keys, agent answers,
// a transfer's replies. A writer that must not wait (the UI thread, the reading thread) gets a
// short write when it is full; a worker thread waits for room. An agent answer fits whole.
constexpr size_t kChannelSendQueueBytes = 256 * 1024;
// What one channel holds of the server's data for a local socket that does not take it at
// once. The window is refilled only once it is empty, so the server can send no more than one
// window into it; past this the channel is closed.
constexpr size_t kChannelReceiveQueueBytes = 2 * 0x20000;

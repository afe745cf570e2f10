/*
 * Takes an SSH2 session from creation to its end, with the few replies, checks and reports that
 * need no key exchange of their own. Attach binds the session to a socket and to the calling
 * thread. Close may be called from several threads: it raises the closed flag first, then ends the
 * channels, wakes waiting writers, reports and sends the disconnect message. The payloads built
 * here are zeroed before they are filled, which leaves their trailing strings empty.
 */
#include "ssh/ssh2/ssh2_session.h"

#include <openssl/crypto.h>

#include <cstring>

#include "common/big_endian.h"
#include "net/link_events.h"
#include "platform/codepage.h"
#include "platform/crypt.h"
#include "ssh/crypto/crypto_engine.h"
#include "ssh/crypto/ssh_reader.h"
#include "ssh/options/ssh_options.h"
#include "ssh/ssh2/ssh2_kex.h"

namespace {

constexpr uint32_t kOpenUnknownChannelType = 3;  // SSH_OPEN_UNKNOWN_CHANNEL_TYPE, RFC 4254 §5.1

void AppendText(IDvByteString& out, const char* text) {
    out.Append(text, int32_t(std::strlen(text)));
}

// "a" when both directions agree, else "a (local) / b (server)".
void AppendPair(IDvByteString& out, const char* local, const char* server) {
    AppendText(out, local);
    if (std::strcmp(local, server) == 0) return;
    AppendText(out, " (local) / ");
    AppendText(out, server);
    AppendText(out, " (server)");
}

// The line break goes in front, so each line can follow the heading or another line directly.
void AppendWideLine(IDvByteString& out, const IDvWideString& line) {
    out.Append("\n", 1);
    out.AppendWide(line.Text(), line.length, CP_ACP);
}

}  // namespace

IDvSsh2Session::IDvSsh2Session() {
    InitializeCriticalSection(&sendLock_);
    // Signalled from the start: no exchange runs yet, so a writer that waits must pass at once.
    keysReady_ = CreateEventW(nullptr, TRUE, TRUE, nullptr);
}

IDvSsh2Session::~IDvSsh2Session() {
    kex_.reset();
    if (keysReady_) CloseHandle(keysReady_);
    DeleteCriticalSection(&sendLock_);
    // A plain memset on an object about to die may be optimised away; OPENSSL_cleanse is not.
    OPENSSL_cleanse(sessionId_, sizeof sessionId_);
}

// The calling thread becomes the reading thread, so this belongs on the thread that will read the
// packets. The methods and options are kept as pointers and must stay valid while the session uses
// them; the host-key slots are copied, as their order may change for this host.
void IDvSsh2Session::Attach(ws::SOCKET socket, const uint8_t* methods, IDvSSH_CommonOptions* options) {
    socket_.store(socket);
    methods_ = methods;
    if (methods) std::memcpy(hostKeyOrder_, methods + kSsh2HostKeyOffset, sizeof hostKeyOrder_);
    options_ = options;
    readerThread_.store(GetCurrentThreadId());
}

void IDvSsh2Session::Close(const char* message, int32_t code, uint32_t reason) {
    // One atomic test and set: the UI thread and the connect thread may both get here.
    if (flags_.fetch_or(kSsh2Closed) & kSsh2Closed) return;
    CloseChannels();
    // Writers waiting for new keys wake and see the closed flag.
    SetEvent(keysReady_);
    if (code > 0 && message && *message && options_) options_->Notify(code, intptr_t(message));
    SendDisconnect(reason);
}

void IDvSsh2Session::SendDisconnect(uint32_t reason) {
    IDvSshPacket message;
    // 13 bytes: 1 for the type, 4 for the reason and 4 for each of the two string lengths.
    message.size = kPacketHeaderBytes + 13;
    message.payloadLength = 13;
    uint8_t* p = message.ReserveSsh2Payload();
    if (!p) return;
    std::memset(p, 0, 13);
    p[0] = SSH_MSG_DISCONNECT;
    StoreUint32(p + 1, reason);
    // Description and language tag empty. The session is closed already, so BeginSend would
    // refuse: the lock is taken directly.
    EnterSendLock();
    // A first exchange that failed half-way has no keys to send the message with.
    if ((Flags() & kSsh2KeysInUse) && (!outCipher_ || !outMac_)) {
        // SendPacket would leave the lock; a return without it has to do so here.
        LeaveSendLock();
        return;
    }
    SendPacket(message, message.payloadLength);
}

// A stored length of 0 means no key yet, so an empty first blob is refused. The length is set
// after the copy: if Reserve fails, the next call still counts as the first. Later blobs are
// compared by length first, which keeps memcmp inside both buffers.
bool IDvSsh2Session::CheckHostKeyBlob(const uint8_t* blob, int32_t length) {
    if (hostKeyBlobLength_ == 0) {
        if (length <= 0 || !hostKeyBlob_.Reserve(length, 0)) return false;
        std::memcpy(hostKeyBlob_.data, blob, size_t(length));
        hostKeyBlobLength_ = length;
        return true;
    }
    return length == hostKeyBlobLength_ && std::memcmp(blob, hostKeyBlob_.data, size_t(length)) == 0;
}

void IDvSsh2Session::OnChannelOpen(const uint8_t* payload, int32_t length) {
    SshReader reader(payload, size_t(length));
    reader.Byte();
    reader.String();  // channel type
    const uint32_t sender = reader.Uint32();
    if (!reader.Ok()) return;
    IDvSshPacket reply;
    reply.size = kPacketHeaderBytes + 17;
    // 1 byte of type, then 4 each for recipient channel, reason and the two string lengths.
    reply.payloadLength = 17;
    uint8_t* p = reply.ReserveSsh2Payload();
    if (!p) return;
    std::memset(p, 0, 17);
    p[0] = SSH_MSG_CHANNEL_OPEN_FAILURE;
    // Big-endian, by shifts of 24, 16, 8 and 0: reason 3 becomes 00 00 00 03.
    for (int i = 0; i < 4; ++i) {
        p[1 + i] = uint8_t(sender >> (24 - 8 * i));
        p[5 + i] = uint8_t(kOpenUnknownChannelType >> (24 - 8 * i));
    }
    SendMessage(reply);  // empty description and language tag
}

void IDvSsh2Session::FormatSessionInfo(IDvByteString& out) const {
    AppendText(out, "> Protocol :\nSSH2 (");
    if (options_) out.Append(options_->serverVersion.Text(), options_->serverVersion.length);
    AppendText(out, ")\n> Cipher :\n");
    AppendPair(out, outCipher_ ? outCipher_->Name() : "none", inCipher_ ? inCipher_->Name() : "none");
    AppendText(out, "\n> MAC :\n");
    AppendPair(out, outMac_ ? outMac_->Name() : "none", inMac_ ? inMac_->Name() : "none");
    AppendText(out, "\n> Compression :\n");
    AppendPair(out, compressor_ ? compressor_->Name() : "none",
               decompressor_ ? decompressor_->Name() : "none");

    // Gathered apart, so that the heading is written only when there is a line to go under it.
    IDvByteString engines;
    AppendRandomEngineLine(engines);
    IDvWideString first, second;
    const bool outAes = outCipher_ && FormatAesEngineLine(*outCipher_, first);
    if (outAes) AppendWideLine(engines, first);
    if (inCipher_ && FormatAesEngineLine(*inCipher_, second) &&
        (!outAes || first.length != second.length ||
         std::memcmp(first.Text(), second.Text(), size_t(first.length) * sizeof(WCHAR)) != 0))
        AppendWideLine(engines, second);
    // The variable first is reused here; outSha1 tells whether it now holds a line of the outgoing
    // MAC.
    const bool outSha1 = outMac_ && FormatSha1EngineLine(*outMac_, first);
    if (outSha1) AppendWideLine(engines, first);
    if (inMac_ && FormatSha1EngineLine(*inMac_, second) &&
        (!outSha1 || first.length != second.length ||
         std::memcmp(first.Text(), second.Text(), size_t(first.length) * sizeof(WCHAR)) != 0))
        AppendWideLine(engines, second);
    if (engines.length > 0) {
        AppendText(out, "\n\n[*] Active Cryptographic Engine(s)");
        out.Append(engines.Text(), engines.length);
    }
}

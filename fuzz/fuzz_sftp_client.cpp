// Feeds a server's SFTP answers to the SFTP client's request loops on a running SSH2 connection:
// the version answer, then the answers to a whole folder listing (open, every READDIR, close,
// the links resolved), to the start-folder search, to a link and to a path's attributes.
//
// Input: records as fuzz_ssh2::ForEachRecord takes them, each the bytes the server sends as
// channel data after the client's next request (the SFTP stream may be cut anywhere); with no
// record left the server's side ends. The server confirms the channel and the subsystem.
// Whatever it says, a listing holds no more entries than its bound and no name with a
// separator, "." or "..".
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "fuzz/fuzz_ssh2_harness.h"
#include "ssh/options/ssh_options.h"
#include "ssh/ssh2/ssh2_connection.h"
#include "transfer/sftp/sftp_client.h"
#include "transfer/sftp/sftp_limits.h"

namespace {

constexpr size_t kMaxInputBytes = 1 << 18;
constexpr int kRequestTimeout = 5;
constexpr int kListingTimeout = 30;
constexpr long kSilentClientMicroseconds = 2000;

using fuzz_ssh2::Check;
using fuzz_ssh2::PutUint32;

// A connection whose packet loop runs until the session ends, with or without channels.
class LoopingConnection final : public IDvSsh2Connection {
  protected:
    bool ServiceChannels() override {
        IDvSsh2Connection::ServiceChannels();
        return true;
    }
};

// The server's side: answers the client's open and subsystem request, then each channel data
// message of the client's with the next record, in cleartext packets.
class SftpServer {
  public:
    SftpServer(ws::SOCKET s, std::vector<std::vector<uint8_t>> answers)
        : socket_(s), answers_(std::move(answers)), thread_([this] { Serve(); }) {}
    SftpServer(const SftpServer&) = delete;
    SftpServer& operator=(const SftpServer&) = delete;
    ~SftpServer() { thread_.join(); }

  private:
    void Send(const std::vector<uint8_t>& payload) {
        std::vector<uint8_t> wire;
        fuzz_ssh2::AppendPacket(wire, payload.data(), payload.size());
        ws::send(socket_, reinterpret_cast<const char*>(wire.data()), int(wire.size()), 0);
    }
    void Numbered(uint8_t type, std::initializer_list<uint32_t> values, const std::vector<uint8_t>* data) {
        std::vector<uint8_t> message{type};
        PutUint32(message, client_);
        for (uint32_t v : values) PutUint32(message, v);
        if (data) {
            PutUint32(message, uint32_t(data->size()));
            message.insert(message.end(), data->begin(), data->end());
        }
        Send(message);
    }
    void OnMessage(const uint8_t* payload, size_t length) {
        switch (payload[0]) {
            case SSH_MSG_CHANNEL_OPEN: {
                // Type, the channel type string, then the client's number.
                if (length < 5) return;
                const size_t typeLength = size_t(payload[1]) << 24 | size_t(payload[2]) << 16 |
                                          size_t(payload[3]) << 8 | payload[4];
                if (length < 9 + typeLength) return;
                const uint8_t* p = payload + 5 + typeLength;
                client_ = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
                Numbered(SSH_MSG_CHANNEL_OPEN_CONFIRMATION, {0, 0x1000000, 0x8000}, nullptr);
                return;
            }
            case SSH_MSG_CHANNEL_REQUEST:
                Numbered(SSH_MSG_CHANNEL_SUCCESS, {}, nullptr);
                return;
            case SSH_MSG_CHANNEL_DATA:
                SendAnswer();
                return;
            default:
                return;
        }
    }
    // Follows the SFTP packet lengths of the stream sent: how much of the current packet (its
    // 4-byte length first) is still to come.
    void TrackStream(const std::vector<uint8_t>& bytes) {
        for (uint8_t byte : bytes) {
            if (lengthBytes_ < 4) {
                left_ = left_ << 8 | byte;
                if (++lengthBytes_ == 4 && left_ == 0) lengthBytes_ = 0;
            } else if (--left_ == 0) {
                lengthBytes_ = 0;
            }
        }
    }
    bool AtPacketEnd() const { return lengthBytes_ == 0; }
    // Records until the stream sent so far ends on an SFTP packet's end, so that a request gets
    // a whole answer while records last; with none left the server hangs up.
    void SendAnswer() {
        do {
            if (next_ < answers_.size()) {
                const std::vector<uint8_t>& record = answers_[next_++];
                Numbered(SSH_MSG_CHANNEL_DATA, {}, &record);
                TrackStream(record);
            }
        } while (next_ < answers_.size() && !AtPacketEnd());
        if (next_ == answers_.size() && !hungUp_) {
            ws::shutdown(socket_, ws::SD_SEND);
            hungUp_ = true;
        }
    }
    // An answer the client does not take leaves it waiting for its time-out; a client that has
    // asked and says nothing more for a moment gets the next answer instead.
    bool ClientSilent() {
        if (next_ == 0 || hungUp_) return false;
        ws::fd_set readable;
        FD_ZERO(&readable);
        FD_SET(socket_, &readable);
        ws::timeval pause{0, kSilentClientMicroseconds};
        return ws::select(int(socket_) + 1, &readable, nullptr, nullptr, &pause) == 0;
    }
    void Serve() {
        std::vector<uint8_t> held;
        char buffer[4096];
        int n;
        for (;;) {
            if (ClientSilent()) {
                SendAnswer();
                continue;
            }
            if ((n = ws::recv(socket_, buffer, int(sizeof buffer), 0)) <= 0) return;
            held.insert(held.end(), buffer, buffer + n);
            // Cleartext packets: length, padding length, payload, padding.
            size_t at = 0;
            while (held.size() - at >= 5) {
                const size_t packet = size_t(held[at]) << 24 | size_t(held[at + 1]) << 16 |
                                      size_t(held[at + 2]) << 8 | held[at + 3];
                if (held.size() - at - 4 < packet) break;
                const size_t padding = held[at + 4];
                if (packet > padding + 1) OnMessage(held.data() + at + 5, packet - padding - 1);
                at += 4 + packet;
            }
            held.erase(held.begin(), held.begin() + std::ptrdiff_t(at));
        }
    }

    ws::SOCKET socket_;
    std::vector<std::vector<uint8_t>> answers_;
    size_t next_ = 0;
    uint32_t client_ = 0;
    uint64_t left_ = 0;
    int lengthBytes_ = 0;
    bool hungUp_ = false;
    std::thread thread_;
};

void CheckEntries(const std::vector<IDvSftpEntry>& entries) {
    Check(entries.size() <= kMaxSftpEntries);
    for (const IDvSftpEntry& entry : entries) {
        Check(!entry.name.empty() && entry.name != u"." && entry.name != u"..");
        Check(entry.name.find(u'/') == std::u16string::npos);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxInputBytes) return 0;
    std::vector<std::vector<uint8_t>> answers;
    fuzz_ssh2::ForEachRecord(
        data, size, [&](const uint8_t* record, size_t n, bool) { answers.emplace_back(record, record + n); });

    fuzz_ssh2::SocketPair pair;
    IDvSSH::OPT_BASE methods;
    IDvSSH_CommonOptions options;
    LoopingConnection connection;
    std::atomic<bool> attached = false;
    {
        SftpServer server(pair.server, std::move(answers));
        // The loop's thread is the connection's one reader from the start; its end wakes every
        // request still waiting.
        std::thread loop([&] {
            connection.Attach(pair.client, methods.ssh2Methods, &options);
            attached = true;
            connection.RunLoop();
            connection.Close(nullptr, -1);
        });
        while (!attached) std::this_thread::yield();
        if (IDvSftpClient* client = IDvSftpClient::Create(&connection, nullptr, 0)) {
            // An answer that never comes costs its time-out; these keep each input short.
            client->SetTimeout(kRequestTimeout);
            client->SetListingTimeout(kListingTimeout);
            std::vector<IDvSftpEntry> entries;
            if (client->ListFolder(u"/home", entries)) CheckEntries(entries);
            IDvWideString path(u"~/start");
            client->OpenFolder(path);
            IDvWideString link(u"/home/link");
            client->ReadLink(link);
            IDvSftpAttributes attributes;
            client->Stat(u"/home/file", &attributes);
            client->CloseChannel();
            IDvSftpClient::Destroy(client);
        }
        connection.Close(nullptr, -1);
        ws::shutdown(pair.client, ws::SD_BOTH);
        loop.join();
    }
    return 0;
}

// The server's side of the connection protocol on top of the scripted transport server: it
// confirms channel opens, answers requests, takes data within the window it offered, and
// echoes closes, with hooks where a test makes it misbehave.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ssh/ssh2/ssh2_connection.h"
#include "tests/ssh/ssh2/transport_fixture.h"

namespace channel_test {

using transport_test::Bytes;
using transport_test::FakeServer;
using transport_test::PutString;
using transport_test::PutU32;

// The server numbers its side of a channel apart from the client's, so a mix-up shows.
constexpr uint32_t kServerNumberOffset = 1000;

struct PeerChannel {
    uint32_t client = 0;
    uint64_t windowLeft = 0;  // what the client may still send
    std::string data;
    std::vector<uint32_t> pieces;
    bool closeSent = false;
    bool closeReceived = false;
    bool eofReceived = false;
};

class ChannelPeer {
  public:
    explicit ChannelPeer(FakeServer& server) : server_(server) {}

    // Offered to every channel the client opens, unless windows names its number.
    uint32_t window = 0x200000;
    std::map<uint32_t, uint32_t> windows;
    uint32_t maxPacket = 0x8000;
    std::set<std::string> refusedRequests;  // answered with CHANNEL_FAILURE
    std::set<std::string> unansweredRequests;
    std::atomic<bool> refuseOpens = false;
    // Called after the peer's own handling; return false to stop serving.
    std::function<bool(ChannelPeer&, PeerChannel&, uint32_t piece)> onData;
    std::function<bool(ChannelPeer&, PeerChannel&, const std::string& type)> onRequest;
    std::function<bool(ChannelPeer&, PeerChannel&)> onOpen;

    std::map<uint32_t, PeerChannel> channels;  // by the client's number
    std::vector<std::string> requests;
    std::vector<Bytes> requestLog;  // whole messages, in order
    std::vector<uint32_t> adjustments;
    std::vector<Bytes> others;  // replies and messages the peer does not handle
    size_t windowViolations = 0;
    size_t packetViolations = 0;

    // Serves until the client disconnects, the socket ends or a hook says stop.
    void Serve() {
        Bytes payload;
        while (server_.ReadPayload(&payload))
            if (!Handle(payload)) return;
    }
    bool Handle(const Bytes& payload) {
        SshReader reader(payload.data(), payload.size());
        const uint8_t type = reader.Byte();
        switch (type) {
            case SSH_MSG_DISCONNECT:
                return false;
            case SSH_MSG_CHANNEL_OPEN: {
                reader.String();
                const uint32_t number = reader.Uint32();
                if (refuseOpens) return Send(OpenFailure(number, 1));
                PeerChannel& channel = channels[number];
                channel.client = number;
                const uint32_t offered = windows.count(number) ? windows[number] : window;
                channel.windowLeft = offered;
                if (!Send(Confirmation(number, number + kServerNumberOffset, offered, maxPacket)))
                    return false;
                return !onOpen || onOpen(*this, channel);
            }
            case SSH_MSG_CHANNEL_REQUEST: {
                const uint32_t number = reader.Uint32() - kServerNumberOffset;
                const auto name = reader.String();
                const bool wantReply = reader.Bool();
                const std::string request(name.begin(), name.end());
                requests.push_back(request);
                PeerChannel& channel = channels[number];
                if (wantReply && !unansweredRequests.count(request))
                    Send(Numbered(
                        refusedRequests.count(request) ? SSH_MSG_CHANNEL_FAILURE : SSH_MSG_CHANNEL_SUCCESS,
                        number));
                requestLog.push_back(payload);
                return !onRequest || onRequest(*this, channel, request);
            }
            case SSH_MSG_CHANNEL_DATA: {
                PeerChannel& channel = channels[reader.Uint32() - kServerNumberOffset];
                const auto data = reader.String();
                if (data.size() > channel.windowLeft) ++windowViolations;
                if (payload.size() > maxPacket) ++packetViolations;
                channel.windowLeft -= std::min<uint64_t>(channel.windowLeft, data.size());
                channel.data.append(data.begin(), data.end());
                channel.pieces.push_back(uint32_t(data.size()));
                return !onData || onData(*this, channel, uint32_t(data.size()));
            }
            case SSH_MSG_CHANNEL_WINDOW_ADJUST:
                reader.Uint32();
                adjustments.push_back(reader.Uint32());
                return true;
            case SSH_MSG_CHANNEL_EOF:
                channels[reader.Uint32() - kServerNumberOffset].eofReceived = true;
                return true;
            case SSH_MSG_CHANNEL_CLOSE: {
                PeerChannel& channel = channels[reader.Uint32() - kServerNumberOffset];
                channel.closeReceived = true;
                // RFC 4254 §5.3: a CLOSE is answered unless one was sent already.
                return channel.closeSent || SendClose(channel);
            }
            default:
                others.push_back(payload);
                return true;
        }
    }

    bool Send(const Bytes& payload) { return server_.SendPayload(payload); }
    bool SendClose(PeerChannel& channel) {
        channel.closeSent = true;
        return Send(Numbered(SSH_MSG_CHANNEL_CLOSE, channel.client));
    }
    bool SendAdjust(PeerChannel& channel, uint32_t bytes) {
        channel.windowLeft += bytes;
        Bytes adjust = Numbered(SSH_MSG_CHANNEL_WINDOW_ADJUST, channel.client);
        PutU32(adjust, bytes);
        return Send(adjust);
    }
    bool SendData(uint32_t client, const std::string& data) {
        Bytes message = Numbered(SSH_MSG_CHANNEL_DATA, client);
        PutString(message, data);
        return Send(message);
    }

    static Bytes Numbered(uint8_t type, uint32_t recipient) {
        Bytes message{type};
        PutU32(message, recipient);
        return message;
    }
    static Bytes Confirmation(uint32_t recipient, uint32_t sender, uint32_t window, uint32_t maxPacket) {
        Bytes message = Numbered(SSH_MSG_CHANNEL_OPEN_CONFIRMATION, recipient);
        PutU32(message, sender);
        PutU32(message, window);
        PutU32(message, maxPacket);
        return message;
    }
    static Bytes OpenFailure(uint32_t recipient, uint32_t reason) {
        Bytes message = Numbered(SSH_MSG_CHANNEL_OPEN_FAILURE, recipient);
        PutU32(message, reason);
        PutString(message, "no");
        PutString(message, "");
        return message;
    }

  private:
    FakeServer& server_;
};

}  // namespace channel_test

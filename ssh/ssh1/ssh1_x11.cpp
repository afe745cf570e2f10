// X11 forwarding of the SSH-1 session: the request with a fake cookie, the server's X11
// channels connected to the local display, and their relay threads.
#include <openssl/crypto.h>

#include <algorithm>
#include <cstring>

#include "common/big_endian.h"
#include "net/link_events.h"
#include "net/tcp_connect.h"
#include "platform/kernel.h"
#include "ssh/crypto/ssh_reader.h"
#include "ssh/ssh1/ssh1_session.h"

namespace {

// One read of the display's socket.
constexpr int32_t kX11RelayReadBytes = 4096;

}  // namespace

void IDvSsh1Session::X11Channel::SendClose() {
    if (closeSent.exchange(true) || session->IsDead()) return;
    uint8_t message[5] = {SSH1_MSG_CHANNEL_CLOSE};
    StoreUint32(message + 1, remote);
    session->SendPacket(message, int32_t(sizeof message));
}

void IDvSsh1Session::RequestX11Forwarding() {
    x11Granted_ = false;
    int32_t screen = 0;
    ParseX11Display(nullptr, &screen, options_->GetString(kSshKeyX11Display, nullptr));
    const int32_t cookieLength = 2 * kX11CookieBytes;
    IDvPacketBuffer message;
    const uint8_t* payload = nullptr;
    int32_t length = 0;
    x11Granted_ = x11Cookie_.Make() && message.PutByte(SSH1_CMSG_X11_REQUEST_FORWARDING) &&
                  message.PutUint32(uint32_t(sizeof kX11AuthProtocol - 1)) &&
                  message.PutBytes(kX11AuthProtocol, int32_t(sizeof kX11AuthProtocol - 1)) &&
                  message.PutUint32(uint32_t(cookieLength)) &&
                  message.PutBytes(x11Cookie_.text, cookieLength) && message.PutUint32(uint32_t(screen)) &&
                  SendPacket(message) && WaitForMessage(SSH1_SMSG_SUCCESS, &payload, &length);
    Notify(LINKEVT_X11_FORWARDING, x11Granted_ ? 1 : 0);
}

bool IDvSsh1Session::OnX11ChannelMessage(const uint8_t* payload, int32_t length) {
    SshReader reader(payload + 1, size_t(length - 1));
    const uint32_t number = reader.Uint32();
    if (payload[0] == SSH1_SMSG_X11_OPEN) {
        // An open that was not asked for is refused without a connection to the display.
        if (!x11Granted_) return false;
        if (x11Refused_.exchange(0) > 0) RemoveRefusedX11Channels();
        const char* display = options_->GetString(kSshKeyX11Display, nullptr);
        auto channel = std::make_unique<X11Channel>();
        channel->session = this;
        channel->remote = number;
        channel->port = ParseX11Display(&channel->host, nullptr, display ? display : "");
        channel->check = std::make_unique<IDvX11SetupCheck>(x11Cookie_.bytes);
        const ws::SOCKET s = ws::socket(ws::AF_INET, ws::SOCK_STREAM, ws::IPPROTO_TCP);
        if (s == ws::INVALID_SOCKET) return false;
        channel->socket.store(s);
        const uint32_t local = nextChannel_++;
        channel->local = local;
        X11Channel* added = channel.get();
        x11Channels_[local] = std::move(channel);
        // The relay thread connects to the display and answers the open, so a display that
        // does not answer holds nothing else of the session.
        if (!x11Threads_.Start(X11RelayThread, added, &added->thread)) {
            RemoveX11Channel(local);
            return false;
        }
        return true;
    }
    const auto found = x11Channels_.find(number);
    if (found == x11Channels_.end()) return false;
    X11Channel& channel = *found->second;
    switch (payload[0]) {
        case SSH1_MSG_CHANNEL_DATA: {
            // A string longer than the message is cut to the message.
            const uint32_t declared = reader.Uint32();
            const size_t n = std::min<size_t>(declared, reader.Remaining());
            const uint8_t* bytes = reader.Rest().data();
            int32_t count = int32_t(n);
            std::vector<uint8_t> checked;
            if (channel.check) {
                switch (channel.check->Take(bytes, count, checked)) {
                    case IDvX11SetupCheck::Result::NeedMore:
                        return true;
                    case IDvX11SetupCheck::Result::Refused:
                        // Another cookie: the display never sees this connection's bytes.
                        channel.check.reset();
                        channel.SendClose();
                        ws::shutdown(channel.socket.load(), ws::SD_BOTH);
                        return true;
                    case IDvX11SetupCheck::Result::Accepted:
                        channel.check.reset();
                        bytes = checked.data();
                        count = int32_t(checked.size());
                        break;
                }
            }
            // Before the confirmation the server has nothing to send.
            if (count > 0 && !channel.closeSent && channel.connected)
                ws::send(channel.socket.load(), reinterpret_cast<const char*>(bytes), count, 0);
            return true;
        }
        case SSH1_MSG_CHANNEL_CLOSE: {
            // The server is done with it: confirmed, this side's CLOSE once, and the channel goes.
            uint8_t message[5] = {SSH1_MSG_CHANNEL_CLOSE_CONFIRMATION};
            StoreUint32(message + 1, channel.remote);
            SendPacket(message, int32_t(sizeof message));
            channel.SendClose();
            RemoveX11Channel(number);
            return true;
        }
        case SSH1_MSG_CHANNEL_CLOSE_CONFIRMATION:
            // The answer to this side's CLOSE; the channel goes with the server's own CLOSE.
            return true;
        default:
            return true;
    }
}

DWORD IDvSsh1Session::X11RelayThread(LPVOID argument) {
    X11Channel& channel = *static_cast<X11Channel*>(argument);
    IDvSsh1Session& session = *channel.session;
    if (ConnectTcp(channel.socket.load(), channel.host.Text(), channel.port)) {
        channel.connected = true;
        if (!channel.closeSent && session.SendOpenConfirmation(channel.remote, channel.local))
            RelayDisplay(channel);
        channel.SendClose();
    } else if (!channel.closeSent.exchange(true) && !session.IsDead()) {
        uint8_t message[5] = {SSH1_MSG_CHANNEL_OPEN_FAILURE};
        StoreUint32(message + 1, channel.remote);
        session.SendPacket(message, int32_t(sizeof message));
        channel.refused = true;
        ++session.x11Refused_;
    }
    session.x11Threads_.Ended();
    return 0;
}

void IDvSsh1Session::RelayDisplay(X11Channel& channel) {
    IDvSsh1Session& session = *channel.session;
    IDvPacketBuffer message;
    uint8_t buffer[kX11RelayReadBytes];
    while (!session.IsDead() && !channel.closeSent) {
        const int n = ws::recv(channel.socket.load(), reinterpret_cast<char*>(buffer), int(sizeof buffer), 0);
        if (n <= 0 || channel.closeSent) break;
        message.length = 0;
        if (!message.PutByte(SSH1_MSG_CHANNEL_DATA) || !message.PutUint32(channel.remote) ||
            !message.PutUint32(uint32_t(n)) || !message.PutBytes(buffer, n) || !session.SendPacket(message))
            break;
    }
    if (message.data) OPENSSL_cleanse(message.data, size_t(message.capacity));
}

void IDvSsh1Session::RemoveX11Channel(uint32_t local) {
    const auto found = x11Channels_.find(local);
    if (found == x11Channels_.end()) return;
    X11Channel& channel = *found->second;
    channel.closeSent = true;
    // The relay thread wakes from its read, or from a connect that waits, and ends before the
    // channel is freed.
    const ws::SOCKET s = channel.socket.exchange(ws::INVALID_SOCKET);
    ws::shutdown(s, ws::SD_BOTH);
    ws::closesocket(s);
    if (channel.thread) {
        WaitForSingleObject(channel.thread, INFINITE);
        CloseHandle(channel.thread);
    }
    x11Channels_.erase(found);
}

void IDvSsh1Session::RemoveRefusedX11Channels() {
    for (auto at = x11Channels_.begin(); at != x11Channels_.end();) {
        const uint32_t local = at->first;
        const bool refused = at->second->refused;
        ++at;
        if (refused) RemoveX11Channel(local);
    }
}

void IDvSsh1Session::EndX11Relays() {
    for (auto& [local, channel] : x11Channels_) {
        channel->closeSent = true;
        ws::shutdown(channel->socket.load(), ws::SD_BOTH);
    }
    while (!x11Channels_.empty()) RemoveX11Channel(x11Channels_.begin()->first);
    x11Threads_.WaitForAll();
}

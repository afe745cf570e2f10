// X11 forwarding of the SSH-1 session: the request with a fake cookie, the server's X11
// channels connected to the local display once their setup has checked out, and their relay
// threads.
#include <openssl/crypto.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "common/big_endian.h"
#include "net/link_events.h"
#include "net/relay_socket.h"
#include "net/tcp_connect.h"
#include "platform/kernel.h"
#include "ssh/crypto/ssh_reader.h"
#include "ssh/ssh1/ssh1_session.h"
#include "ssh/x11/x11_handoff.h"
#include "ssh/x11/x11_limits.h"
#include "ssh/x11/x11_setup_check.h"

namespace {

// One read of the display's socket.
constexpr int32_t kX11RelayReadBytes = 4096;

}  // namespace

// One X11 channel the server opened. The reading thread owns it; its relay thread uses it until
// RemoveX11Channel has waited for that thread.
struct IDvSsh1Session::X11Channel : IDvSsh1RelayedSocket {
    X11Channel() : ended(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    ~X11Channel() {
        if (ended) CloseHandle(ended);
        if (thread) CloseHandle(thread);
    }

    IDvSsh1Session* session = nullptr;
    uint32_t remote = 0;
    uint32_t local = 0;
    IDvByteString host;  // the display, connected by the relay thread
    int32_t port = 0;
    HANDLE thread = nullptr;
    // Set when the channel is done: wakes a relay thread that waits for the setup.
    HANDLE ended;
    std::unique_ptr<IDvX11SetupCheck> check;  // until the setup has checked out
    IDvX11Handoff handoff;
    // This side's CLOSE went out (or the channel is going): nothing more is sent for it.
    std::atomic<bool> closeSent = false;

    // The one CLOSE of this side, unless the session is dead.
    void SendClose() {
        if (closeSent.exchange(true) || session->IsDead()) return;
        uint8_t message[5] = {SSH1_MSG_CHANNEL_CLOSE};
        StoreUint32(message + 1, remote);
        session->SendPacket(message, int32_t(sizeof message));
    }
    // This side is done with it: the CLOSE, and the relay thread wakes from whatever it waits
    // on (the setup, the display's connect, a read or a send).
    void End() {
        SendClose();
        SetEvent(ended);
        ws::shutdown(socket.load(), ws::SD_BOTH);
    }
};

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
    const uint8_t type = payload[0];
    // An open that was not asked for, or one past the cap, is refused without a connection to
    // the display.
    if (type == SSH1_SMSG_X11_OPEN)
        return x11Granted_ && x11Channels_.size() < kMaxX11Channels && OpenX11Channel(number);
    if (type != SSH1_MSG_CHANNEL_DATA && type != SSH1_MSG_CHANNEL_CLOSE &&
        type != SSH1_MSG_CHANNEL_CLOSE_CONFIRMATION)
        return false;
    const auto found = x11Channels_.find(number);
    if (found == x11Channels_.end()) return false;
    const std::shared_ptr<X11Channel> channel = found->second;
    switch (type) {
        case SSH1_MSG_CHANNEL_DATA: {
            // A string longer than the message is cut to the message.
            const uint32_t declared = reader.Uint32();
            const size_t n = std::min<size_t>(declared, reader.Remaining());
            OnX11ChannelData(channel, reader.Rest().data(), int32_t(n));
            return true;
        }
        case SSH1_MSG_CHANNEL_CLOSE: {
            // The server is done with it: confirmed, this side's CLOSE once, and the channel goes
            // (with what the display had not taken yet).
            uint8_t message[5] = {SSH1_MSG_CHANNEL_CLOSE_CONFIRMATION};
            StoreUint32(message + 1, channel->remote);
            SendPacket(message, int32_t(sizeof message));
            channel->SendClose();
            RemoveX11Channel(number);
            return true;
        }
        default:
            // The answer to this side's CLOSE; the channel goes with the server's own CLOSE.
            return true;
    }
}

bool IDvSsh1Session::OpenX11Channel(uint32_t remote) {
    const char* display = options_->GetString(kSshKeyX11Display, nullptr);
    auto channel = std::make_shared<X11Channel>();
    channel->session = this;
    channel->remote = remote;
    channel->port = ParseX11Display(&channel->host, nullptr, display ? display : "");
    channel->check = std::make_unique<IDvX11SetupCheck>(x11Cookie_.bytes);
    if (!channel->ended || !channel->handoff.Ready()) return false;
    // Made here, so that the channel's end always finds the socket its relay thread connects.
    const ws::SOCKET s = ws::socket(ws::AF_INET, ws::SOCK_STREAM, ws::IPPROTO_TCP);
    if (s == ws::INVALID_SOCKET) return false;
    channel->socket.store(s);
    const uint32_t local = nextChannel_++;
    channel->local = local;
    x11Channels_[local] = channel;
    // Confirmed at once: the server relays the client's setup only after the confirmation, and
    // the display is connected only once that setup has checked out.
    if (!SendOpenConfirmation(remote, local) ||
        !x11Threads_.Start(X11RelayThread, channel.get(), &channel->thread))
        channel->End();
    return true;
}

void IDvSsh1Session::OnX11ChannelData(const std::shared_ptr<X11Channel>& channel, const uint8_t* bytes,
                                      int32_t length) {
    if (channel->closeSent) return;
    if (channel->check) {
        std::vector<uint8_t> checked;
        switch (channel->check->Take(bytes, length, checked)) {
            case IDvX11SetupCheck::Result::NeedMore:
                return;
            case IDvX11SetupCheck::Result::Refused:
                // Another cookie: the display never sees this connection's bytes.
                channel->check.reset();
                channel->End();
                return;
            case IDvX11SetupCheck::Result::Accepted:
                channel->check.reset();
                channel->handoff.SetupChecked(std::move(checked));
                return;
        }
    }
    switch (channel->handoff.Keep(bytes, length)) {
        case IDvX11Handoff::Kept::Held:
            return;
        case IDvX11Handoff::Kept::Full:
            channel->End();
            return;
        case IDvX11Handoff::Kept::Connected:
            DeliverToRelay(channel, {bytes, size_t(length)});
            return;
    }
}

DWORD IDvSsh1Session::X11RelayThread(LPVOID argument) {
    X11Channel& channel = *static_cast<X11Channel*>(argument);
    IDvSsh1Session& session = *channel.session;
    const ws::SOCKET s = channel.socket.load();
    if (channel.handoff.WaitForSetup(channel.ended) && !channel.closeSent &&
        ConnectTcp(s, channel.host.Text(), channel.port) && channel.handoff.Connect(s))
        RelayDisplay(channel);
    // Refused, late, no display, or the display's end: the channel ends here.
    channel.SendClose();
    session.x11Threads_.Ended();
    return 0;
}

void IDvSsh1Session::RelayDisplay(X11Channel& channel) {
    IDvSsh1Session& session = *channel.session;
    IDvPacketBuffer message;
    uint8_t buffer[kX11RelayReadBytes];
    while (!session.IsDead() && !channel.closeSent) {
        const int n = ReceiveWhenReadable(channel.socket.load(), buffer, int32_t(sizeof buffer));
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
    SetEvent(channel.ended);
    // The relay thread wakes from its wait, connect, read or send and ends before the channel
    // is freed; a backlog that still holds the channel drops what it queued.
    const ws::SOCKET s = channel.socket.exchange(ws::INVALID_SOCKET);
    ws::shutdown(s, ws::SD_BOTH);
    ws::closesocket(s);
    if (channel.thread) WaitForSingleObject(channel.thread, INFINITE);
    x11Channels_.erase(found);
}

void IDvSsh1Session::EndX11Relays() {
    for (auto& [local, channel] : x11Channels_) {
        channel->closeSent = true;
        SetEvent(channel->ended);
        ws::shutdown(channel->socket.load(), ws::SD_BOTH);
    }
    while (!x11Channels_.empty()) RemoveX11Channel(x11Channels_.begin()->first);
    x11Threads_.WaitForAll();
}

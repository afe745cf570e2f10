/*
 * Runs the SOCKS exchanges of many clients on a few threads, each serving a group of clients with
 * select. Add puts a client into a group with room or starts a new group; Serve reads from its
 * clients until each is granted, refused or out of time. A granted socket goes to the granted_
 * callback, others are closed. One lock guards the groups, the count and the closed flag, while
 * socket work and callbacks run outside it. A group removes itself once it is empty.
 */
#include "portforward/forwarding/socks_negotiations.h"

#include <algorithm>
#include <new>

#include "portforward/forwarding/socks_server.h"

bool IDvSocksNegotiations::Add(ws::SOCKET client, const ws::sockaddr_in& peer) {
    // The client's time starts here, before a group's thread has seen it.
    auto entry = std::unique_ptr<Client>(
        new (std::nothrow) Client{client, peer, GetTickCount(), IDvSocksRequestReader(credentials_)});
    if (!entry) return false;
    std::lock_guard guard(lock_);
    // Tested under the lock that CloseAll takes, so no client can join after closing.
    if (closed_ || count_ >= kMaxSocksNegotiations) return false;
    for (Group& group : groups_)
        if (int32_t(group.clients.size()) < kSocksClientsPerGroup) {
            // Nothing wakes the group's select for a new client; the thread picks it up when it
            // next copies the list.
            group.clients.push_back(std::move(entry));
            ++count_;
            return true;
        }
    Group& group = groups_.emplace_back();
    group.owner = this;
    group.clients.push_back(std::move(entry));
    // The lock is still held, so the new thread waits in Serve until its handle is stored and Add
    // is done. On failure the group just added is still the last one, and pop_back removes exactly
    // that.
    if (!threads_.Start(GroupThread, &group, &group.thread)) {
        groups_.pop_back();
        return false;
    }
    ++count_;
    return true;
}

void IDvSocksNegotiations::CloseAll() {
    std::lock_guard guard(lock_);
    closed_ = true;
    // The group's thread closes the sockets once its select has woken.
    for (Group& group : groups_)
        for (const auto& client : group.clients) ws::shutdown(client->socket, ws::SD_BOTH);
}

DWORD IDvSocksNegotiations::GroupThread(LPVOID argument) {
    auto& group = *static_cast<Group*>(argument);
    IDvSocksNegotiations& owner = *group.owner;
    // Fetched before Serve, which erases the group, so that nothing is read through group
    // afterwards.
    IDvThreadCount& threads = owner.threads_;
    owner.Serve(group);
    threads.Ended();
    return 0;
}

void IDvSocksNegotiations::Serve(Group& group) {
    std::vector<Client*> serving;
    for (;;) {
        serving.clear();
        bool closed;
        {
            std::lock_guard guard(lock_);
            closed = closed_;
            // Checking and removing under one lock keeps Add from placing a client in a group
            // whose thread is leaving.
            if (group.clients.empty()) {
                CloseHandle(group.thread);
                groups_.remove_if([&](const Group& g) { return &g == &group; });
                return;
            }
            // These pointers stay valid without the lock, because only this thread removes clients
            // from its group, and a growing vector moves the owning pointers but not the clients.
            for (const auto& client : group.clients) serving.push_back(client.get());
        }
        ws::fd_set readable;
        ws::FD_ZERO(&readable);
        DWORD wait = kSocksGroupPickUpMilliseconds;
        const DWORD now = GetTickCount();
        for (Client* client : serving) {
            ws::FD_SET(client->socket, &readable);
            // Unsigned differences stay right across the tick count's wrap.
            const DWORD elapsed = now - client->startTick;
            // The shortest time left decides: a client with 40 ms to go cuts a longer pick-up wait
            // to 40.
            wait = std::min(wait,
                            elapsed >= kSocksRequestMilliseconds ? 0 : kSocksRequestMilliseconds - elapsed);
        }
        ws::timeval limit{};
        limit.tv_usec = long(wait) * 1000;
        const int ready = closed ? 0 : ws::select(0, &readable, nullptr, nullptr, &limit);
        std::vector<Client*> ended;
        const DWORD after = GetTickCount();
        for (Client* client : serving) {
            const bool timedOut = after - client->startTick >= kSocksRequestMilliseconds;
            // The order matters: a client that is closed, failed or out of time is ended without
            // another read.
            if (closed || ready < 0 || timedOut ||
                (ws::FD_ISSET(client->socket, &readable) && !Advance(*client)))
                ended.push_back(client);
        }
        if (ended.empty()) continue;
        std::vector<std::unique_ptr<Client>> taken;
        {
            std::lock_guard guard(lock_);
            // Read again, as CloseAll may have come during the select; a client granted meanwhile
            // is then closed and not handed on.
            closed = closed_;
            for (Client* client : ended) {
                auto at = std::find_if(group.clients.begin(), group.clients.end(),
                                       [&](const auto& held) { return held.get() == client; });
                // Moved out under the lock, so that the callback, the reply and the closing can
                // follow without it.
                taken.push_back(std::move(*at));
                group.clients.erase(at);
                --count_;
            }
        }
        for (const auto& client : taken) {
            IDvSocksRequestReader& reader = client->reader;
            if (client->granted && !closed) {
                // The socket is not closed on this path: it belongs to the callback from here on.
                granted_(client->socket, reader, client->peer);
            } else {
                if (!closed) SendSocksReply(client->socket, reader.Version(), false);
                ws::closesocket(client->socket);
            }
        }
    }
}

// True means keep waiting. False ends the client in success and failure alike, and granted tells
// Serve which it was.
bool IDvSocksNegotiations::Advance(Client& client) {
    const auto room = client.reader.FreeSpace();
    // A full buffer without a complete request can never be completed, so the client is refused.
    if (room.empty()) return false;
    const int n = ws::recv(client.socket, reinterpret_cast<char*>(room.data()), int(room.size()), 0);
    if (n <= 0) return false;
    const IDvSocksRequestReader::Status status = AdvanceSocksRequest(client.socket, client.reader, n);
    client.granted = status == IDvSocksRequestReader::Status::Done;
    return status == IDvSocksRequestReader::Status::NeedMore;
}

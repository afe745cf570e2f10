/*
 * Keeps the channels of a session in a list that several threads search and change under one lock.
 * Add gives a channel its socket and number before others can find it; Find hands out a counted
 * reference that stays valid after Remove.
 */
#include "portforward/forwarding/ssh1_channel.h"

#include <algorithm>
#include <new>

#include "portforward/forwarding/forward_listener.h"

IDvSsh1ChannelRef IDvSsh1ChannelList::Add(ws::SOCKET s) {
    try {
        auto channel = std::make_shared<IDvSsh1Channel>();
        channel->socket.store(s);
        std::lock_guard guard(lock_);
        channel->localId = nextId_++;
        channels_.push_back(channel);
        return channel;
    } catch (const std::bad_alloc&) {
        // The socket still belongs to the caller then.
        return nullptr;
    }
}

IDvSsh1ChannelRef IDvSsh1ChannelList::Find(uint32_t localId) {
    std::lock_guard guard(lock_);
    for (const IDvSsh1ChannelRef& channel : channels_)
        if (channel->localId == localId) return channel;
    return nullptr;
}

void IDvSsh1ChannelList::Remove(const IDvSsh1Channel* channel) {
    IDvSsh1ChannelRef removed;
    {
        std::lock_guard guard(lock_);
        const auto at = std::find_if(channels_.begin(), channels_.end(),
                                     [&](const IDvSsh1ChannelRef& held) { return held.get() == channel; });
        // A second Remove of the same channel ends here.
        if (at == channels_.end()) return;
        // Keeps the channel alive until its socket is closed, after the lock is released.
        removed = std::move(*at);
        channels_.erase(at);
    }
    CloseSocketField(removed->socket);
}

void IDvSsh1ChannelList::CloseSockets() {
    std::lock_guard guard(lock_);
    // The channels stay listed; Remove takes them out.
    for (const IDvSsh1ChannelRef& channel : channels_) CloseSocketField(channel->socket);
}

int32_t IDvSsh1ChannelList::Count() {
    std::lock_guard guard(lock_);
    return int32_t(channels_.size());
}

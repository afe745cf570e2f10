/*
 * Keeps a session's channels in a singly linked list and decides when the list's own use of each
 * one ends. Removal has two steps: channels are unlinked under the lock, then marked removed and
 * released after it is left, since that release may run the destructor. Marked channels stay
 * linked until Find or Purge sees changed_ and sweeps them out as a private chain.
 */
#include "ssh/ssh2/ssh2_channel_list.h"

#include <algorithm>

namespace {

// Ends a channel taken out of the list: its users wake, the list's use goes.
void EndRemoved(IDvSsh2Channel* channel) {
    channel->MarkRemoved();
    channel->ReleaseUse();
}

}  // namespace

IDvSsh2ChannelList::IDvSsh2ChannelList() {
    InitializeCriticalSection(&lock_);
}

IDvSsh2ChannelList::~IDvSsh2ChannelList() {
    Clear();
    DeleteCriticalSection(&lock_);
}

IDvSsh2ChannelRef IDvSsh2ChannelList::Add(int32_t window, int32_t maxPacket) {
    EnterCriticalSection(&lock_);
    IDvSsh2Channel* channel = IDvSsh2Channel::Create(nextLocalNumber_);
    if (channel) {
        // Set before the channel is linked: the reading thread may find it at once.
        channel->localWindow = window;
        channel->localWindowSize = window;
        // A negative window grants 0 bytes; converted directly, -1 would become 2^64 - 1.
        channel->dataAllowance = uint64_t(std::max(window, 0));
        channel->localMaxPacket = maxPacket;
        ++nextLocalNumber_;
        channel->next_ = head_;
        head_ = channel;
    }
    // The caller's use is taken under the lock, before anyone can remove the channel.
    IDvSsh2ChannelRef caller(channel);
    LeaveCriticalSection(&lock_);
    return caller;
}

bool IDvSsh2ChannelList::UnlinkLocked(IDvSsh2Channel* channel) {
    for (IDvSsh2Channel** link = &head_; *link; link = &(*link)->next_) {
        if (*link == channel) {
            *link = channel->next_;
            channel->next_ = nullptr;
            return true;
        }
    }
    return false;
}

bool IDvSsh2ChannelList::Remove(IDvSsh2Channel* channel) {
    if (!channel) return false;
    EnterCriticalSection(&lock_);
    const bool found = UnlinkLocked(channel);
    LeaveCriticalSection(&lock_);
    // Only the call that unlinked the channel drops the list's use, so a repeated Remove cannot
    // release it twice. The channel may be freed here unless the caller holds a use.
    if (found) EndRemoved(channel);
    return found;
}

void IDvSsh2ChannelList::Clear() {
    EnterCriticalSection(&lock_);
    IDvSsh2Channel* channel = head_;
    head_ = nullptr;
    changed_.store(false);
    LeaveCriticalSection(&lock_);
    // The detached chain is out of reach of other list calls, so it can be walked and waited on
    // without the lock.
    while (channel) {
        IDvSsh2Channel* next = channel->next_;
        channel->next_ = nullptr;
        channel->peerFlags.fetch_or(kChannelCloseReceived);
        channel->MarkRemoved();
        // A relay thread uses the session; it ends once its socket is shut down.
        if (channel->relayThread) WaitForSingleObject(channel->relayThread, kRelayThreadWaitMilliseconds);
        // This also runs when the wait times out; a use held elsewhere still keeps the record
        // alive.
        channel->ReleaseUse();
        channel = next;
    }
}

// Each marked channel is pushed onto the front of the result, which reverses their order: from 5,
// 4, 3, 2 with 4 and 2 marked, the list keeps 5, 3 and the chain is 2, 4.
IDvSsh2Channel* IDvSsh2ChannelList::UnlinkMarkedLocked() {
    IDvSsh2Channel** link = &head_;
    IDvSsh2Channel* removed = nullptr;
    while (*link) {
        IDvSsh2Channel* c = *link;
        if (c->localFlags.load() & kChannelMarkedForRemoval) {
            *link = c->next_;
            c->next_ = removed;
            removed = c;
        } else {
            link = &c->next_;
        }
    }
    changed_.store(false);
    return removed;
}

void IDvSsh2ChannelList::EndChain(IDvSsh2Channel* channel) {
    while (channel) {
        // Read first, because EndRemoved may free the channel.
        IDvSsh2Channel* next = channel->next_;
        channel->next_ = nullptr;
        EndRemoved(channel);
        channel = next;
    }
}

bool IDvSsh2ChannelList::Purge() {
    EnterCriticalSection(&lock_);
    IDvSsh2Channel* removed = changed_.load() ? UnlinkMarkedLocked() : nullptr;
    // Taken after the sweep, so channels just unlinked do not count as left.
    const bool left = head_ != nullptr;
    LeaveCriticalSection(&lock_);
    EndChain(removed);
    return left;
}

IDvSsh2ChannelRef IDvSsh2ChannelList::Find(uint32_t localNumber) {
    EnterCriticalSection(&lock_);
    IDvSsh2Channel* removed = changed_.load() ? UnlinkMarkedLocked() : nullptr;
    IDvSsh2Channel* c = head_;
    while (c && c->localNumber != localNumber) c = c->next_;
    // The use is added under the lock; otherwise another thread could remove and free the channel
    // before the caller holds it.
    IDvSsh2ChannelRef found(c);
    LeaveCriticalSection(&lock_);
    EndChain(removed);
    return found;
}

void IDvSsh2ChannelList::MarkForRemoval(IDvSsh2Channel* channel) {
    channel->localFlags.fetch_or(kChannelMarkedForRemoval);
    changed_.store(true);
}

bool IDvSsh2ChannelList::IsEmpty() {
    EnterCriticalSection(&lock_);
    // Marked channels not yet swept still count here.
    const bool empty = head_ == nullptr;
    LeaveCriticalSection(&lock_);
    return empty;
}

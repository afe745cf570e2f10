// The channels of one session. One lock guards the links, the numbering and the removal marks;
// it is never held while anyone waits or sends, so any thread may add, find or remove while the
// packet loop runs (transfer workers and accept threads open channels, the loop removes them,
// Close walks them from the UI thread).
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/kernel.h"
#include "ssh/ssh2/ssh2_channel.h"

// How long the list waits for a channel's relay thread once its socket is shut down.
constexpr DWORD kRelayThreadWaitMilliseconds = 5000;

class IDvSsh2ChannelList {
  public:
    IDvSsh2ChannelList();
    IDvSsh2ChannelList(const IDvSsh2ChannelList&) = delete;
    IDvSsh2ChannelList& operator=(const IDvSsh2ChannelList&) = delete;
    ~IDvSsh2ChannelList();

    // A new channel at the head with the next local number, offering this window and maximum
    // packet (unconfirmed, no relay); a use for the caller, null when it cannot be made.
    IDvSsh2ChannelRef Add(int32_t window, int32_t maxPacket);
    // Unlinks the channel (a channel no longer in the list is left alone) and marks it removed;
    // it is freed when its last user lets go. True when it was in the list.
    bool Remove(IDvSsh2Channel* channel);
    // Removes every channel; each is closed on both sides, and relay threads are waited for.
    void Clear();
    // The channel with this local number, or null. Channels marked for removal go first.
    IDvSsh2ChannelRef Find(uint32_t localNumber);
    // Asks for the channel's removal by the next Find or Purge (callers outside the reading
    // thread that cannot remove it themselves).
    void MarkForRemoval(IDvSsh2Channel* channel);
    // Removes the marked channels; true when any channel is left.
    bool Purge();
    bool IsEmpty();
    // Calls visit(channel) for every channel under the lock; visit may not wait or send.
    template <typename Visit>
    void ForEach(Visit visit) {
        EnterCriticalSection(&lock_);
        for (IDvSsh2Channel* c = head_; c; c = c->next_) visit(*c);
        LeaveCriticalSection(&lock_);
    }

  private:
    // With the lock held: unlinks the marked channels and returns them as a chain (through
    // their links), for EndChain once the lock is left.
    IDvSsh2Channel* UnlinkMarkedLocked();
    static void EndChain(IDvSsh2Channel* channel);
    bool UnlinkLocked(IDvSsh2Channel* channel);

    CRITICAL_SECTION lock_;
    IDvSsh2Channel* head_ = nullptr;
    uint32_t nextLocalNumber_ = 1;
    std::atomic<bool> changed_ = false;
};

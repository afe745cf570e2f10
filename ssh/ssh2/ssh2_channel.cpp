/*
 * Builds a channel with its locks and events, and frees it once the use count falls from 1 to 0.
 * MarkRemoved comes before that: it wakes waiting users and stops the relay, but leaves handles
 * and locks usable for remaining holders.
 */
#include "ssh/ssh2/ssh2_channel.h"

#include <algorithm>
#include <cstdint>
#include <new>

IDvSsh2Channel* IDvSsh2Channel::Create(uint32_t localNumber) {
    auto* channel = new (std::nothrow) IDvSsh2Channel(localNumber);
    if (!channel) return nullptr;
    // The locks come before the events, because a failed event deletes the channel and the
    // destructor deletes both locks untested.
    InitializeCriticalSection(&channel->writeLock);
    InitializeCriticalSection(&channel->queueLock);
    channel->windowEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    channel->closedEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    channel->replyEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!channel->windowEvent || !channel->closedEvent || !channel->replyEvent) {
        delete channel;
        return nullptr;
    }
    return channel;
}

IDvSsh2Channel::~IDvSsh2Channel() {
    const ws::SOCKET relay = relaySocket.exchange(ws::INVALID_SOCKET);
    if (relay != ws::INVALID_SOCKET) ws::closesocket(relay);
    if (relayThread) CloseHandle(relayThread);
    if (windowEvent) CloseHandle(windowEvent);
    if (closedEvent) CloseHandle(closedEvent);
    if (replyEvent) CloseHandle(replyEvent);
    DeleteCriticalSection(&writeLock);
    DeleteCriticalSection(&queueLock);
}

void IDvSsh2Channel::ReleaseUse() {
    // The last user sees every write the others made before they let go.
    if (uses_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

void IDvSsh2Channel::AddRemoteWindow(uint32_t bytes) {
    uint32_t window = remoteWindow.load();
    uint32_t raised;
    // A failed exchange reloads window, so a writer's concurrent subtraction is kept. Adding 0x20
    // to 0xFFFFFFF0 gives 0xFFFFFFFF, not a wrapped 0x10.
    do {
        raised = uint32_t(std::min<uint64_t>(uint64_t(window) + bytes, UINT32_MAX));
    } while (!remoteWindow.compare_exchange_weak(window, raised));
}

void IDvSsh2Channel::MarkRemoved() {
    localFlags.fetch_or(kChannelClosedLocally);
    dataSink.store(nullptr);
    extendedSink.store(nullptr);
    SetEvent(closedEvent);
    const ws::SOCKET relay = relaySocket.load();
    if (relay != ws::INVALID_SOCKET) ws::shutdown(relay, ws::SD_BOTH);
}

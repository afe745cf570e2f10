#include "portforward/forwarding/forward_listener.h"

#include <new>

void CloseSocketField(std::atomic<ws::SOCKET>& field) {
    const ws::SOCKET s = field.exchange(ws::INVALID_SOCKET);
    if (s == ws::INVALID_SOCKET) return;
    ws::shutdown(s, ws::SD_BOTH);
    ws::closesocket(s);
}

IDvForwardListener* IDvForwardListenerList::Add(ws::SOCKET s) {
    auto* listener = new (std::nothrow) IDvForwardListener;
    if (!listener) return nullptr;
    listener->socket.store(s);
    std::lock_guard guard(lock_);
    listener->next = head_;
    head_ = listener;
    return listener;
}

void IDvForwardListenerList::CloseSockets() {
    std::lock_guard guard(lock_);
    for (IDvForwardListener* l = head_; l; l = l->next) {
        CloseSocketField(l->socket);
        CloseSocketField(l->pending);
    }
}

void IDvForwardListenerList::WaitForThreads(DWORD milliseconds) {
    std::lock_guard guard(lock_);
    for (IDvForwardListener* l = head_; l; l = l->next)
        if (l->acceptThread) WaitForSingleObject(l->acceptThread, milliseconds);
}

void IDvForwardListenerList::CloseAll() {
    CloseSockets();
    IDvForwardListener* list;
    {
        std::lock_guard guard(lock_);
        list = head_;
        head_ = nullptr;
    }
    while (list) {
        IDvForwardListener* next = list->next;
        // Whatever its socket field says: the thread may still be in a SOCKS exchange.
        if (list->acceptThread) {
            WaitForSingleObject(list->acceptThread, INFINITE);
            CloseHandle(list->acceptThread);
        }
        delete list;
        list = next;
    }
}

int32_t IDvForwardListenerList::Count() {
    std::lock_guard guard(lock_);
    int32_t n = 0;
    for (IDvForwardListener* l = head_; l; l = l->next) ++n;
    return n;
}

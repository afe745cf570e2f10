/*
 * Opens the listening sockets for forwards and tracks them until their accept threads have ended.
 * ListenForSpec makes a socket, Add puts it in a record, and the accept thread works on that
 * record's two socket fields. Shutdown goes the other way: closing the sockets wakes the threads,
 * and a record is freed only after its thread has ended.
 */
#include "portforward/forwarding/forward_listener.h"

#include <new>

// The exchange lets just one caller get the handle, so when the accept thread and CloseSockets
// meet on a field the socket is closed once.
void CloseSocketField(std::atomic<ws::SOCKET>& field) {
    const ws::SOCKET s = field.exchange(ws::INVALID_SOCKET);
    if (s == ws::INVALID_SOCKET) return;
    ws::shutdown(s, ws::SD_BOTH);
    ws::closesocket(s);
}

IDvForwardListener* IDvForwardListenerList::Add(ws::SOCKET s) {
    auto* listener = new (std::nothrow) IDvForwardListener;
    if (!listener) return nullptr;
    // Stored before the record is linked, so CloseSockets cannot find a listed record without its
    // socket.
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

// The time counts per thread: three busy threads and 1000 ms can take 3000 ms, with the list
// locked throughout.
void IDvForwardListenerList::WaitForThreads(DWORD milliseconds) {
    std::lock_guard guard(lock_);
    for (IDvForwardListener* l = head_; l; l = l->next)
        if (l->acceptThread) WaitForSingleObject(l->acceptThread, milliseconds);
}

void IDvForwardListenerList::CloseAll() {
    // Comes first, as a thread still blocked in accept would make the endless wait below hang.
    CloseSockets();
    IDvForwardListener* list;
    {
        // Detaching the list lets the waits run without the lock.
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

ws::SOCKET ListenForSpec(IDvForwardSpec& spec, bool gateway) {
    const ws::SOCKET s = ws::socket(ws::AF_INET, ws::SOCK_STREAM, ws::IPPROTO_TCP);
    if (s == ws::INVALID_SOCKET) {
        spec.error.store(ws::WSAGetLastError());
        return s;
    }
    ws::sockaddr_in address{};
    address.sin_family = ws::AF_INET;
    address.sin_port = ws::htons(ws::u_short(spec.port.load()));
    // A bind host must be a dotted address: a name gives INADDR_NONE, which bind refuses.
    address.sin_addr.s_addr = !spec.bindHost.empty() ? ws::inet_addr(spec.bindHost.c_str())
                              : gateway              ? ws::htonl(ws::INADDR_ANY)
                                                     : ws::htonl(ws::INADDR_LOOPBACK);
    auto* name = reinterpret_cast<ws::sockaddr*>(&address);
    int length = int(sizeof address);
    // getsockname runs only for port 0 and writes the system's choice into address, where the last
    // step reads it.
    if (ws::bind(s, name, length) != 0 || (spec.port.load() == 0 && ws::getsockname(s, name, &length) != 0) ||
        ws::listen(s, ws::SOMAXCONN) != 0) {
        // Saved before closesocket, which may change the last error.
        spec.error.store(ws::WSAGetLastError());
        ws::closesocket(s);
        return ws::INVALID_SOCKET;
    }
    if (spec.port.load() == 0) spec.port.store(ws::ntohs(address.sin_port));
    return s;
}

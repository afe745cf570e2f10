/*
 * Requests a data connection from the connection manager and waits on two handles, the request's
 * own and a cancel event, so another thread can end the wait. Establish picks a destination
 * network, then tries each set of proxy flags until one attempt connects. The slot functions at
 * the end control the record's lifetime: taking it out and cancelling through the slot share one
 * lock, while the slower release runs outside it.
 */
#include "net/network_connection.h"

#include <cstring>
#include <new>

#include "common/strings.h"
#include "platform/codepage.h"
#include "platform/connmgr.h"
#include "platform/kernel.h"

namespace {

// Proxy flags tried in order: a direct connection first, then one that may go through the
// network's HTTP, SOCKS 4 or SOCKS 5 proxy.
constexpr DWORD kConnectionFlagsTried[] = {
    0, CONNMGR_FLAG_PROXY_HTTP | CONNMGR_FLAG_PROXY_SOCKS4 | CONNMGR_FLAG_PROXY_SOCKS5};

constexpr const char16_t* kSchemePrefixes[] = {u"ssh://", u"telnet://", u"http://"};

// Serialises taking a record out of its slot with cancelling through the slot, so a cancel
// never reaches a record that is being freed.
std::mutex& SlotLock() {
    static std::mutex lock;
    return lock;
}

bool EqualsIgnoringAsciiCase(const char* a, const char* b) {
    // Only A to Z are folded, whatever the locale. Strings of different length differ at the
    // shorter one's terminator, so neither is read past its end.
    for (;; ++a, ++b) {
        char x = *a >= 'A' && *a <= 'Z' ? char(*a + 32) : *a;
        char y = *b >= 'A' && *b <= 'Z' ? char(*b + 32) : *b;
        if (x != y) return false;
        if (!x) return true;
    }
}

}  // namespace

GUID IDvNetworkConnection::GetDestination(const char* host, int schemeCode) {
    if (host && *host && schemeCode >= kNetworkSchemeSsh && schemeCode <= kNetworkSchemeHttp) {
        IDvWideString url(kSchemePrefixes[schemeCode - 1]);
        const size_t n = std::strlen(host);
        GUID destination{};
        if (n <= size_t(INT32_MAX) && url.AppendMultiByte(host, int32_t(n), CP_ACP) > 0 &&
            SUCCEEDED(ConnMgrMapURL(url.Text(), &destination, nullptr)))
            return destination;
    }
    return IID_DestNetInternet;
}

HANDLE IDvNetworkConnection::CancelEvent() {
    std::lock_guard guard(eventLock_);
    // Manual reset, so a wait does not consume the cancel and later waits see it too.
    if (!cancelEvent_) cancelEvent_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    return cancelEvent_;
}

bool IDvNetworkConnection::Establish(const char* host, int schemeCode) {
    HANDLE cancel = CancelEvent();
    if (!cancel) return false;
    // A connection still held from an earlier Establish is replaced by the new one.
    GiveBack(kNetworkConnectionCacheSeconds);
    const GUID destination = GetDestination(host, schemeCode);
    for (DWORD flags : kConnectionFlagsTried)
        if (TryConnection(destination, flags, cancel)) return true;
    return false;
}

bool IDvNetworkConnection::TryConnection(const GUID& destination, DWORD flags, HANDLE cancel) {
    // Catches a cancel made before this attempt, so after a cancelled first attempt the second set
    // of flags requests nothing.
    if (WaitForSingleObject(cancel, 0) == WAIT_OBJECT_0) return false;
    CONNMGR_CONNECTIONINFO info{};
    info.cbSize = kConnMgrConnectionInfoDeviceSize;
    info.dwParams = CONNMGR_PARAM_GUIDDESTNET;
    info.dwFlags = flags;
    info.dwPriority = CONNMGR_PRIORITY_USERINTERACTIVE;
    info.guidDestNet = destination;
    HANDLE handle = nullptr;
    if (FAILED(ConnMgrEstablishConnection(&info, &handle)) || !handle) return false;
    // Stored before the wait so that GiveBack releases the request on each failing exit below.
    connection_ = handle;

    const HANDLE waited[2] = {cancel, handle};
    for (;;) {
        // With both handles signalled the lower index is reported, so a cancel wins over a status
        // change. A failed wait also leaves the loop.
        if (WaitForMultipleObjects(2, waited, FALSE, INFINITE) != WAIT_OBJECT_0 + 1) break;
        DWORD status = 0;
        if (FAILED(ConnMgrConnectionStatus(handle, &status))) break;
        if (status == CONNMGR_STATUS_CONNECTED) return true;
        // Still waiting means another round; any other status ends the attempt.
        if (status != CONNMGR_STATUS_WAITINGCONNECTION) break;
    }
    // A failed attempt keeps nothing cached.
    GiveBack(0);
    return false;
}

void IDvNetworkConnection::Cancel() {
    if (HANDLE cancel = CancelEvent()) SetEvent(cancel);
}

void IDvNetworkConnection::GiveBack(LONG cacheSeconds) {
    if (!connection_) return;
    ConnMgrReleaseConnection(connection_, cacheSeconds);
    connection_ = nullptr;
}

void IDvNetworkConnection::Release() {
    {
        std::lock_guard guard(eventLock_);
        if (cancelEvent_) {
            SetEvent(cancelEvent_);
            CloseHandle(cancelEvent_);
            cancelEvent_ = nullptr;
        }
    }
    GiveBack(kNetworkConnectionCacheSeconds);
}

void EnableNetworkConnection(IDvNetworkConnectionSlot& slot, bool enabled) {
    if (!enabled) {
        FreeNetworkConnection(slot);
        return;
    }
    if (slot.load()) return;
    auto* record = new (std::nothrow) IDvNetworkConnection;
    if (!record) return;
    // The slot may have been filled since the check above; the exchange then fails and the new
    // record is dropped.
    IDvNetworkConnection* expected = nullptr;
    std::lock_guard guard(SlotLock());
    if (!slot.compare_exchange_strong(expected, record)) delete record;
}

void FreeNetworkConnection(IDvNetworkConnectionSlot& slot) {
    IDvNetworkConnection* record;
    {
        std::lock_guard guard(SlotLock());
        record = slot.exchange(nullptr);
    }
    if (!record) return;
    // The destructor calls Release again, which then finds both handles null and does nothing.
    record->Release();
    delete record;
}

void CancelNetworkConnection(IDvNetworkConnectionSlot& slot) {
    std::lock_guard guard(SlotLock());
    if (IDvNetworkConnection* record = slot.load()) record->Cancel();
}

bool IsLocalHost(const char* host) {
    return host && (EqualsIgnoringAsciiCase(host, "localhost") || EqualsIgnoringAsciiCase(host, "127.0.0.1"));
}

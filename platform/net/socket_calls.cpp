// The socket calls of platform/net.h over the layer's socket entries.
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/clock.h"
#include "platform/kernel.h"
#include "platform/net.h"
#include "platform/net/socket_entry.h"
#include "platform/net/socket_poll.h"
#include "platform/net/socket_table.h"

namespace ws {
namespace {

using platform::net::Ipv4Endpoint;
using platform::net::SocketEntry;
using platform::net::SocketOption;
using platform::net::SocketTable;

constexpr WORD kHighestVersion = MAKEWORD(2, 2);
// MSG_DONTROUTE is accepted, but send passes on just the MSG_OOB bit.
constexpr int kKnownSendFlags = MSG_OOB | MSG_DONTROUTE;
constexpr int kKnownReceiveFlags = MSG_OOB | MSG_PEEK;

// Returns SOCKET_ERROR so that a caller can record and return in one statement. Functions with
// another failure value use the comma form, as in `return Fail(x), false`.
int Fail(int error) {
    WSASetLastError(error);
    return SOCKET_ERROR;
}

// Looks up the entry behind a socket number; null means the last error is set. The returned
// pointer shares ownership, so the entry and its descriptor survive a closesocket on another
// thread until the call using it has returned.
std::shared_ptr<SocketEntry> Find(SOCKET s) {
    SocketTable& table = SocketTable::Instance();
    // Checked first, so a call made before WSAStartup reports WSANOTINITIALISED whatever number it
    // was given.
    if (!table.IsStarted()) {
        Fail(WSANOTINITIALISED);
        return nullptr;
    }
    std::shared_ptr<SocketEntry> entry = table.Lookup(s);
    if (!entry) Fail(WSAENOTSOCK);
    return entry;
}

// Reads an IPv4 socket address given by a caller; false with the last error set when it is
// too short or of another family.
bool ReadAddress(const sockaddr* name, int length, Ipv4Endpoint* endpoint) {
    if (!name || length < int(sizeof(sockaddr_in))) return Fail(WSAEFAULT), false;
    sockaddr_in address;
    // Copied out because the caller's buffer may not be aligned for sockaddr_in.
    std::memcpy(&address, name, sizeof address);
    if (address.sin_family != AF_INET) return Fail(WSAEAFNOSUPPORT), false;
    *endpoint = {address.sin_addr.s_addr, address.sin_port};
    return true;
}

// Tests that the caller's buffer can take an IPv4 address. Calls run it before their real work, so
// that a bad buffer fails with nothing changed, and before WriteAddress, which doesn't check.
bool AddressRoom(const sockaddr* name, const int* length) {
    if (!name || !length || *length < int(sizeof(sockaddr_in))) return Fail(WSAEFAULT), false;
    return true;
}

void WriteAddress(const Ipv4Endpoint& endpoint, sockaddr* name, int* length) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = endpoint.port;
    address.sin_addr.s_addr = endpoint.address;
    std::memcpy(name, &address, sizeof address);
    *length = int(sizeof address);
}

// The option behind a (level, name) pair that carries one integer, or false.
bool IntegerOption(int level, int name, SocketOption* option) {
    // At the TCP level one name is known; a different level is read as SOL_SOCKET, since
    // setsockopt and getsockopt refuse others first. The linger options don't appear here because
    // they are handled separately, before this lookup.
    if (level == IPPROTO_TCP) {
        if (name != TCP_NODELAY) return false;
        *option = SocketOption::NoDelay;
        return true;
    }
    switch (name) {
        case SO_REUSEADDR:
            *option = SocketOption::ReuseAddress;
            return true;
        case SO_KEEPALIVE:
            *option = SocketOption::KeepAlive;
            return true;
        case SO_RCVBUF:
            *option = SocketOption::ReceiveBuffer;
            return true;
        case SO_SNDBUF:
            *option = SocketOption::SendBuffer;
            return true;
        case SO_RCVTIMEO:
            *option = SocketOption::ReceiveTimeout;
            return true;
        case SO_SNDTIMEO:
            *option = SocketOption::SendTimeout;
            return true;
        case SO_ERROR:
            *option = SocketOption::Error;
            return true;
        case SO_TYPE:
            *option = SocketOption::Type;
            return true;
        case SO_ACCEPTCONN:
            *option = SocketOption::AcceptConnections;
            return true;
        default:
            return false;
    }
}

// Turns a relative timeout into a tick-count deadline; null means waiting without limit.
// Microseconds are rounded up, so 1 s and 1500 us give 1002 ms, and a wait of 1 us doesn't shrink
// to a plain poll. A zero timeout gives the current tick.
uint64_t DeadlineOf(const timeval* timeout) {
    if (!timeout) return platform::net::kNoDeadline;
    uint64_t ms = uint64_t(timeout->tv_sec) * 1000 + (uint64_t(timeout->tv_usec) + 999) / 1000;
    return platform::ClockTickMs() + ms;
}

}  // namespace

// Errors are returned directly and not stored as the last error. The version is settled before the
// table is started, so a refused request leaves the table as it was.
int WSAStartup(WORD versionRequested, WSADATA* data) {
    if (!data) return WSAEFAULT;
    // The low byte is the major version, the high byte the minor one.
    BYTE major = LOBYTE(versionRequested);
    BYTE minor = HIBYTE(versionRequested);
    if (major < 1 || (major == 1 && minor < 1)) return WSAVERNOTSUPPORTED;
    std::memset(data, 0, sizeof *data);
    // The caller gets what it asked for up to 2.2: 1.1 stays 1.1, 2.0 stays 2.0 and 3.0 becomes
    // 2.2, while 1.0 was refused above.
    data->wVersion = major > 2 || (major == 2 && minor > 2) ? kHighestVersion : versionRequested;
    data->wHighVersion = kHighestVersion;
    std::strcpy(data->szDescription, "TCP/IP sockets 2.2");
    std::strcpy(data->szSystemStatus, "Running");
    SocketTable::Instance().Startup();
    return 0;
}

int WSACleanup() {
    if (!SocketTable::Instance().Cleanup()) return Fail(WSANOTINITIALISED);
    return 0;
}

// Shares its slot with GetLastError, so a later SetLastError by other code replaces the socket
// error. Read it right after the failing call.
int WSAGetLastError() {
    return int(GetLastError());
}
void WSASetLastError(int error) {
    SetLastError(DWORD(error));
}

// Creates TCP over IPv4 and nothing else. The checks go from family to type to protocol, and the
// first mismatch decides the error.
SOCKET socket(int af, int type, int protocol) {
    if (!SocketTable::Instance().IsStarted()) return Fail(WSANOTINITIALISED), INVALID_SOCKET;
    if (af != AF_INET) return Fail(WSAEAFNOSUPPORT), INVALID_SOCKET;
    if (type != SOCK_STREAM) return Fail(WSAESOCKTNOSUPPORT), INVALID_SOCKET;
    if (protocol != 0 && protocol != IPPROTO_TCP) return Fail(WSAEPROTONOSUPPORT), INVALID_SOCKET;
    std::shared_ptr<SocketEntry> entry = SocketEntry::CreateStream();
    // CreateStream has recorded why it failed.
    if (!entry) return INVALID_SOCKET;
    return SocketTable::Instance().Insert(std::move(entry));
}

// Taking the number out of the table first keeps new calls from finding the entry; Close then
// wakes the calls already waiting on it. The host descriptor goes away with the last shared
// pointer, which may be held by one of those calls.
int closesocket(SOCKET s) {
    if (!SocketTable::Instance().IsStarted()) return Fail(WSANOTINITIALISED);
    std::shared_ptr<SocketEntry> entry = SocketTable::Instance().Remove(s);
    if (!entry) return Fail(WSAENOTSOCK);
    entry->Close();
    return 0;
}

int connect(SOCKET s, const sockaddr* name, int nameLength) {
    std::shared_ptr<SocketEntry> entry = Find(s);
    if (!entry) return SOCKET_ERROR;
    Ipv4Endpoint peer;
    // ReadAddress has set the last error when it returns false.
    if (!ReadAddress(name, nameLength, &peer)) return SOCKET_ERROR;
    // Linux takes the any-address as this host and port 0 as a port; the platform refuses both.
    if (peer.address == htonl(INADDR_ANY) || peer.port == 0) return Fail(WSAEADDRNOTAVAIL);
    return entry->Connect(peer);
}

int bind(SOCKET s, const sockaddr* name, int nameLength) {
    std::shared_ptr<SocketEntry> entry = Find(s);
    if (!entry) return SOCKET_ERROR;
    Ipv4Endpoint local;
    if (!ReadAddress(name, nameLength, &local)) return SOCKET_ERROR;
    return entry->Bind(local);
}

int listen(SOCKET s, int backlog) {
    std::shared_ptr<SocketEntry> entry = Find(s);
    if (!entry) return SOCKET_ERROR;
    return entry->Listen(backlog);
}

SOCKET accept(SOCKET s, sockaddr* address, int* addressLength) {
    std::shared_ptr<SocketEntry> entry = Find(s);
    if (!entry) return INVALID_SOCKET;
    // Both pointers may be null, but giving just one is an error. This is tested before Accept,
    // since a connection taken from the queue couldn't be put back.
    if ((address || addressLength) && !AddressRoom(address, addressLength)) return INVALID_SOCKET;
    Ipv4Endpoint peer;
    std::shared_ptr<SocketEntry> accepted = entry->Accept(&peer);
    if (!accepted) return INVALID_SOCKET;
    if (address) WriteAddress(peer, address, addressLength);
    // The table takes over the ownership of the new entry and returns its number.
    return SocketTable::Instance().Insert(std::move(accepted));
}

int send(SOCKET s, const char* buffer, int length, int flags) {
    std::shared_ptr<SocketEntry> entry = Find(s);
    if (!entry) return SOCKET_ERROR;
    if (flags & ~kKnownSendFlags) return Fail(WSAEOPNOTSUPP);
    // A null buffer is fine for a length of 0.
    if (length < 0 || (length > 0 && !buffer)) return Fail(WSAEFAULT);
    return entry->Send(buffer, length, flags & MSG_OOB);
}

int recv(SOCKET s, char* buffer, int length, int flags) {
    std::shared_ptr<SocketEntry> entry = Find(s);
    if (!entry) return SOCKET_ERROR;
    if (flags & ~kKnownReceiveFlags) return Fail(WSAEOPNOTSUPP);
    if (length < 0 || (length > 0 && !buffer)) return Fail(WSAEFAULT);
    // The two flag bits are passed as separate booleans: urgent data, and reading without
    // removing.
    return entry->Receive(buffer, length, flags & MSG_OOB, flags & MSG_PEEK);
}

int shutdown(SOCKET s, int how) {
    std::shared_ptr<SocketEntry> entry = Find(s);
    if (!entry) return SOCKET_ERROR;
    if (how != SD_RECEIVE && how != SD_SEND && how != SD_BOTH) return Fail(WSAEINVAL);
    // Each argument is true unless the opposite single direction was asked for, so SD_BOTH sets
    // both and SD_SEND gives false, true.
    return entry->Shutdown(how != SD_SEND, how != SD_RECEIVE);
}

// The first argument is ignored. The three sets are merged into one list of requests, waited on
// together, and then cut down in place to the sockets that are ready. Failures leave the sets as
// the caller passed them.
int select(int, fd_set* readSet, fd_set* writeSet, fd_set* exceptSet, const timeval* timeout) {
    if (!SocketTable::Instance().IsStarted()) return Fail(WSANOTINITIALISED);
    if (timeout && (timeout->tv_sec < 0 || timeout->tv_usec < 0)) return Fail(WSAEINVAL);
    fd_set* sets[3] = {readSet, writeSet, exceptSet};
    // Each socket appears once, even when it is in several sets. Its position here is also its
    // position in `requests` and `entries`.
    std::vector<SOCKET> numbers;
    for (fd_set* set : sets) {
        if (!set) continue;
        // The count comes from the caller, so it is checked before it is used to index fd_array.
        if (set->fd_count > FD_SETSIZE) return Fail(WSAEINVAL);
        for (u_int i = 0; i < set->fd_count; ++i)
            if (std::find(numbers.begin(), numbers.end(), set->fd_array[i]) == numbers.end())
                numbers.push_back(set->fd_array[i]);
    }
    // Without a single socket there is nothing to wait on; the call fails even if a timeout was
    // given, so it can't serve as a sleep.
    if (numbers.empty()) return Fail(WSAEINVAL);

    std::vector<std::shared_ptr<SocketEntry>> entries;  // held until the sets are written
    std::vector<platform::net::SelectRequest> requests;
    for (SOCKET number : numbers) {
        std::shared_ptr<SocketEntry> entry = SocketTable::Instance().Lookup(number);
        // One bad number fails the whole call.
        if (!entry) return Fail(WSAENOTSOCK);
        platform::net::SelectRequest request;
        // A raw pointer, kept valid by the matching shared pointer in `entries`.
        request.entry = entry.get();
        request.read = readSet && FD_ISSET(number, readSet);
        request.write = writeSet && FD_ISSET(number, writeSet);
        request.except = exceptSet && FD_ISSET(number, exceptSet);
        requests.push_back(request);
        entries.push_back(std::move(entry));
    }
    int ready = platform::net::SelectSockets(requests, DeadlineOf(timeout));
    // The sets are rewritten only past this point.
    if (ready < 0) return SOCKET_ERROR;
    for (int which = 0; which < 3; ++which) {
        if (!sets[which]) continue;
        fd_set& set = *sets[which];
        u_int kept = 0;
        for (u_int i = 0; i < set.fd_count; ++i) {
            // The search succeeds for each socket, because the list was built from these same
            // sets.
            auto at = std::find(numbers.begin(), numbers.end(), set.fd_array[i]) - numbers.begin();
            const platform::net::SelectRequest& request = requests[size_t(at)];
            bool isReady = which == 0   ? request.readReady
                           : which == 1 ? request.writeReady
                                        : request.exceptReady;
            // Compacts in place: `kept` is at most `i`, so no socket is overwritten before it has
            // been looked at. With sockets 5, 7, 9 and just 9 ready, the set becomes 9 with a
            // count of 1.
            if (isReady) set.fd_array[kept++] = set.fd_array[i];
        }
        set.fd_count = kept;
    }
    return ready;
}

int ioctlsocket(SOCKET s, LONG command, u_long* argument) {
    std::shared_ptr<SocketEntry> entry = Find(s);
    if (!entry) return SOCKET_ERROR;
    if (!argument) return Fail(WSAEFAULT);
    switch (command) {
        case FIONBIO:
            // Any nonzero argument turns non-blocking mode on.
            return entry->SetNonBlocking(*argument != 0);
        case FIONREAD: {
            // Read into a local, so the caller's value is unchanged when the query fails.
            uint32_t count = 0;
            if (entry->ReadableBytes(&count) != 0) return SOCKET_ERROR;
            *argument = count;
            return 0;
        }
        case SIOCATMARK: {
            // The answer is inverted: the argument becomes TRUE when no urgent byte is waiting.
            bool pending = false;
            if (entry->UrgentDataPending(&pending) != 0) return SOCKET_ERROR;
            *argument = pending ? FALSE : TRUE;
            return 0;
        }
        default:
            return Fail(WSAEINVAL);
    }
}

int setsockopt(SOCKET s, int level, int name, const char* value, int length) {
    std::shared_ptr<SocketEntry> entry = Find(s);
    if (!entry) return SOCKET_ERROR;
    if (level != SOL_SOCKET && level != IPPROTO_TCP) return Fail(WSAEINVAL);
    if (!value) return Fail(WSAEFAULT);
    if (level == SOL_SOCKET && name == SO_LINGER) {
        // Linger is the one option here that carries a struct, so it has its own size check ahead
        // of the integer one.
        if (length < int(sizeof(linger))) return Fail(WSAEFAULT);
        linger given;
        std::memcpy(&given, value, sizeof given);
        return entry->SetLinger(given.l_onoff != 0, given.l_linger);
    }
    // A longer value is accepted, but just its first int is read.
    if (length < int(sizeof(int))) return Fail(WSAEFAULT);
    int integer;
    std::memcpy(&integer, value, sizeof integer);
    // The inverse of the linger switch. The stored seconds are read first and written back, so
    // with linger on at 5 s, a value of 1 turns it off and keeps the 5, and a later 0 turns it on
    // again with 5 s.
    if (level == SOL_SOCKET && name == SO_DONTLINGER) {
        bool on = false;
        int seconds = 0;
        if (entry->GetLinger(&on, &seconds) != 0) return SOCKET_ERROR;
        return entry->SetLinger(integer == 0, seconds);
    }
    SocketOption option;
    if (!IntegerOption(level, name, &option)) return Fail(WSAENOPROTOOPT);
    // Options that can be read but not set pass IntegerOption as well; SetOption refuses them.
    return entry->SetOption(option, integer);
}

int getsockopt(SOCKET s, int level, int name, char* value, int* length) {
    std::shared_ptr<SocketEntry> entry = Find(s);
    if (!entry) return SOCKET_ERROR;
    if (level != SOL_SOCKET && level != IPPROTO_TCP) return Fail(WSAEINVAL);
    if (!value || !length) return Fail(WSAEFAULT);
    if (level == SOL_SOCKET && (name == SO_LINGER || name == SO_DONTLINGER)) {
        bool on = false;
        int seconds = 0;
        // The two names return different sizes, so each is checked against its own before the
        // shared query.
        if (name == SO_LINGER && *length < int(sizeof(linger))) return Fail(WSAEFAULT);
        if (name == SO_DONTLINGER && *length < int(sizeof(int))) return Fail(WSAEFAULT);
        if (entry->GetLinger(&on, &seconds) != 0) return SOCKET_ERROR;
        if (name == SO_LINGER) {
            // The struct's fields are u_short, hence the narrowing of the seconds.
            linger result{u_short(on), u_short(seconds)};
            std::memcpy(value, &result, sizeof result);
            *length = int(sizeof result);
        } else {
            // Reports TRUE when linger is off, matching the inversion in setsockopt.
            int result = on ? FALSE : TRUE;
            std::memcpy(value, &result, sizeof result);
            *length = int(sizeof result);
        }
        return 0;
    }
    SocketOption option;
    if (!IntegerOption(level, name, &option)) return Fail(WSAENOPROTOOPT);
    if (*length < int(sizeof(int))) return Fail(WSAEFAULT);
    // Filled locally and copied out after success, so a failure leaves the caller's buffer and
    // length alone.
    int result = 0;
    if (entry->GetOption(option, &result) != 0) return SOCKET_ERROR;
    std::memcpy(value, &result, sizeof result);
    *length = int(sizeof result);
    return 0;
}

int getsockname(SOCKET s, sockaddr* name, int* nameLength) {
    std::shared_ptr<SocketEntry> entry = Find(s);
    if (!entry) return SOCKET_ERROR;
    if (!AddressRoom(name, nameLength)) return SOCKET_ERROR;
    Ipv4Endpoint local;
    // LocalEndpoint refuses a socket that has no local address yet, with WSAEINVAL.
    if (entry->LocalEndpoint(&local) != 0) return SOCKET_ERROR;
    WriteAddress(local, name, nameLength);
    return 0;
}

int getpeername(SOCKET s, sockaddr* name, int* nameLength) {
    std::shared_ptr<SocketEntry> entry = Find(s);
    if (!entry) return SOCKET_ERROR;
    if (!AddressRoom(name, nameLength)) return SOCKET_ERROR;
    Ipv4Endpoint peer;
    // A socket without a peer fails here, before the caller's buffer is written.
    if (entry->PeerEndpoint(&peer) != 0) return SOCKET_ERROR;
    WriteAddress(peer, name, nameLength);
    return 0;
}

}  // namespace ws

// The SOCKS requests of the clients a dynamic forward has accepted, read many at once off the
// accept thread. Each reading thread serves a group of up to kSocksClientsPerGroup clients with
// select, so that an accept costs no thread of its own, and a client that sends nothing or
// dribbles holds up no other: each has kSocksRequestMilliseconds for its whole request.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <vector>

#include "common/thread_count.h"
#include "platform/kernel.h"
#include "platform/net.h"
#include "portforward/forwarding/socks_request_reader.h"

// As many as one select set holds.
constexpr int32_t kSocksClientsPerGroup = int32_t(ws::FD_SETSIZE);
// How long a group's thread waits in select before it looks for clients added meanwhile.
constexpr DWORD kSocksGroupPickUpMilliseconds = 50;

class IDvSocksNegotiations {
  public:
    // A request read whole, on a group's thread: the client socket is the callee's from then.
    using Granted =
        std::function<void(ws::SOCKET client, IDvSocksRequestReader& reader, const ws::sockaddr_in& peer)>;

    // credentials must outlive the negotiations; the threads are counted in threads.
    IDvSocksNegotiations(const IDvSocksCredentials*& credentials, IDvThreadCount& threads, Granted granted)
        : credentials_(credentials), threads_(threads), granted_(std::move(granted)) {}

    // Takes the client; false (the socket still the caller's) past kMaxSocksNegotiations, when
    // no thread could be made, or after CloseAll.
    bool Add(ws::SOCKET client, const ws::sockaddr_in& peer);
    // Ends every negotiation: the clients are shut down and closed by their threads, which end.
    void CloseAll();

  private:
    struct Client {
        ws::SOCKET socket;
        ws::sockaddr_in peer;
        DWORD startTick;
        IDvSocksRequestReader reader;
        bool granted = false;  // the request was read whole and accepted
    };
    struct Group {
        IDvSocksNegotiations* owner;
        std::vector<std::unique_ptr<Client>> clients;  // guarded by the owner's lock
        HANDLE thread = nullptr;
    };
    static DWORD GroupThread(LPVOID group);
    void Serve(Group& group);
    // Reads what a readable client sent; false once it is done (granted or failed).
    bool Advance(Client& client);

    const IDvSocksCredentials*& credentials_;
    IDvThreadCount& threads_;
    const Granted granted_;
    std::mutex lock_;
    std::list<Group> groups_;
    int32_t count_ = 0;
    bool closed_ = false;
};

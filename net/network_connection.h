// The data connection (cellular or other dial-up network of the handheld) that the connection
// manager brings up before a socket connects, and releases afterwards.
//
// Ownership and threads: a holder (a link, the ping worker) keeps its record in a slot. The
// record is freed exactly once, by whoever takes it out of the slot (FreeNetworkConnection,
// an atomic exchange): the connect thread once it is done with it, or the holder's destructor
// after that thread has ended. Another thread only cancels (CancelNetworkConnection), which
// ends a pending Establish without touching the record's lifetime.
#pragma once

#include <atomic>
#include <mutex>

#include "platform/types.h"

// Scheme codes of the destinations asked for.
constexpr int kNetworkSchemeNone = 0;  // the ping tool
constexpr int kNetworkSchemeSsh = 1;
constexpr int kNetworkSchemeTelnet = 2;  // Telnet and TCP direct links
constexpr int kNetworkSchemeHttp = 3;    // the proxy path of the links, with the proxy's host

// Seconds the platform may keep the data connection up for the next user after a release.
constexpr LONG kNetworkConnectionCacheSeconds = 10;

class IDvNetworkConnection {
  public:
    IDvNetworkConnection() = default;
    IDvNetworkConnection(const IDvNetworkConnection&) = delete;
    IDvNetworkConnection& operator=(const IDvNetworkConnection&) = delete;
    ~IDvNetworkConnection() { Release(); }

    // The destination network for the host: the connection manager's mapping of
    // "<scheme>host", or the Internet destination without a host, for scheme code 0 or when
    // the mapping fails.
    GUID GetDestination(const char* host, int schemeCode);
    // Brings the data connection up and waits, without a time-out, until the connection manager
    // reports it connected (true) or failed, or until the record is cancelled (false). A record
    // once cancelled stays cancelled: every later Establish returns false at once.
    bool Establish(const char* host, int schemeCode);
    // Ends a pending Establish from another thread. Safe at any time while the record lives.
    void Cancel();
    // Cancels, closes the cancel event and gives the connection back (kept cached for ten
    // seconds). Only the thread that took the record out of its slot calls it.
    void Release();

    // The connection manager's handle while a connection is held (null otherwise).
    HANDLE Connection() const { return connection_; }

  private:
    // The cancel event, created on first use by Establish or Cancel (whichever comes first),
    // so that a cancel is never lost and a second Establish sees the first one's cancel.
    HANDLE CancelEvent();
    // One request with the given proxy flags; true when it ended connected.
    bool TryConnection(const GUID& destination, DWORD flags, HANDLE cancel);
    void GiveBack(LONG cacheSeconds);

    std::mutex eventLock_;
    HANDLE cancelEvent_ = nullptr;  // manual reset, set once cancelled; guarded by eventLock_
    HANDLE connection_ = nullptr;   // used by the thread in Establish, then by the releaser
};

using IDvNetworkConnectionSlot = std::atomic<IDvNetworkConnection*>;

// enabled false: frees the record the slot holds. enabled true: stores a new empty record
// unless the slot already holds one. Runs on the holder's thread.
void EnableNetworkConnection(IDvNetworkConnectionSlot& slot, bool enabled);
// Takes the record out of the slot, then releases and deletes it. Nothing when the slot is
// already empty, so a second call (from another thread too) frees nothing.
void FreeNetworkConnection(IDvNetworkConnectionSlot& slot);
// Cancels the record the slot holds, if any, without freeing it.
void CancelNetworkConnection(IDvNetworkConnectionSlot& slot);

// True for "localhost" and "127.0.0.1", ignoring case: such hosts need no data connection.
bool IsLocalHost(const char* host);

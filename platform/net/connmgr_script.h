// Scripting of the connection manager (platform/connmgr.h) for tests: the outcomes of the next
// establish calls, and records of what the code under test asked for. The code under test sees
// the script only through the real calls.
#pragma once

#include <string>
#include <vector>

#include "platform/connmgr.h"

namespace platform::connmgr_script {

// Back to the default (every connection connected at once, every URL mapped to the Internet
// destination) with empty queues and records.
void Reset();

// The next establish call fails with `result` and gives no handle.
void QueueEstablishFailure(HRESULT result);
// The next establish call succeeds with a connection that starts in statuses[0] and moves to
// the following status each time its status has been read (the handle is signalled at every
// move); the last status stays. An empty list means connected.
void QueueStatuses(std::vector<DWORD> statuses);
// From now on ConnMgrMapURL returns `result` and, when it succeeds, `destination`.
void SetMapUrlResult(HRESULT result, const GUID& destination);
// Moves a live connection to `status` and signals it (a later disconnect). False for a handle
// that is not a live connection.
bool SetStatus(HANDLE connection, DWORD status);

struct EstablishRecord {
    DWORD params = 0;
    DWORD flags = 0;
    DWORD priority = 0;
    GUID destination{};
    HRESULT result = S_OK;
};
// Every establish call since the last Reset, in order.
std::vector<EstablishRecord> EstablishCalls();
// Every URL given to ConnMgrMapURL since the last Reset.
std::vector<std::u16string> MappedUrls();
// The cache value of every release since the last Reset.
std::vector<LONG> ReleaseCaches();
// Connections established and not yet released.
size_t LiveConnections();

}  // namespace platform::connmgr_script

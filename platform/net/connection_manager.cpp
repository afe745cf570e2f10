// The connection manager calls of platform/connmgr.h and their test script.
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <variant>

#include "platform/connmgr.h"
#include "platform/kernel/kernel_object.h"
#include "platform/net/connmgr_script.h"

namespace platform {
namespace {

// A connection behind its handle. Status and signal change only under WaitLock(); the handle
// is signalled from a status change until a wait has seen it.
class ConnectionObject : public WaitableObject {
  public:
    // Needs at least one status, since front() of an empty deque is undefined. QueueStatuses and
    // the default plan both guarantee it.
    explicit ConnectionObject(std::deque<DWORD> statuses) : upcoming_(std::move(statuses)) {
        status_ = upcoming_.front();
        upcoming_.pop_front();
    }

    bool IsSignaled() const override { return changed_; }
    // Each change satisfies one wait; the next wait blocks until the status changes again. Reading
    // the status does not clear the signal.
    void OnWaitSatisfied() override { changed_ = false; }

    // Reads the status; a scripted connection then moves on to its next status.
    DWORD ReadStatus() {
        std::lock_guard guard(WaitLock());
        DWORD status = status_;
        // With statuses A, B the first read returns A, moves to B and signals; the second returns
        // B and, with nothing left, stays there without a signal.
        if (!upcoming_.empty()) {
            status_ = upcoming_.front();
            upcoming_.pop_front();
            Change();
        }
        return status;
    }

    void MoveTo(DWORD status) {
        std::lock_guard guard(WaitLock());
        // Drops the rest of the script, so later reads keep returning this status instead of
        // moving on.
        upcoming_.clear();
        status_ = status;
        Change();
    }

  private:
    // Call with WaitLock() held: it guards the flag and the counters behind NotifyWaiters(), and
    // being a plain mutex it must not be taken again here.
    void Change() {
        changed_ = true;
        NotifyWaiters();
    }

    DWORD status_;
    std::deque<DWORD> upcoming_;
    bool changed_ = true;  // a new connection's first status is news too
};

struct EstablishFailure {
    HRESULT result;
};
using EstablishPlan = std::variant<EstablishFailure, std::deque<DWORD>>;

// Shared by the script functions and the connection calls, and guarded by its own lock. That lock
// is released before a connection's status is touched, so it is never held together with
// WaitLock() here.
struct ScriptState {
    std::mutex lock;
    // Used up from the front, one for each establish call that passes its argument checks.
    std::deque<EstablishPlan> plans;
    HRESULT mapResult = S_OK;
    GUID mapDestination = IID_DestNetInternet;
    std::vector<connmgr_script::EstablishRecord> establishCalls;
    std::vector<std::u16string> mappedUrls;
    std::vector<LONG> releaseCaches;
    std::set<HANDLE> live;
};

ScriptState& Script() {
    static ScriptState* state = new ScriptState;  // outlives every static destructor
    return *state;
}

std::shared_ptr<ConnectionObject> FindLive(HANDLE connection) {
    {
        std::lock_guard guard(Script().lock);
        // Only handles given out by ConnMgrEstablishConnection and not yet released get past this
        // test.
        if (!Script().live.count(connection)) return nullptr;
    }
    return LookupHandleAs<ConnectionObject>(connection);
}

}  // namespace

namespace connmgr_script {

// Leaves the live set alone, so connections still open keep working, can be released and still
// count in LiveConnections.
void Reset() {
    ScriptState& state = Script();
    std::lock_guard guard(state.lock);
    state.plans.clear();
    state.mapResult = S_OK;
    state.mapDestination = IID_DestNetInternet;
    state.establishCalls.clear();
    state.mappedUrls.clear();
    state.releaseCaches.clear();
}

void QueueEstablishFailure(HRESULT result) {
    std::lock_guard guard(Script().lock);
    Script().plans.emplace_back(EstablishFailure{result});
}

void QueueStatuses(std::vector<DWORD> statuses) {
    // An empty list means a connection that is up from the start, which also keeps the object's
    // constructor supplied with a first status.
    if (statuses.empty()) statuses.push_back(CONNMGR_STATUS_CONNECTED);
    std::lock_guard guard(Script().lock);
    Script().plans.emplace_back(std::deque<DWORD>(statuses.begin(), statuses.end()));
}

void SetMapUrlResult(HRESULT result, const GUID& destination) {
    std::lock_guard guard(Script().lock);
    Script().mapResult = result;
    Script().mapDestination = destination;
}

// Signals the handle even when the status equals the current one. False means that the handle is
// not a live connection.
bool SetStatus(HANDLE connection, DWORD status) {
    std::shared_ptr<ConnectionObject> object = FindLive(connection);
    if (!object) return false;
    object->MoveTo(status);
    return true;
}

// Returns a copy made under the lock, so the caller can inspect it while other threads go on
// recording.
std::vector<EstablishRecord> EstablishCalls() {
    std::lock_guard guard(Script().lock);
    return Script().establishCalls;
}

std::vector<std::u16string> MappedUrls() {
    std::lock_guard guard(Script().lock);
    return Script().mappedUrls;
}

std::vector<LONG> ReleaseCaches() {
    std::lock_guard guard(Script().lock);
    return Script().releaseCaches;
}

size_t LiveConnections() {
    std::lock_guard guard(Script().lock);
    return Script().live.size();
}

}  // namespace connmgr_script
}  // namespace platform

using platform::Script;

HRESULT ConnMgrMapURL(LPCWSTR url, GUID* destination, DWORD* index) {
    if (!url || !destination) return E_INVALIDARG;
    std::lock_guard guard(Script().lock);
    // Recorded before the scripted result is looked at, so failed mappings are listed too; on
    // failure the destination stays untouched.
    Script().mappedUrls.emplace_back(url);
    if (FAILED(Script().mapResult)) return Script().mapResult;
    *destination = Script().mapDestination;
    if (index) *index = 0;
    return Script().mapResult;
}

HRESULT ConnMgrEstablishConnection(CONNMGR_CONNECTIONINFO* info, HANDLE* connection) {
    if (!info || !connection || info->cbSize < kConnMgrConnectionInfoDeviceSize) return E_INVALIDARG;
    *connection = nullptr;
    // Used when no plan is queued: a single status, connected, that never changes by itself.
    platform::EstablishPlan plan = std::deque<DWORD>{CONNMGR_STATUS_CONNECTED};
    platform::connmgr_script::EstablishRecord record;
    record.params = info->dwParams;
    record.flags = info->dwFlags;
    record.priority = info->dwPriority;
    record.destination = info->guidDestNet;
    {
        // Taking the plan and recording the call under one lock keeps the records in the order in
        // which plans were used up.
        std::lock_guard guard(Script().lock);
        if (!Script().plans.empty()) {
            plan = std::move(Script().plans.front());
            Script().plans.pop_front();
        }
        if (auto* failure = std::get_if<platform::EstablishFailure>(&plan)) {
            record.result = failure->result;
            Script().establishCalls.push_back(record);
            return failure->result;
        }
        Script().establishCalls.push_back(record);
    }
    // The failure case has returned above, so the variant must hold the statuses here.
    auto object = std::make_shared<platform::ConnectionObject>(std::get<std::deque<DWORD>>(std::move(plan)));
    HANDLE handle = platform::InsertHandle(object);
    if (!handle) return E_OUTOFMEMORY;
    std::lock_guard guard(Script().lock);
    // The handle becomes live before the caller receives it, so its first status call already
    // finds it.
    Script().live.insert(handle);
    *connection = handle;
    return S_OK;
}

HRESULT ConnMgrConnectionStatus(HANDLE connection, DWORD* status) {
    if (!status) return E_INVALIDARG;
    std::shared_ptr<platform::ConnectionObject> object = platform::FindLive(connection);
    if (!object) return E_HANDLE;
    *status = object->ReadStatus();
    return S_OK;
}

HRESULT ConnMgrReleaseConnection(HANDLE connection, LONG cache) {
    {
        std::lock_guard guard(Script().lock);
        // The erase decides who releases: of two threads releasing the same handle, one goes on
        // and the other gets E_HANDLE, and only the successful release records its cache value.
        if (!Script().live.erase(connection)) return E_HANDLE;
        Script().releaseCaches.push_back(cache);
    }
    // The reference returned by RemoveHandle keeps the object alive after its handle is gone, long
    // enough to signal it below.
    std::shared_ptr<platform::ConnectionObject> object =
        std::dynamic_pointer_cast<platform::ConnectionObject>(platform::RemoveHandle(connection));
    // A thread still waiting on the handle holds the object; wake it.
    if (object) object->MoveTo(CONNMGR_STATUS_DISCONNECTED);
    return S_OK;
}

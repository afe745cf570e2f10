// Events: manual- and auto-reset, and named events shared by every handle of one process.
#include <map>
#include <string>

#include "platform/kernel.h"
#include "platform/kernel/kernel_object.h"
#include "platform/kernel/wait.h"

namespace platform {
namespace {

class EventObject;

// Named events by name (case-sensitive, as kernel object names are on the platform). An
// entry lives while its event does.
struct EventNames {
    std::mutex lock;
    std::map<std::u16string, std::weak_ptr<EventObject>> events;
};

EventNames& Names() {
    static auto* names = new EventNames;
    return *names;
}

class EventObject : public WaitableObject {
  public:
    EventObject(bool manualReset, bool signaled, std::u16string name)
        : manualReset_(manualReset), signaled_(signaled), name_(std::move(name)) {}

    ~EventObject() override {
        if (name_.empty()) return;
        EventNames& names = Names();
        std::lock_guard guard(names.lock);
        // The entry may already name a newer event created after this one's last handle went.
        auto found = names.events.find(name_);
        if (found != names.events.end() && found->second.expired()) names.events.erase(found);
    }

    bool IsSignaled() const override { return signaled_; }
    void OnWaitSatisfied() override {
        if (!manualReset_) signaled_ = false;
    }

    // The three operations below are called with WaitLock() held.
    void Set() {
        signaled_ = true;
        NotifyWaiters();
    }
    void Reset() { signaled_ = false; }
    // Releases the threads waiting right now (all of them, or one for an auto-reset event),
    // then leaves the event non-signalled.
    void Pulse() {
        signaled_ = true;
        ReleaseWaitersFor(this, manualReset_);
        signaled_ = false;
        NotifyWaiters();
    }

  private:
    const bool manualReset_;
    bool signaled_;
    const std::u16string name_;
};

template <class Operation>
BOOL WithEvent(HANDLE handle, Operation operation) {
    auto event = LookupHandleAs<EventObject>(handle);
    if (!event) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    std::lock_guard guard(WaitLock());
    operation(*event);
    return TRUE;
}

}  // namespace
}  // namespace platform

HANDLE CreateEventW(void* /*attributes*/, BOOL manualReset, BOOL initialState, LPCWSTR name) {
    using platform::EventObject;
    if (!name || !*name) {
        SetLastError(ERROR_SUCCESS);
        return platform::InsertHandle(
            std::make_shared<EventObject>(manualReset, initialState, std::u16string()));
    }
    std::u16string key(name);
    if (key.size() > size_t(MAX_PATH)) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return nullptr;
    }
    platform::EventNames& names = platform::Names();
    std::shared_ptr<EventObject> event;
    DWORD error = ERROR_SUCCESS;
    {
        std::lock_guard guard(names.lock);
        std::weak_ptr<EventObject>& entry = names.events[key];
        event = entry.lock();
        if (event) {
            // An existing event keeps its own reset mode and state.
            error = ERROR_ALREADY_EXISTS;
        } else {
            event = std::make_shared<EventObject>(manualReset, initialState, key);
            entry = event;
        }
    }
    HANDLE handle = platform::InsertHandle(std::move(event));
    SetLastError(error);
    return handle;
}

BOOL SetEvent(HANDLE event) {
    return platform::WithEvent(event, [](platform::EventObject& object) { object.Set(); });
}

BOOL ResetEvent(HANDLE event) {
    return platform::WithEvent(event, [](platform::EventObject& object) { object.Reset(); });
}

BOOL PulseEvent(HANDLE event) {
    return platform::WithEvent(event, [](platform::EventObject& object) { object.Pulse(); });
}

// Live objects by serial number, for callbacks that carry a raw context across threads.
//
// A channel's data sink reads its context before it calls in; the object may be freed in that
// gap. Handing out a serial number instead, and looking it up under the registry's lock, makes
// a late call find nothing, and Remove cannot return while a With for that object runs.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>

template <typename T>
class IDvContextRegistry {
  public:
    // The serial number to hand out as the context (never 0).
    uintptr_t Add(T* object) {
        std::lock_guard guard(lock_);
        const uintptr_t serial = next_++;
        objects_[serial] = object;
        return serial;
    }
    // Waits for a With on this serial that runs, then forgets it.
    void Remove(uintptr_t serial) {
        std::lock_guard guard(lock_);
        objects_.erase(serial);
    }
    // Runs use(object) under the lock when the serial is still known; false otherwise. Keep the
    // use short: every lookup and removal waits for it.
    template <typename Use>
    bool With(uintptr_t serial, Use&& use) {
        std::lock_guard guard(lock_);
        auto found = objects_.find(serial);
        if (found == objects_.end()) return false;
        use(*found->second);
        return true;
    }

  private:
    std::mutex lock_;
    std::map<uintptr_t, T*> objects_;  // lock_
    uintptr_t next_ = 1;               // lock_
};

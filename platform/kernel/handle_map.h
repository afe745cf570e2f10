// A thread-safe table from handle values to shared objects: the kernel's handles and the
// drawing objects each keep one. Values advance in steps of 4 and are never reused while the
// table has room, so a stale handle is refused rather than reaching another object; 0 and the
// pseudo-handle range at the top are never produced.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace platform {

template <class Object>
class HandleMap {
  public:
    explicit HandleMap(uintptr_t first) : next_(first) {}

    uintptr_t Insert(std::shared_ptr<Object> object) {
        std::lock_guard guard(lock_);
        uintptr_t value = next_;
        while (value == 0 || value >= kReservedTop || objects_.count(value))
            value = (value + 4) & ~uintptr_t(3);
        next_ = value + 4;
        objects_.emplace(value, std::move(object));
        return value;
    }

    std::shared_ptr<Object> Lookup(uintptr_t value) {
        std::lock_guard guard(lock_);
        auto found = objects_.find(value);
        return found == objects_.end() ? nullptr : found->second;
    }

    // Takes the object out when `removable` agrees; the caller releases it after the table
    // lock, so its destructor may take locks of its own.
    template <class Predicate>
    std::shared_ptr<Object> Remove(uintptr_t value, Predicate removable) {
        std::lock_guard guard(lock_);
        auto found = objects_.find(value);
        if (found == objects_.end() || !removable(*found->second)) return nullptr;
        std::shared_ptr<Object> object = std::move(found->second);
        objects_.erase(found);
        return object;
    }

  private:
    static constexpr uintptr_t kReservedTop = uintptr_t(-16);  // pseudo-handles -1, -2, ...
    std::mutex lock_;
    std::unordered_map<uintptr_t, std::shared_ptr<Object>> objects_;
    uintptr_t next_;
};

}  // namespace platform

#include "platform/net/socket_table.h"

namespace platform::net {
namespace {

// Socket numbers step by 4 like the platform's, which keeps the low bits clear.
constexpr uintptr_t kNumberStep = 4;

}  // namespace

SocketTable& SocketTable::Instance() {
    static SocketTable* table = new SocketTable;  // outlives every static destructor
    return *table;
}

uintptr_t SocketTable::Insert(std::shared_ptr<SocketEntry> entry) {
    std::lock_guard guard(lock_);
    uintptr_t number = next_;
    next_ += kNumberStep;
    entries_.emplace(number, std::move(entry));
    return number;
}

std::shared_ptr<SocketEntry> SocketTable::Lookup(uintptr_t number) const {
    std::lock_guard guard(lock_);
    auto found = entries_.find(number);
    return found == entries_.end() ? nullptr : found->second;
}

std::shared_ptr<SocketEntry> SocketTable::Remove(uintptr_t number) {
    std::lock_guard guard(lock_);
    auto found = entries_.find(number);
    if (found == entries_.end()) return nullptr;
    std::shared_ptr<SocketEntry> entry = std::move(found->second);
    entries_.erase(found);
    return entry;
}

void SocketTable::Startup() {
    std::lock_guard guard(lock_);
    ++startups_;
}

bool SocketTable::Cleanup() {
    std::unordered_map<uintptr_t, std::shared_ptr<SocketEntry>> closing;
    {
        std::lock_guard guard(lock_);
        if (startups_ == 0) return false;
        if (--startups_ == 0) closing.swap(entries_);
    }
    // Outside the lock: a closed entry may free its descriptors here.
    for (auto& [number, entry] : closing) entry->Close();
    return true;
}

bool SocketTable::IsStarted() const {
    std::lock_guard guard(lock_);
    return startups_ > 0;
}

}  // namespace platform::net

// How many threads of an owner run, so that the owner can wait for all of them to end before
// it frees what they use.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "platform/kernel.h"

class IDvThreadCount {
  public:
    // A counted thread; its handle is stored in *handle before it runs. False when it cannot
    // be made.
    bool Start(LPTHREAD_START_ROUTINE entry, void* context, HANDLE* handle) {
        Started();
        HANDLE thread = CreateThread(nullptr, 0, entry, context, CREATE_SUSPENDED, nullptr);
        if (!thread) {
            Ended();
            return false;
        }
        *handle = thread;
        ResumeThread(thread);
        return true;
    }
    // The last thing a thread does with its owner.
    void Ended() {
        std::lock_guard guard(lock_);
        --running_;
        ended_.notify_all();
    }
    void WaitForAll() {
        std::unique_lock guard(lock_);
        ended_.wait(guard, [this] { return running_ == 0; });
    }

  private:
    void Started() {
        std::lock_guard guard(lock_);
        ++running_;
    }
    std::mutex lock_;
    std::condition_variable ended_;
    int32_t running_ = 0;
};

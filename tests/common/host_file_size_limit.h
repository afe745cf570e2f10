// While it lives, the host refuses to grow any file of this process past a size (RLIMIT_FSIZE,
// with SIGXFSZ ignored): a write that goes past it fails part way, as on a full card.
#pragma once

#include <sys/resource.h>

#include <csignal>

class HostFileSizeLimit {
  public:
    explicit HostFileSizeLimit(rlim_t bytes) {
        active_ = getrlimit(RLIMIT_FSIZE, &saved_) == 0;
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = saved_;
        small.rlim_cur = bytes;
        active_ = active_ && setrlimit(RLIMIT_FSIZE, &small) == 0;
    }
    ~HostFileSizeLimit() {
        if (active_) setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    HostFileSizeLimit(const HostFileSizeLimit&) = delete;
    HostFileSizeLimit& operator=(const HostFileSizeLimit&) = delete;
    bool Active() const { return active_; }

  private:
    rlimit saved_{};
    void (*previousHandler_)(int) = nullptr;
    bool active_ = false;
};

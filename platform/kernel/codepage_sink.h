// Where a code-page conversion writes: the caller's buffer, or nowhere when only the size is
// asked for. Counting goes on past a full buffer so that the caller learns the overflow.
#pragma once

#include <cstddef>
#include <cstring>

namespace platform {

template <typename Unit>
class OutputSink {
  public:
    // out null means a size query.
    OutputSink(Unit* out, size_t capacity) : out_(out), capacity_(out ? capacity : 0) {}

    void Put(Unit unit) {
        if (out_) {
            if (count_ < capacity_)
                out_[count_] = unit;
            else
                overflow_ = true;
        }
        ++count_;
    }
    void Put(const Unit* units, size_t n) {
        if (out_) {
            size_t room = count_ < capacity_ ? capacity_ - count_ : 0;
            if (n > room) overflow_ = true;
            if (room > 0) std::memcpy(out_ + count_, units, (n < room ? n : room) * sizeof(Unit));
        }
        count_ += n;
    }
    // True once a buffer is given and more was written than it holds: converting further
    // cannot succeed.
    bool Overflow() const { return overflow_; }
    size_t Count() const { return count_; }

  private:
    Unit* out_;
    size_t capacity_;
    size_t count_ = 0;
    bool overflow_ = false;
};

}  // namespace platform

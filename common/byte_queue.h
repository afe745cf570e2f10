// A bounded first-in first-out byte queue: bytes are appended at the back up to a limit set at
// construction and taken from the front. The storage grows on demand, never past the limit, and
// is compacted rather than grown when the front has been consumed, so a queue in steady use
// costs no allocation. Not thread-safe: its owner guards it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

class IDvByteQueue {
  public:
    explicit IDvByteQueue(size_t limit) : limit_(limit) {}

    size_t Size() const { return end_ - start_; }
    bool Empty() const { return end_ == start_; }
    size_t Room() const { return limit_ - Size(); }
    size_t Limit() const { return limit_; }

    // Appends as much as fits within the limit; returns the count taken. Throws std::bad_alloc
    // when the storage cannot grow.
    size_t Append(const uint8_t* bytes, size_t n) {
        n = std::min(n, Room());
        if (n == 0) return 0;
        if (n > storage_.size() - end_) {
            // Moving the held bytes to the front is enough when the whole fits.
            if (start_ > 0) {
                std::memmove(storage_.data(), storage_.data() + start_, Size());
                end_ -= start_;
                start_ = 0;
            }
            if (n > storage_.size() - end_)
                storage_.resize(std::min(limit_, std::max(end_ + n, 2 * storage_.size())));
        }
        std::memcpy(storage_.data() + end_, bytes, n);
        end_ += n;
        return n;
    }
    std::span<const uint8_t> Front() const { return {storage_.data() + start_, Size()}; }
    void Consume(size_t n) {
        start_ += std::min(n, Size());
        if (start_ == end_) start_ = end_ = 0;
    }
    void Clear() { start_ = end_ = 0; }

  private:
    std::vector<uint8_t> storage_;
    size_t start_ = 0;
    size_t end_ = 0;
    const size_t limit_;
};

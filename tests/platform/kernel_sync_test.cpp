/*
 * Checks critical sections and interlocked operations, first for their results on one thread and
 * then under contention. The contended tests start kThreads threads that each do kRounds rounds,
 * join them and compare the total with 4 * 20000 = 80000; a lost update would leave it different.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/kernel.h"

namespace {

// The owner can always enter again, so whether the section is held shows only from a second
// thread. That thread leaves again if it got in, and the join makes its result readable without
// further locking.
BOOL TryFromAnotherThread(CRITICAL_SECTION* section) {
    BOOL entered = FALSE;
    std::thread other([&] {
        entered = TryEnterCriticalSection(section);
        if (entered) LeaveCriticalSection(section);
    });
    other.join();
    return entered;
}

TEST(KernelCriticalSections, OwnerReentersAndOthersWaitForTheLastLeave) {
    CRITICAL_SECTION section;
    InitializeCriticalSection(&section);
    EnterCriticalSection(&section);
    EXPECT_TRUE(TryEnterCriticalSection(&section));  // the owner again: depth 2
    EXPECT_FALSE(TryFromAnotherThread(&section));
    LeaveCriticalSection(&section);
    // One leave brings the depth from 2 to 1, so the section is still owned; only the second leave
    // frees it.
    EXPECT_FALSE(TryFromAnotherThread(&section));
    LeaveCriticalSection(&section);
    EXPECT_TRUE(TryFromAnotherThread(&section));
    DeleteCriticalSection(&section);
}

constexpr int kThreads = 4;
constexpr int kRounds = 20000;

TEST(KernelCriticalSections, SerialisesWriters) {
    CRITICAL_SECTION section;
    InitializeCriticalSection(&section);
    long counter = 0;  // plain data, guarded only by the section
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                EnterCriticalSection(&section);
                // Entering twice makes each round depend on nesting too: the inner leave must not
                // let another thread in.
                EnterCriticalSection(&section);
                ++counter;
                LeaveCriticalSection(&section);
                LeaveCriticalSection(&section);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(counter, long(kThreads) * kRounds);
    DeleteCriticalSection(&section);
}

TEST(KernelInterlocked, ReturnValues) {
    LONG volatile value = 5;
    // Increment and decrement return the new value, while the exchange calls return the one they
    // replaced.
    EXPECT_EQ(InterlockedIncrement(&value), 6);
    EXPECT_EQ(InterlockedDecrement(&value), 5);
    EXPECT_EQ(InterlockedExchange(&value, 9), 5);
    EXPECT_EQ(InterlockedCompareExchange(&value, 1, 8), 9);  // no match: unchanged, old value
    EXPECT_EQ(value, 9);
    EXPECT_EQ(InterlockedCompareExchange(&value, 1, 9), 9);
    EXPECT_EQ(value, 1);
    int a = 0, b = 0;
    // The volatile applies to the pointer itself, which is what gets exchanged, not to what it
    // points at.
    void* volatile pointer = &a;
    EXPECT_EQ(InterlockedExchangePointer(&pointer, &b), &a);
    EXPECT_EQ(pointer, &b);
}

TEST(KernelInterlocked, CountsFromManyThreads) {
    LONG volatile value = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                // Two steps up and one down add 1 per round, so both operations compete on the
                // same value and the total is still 80000.
                InterlockedIncrement(&value);
                InterlockedIncrement(&value);
                InterlockedDecrement(&value);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(value, LONG(kThreads) * kRounds);
}

}  // namespace

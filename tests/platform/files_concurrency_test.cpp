/*
 * Four threads compete for one file opened with share mode 0, and atomic counters record whether
 * two ever held it at once. Each thread then writes its own set of values under a shared registry
 * key. After all threads are joined, the main thread enumerates the key and compares the number of
 * values with the number written.
 */
#include <atomic>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "platform/kernel.h"
#include "platform/registry.h"
#include "tests/platform/files_fixture.h"

namespace {

using FileConcurrencyTest = DeviceRootTest;

// Threads race to open one file without sharing, then write registry values: never
// two handles at once, and every value is kept.
TEST_F(FileConcurrencyTest, ExclusiveOpensAndRegistryWritesFromManyThreads) {
    constexpr int kThreads = 4;
    constexpr int kOpens = 400;
    constexpr int kRounds = 30;
    std::atomic<int> holders{0};
    std::atomic<int> overlaps{0};
    std::atomic<int> opened{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            HKEY key = nullptr;
            RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Race", 0, nullptr, 0, 0, nullptr, &key, nullptr);
            for (int round = 0; round < kOpens; ++round) {
                HANDLE file =
                    CreateFileW(u"\\Temp\\race.bin", GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, 0, nullptr);
                if (file == INVALID_HANDLE_VALUE) continue;
                // fetch_add returns the earlier count, so anything but zero means another thread
                // still has its handle.
                if (holders.fetch_add(1) != 0) overlaps.fetch_add(1);
                opened.fetch_add(1);
                DWORD written;
                WriteFile(file, "x", 1, &written, nullptr);
                // The count drops before the handle closes. The other way round, a thread opening
                // in between would be reported as an overlap.
                holders.fetch_sub(1);
                CloseHandle(file);
            }
            for (int round = 0; round < kRounds; ++round) {
                // Names differ per thread and round, so no write replaces another: thread 2 in
                // round 29 writes "t2D1".
                std::u16string name = u"t" + std::u16string(1, char16_t(u'0' + t)) +
                                      char16_t(u'A' + round % 26) + char16_t(u'0' + round / 26);
                DWORD value = DWORD(round);
                RegSetValueExW(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                               sizeof value);
            }
            RegCloseKey(key);
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(overlaps.load(), 0);
    // Without this, the overlap check would also pass if every open had failed.
    EXPECT_GT(opened.load(), 0);

    HKEY key;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Race", 0, 0, &key), ERROR_SUCCESS);
    DWORD count = 0;
    WCHAR name[16];
    DWORD length = 16;
    while (RegEnumValueW(key, count, name, &length, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS) {
        ++count;
        // The call replaces length with the name's length, so the buffer's capacity is restored
        // each time.
        length = 16;
    }
    EXPECT_EQ(count, DWORD(kThreads * kRounds));
    RegCloseKey(key);
}

}  // namespace

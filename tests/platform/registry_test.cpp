/*
 * Exercises the registry API against a device root from the fixture, so the state under test ends
 * up in one file, Windows/.registry. The helpers CreateKey, SetDword and GetDword carry most
 * steps: a test writes through a handle it keeps open, then reads back through a handle opened
 * afresh. The first tests stay in one process and check values, key names, enumeration and
 * deletion. Later ones start child processes that share the file, kill a writer in mid-run, and
 * feed damaged bytes straight to ParseHives. Handles and children are released by each test
 * itself.
 */
#include <signal.h>

#include <cstring>
#include <vector>

#include "platform/registry.h"
#include "platform/registry/hive.h"
#include "tests/platform/files_fixture.h"

namespace {

using RegistryTest = DeviceRootTest;

// Three levels deep, so creating it on an empty hive also has to create the two parent keys.
constexpr const char16_t* kKey = u"Software\\Duvane Networks\\Pelicanterm";

// Opens the key, or creates it if absent, and leaves the handle for the caller to close. The check
// is an EXPECT because a fatal ASSERT can only be used in a function returning void; after a
// failure a test may therefore go on with the null the handle started as.
HKEY CreateKey(HKEY root = HKEY_CURRENT_USER, const char16_t* name = kKey, DWORD* disposition = nullptr) {
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExW(root, name, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, disposition),
              ERROR_SUCCESS);
    return key;
}

// Hands the status back unchecked, since some callers expect a failure such as ERROR_KEY_DELETED
// and children turn it into an exit code.
LONG SetDword(HKEY key, const char16_t* name, DWORD value) {
    return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

// The DWORD value, or -1 when it cannot be read.
int64_t GetDword(HKEY root, const char16_t* keyName, const char16_t* name) {
    // The path is resolved again on every call, so a result never depends on a handle the test
    // already holds. The 64-bit return type keeps -1 apart from all stored values: 0xFFFFFFFF
    // would come back as 4294967295.
    HKEY key;
    if (RegOpenKeyExW(root, keyName, 0, KEY_READ, &key) != ERROR_SUCCESS) return -1;
    DWORD value = 0, size = sizeof value, type = 0;
    LONG status = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    return status == ERROR_SUCCESS && type == REG_DWORD ? int64_t(value) : -1;
}

// All values are written before the first is read, so a write that damaged an earlier value shows
// up in the second loop.
TEST_F(RegistryTest, ValuesOfEveryTypeRoundTrip) {
    HKEY key = CreateKey();
    // The terminator is part of the stored size: ten characters and the null are 11 units, or 22
    // bytes.
    const char16_t text[] = u"ssh://host";
    // The literal's own terminator supplies the second null that ends a REG_MULTI_SZ list: 3 + 1 +
    // 3 + 1 + 1 units, 18 bytes.
    const char16_t list[] = u"one\0two\0";
    // Zeros at the start and the end would expose code that treats the data as text and stops at a
    // null.
    const BYTE binary[] = {0, 1, 2, 0xFF, 0};
    DWORD number = 0xDEADBEEF;
    struct Case {
        const char16_t* name;
        DWORD type;
        const void* data;
        DWORD size;
    } cases[] = {
        {u"CmdLine", REG_SZ, text, sizeof text},
        {u"List", REG_MULTI_SZ, list, sizeof list},
        {u"Blob", REG_BINARY, binary, sizeof binary},
        {u"Number", REG_DWORD, &number, sizeof number},
        {u"", REG_SZ, text, sizeof text},  // the default value
        {u"Empty", REG_BINARY, nullptr, 0},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(RegSetValueExW(key, c.name, 0, c.type, static_cast<const BYTE*>(c.data), c.size),
                  ERROR_SUCCESS);
    }
    for (const Case& c : cases) {
        DWORD type = 0, size = 0;
        // With no data buffer the call succeeds and reports only the type and the size needed.
        ASSERT_EQ(RegQueryValueExW(key, c.name, nullptr, &type, nullptr, &size), ERROR_SUCCESS);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(size, c.size);
        // One spare byte makes the buffer larger than the value, and keeps it non-empty for the
        // value of size 0.
        std::vector<BYTE> data(c.size + 1, 0xAA);
        if (c.size > 0) {
            // One byte too few must fail and still report the full size: for the DWORD, 3 goes in
            // and 4 comes back.
            DWORD shortSize = c.size - 1;
            EXPECT_EQ(RegQueryValueExW(key, c.name, nullptr, &type, data.data(), &shortSize),
                      ERROR_MORE_DATA);
            EXPECT_EQ(shortSize, c.size);
        }
        // The size is both input and output: it goes in as the capacity, c.size + 1, and must come
        // back as c.size.
        size = DWORD(data.size());
        ASSERT_EQ(RegQueryValueExW(key, c.name, nullptr, &type, data.data(), &size), ERROR_SUCCESS);
        EXPECT_EQ(size, c.size);
        // The empty case has a null data pointer, which memcmp must not be given even for zero
        // bytes.
        EXPECT_TRUE(c.size == 0 || std::memcmp(data.data(), c.data, c.size) == 0);
    }
    EXPECT_EQ(RegQueryValueExW(key, u"Missing", nullptr, nullptr, nullptr, nullptr), ERROR_FILE_NOT_FOUND);
    // Deleting under another case removes the value, so the second call, with the original
    // spelling, finds nothing.
    EXPECT_EQ(RegDeleteValueW(key, u"blob"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueW(key, u"Blob"), ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);
}

TEST_F(RegistryTest, KeysAreCaseInsensitiveAndDeletedWithTheirSubkeys) {
    DWORD disposition = 0;
    HKEY key = CreateKey(HKEY_CURRENT_USER, kKey, &disposition);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    // Only the disposition matters here, so the second handle is closed at once; the first one
    // stays valid.
    RegCloseKey(CreateKey(HKEY_CURRENT_USER, u"SOFTWARE\\duvane networks\\PELICANTERM", &disposition));
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    ASSERT_EQ(SetDword(key, u"AllowMultipleInstances", 1), ERROR_SUCCESS);
    EXPECT_EQ(
        GetDword(HKEY_CURRENT_USER, u"software\\DUVANE NETWORKS\\pelicanterm", u"allowmultipleinstances"), 1);
    // The hives are separate.
    EXPECT_EQ(GetDword(HKEY_LOCAL_MACHINE, kKey, u"AllowMultipleInstances"), -1);
    HKEY missing;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Nobody", 0, 0, &missing), ERROR_FILE_NOT_FOUND);

    // An open key serves as the root of a relative path, and the missing level Sub is created on
    // the way to Deeper.
    RegCloseKey(CreateKey(key, u"Sub\\Deeper"));
    RegCloseKey(CreateKey(key, u"Other"));
    WCHAR name[32];
    // The length goes in as the capacity with the terminator and comes out as the character count
    // without it, so it has to be reset before each call.
    DWORD length = 32;
    // Only direct subkeys are listed, so Deeper does not appear. Sub is expected at index 0
    // because it was created first, although Other sorts before it.
    ASSERT_EQ(RegEnumKeyExW(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(name, length), u"Sub");
    // Index 1 is Other, whose five characters and terminator need a capacity of 6.
    length = 3;  // no room for the terminator
    EXPECT_EQ(RegEnumKeyExW(key, 1, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
    length = 32;
    EXPECT_EQ(RegEnumKeyExW(key, 2, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
    length = 32;
    DWORD type = 0, value = 0, size = sizeof value;
    ASSERT_EQ(RegEnumValueW(key, 0, name, &length, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(name, length), u"AllowMultipleInstances");
    EXPECT_EQ(value, 1u);
    length = 32;
    EXPECT_EQ(RegEnumValueW(key, 1, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);

    HKEY sub;
    // This handle is opened before the key is deleted through another path, to see what a handle
    // to a deleted key does.
    ASSERT_EQ(RegOpenKeyExW(key, u"sub", 0, 0, &sub), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u"Software\\Duvane Networks\\Pelicanterm\\SUB"),
              ERROR_SUCCESS);
    EXPECT_EQ(RegOpenKeyExW(key, u"Sub\\Deeper", 0, 0, &missing), ERROR_FILE_NOT_FOUND);
    // The stale handle must report the deletion and not bring the key back; it still has to be
    // closed below.
    EXPECT_EQ(SetDword(sub, u"x", 1), ERROR_KEY_DELETED);
    EXPECT_EQ(RegDeleteKeyW(key, u"Sub"), ERROR_FILE_NOT_FOUND);
    RegCloseKey(sub);
    RegCloseKey(key);
    EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
}

// Parent and child take turns over two pipes, so each read happens after the other side's write
// has returned. No sleep or retry is involved: a value must be visible on the first look.
TEST_F(RegistryTest, AnotherProcessSeesValuesAtOnce) {
    int toParent[2], toChild[2];
    ASSERT_EQ(::pipe(toParent), 0);
    ASSERT_EQ(::pipe(toChild), 0);
    pid_t child = StartChild([&] {
        char step;
        for (DWORD round = 1; round <= 3; ++round) {
            HKEY key = CreateKey();
            // Each failure has its own exit code, which WaitChild passes to the parent's check: 1
            // for a failed write, 2 for a broken pipe, 3 for a wrong value.
            if (SetDword(key, u"FromChild", round) != ERROR_SUCCESS) return 1;
            RegCloseKey(key);
            // The byte tells the parent that the value is stored; the read then blocks until the
            // parent has stored its answer.
            if (::write(toParent[1], "w", 1) != 1 || ::read(toChild[0], &step, 1) != 1) return 2;
            if (GetDword(HKEY_CURRENT_USER, kKey, u"FromParent") != round * 10) return 3;
        }
        return 0;
    });
    char step;
    for (DWORD round = 1; round <= 3; ++round) {
        ASSERT_EQ(::read(toParent[0], &step, 1), 1);
        EXPECT_EQ(GetDword(HKEY_CURRENT_USER, kKey, u"FromChild"), round);
        HKEY key = CreateKey();
        // The answer is ten times the round, 10, 20 and 30, so a value left from an earlier round
        // cannot pass.
        EXPECT_EQ(SetDword(key, u"FromParent", round * 10), ERROR_SUCCESS);
        RegCloseKey(key);
        ASSERT_EQ(::write(toChild[1], "r", 1), 1);
    }
    EXPECT_EQ(WaitChild(child), 0);
    for (int fd : {toParent[0], toParent[1], toChild[0], toChild[1]}) ::close(fd);
}

// Both processes add values to the same key, and so to the same file. A writer that saved from an
// outdated copy would drop what the other had just added, and the final loop would read -1 for it.
TEST_F(RegistryTest, ConcurrentWritersLoseNoValue) {
    constexpr int kValuesEach = 40;
    auto writer = [](const char16_t* prefix) {
        // The prefix pointer is captured by value; it points to a string literal, so it stays
        // valid after the outer lambda returns.
        return [prefix] {
            HKEY key = CreateKey();
            for (int i = 0; i < kValuesEach; ++i) {
                // Two digits are built by hand, for example first27 for i = 27; the checking loop
                // below must build names the same way.
                std::u16string name =
                    std::u16string(prefix) + char16_t(u'0' + i / 10) + char16_t(u'0' + i % 10);
                if (SetDword(key, name.c_str(), DWORD(i)) != ERROR_SUCCESS) return 1;
            }
            RegCloseKey(key);
            return 0;
        };
    };
    pid_t first = StartChild(writer(u"first"));
    pid_t second = StartChild(writer(u"second"));
    EXPECT_EQ(WaitChild(first), 0);
    EXPECT_EQ(WaitChild(second), 0);
    for (int i = 0; i < kValuesEach; ++i) {
        for (const char16_t* prefix : {u"first", u"second"}) {
            std::u16string name = std::u16string(prefix) + char16_t(u'0' + i / 10) + char16_t(u'0' + i % 10);
            EXPECT_EQ(GetDword(HKEY_CURRENT_USER, kKey, name.c_str()), i);
        }
    }
}

TEST_F(RegistryTest, AnInterruptedWriteLeavesThePreviousValues) {
    HKEY key = CreateKey();
    ASSERT_EQ(SetDword(key, u"Kept", 7), ERROR_SUCCESS);
    // A writer that died half-way leaves a partial temporary file behind.
    WriteHost(Host("Windows/.registry.tmp"), "PLCNREG1\x05partial");
    // The read must ignore the leftover, and the write after it must succeed although the
    // temporary file already exists.
    EXPECT_EQ(GetDword(HKEY_CURRENT_USER, kKey, u"Kept"), 7);
    ASSERT_EQ(SetDword(key, u"Next", 8), ERROR_SUCCESS);
    EXPECT_EQ(GetDword(HKEY_CURRENT_USER, kKey, u"Kept"), 7);
    RegCloseKey(key);

    // A writer killed at an arbitrary point: the value read afterwards is one whole version.
    constexpr size_t kBlobBytes = 256 * 1024;
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    // The child rewrites the value without end, filling each version with a single repeated byte,
    // until the parent kills it.
    pid_t child = StartChild([&] {
        HKEY childKey = CreateKey();
        std::vector<BYTE> blob(kBlobBytes);
        for (int round = 1;; ++round) {
            std::fill(blob.begin(), blob.end(), BYTE(round));
            if (RegSetValueExW(childKey, u"Blob", 0, REG_BINARY, blob.data(), DWORD(blob.size())) !=
                ERROR_SUCCESS) {
                return 1;
            }
            // The signal follows the second store, so by then one complete version has already
            // replaced another.
            if (round == 2 && ::write(ready[1], "w", 1) != 1) return 2;
        }
    });
    char step;
    ASSERT_EQ(::read(ready[0], &step, 1), 1);
    ::kill(child, SIGKILL);
    // The status is not checked because the child was ended by a signal; waiting ensures it is
    // gone before the file is read.
    WaitChild(child);
    ::close(ready[0]);
    ::close(ready[1]);

    HKEY reader;
    // Opened with an access mask of 0, yet both the read and the later write through it are
    // expected to work.
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, 0, &reader), ERROR_SUCCESS);
    std::vector<BYTE> blob(kBlobBytes);
    DWORD size = DWORD(blob.size());
    ASSERT_EQ(RegQueryValueExW(reader, u"Blob", nullptr, nullptr, blob.data(), &size), ERROR_SUCCESS);
    EXPECT_EQ(size, kBlobBytes);
    EXPECT_GE(blob[0], 2);
    // All bytes must equal the first one; a mix of two versions would leave some that differ.
    EXPECT_EQ(std::count(blob.begin(), blob.end(), blob[0]), ptrdiff_t(kBlobBytes));
    EXPECT_EQ(GetDword(HKEY_CURRENT_USER, kKey, u"Kept"), 7);
    // And writing goes on.
    EXPECT_EQ(SetDword(reader, u"After", 9), ERROR_SUCCESS);
    EXPECT_EQ(GetDword(HKEY_CURRENT_USER, kKey, u"After"), 9);
    RegCloseKey(reader);
}

TEST_F(RegistryTest, ACorruptHiveIsIgnored) {
    HKEY key = CreateKey();
    ASSERT_EQ(SetDword(key, u"Value", 1), ERROR_SUCCESS);
    RegCloseKey(CreateKey(key, u"Sub"));
    RegCloseKey(key);
    // The file is read right after the handles close, so the writes must already have reached it.
    std::string good = ReadHost(Host("Windows/.registry"));
    ASSERT_GT(good.size(), platform::registry::kHeaderBytes);

    // Every truncation and many single-byte changes parse as a whole file or not at all.
    platform::registry::Hives hives;
    uint64_t generation;
    const BYTE* bytes = reinterpret_cast<const BYTE*>(good.data());
    for (size_t length = 0; length < good.size(); ++length) {
        EXPECT_FALSE(platform::registry::ParseHives(bytes, length, &hives, &generation)) << length;
    }
    std::string mutated = good;
    for (size_t i = 0; i < good.size(); ++i) {
        for (BYTE flip : {0x01, 0x80, 0xFF}) {
            mutated[i] = char(good[i] ^ flip);
            // The result is left unchecked: the call only has to return, whether or not it accepts
            // the changed bytes.
            platform::registry::ParseHives(reinterpret_cast<const BYTE*>(mutated.data()), mutated.size(),
                                           &hives, &generation);
            // Restoring the byte keeps each trial to a single changed position.
            mutated[i] = good[i];
        }
    }
    // Well-formed framing around hostile records: lengths beyond the data, depths out of order.
    for (const std::string& payload :
         {std::string("\x01\x00\x02\x05\x00\xFF\xFF", 7), std::string("\x01\x00\x02\x09\x00\x01\x00x\x00", 9),
          std::string("\x03\x00\x00\x01\x00\x00\x00\xFF\xFF\xFF\x7F", 11), std::string("\x01\x07", 2)}) {
        // Sixteen bytes come from the good file, then a 4-byte size and a 4-byte hash, so the
        // payload starts at offset 24. With both fields correct, the parser has to reject the
        // records themselves.
        std::string file = good.substr(0, 16);
        uint32_t size = uint32_t(payload.size()), hash = 2166136261u;
        // This is 32-bit FNV-1a. The cast to BYTE matters because a signed char such as 0xFF would
        // otherwise be extended to 32 set bits.
        for (char c : payload) hash = (hash ^ BYTE(c)) * 16777619u;
        file.append(reinterpret_cast<const char*>(&size), 4).append(reinterpret_cast<const char*>(&hash), 4);
        file += payload;
        EXPECT_FALSE(platform::registry::ParseHives(reinterpret_cast<const BYTE*>(file.data()), file.size(),
                                                    &hives, &generation));
    }

    // On the device: a damaged file reads as an empty registry, and the next write replaces it.
    WriteHost(Host("Windows/.registry"), "PLCNREG1" + std::string(16, '\x7F') + "garbage");
    EXPECT_EQ(GetDword(HKEY_CURRENT_USER, kKey, u"Value"), -1);
    // The old key went with the damaged file, so this call creates the whole path again.
    key = CreateKey();
    EXPECT_EQ(SetDword(key, u"Value", 2), ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(GetDword(HKEY_CURRENT_USER, kKey, u"Value"), 2);
}

}  // namespace

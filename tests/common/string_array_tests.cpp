/*
 * Checks how IDvStringArray grows, copies, cuts, splits and sorts. The tests read its count,
 * capacity and items directly, so they pin the storage as well as the text. Entries copies the
 * stored pointers into strings first, which lets a whole array be compared in one step.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "common/strings.h"

namespace {

std::vector<std::u16string> Entries(const IDvStringArray& a) {
    std::vector<std::u16string> out;
    for (int32_t i = 0; i < a.count; ++i) out.emplace_back(a.items[i]);
    return out;
}

TEST(StringArray, GrowsInStepsOf16) {
    IDvStringArray a;
    EXPECT_EQ(a.Add(u"first"), 1);
    EXPECT_EQ(a.capacity, 16);
    // Sixteen more entries make 17, one past the first block, so the capacity goes from 16 to 32.
    // The 15 slots left over must be null.
    for (int i = 1; i < 17; ++i) a.Add(u"x");
    EXPECT_EQ(a.count, 17);
    EXPECT_EQ(a.capacity, 32);
    for (int i = a.count; i < a.capacity; ++i) EXPECT_EQ(a.items[i], nullptr);
}

TEST(StringArray, AddNullStillGrowsAFullArray) {
    IDvStringArray a;
    for (int i = 0; i < 16; ++i) a.Add(u"x");
    EXPECT_EQ(a.capacity, 16);
    // Nothing is stored, so the result is the unchanged count, 16, yet the full array still gains
    // a block.
    EXPECT_EQ(a.Add(nullptr), 16);
    EXPECT_EQ(a.capacity, 32);
    EXPECT_EQ(a.count, 16);
}

TEST(StringArray, EntriesAreOwnCopies) {
    IDvStringArray a;
    char16_t text[] = u"abc";
    a.Add(text);
    text[0] = u'z';
    EXPECT_EQ(Entries(a), std::vector<std::u16string>{u"abc"});
}

TEST(StringArray, SetCapacity) {
    IDvStringArray a;
    for (const char16_t* t : {u"a", u"b", u"c", u"d", u"e"}) a.Add(t);
    // Cutting below the count drops the entries from the end: c, d and e go.
    a.SetCapacity(2);
    EXPECT_EQ(a.count, 2);
    EXPECT_EQ(a.capacity, 2);
    EXPECT_EQ(Entries(a), (std::vector<std::u16string>{u"a", u"b"}));
    // A negative capacity changes nothing.
    a.SetCapacity(-1);
    EXPECT_EQ(a.capacity, 2);
    a.SetCapacity(5);
    EXPECT_EQ(a.capacity, 5);
    EXPECT_EQ(a.items[2], nullptr);
    EXPECT_EQ(a.items[4], nullptr);
    EXPECT_EQ(a.Add(u"c"), 3);
    a.SetCapacity(0);
    EXPECT_EQ(a.items, nullptr);
    EXPECT_EQ(a.count, 0);
    EXPECT_EQ(a.capacity, 0);
}

TEST(StringArray, SplitCommaList) {
    struct Case {
        const char16_t* text;
        std::vector<std::u16string> expected;
    };
    const Case cases[] = {
        {u"a, b,,c,", {u"a", u" b", u"c"}}, {u",,x", {u"x"}}, {u"", {}}, {nullptr, {}}, {u"one", {u"one"}},
    };
    for (const Case& c : cases) {
        IDvStringArray a;
        // The old entry must be gone after each split, even when the text is empty or null.
        a.Add(u"stale");
        EXPECT_EQ(a.SplitCommaList(c.text, u','), int32_t(c.expected.size()));
        EXPECT_EQ(Entries(a), c.expected);
    }
}

TEST(StringArray, SortsInThePlatformOrder) {
    IDvStringArray a;
    for (const char16_t* t : {u"b.txt", u"B.txt", u"a.txt", u"A.txt", u"_x"}) a.Add(t);
    // qsort passes the addresses of two slots, so the comparer receives pointers to the string
    // pointers.
    std::qsort(a.items, size_t(a.count), sizeof(a.items[0]), CompareTextEntries);
    EXPECT_EQ(Entries(a), (std::vector<std::u16string>{u"_x", u"a.txt", u"A.txt", u"b.txt", u"B.txt"}));
}

}  // namespace

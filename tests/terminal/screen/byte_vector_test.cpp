/*
 * Exercises a growable byte array through its public fields. Appending returns the new length, a
 * search returns an index or -1 and can remove the match, and clearing leaves a null, empty vector
 * that accepts bytes again.
 */
#include <gtest/gtest.h>

#include "terminal/screen/byte_vector.h"

namespace {

TEST(ByteVector, PushFindRemoveAndClear) {
    IDvByteVector v;
    EXPECT_EQ(v.Find('a', false), -1);
    for (char c : std::string("abcab")) EXPECT_GT(v.PushBack(uint8_t(c)), 0);
    EXPECT_EQ(v.length, 5);
    EXPECT_EQ(v.capacity, 8);
    EXPECT_EQ(v.Find('b', false), 1);
    EXPECT_EQ(v.Find('z', true), -1);
    EXPECT_EQ(v.Find('b', true), 1);  // removes the first 'b' only
    EXPECT_EQ(std::string(reinterpret_cast<char*>(v.data), size_t(v.length)), "acab");
    EXPECT_EQ(v.Find('b', true), 3);  // the last byte
    EXPECT_EQ(std::string(reinterpret_cast<char*>(v.data), size_t(v.length)), "aca");
    EXPECT_EQ(v.PushBack('x'), 4);
    v.Clear();
    EXPECT_EQ(v.data, nullptr);
    EXPECT_EQ(v.length, 0);
    EXPECT_EQ(v.capacity, 0);
    EXPECT_EQ(v.PushBack('y'), 1);
}

TEST(ByteVector, GrowsInMultiplesOfEightKeepingContent) {
    IDvByteVector v;
    for (int i = 0; i < 10000; ++i) {
        ASSERT_EQ(v.PushBack(uint8_t(i)), i + 1);
        ASSERT_EQ(v.capacity % 8, 0);
        ASSERT_GE(v.capacity, v.length);
    }
    // Compared only after the last growth, so bytes lost in an earlier reallocation show up too;
    // the expected value wraps, 256 being stored as 0.
    for (int i = 0; i < 10000; ++i) ASSERT_EQ(v.data[i], uint8_t(i)) << i;
}

}  // namespace

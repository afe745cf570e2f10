/*
 * Checks that a byte stream decoded in chunks gives the same UTF-16 text as the stream converted
 * in one piece. Bytes that may begin a character are held until a later chunk completes or breaks
 * it, so one decoder must get the chunks of a stream in order. The code page passed to SelectRules
 * decides what is held, and HasPending and tailLength show it. The later tests cover what makes
 * the decoder forget held bytes, a failed conversion, and the limits on its buffers.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/codepage.h"
#include "terminal/screen/text_decoder.h"

namespace {

// A negative count fails the test. An empty string means that the chunk was held, was empty or
// could not be converted.
std::u16string DecodeChunk(IDvTextDecoder& decoder, const std::string& chunk) {
    const WCHAR* out = nullptr;
    int32_t n = decoder.Decode(&out, chunk.data(), int32_t(chunk.size()));
    EXPECT_GE(n, 0);
    return n > 0 ? std::u16string(out, size_t(n)) : std::u16string();
}

// The reference text, from a single system call over all the bytes. A failed call returns 0 and
// gives an empty string.
std::u16string Whole(UINT codePage, const std::string& bytes) {
    std::u16string text(bytes.size() * 2 + 2, u'\0');
    int n = MultiByteToWideChar(codePage, 0, bytes.data(), int(bytes.size()), text.data(), int(text.size()));
    text.resize(size_t(n > 0 ? n : 0));
    return text;
}

// What each chunk hands out.
TEST(TextDecoder, HeldCharactersCompleteInTheNextChunk) {
    struct Case {
        int32_t codePage;
        std::vector<std::string> chunks;
        std::vector<std::u16string> out;
    };
    // A chunk hands out only what is settled at its end. In 65000, "Hi +AO" gives "Hi " and holds
    // the run from '+' until "k-" completes it. "+AOk" is held too, because more base64 could
    // follow; the '.' ends the run.
    const Case cases[] = {
        {65001, {"\xC3", "\xA9"}, {u"", u"\u00E9"}},
        {65001, {"\xE2\x94", "\x80"}, {u"", u"\u2500"}},
        {65001, {"\xE2", "\x94", "\x80!"}, {u"", u"", u"\u2500!"}},
        {65001, {"\xF0\x9F\x98", "\x80"}, {u"", u"\U0001F600"}},
        // A new lead byte ends the truncated character without being swallowed by it.
        {65001, {"\xE2\x94", "\xC3\xA9"}, {u"", u"\uFFFD\u00E9"}},
        {65001, {"\xC3", "A"}, {u"", u"\uFFFDA"}},
        {65001, {"a\xFF"}, {u"a\uFFFD"}},  // a byte that starts nothing is not held
        // Half-width katakana has the high bit too: only the lead byte after it is held.
        {932, {"\xB1\x82", "\xA0"}, {u"\uFF71", u"\u3042"}},
        {932, {"\x82\xA0\x82", "\xA2z"}, {u"\u3042", u"\u3044z"}},
        {936, {"a\xC4", "\xE3"}, {u"a", u"\u4F60"}},
        {65000, {"Hi +AO", "k- there"}, {u"Hi ", u"\u00E9 there"}},
        {65000, {"a+", "-b"}, {u"a", u"+b"}},
        {65000, {"+AOk", ".x"}, {u"", u"\u00E9.x"}},
        {1252, {"\xE9\x80"}, {u"\u00E9\u20AC"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.codePage << " case " << (&c - cases));
        IDvTextDecoder decoder;
        decoder.SelectRules(c.codePage);
        for (size_t i = 0; i < c.chunks.size(); ++i)
            EXPECT_EQ(DecodeChunk(decoder, c.chunks[i]), c.out[i]) << i;
        // Bytes still held here would be text that never came out.
        EXPECT_FALSE(decoder.HasPending());
    }
}

// Splitting the stream anywhere, once or twice, changes nothing.
TEST(TextDecoder, AnySplitGivesTheSameText) {
    struct Case {
        int32_t codePage;
        std::string bytes;
    };
    // In the double-byte code pages a trail byte can look like ASCII or like a lead byte, as 0x41
    // after 0x83 in 932. The last byte of a chunk alone therefore does not tell whether a
    // character is still open.
    const Case cases[] = {
        {65001,
         "a\xC3\xA9\xE2\x94\x80\xF0\x9F\x98\x80z\xE2\x94"
         "b"},
        {932, "A\xB1\x82\xA0\x83\x41\xB2\x81\x81@"},
        {936, "x\xC4\xE3\xBA\xC3y"},
        {949,
         "\xB0\xA1"
         "a\x81\x41"},
        {950, "\xA4\x40\xA4\x41-"},
        {65000, "a+AOkA6Q-b+-c+AOk.d"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codePage);
        const std::u16string expected = Whole(UINT(c.codePage), c.bytes);
        // If the system could not convert the code page, a decoder failing the same way would
        // match the empty text.
        ASSERT_FALSE(expected.empty());
        size_t n = c.bytes.size();
        for (size_t i = 0; i <= n; ++i) {
            // Starting j at i brings in empty chunks: i == j is a single split, and i = 0 with j =
            // n is the whole stream at once. A stream of 2 bytes gives 6 pairs.
            for (size_t j = i; j <= n; ++j) {
                IDvTextDecoder decoder;
                decoder.SelectRules(c.codePage);
                std::u16string text = DecodeChunk(decoder, c.bytes.substr(0, i));
                text += DecodeChunk(decoder, c.bytes.substr(i, j - i));
                text += DecodeChunk(decoder, c.bytes.substr(j));
                ASSERT_EQ(text, expected) << "split at " << i << " and " << j;
            }
        }
    }
}

TEST(TextDecoder, DroppingAndReselectingForgetTheHeldCharacter) {
    IDvTextDecoder decoder;
    decoder.SelectRules(932);
    EXPECT_EQ(DecodeChunk(decoder, "a\x82"), u"a");
    EXPECT_TRUE(decoder.HasPending());
    // If 0x82 were still held, the '[' of the next chunk would be taken as its second byte.
    decoder.DropPending();  // an ESC came
    EXPECT_FALSE(decoder.HasPending());
    EXPECT_EQ(DecodeChunk(decoder, "[A"), u"[A");

    decoder.SelectRules(65001);
    EXPECT_EQ(DecodeChunk(decoder, "\xC3"), u"");
    // Selecting the same code page again also forgets 0xC3; if kept, it would join 0xA9 to make
    // U+00E9.
    decoder.SelectRules(65001);
    EXPECT_EQ(DecodeChunk(decoder, "\xA9"), u"\uFFFD");

    // No rules: nothing is held, and the tail buffer is gone.
    decoder.SelectRules(1252);
    EXPECT_EQ(decoder.tail, nullptr);
    EXPECT_EQ(DecodeChunk(decoder, "\xC3"), u"\u00C3");
}

TEST(TextDecoder, FailedConversionLosesOnlyItsChunk) {
    IDvTextDecoder decoder;
    decoder.SelectRules(720);  // no converter on this system
    EXPECT_EQ(DecodeChunk(decoder, "abc"), u"");
    decoder.SelectRules(65001);
    EXPECT_EQ(DecodeChunk(decoder, "abc"), u"abc");
}

TEST(TextDecoder, BufferGrowsForLongChunksAndShrinksOnReinitialisation) {
    IDvTextDecoder decoder;
    EXPECT_EQ(decoder.wideCapacity, 32);
    decoder.SelectRules(65001);
    std::string chunk(1001, 'x');
    EXPECT_EQ(DecodeChunk(decoder, chunk), std::u16string(1001, u'x'));
    EXPECT_GE(decoder.wideCapacity, 1001);
    EXPECT_EQ(decoder.wideCapacity % 8, 0);

    // The capacity is rounded up to a multiple of 8: 2000 stays as it is, and 2001 becomes 2008.
    ASSERT_TRUE(decoder.Reserve(2000));
    EXPECT_EQ(decoder.wideCapacity, 2000);
    ASSERT_TRUE(decoder.Reserve(2001));
    EXPECT_EQ(decoder.wideCapacity, 2008);

    // Leaves a held byte, so that Reinitialize has more to undo than the grown buffer.
    EXPECT_EQ(DecodeChunk(decoder, "\xC3"), u"");
    decoder.Reinitialize();
    EXPECT_EQ(decoder.wideCapacity, 32);
    EXPECT_FALSE(decoder.HasPending());
    EXPECT_EQ(DecodeChunk(decoder, "ok"), u"ok");
}

// A base64 run that never ends is not buffered without limit.
TEST(TextDecoder, EndlessUtf7RunIsNotHeldForever) {
    IDvTextDecoder decoder;
    decoder.SelectRules(65000);
    size_t produced = DecodeChunk(decoder, "+").size();
    for (int i = 0; i < 100; ++i) {
        produced += DecodeChunk(decoder, std::string(100, 'A')).size();
        // Allows 1024 held bytes plus the chunk just added. If nothing were let go, the twelfth
        // chunk would break this with 1 + 12 * 100 = 1201 bytes.
        ASSERT_LE(decoder.tailLength, 1024 + 100);
    }
    EXPECT_GT(produced, 0u);
}

}  // namespace

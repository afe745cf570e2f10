// The contract of the code-page calls: sizes, buffers, errors, invalid and unmappable input,
// lead bytes, and conversions from many threads at once.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/codepage.h"
#include "platform/kernel.h"

namespace {

// Returns an empty string both for a failed call and for an empty result; tests that need to tell
// them apart look at the call's return value themselves. The length is passed explicitly, so no
// terminator is needed.
std::u16string Decode(UINT codePage, const std::string& bytes, DWORD flags = 0) {
    WCHAR buffer[256];
    int n = MultiByteToWideChar(codePage, flags, bytes.data(), int(bytes.size()), buffer, 256);
    return std::u16string(buffer, size_t(n > 0 ? n : 0));
}

// Both optional pointers stay null unless a test gives them, which lets this serve UTF-8 and UTF-7
// too, as those reject them.
std::string Encode(UINT codePage, const std::u16string& text, LPCSTR defaultChar = nullptr,
                   BOOL* usedDefault = nullptr) {
    char buffer[256];
    int n = WideCharToMultiByte(codePage, 0, text.data(), int(text.size()), buffer, 256, defaultChar,
                                usedDefault);
    return std::string(buffer, size_t(n > 0 ? n : 0));
}

// One text per conversion path: the two fast paths, a double-byte and a stateful iconv page.
struct Sample {
    UINT codePage;
    std::string bytes;  // ends with its NUL
    // Holds no NUL, unlike the bytes, so the tests add one here or cut one off there before
    // comparing.
    std::u16string text;
};
// The UTF-8 sample has sequences of one to four bytes: 10 bytes become 5 units, since the last
// character is a surrogate pair.
const Sample kSamples[] = {
    {CP_UTF8, std::string("a\xC3\xA9\xE2\x94\x80\xF0\x9F\x98\x80", 10) + '\0', u"a\u00E9\u2500\U0001F600"},
    {1252, std::string("x\x80\xE9", 3) + '\0', u"x\u20AC\u00E9"},
    {932, std::string("\x82\xA0\xB1z", 4) + '\0', u"\u3042\uFF71z"},
    {50220, std::string("\x1B$B$\"\x1B(B", 8) + '\0', u"\u3042"},
};

TEST(CodePageCalls, SizeQueriesBuffersAndTerminators) {
    for (const Sample& s : kSamples) {
        SCOPED_TRACE(s.codePage);
        std::u16string withNul = s.text + u'\0';
        // Counts the terminator: 6 units for the UTF-8 sample, whose bytes number 11 with theirs.
        int units = int(withNul.size());
        // A negative length converts through the NUL; a size query writes nothing.
        EXPECT_EQ(MultiByteToWideChar(s.codePage, 0, s.bytes.data(), -1, nullptr, 0), units);
        // Four spare units follow the size given to the call, and the first of them must still be
        // '#' afterwards, which shows a write past the end.
        std::vector<WCHAR> wide(size_t(units) + 4, u'#');
        EXPECT_EQ(MultiByteToWideChar(s.codePage, 0, s.bytes.data(), -1, wide.data(), units), units);
        EXPECT_EQ(std::u16string(wide.data(), size_t(units)), withNul);
        EXPECT_EQ(wide[size_t(units)], u'#');
        // Cleared so that the error read below comes from the call that is one unit short. That
        // call must return 0, not a truncated count.
        SetLastError(0);
        EXPECT_EQ(MultiByteToWideChar(s.codePage, 0, s.bytes.data(), -1, wide.data(), units - 1), 0);
        EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);

        // Includes the escape sequences of the stateful page: its single character takes 8 bytes,
        // 3 to shift in, 2 for the character and 3 to shift back, and the NUL makes 9.
        int bytes = int(s.bytes.size());
        EXPECT_EQ(WideCharToMultiByte(s.codePage, 0, withNul.data(), -1, nullptr, 0, nullptr, nullptr),
                  bytes);
        std::string narrow(size_t(bytes) + 4, '#');
        EXPECT_EQ(
            WideCharToMultiByte(s.codePage, 0, withNul.data(), -1, narrow.data(), bytes, nullptr, nullptr),
            bytes);
        EXPECT_EQ(narrow.substr(0, size_t(bytes)), s.bytes);
        EXPECT_EQ(narrow[size_t(bytes)], '#');
        EXPECT_EQ(WideCharToMultiByte(s.codePage, 0, withNul.data(), -1, narrow.data(), bytes - 1, nullptr,
                                      nullptr),
                  0);
        EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    }
}

TEST(CodePageCalls, LongInputCrossesConversionChunks) {
    std::string bytes;
    std::u16string text;
    // Gives 9000 bytes and 6000 units. With a period of three bytes, a chunk boundary at a power
    // of two can fall between a lead byte and its trail byte, where the pair must still decode as
    // one character.
    for (int i = 0; i < 3000; ++i) {
        bytes += "\x82\xA0-";
        text += u"\u3042-";
    }
    int n = MultiByteToWideChar(932, 0, bytes.data(), int(bytes.size()), nullptr, 0);
    ASSERT_EQ(n, int(text.size()));
    std::u16string out(size_t(n), u'\0');
    ASSERT_EQ(MultiByteToWideChar(932, 0, bytes.data(), int(bytes.size()), out.data(), n), n);
    EXPECT_EQ(out, text);
    // The shortage shows up at the very last unit, long after the first chunks have been
    // converted, and the call must still report 0.
    EXPECT_EQ(MultiByteToWideChar(932, 0, bytes.data(), int(bytes.size()), out.data(), n - 1), 0);
    std::string back(bytes.size(), '\0');
    ASSERT_EQ(WideCharToMultiByte(932, 0, text.data(), int(text.size()), back.data(), int(back.size()),
                                  nullptr, nullptr),
              int(bytes.size()));
    EXPECT_EQ(back, bytes);
}

TEST(CodePageCalls, InvalidInputBecomesReplacementOrFailsWhenStrict) {
    struct Case {
        UINT codePage;
        std::string bytes;
        std::u16string replaced;
    };
    // Literals are split where a hex digit follows an escape, because "\x94A" would be read as one
    // longer escape.
    const Case cases[] = {
        {CP_UTF8, "\xE2\x94", u"\uFFFD"},  // truncated at the end
        {CP_UTF8,
         "\xE2\x94"
         "A",
         u"\uFFFDA"},                                                // cut by ASCII, which survives
        {CP_UTF8, "\xE2\x94\xC3\xA9", u"\uFFFD\u00E9"},              // cut by a new lead byte
        {CP_UTF8, "\xC0\xAF", u"\uFFFD\uFFFD"},                      // overlong
        {CP_UTF8, "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},            // an encoded surrogate
        {CP_UTF8, "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // past U+10FFFF
        {CP_UTF8,
         "\xFF"
         "b",
         u"\uFFFDb"},
        {1252,
         "a\x81"
         "b",
         u"a\uFFFDb"},
        {932, "\x81\r", u"\uFFFD\r"},  // a lead byte without its trail byte
        {932, "x\x82", u"x\uFFFD"},
        {20127, "\xC0", u"\uFFFD"},
    };
    // Each case runs twice: without flags the bad bytes turn into U+FFFD, and with
    // MB_ERR_INVALID_CHARS the whole call fails. The number of replacements matters too: the
    // truncated E2 94 gives one, while ED A0 80 gives three, because A0 cannot follow ED.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.codePage << " case " << (&c - cases));
        EXPECT_EQ(Decode(c.codePage, c.bytes), c.replaced);
        SetLastError(0);
        // A size query is enough here, since invalid input must be detected even when nothing is
        // written.
        EXPECT_EQ(MultiByteToWideChar(c.codePage, MB_ERR_INVALID_CHARS, c.bytes.data(), int(c.bytes.size()),
                                      nullptr, 0),
                  0);
        EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION);
    }
}

TEST(CodePageCalls, UnmappableCharactersBecomeTheDefaultCharacter) {
    struct Case {
        UINT codePage;
        std::u16string text;
        // Null selects the code page's own default character.
        LPCSTR defaultChar;
        std::string bytes;
    };
    const Case cases[] = {
        {1252, u"a\u4E00b", nullptr, "a?b"},
        {1252, u"a\U0001F600b", nullptr, "a?b"},  // a surrogate pair is one character
        {1252, u"a\u4E00b", "#", "a#b"},
        {437, u"\u00E9\u20AC", nullptr, "\x82?"},
        {1047, u"A\u4E00", nullptr, "\xC1\x6F"},   // EBCDIC has '?' at 0x6F
        {932, u"\u00E9", "\x81\x48", "\x81\x48"},  // a double-byte default (full-width '?')
        // Back in the initial shift state before the default, so it reads as itself.
        {50220, u"\u3042\u00E9\u3042", nullptr, "\x1B$B$\"\x1B(B?\x1B$B$\"\x1B(B"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.codePage << " case " << (&c - cases));
        // Starts out FALSE so that TRUE can come from nowhere but the call; the plain text after
        // the loop starts from TRUE for the opposite reason.
        BOOL used = FALSE;
        EXPECT_EQ(Encode(c.codePage, c.text, c.defaultChar, &used), c.bytes);
        EXPECT_TRUE(used);
    }
    BOOL used = TRUE;
    EXPECT_EQ(Encode(1252, u"plain", nullptr, &used), "plain");
    EXPECT_FALSE(used);
}

TEST(CodePageCalls, UnicodeTransformsReplaceLoneSurrogates) {
    EXPECT_EQ(Encode(CP_UTF8,
                     u"a\xD800"
                     "b"),
              "a\xEF\xBF\xBD"
              "b");
    // EF BF BD is U+FFFD in UTF-8. A low surrogate without a high one before it is replaced just
    // like the high one above.
    EXPECT_EQ(Encode(CP_UTF8, u"\xDC00"), "\xEF\xBF\xBD");
    // UTF-7 can write the same text in more than one way, so the result is decoded again instead
    // of being compared byte by byte.
    EXPECT_EQ(Decode(CP_UTF7, Encode(CP_UTF7,
                                     u"a\xD800"
                                     "b")),
              u"a\uFFFDb");
    const char16_t lone[] = u"a\xD800";
    // The length of 2 takes in the surrogate, which the strict flag turns into a failure.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, lone, 2, nullptr, 0, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION);
    // Neither takes a default character.
    BOOL used;
    // A length of 1 covers just the 'a', so the failure comes from the usedDefault pointer and not
    // from the surrogate after it.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, lone, 1, nullptr, 0, nullptr, &used), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(WideCharToMultiByte(CP_UTF7, 0, lone, 1, nullptr, 0, "?", nullptr), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(CodePageCalls, BadArgumentsFail) {
    // Static storage lets the lambdas below use these buffers without capturing them; a lambda
    // with captures would not convert to the plain function pointer in Case.
    static WCHAR wide[4];
    static char narrow[4];
    struct Case {
        int (*call)();
        DWORD error;
    };
    // An input length of 0 is an error, whereas an output size of 0 with a null buffer is the size
    // query used in the tests above. A null output buffer with a size of 4 is rejected as well.
    const Case cases[] = {
        {[] { return MultiByteToWideChar(1252, 0, "a", 0, wide, 4); }, ERROR_INVALID_PARAMETER},
        {[] { return MultiByteToWideChar(1252, 0, nullptr, 1, wide, 4); }, ERROR_INVALID_PARAMETER},
        {[] { return MultiByteToWideChar(1252, 0, "a", 1, nullptr, 4); }, ERROR_INVALID_PARAMETER},
        {[] { return MultiByteToWideChar(1252, 0, "a", 1, wide, -1); }, ERROR_INVALID_PARAMETER},
        {[] { return MultiByteToWideChar(12345, 0, "a", 1, wide, 4); }, ERROR_INVALID_PARAMETER},
        {[] { return MultiByteToWideChar(1252, 0x100, "a", 1, wide, 4); }, ERROR_INVALID_FLAGS},
        {[] { return MultiByteToWideChar(CP_UTF8, MB_PRECOMPOSED, "a", 1, wide, 4); }, ERROR_INVALID_FLAGS},
        {[] { return MultiByteToWideChar(CP_UTF7, MB_ERR_INVALID_CHARS, "a", 1, wide, 4); },
         ERROR_INVALID_FLAGS},
        {[] { return WideCharToMultiByte(1252, 0, u"a", 0, narrow, 4, nullptr, nullptr); },
         ERROR_INVALID_PARAMETER},
        {[] { return WideCharToMultiByte(1252, 0, u"a", 1, nullptr, 4, nullptr, nullptr); },
         ERROR_INVALID_PARAMETER},
        {[] { return WideCharToMultiByte(1252, WC_ERR_INVALID_CHARS, u"a", 1, narrow, 4, nullptr, nullptr); },
         ERROR_INVALID_FLAGS},
    };
    for (const Case& c : cases) {
        SetLastError(0);
        EXPECT_EQ(c.call(), 0) << "case " << (&c - cases);
        EXPECT_EQ(GetLastError(), c.error) << "case " << (&c - cases);
    }
}

TEST(CodePageCalls, SystemCodePagesAndLeadBytes) {
    EXPECT_EQ(GetACP(), 1252u);
    EXPECT_EQ(GetOEMCP(), 437u);
    EXPECT_EQ(Decode(CP_ACP, "\x80"), u"\u20AC");
    EXPECT_EQ(Decode(CP_THREAD_ACP, "\x80"), u"\u20AC");
    EXPECT_EQ(Decode(CP_OEMCP, "\xB0"), u"\u2591");
    // The alias works in conversions, as shown above, but does not count as a code page number of
    // its own.
    EXPECT_FALSE(IsValidCodePage(CP_ACP));
    EXPECT_TRUE(IsValidCodePage(1252));
    // Without a code page argument the system's ANSI page is meant, here 1252, which has no lead
    // bytes; in 932 the same byte is one.
    EXPECT_FALSE(IsDBCSLeadByte(0x81));

    struct Case {
        UINT codePage;
        UINT maxCharSize;
        // Pairs of first and last byte, both inclusive: 932 has the ranges 81 to 9F and E0 to FC.
        std::vector<BYTE> leadBytes;
    };
    const Case cases[] = {
        {932, 2, {0x81, 0x9F, 0xE0, 0xFC}},
        {936, 2, {0x81, 0xFE}},
        {949, 2, {0x81, 0xFE}},
        {950, 2, {0x81, 0xFE}},
        {1252, 1, {}},
        {CP_UTF8, 4, {}},
        {CP_UTF7, 5, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codePage);
        CPINFO info;
        ASSERT_TRUE(GetCPInfo(c.codePage, &info));
        EXPECT_EQ(info.MaxCharSize, c.maxCharSize);
        std::vector<BYTE> leads;
        // A zero ends the list of ranges, and the bound keeps i + 1 inside the array if no zero
        // comes.
        for (int i = 0; i + 1 < MAX_LEADBYTES && info.LeadByte[i]; i += 2) {
            leads.push_back(info.LeadByte[i]);
            leads.push_back(info.LeadByte[i + 1]);
        }
        EXPECT_EQ(leads, c.leadBytes);
        // Checks that the per-byte call agrees with the ranges for all byte values. In 932, 9F is
        // a lead byte and A0, which lies between the two ranges, is not.
        for (int b = 0; b < 256; ++b) {
            bool inRange = false;
            for (size_t i = 0; i < leads.size(); i += 2) inRange |= b >= leads[i] && b <= leads[i + 1];
            EXPECT_EQ(bool(IsDBCSLeadByteEx(c.codePage, BYTE(b))), inRange) << b;
        }
    }
    CPINFO info;
    EXPECT_FALSE(GetCPInfo(720, &info));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(CodePageCalls, EnumerationStopsWhenTheProcedureSaysSo) {
    // The callback has no context argument, so the count lives in a static, reset here in case the
    // test is repeated within one process.
    static int calls;
    calls = 0;
    // The procedure returns TRUE for calls 1 and 2 and FALSE for call 3. Stopping early is no
    // failure, so the enumeration itself still returns TRUE.
    EXPECT_TRUE(EnumSystemCodePagesW([](LPWSTR) -> BOOL { return ++calls < 3; }, CP_SUPPORTED));
    EXPECT_EQ(calls, 3);
    EXPECT_FALSE(EnumSystemCodePagesW([](LPWSTR) -> BOOL { return TRUE; }, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_FLAGS);
}

// Threads convert at the same time through their own descriptors, and end with them open.
TEST(CodePageCalls, ConcurrentConversionsOnManyThreads) {
    std::vector<std::thread> threads;
    // One counter per thread: each thread writes its own element, so no lock is needed, and the
    // counters are read after the joins.
    std::vector<int> failures(8, 0);
    for (size_t t = 0; t < failures.size(); ++t) {
        threads.emplace_back([t, &failures] {
            for (int round = 0; round < 200; ++round) {
                // Shifting by the thread's number makes neighbouring threads begin with different
                // code pages: thread 0 with UTF-8, thread 1 with 1252.
                const Sample& s = kSamples[(t + size_t(round)) % std::size(kSamples)];
                // Drops the terminator, which the sample's text does not have.
                std::string bytes = s.bytes.substr(0, s.bytes.size() - 1);
                if (Decode(s.codePage, bytes) != s.text || Encode(s.codePage, s.text) != bytes) ++failures[t];
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(failures, std::vector<int>(failures.size(), 0));
}

}  // namespace

// Every code page the layer offers converts as glibc's `iconv` command does, in both directions.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/kernel.h"
#include "platform/kernel/codepage_table.h"
#include "tests/platform/codepage_reference.h"

namespace {

using codepage_reference::DecodeEach;
using codepage_reference::RunIconv;

// Filled by the enumeration callback, which has no argument through which a caller could pass a
// vector.
std::vector<UINT> g_enumerated;

// Reads the decimal digits from the left, so "437" goes through 4 and 43. Returning TRUE asks for
// the next code page.
BOOL CollectCodePage(LPWSTR text) {
    UINT value = 0;
    for (; *text; ++text) value = value * 10 + UINT(*text - u'0');
    g_enumerated.push_back(value);
    return TRUE;
}

const std::vector<UINT>& EnumeratedCodePages() {
    // Enumerating again would append the same numbers a second time, so a filled list is returned
    // as it is.
    if (g_enumerated.empty()) EnumSystemCodePagesW(CollectCodePage, CP_INSTALLED);
    return g_enumerated;
}

std::vector<UINT> DoubleByteCodePages() {
    std::vector<UINT> pages;
    for (UINT codePage : EnumeratedCodePages()) {
        CPINFO info;
        // The list of lead byte ranges ends at a zero, so a zero in first place means the page has
        // none.
        if (GetCPInfo(codePage, &info) && info.LeadByte[0] != 0) pages.push_back(codePage);
    }
    return pages;
}

// GoogleTest needs unique names made of letters, digits and underscores, so 932 becomes cp932.
std::string CodePageName(const testing::TestParamInfo<UINT>& info) {
    return "cp" + std::to_string(info.param);
}

// nullopt when the call fails. The size query must agree with the conversion.
std::optional<std::u16string> Decode(UINT codePage, DWORD flags, const std::string& bytes) {
    int size = MultiByteToWideChar(codePage, flags, bytes.data(), int(bytes.size()), nullptr, 0);
    // A size of 0 has two meanings: with ERROR_SUCCESS the bytes decoded to no text, as a bare
    // escape sequence does, and with another error the call failed.
    if (size == 0) return GetLastError() == ERROR_SUCCESS ? std::optional<std::u16string>(u"") : std::nullopt;
    std::u16string text(size_t(size), u'\0');
    EXPECT_EQ(MultiByteToWideChar(codePage, flags, bytes.data(), int(bytes.size()), text.data(), size), size);
    return text;
}

// Asks for the size first and converts into exactly that much room. A size of 0 gives an empty
// string without a second call.
std::string Encode(UINT codePage, const std::u16string& text, BOOL* usedDefault = nullptr) {
    int size =
        WideCharToMultiByte(codePage, 0, text.data(), int(text.size()), nullptr, 0, nullptr, usedDefault);
    std::string bytes(size_t(size), '\0');
    if (size > 0) {
        EXPECT_EQ(WideCharToMultiByte(codePage, 0, text.data(), int(text.size()), bytes.data(), size, nullptr,
                                      usedDefault),
                  size);
    }
    return bytes;
}

// Puts the low byte first, the order iconv expects for UTF-16LE, and adds no byte order mark:
// U+3042 becomes 42 30.
std::string Utf16le(const std::u16string& text) {
    std::string bytes;
    for (char16_t unit : text) {
        bytes.push_back(char(unit & 0xFF));
        bytes.push_back(char(unit >> 8));
    }
    return bytes;
}

// Makes mismatches readable in test output: the bytes 82 A0 print as "82 A0 ".
std::string Hex(const std::string& bytes) {
    std::string text;
    for (unsigned char b : bytes)
        text += "0123456789ABCDEF"[b >> 4], text += "0123456789ABCDEF"[b & 15], text += ' ';
    return text;
}

// These two accept no default character, so the check of replaced characters passes over them.
bool IsUnicodeTransform(UINT codePage) {
    return codePage == CP_UTF7 || codePage == CP_UTF8;
}

// Decoding each sequence gives what iconv gives, and U+FFFD (or, strictly, a failure) where
// iconv rejects it. Returns the characters that decoded, for the way back.
std::vector<std::u16string> ExpectDecodesLikeIconv(UINT codePage, const std::vector<std::string>& sequences) {
    // The result is dereferenced directly, so the code page must be one that the table holds.
    const std::string name = platform::FindCodePage(codePage)->iconvName;
    // In these encodings earlier bytes can change what later ones mean, and DecodeEach is told so.
    bool stateful = codePage == CP_UTF7 || name.starts_with("ISO-2022");
    std::vector<std::optional<std::u16string>> reference = DecodeEach(name, sequences, stateful);
    std::vector<std::u16string> characters;
    for (size_t i = 0; i < sequences.size(); ++i) {
        std::optional<std::u16string> ours = Decode(codePage, 0, sequences[i]);
        if (reference[i]) {
            EXPECT_EQ(ours, reference[i]) << "bytes " << Hex(sequences[i]);
            // Sequences that decode to nothing, such as a lone escape, leave no character to
            // encode back.
            if (!reference[i]->empty()) characters.push_back(*reference[i]);
            continue;
        }
        // Only the first unit is fixed, because the bytes after the bad one may decode by
        // themselves: in 932 a lead byte followed by a carriage return gives U+FFFD and the
        // return.
        EXPECT_TRUE(ours && !ours->empty() && (*ours)[0] == u'\uFFFD') << "bytes " << Hex(sequences[i]);
        if (codePage == CP_UTF7) continue;  // takes no flags
        EXPECT_EQ(Decode(codePage, MB_ERR_INVALID_CHARS, sequences[i]), std::nullopt) << Hex(sequences[i]);
        EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION);
    }
    return characters;
}

// Encoding the characters gives iconv's bytes; a character iconv cannot encode becomes the
// default character.
void ExpectEncodesLikeIconv(UINT codePage, const std::vector<std::u16string>& characters) {
    const std::string name = platform::FindCodePage(codePage)->iconvName;
    CPINFO info;
    ASSERT_TRUE(GetCPInfo(codePage, &info));
    size_t start = 0;
    // Tries the remaining characters in a single iconv run. If iconv stops at one it cannot
    // encode, the characters before it and the rejected one are checked separately, and the loop
    // resumes after it; this saves a process for each character.
    while (start < characters.size()) {
        std::u16string text;
        std::vector<size_t> offsets;
        for (size_t i = start; i < characters.size(); ++i) {
            // Byte position of the character in the UTF-16LE input, two bytes per unit, indexed
            // from start.
            offsets.push_back(text.size() * 2);
            text += characters[i];
        }
        auto run = RunIconv("UTF-16LE", name, Utf16le(text));
        if (run.ok) {
            EXPECT_EQ(Hex(Encode(codePage, text)), Hex(run.output));
            return;
        }
        ASSERT_TRUE(run.errorOffset.has_value());
        // Finds the character that contains the error position. With offsets 0, 2 and 6 and an
        // error at 4, stop becomes start + 1, since 2 is not past 4 but 6 is.
        size_t stop = start;
        while (stop + 1 < characters.size() && offsets[stop + 1 - start] <= *run.errorOffset) ++stop;
        std::u16string before;
        for (size_t i = start; i < stop; ++i) before += characters[i];
        if (!before.empty()) {
            // Runs the accepted part by itself, so that iconv finishes it as a complete text,
            // including any return to the initial shift state.
            auto prefix = RunIconv("UTF-16LE", name, Utf16le(before));
            ASSERT_TRUE(prefix.ok);
            EXPECT_EQ(Hex(Encode(codePage, before)), Hex(prefix.output));
        }
        if (!IsUnicodeTransform(codePage)) {
            BOOL usedDefault = FALSE;
            // The rejected character is encoded alone and must give exactly the one default byte,
            // with the flag set.
            EXPECT_EQ(Encode(codePage, characters[stop], &usedDefault),
                      std::string(1, char(info.DefaultChar[0])));
            EXPECT_TRUE(usedDefault);
        }
        // Moves past at least one character in each round, so the loop ends.
        start = stop + 1;
    }
}

class CodePageConformance : public testing::TestWithParam<UINT> {};

TEST_P(CodePageConformance, SingleBytesAgreeWithIconv) {
    std::vector<std::string> sequences;
    for (int b = 0; b < 256; ++b) sequences.emplace_back(1, char(b));
    // What decoded is fed to the encoding check, so the way back covers characters this page is
    // known to have. In double-byte pages the lead bytes standing alone test incomplete sequences.
    ExpectEncodesLikeIconv(GetParam(), ExpectDecodesLikeIconv(GetParam(), sequences));
}

TEST_P(CodePageConformance, DefaultCharacterIsQuestionMark) {
    CPINFO info;
    ASSERT_TRUE(GetCPInfo(GetParam(), &info));
    // Compares the decoded character, not the byte, so EBCDIC pages pass as well: in 1047 the
    // question mark is 6F.
    EXPECT_EQ(Decode(GetParam(), 0, std::string(1, char(info.DefaultChar[0]))), u"?");
    EXPECT_EQ(info.DefaultChar[1], 0);
}

INSTANTIATE_TEST_SUITE_P(EveryCodePage, CodePageConformance, testing::ValuesIn(EnumeratedCodePages()),
                         CodePageName);

class DoubleByteConformance : public testing::TestWithParam<UINT> {};

TEST_P(DoubleByteConformance, PairsAgreeWithIconv) {
    UINT codePage = GetParam();
    // A trail byte from each region double-byte code pages use.
    constexpr unsigned char kTrails[] = {0x21, 0x41, 0x5C, 0x7E, 0x80, 0xA1, 0xB0, 0xDF, 0xFE};
    std::vector<std::string> sequences;
    // Joins each lead byte with the nine trails, valid or not. 932 has 31 + 29 = 60 lead bytes,
    // which makes 540 pairs.
    for (int b = 0; b < 256; ++b) {
        if (!IsDBCSLeadByteEx(codePage, BYTE(b))) continue;
        for (unsigned char trail : kTrails) sequences.push_back({char(b), char(trail)});
    }
    ExpectEncodesLikeIconv(codePage, ExpectDecodesLikeIconv(codePage, sequences));
}

INSTANTIATE_TEST_SUITE_P(EveryDoubleByteCodePage, DoubleByteConformance,
                         testing::ValuesIn(DoubleByteCodePages()), CodePageName);

TEST(CodePageList, EveryOfferedCodePageWithAGlibcConverterIsEnumerated) {
    const std::vector<UINT> expected = {
        437,   737,   775,   850,   852,   855,   857,   858,   860,   861,   862,   863,   864,   865,
        866,   869,   870,   874,   875,   932,   936,   949,   950,   1026,  1047,  1140,  1141,  1142,
        1143,  1144,  1145,  1146,  1147,  1148,  1149,  1250,  1251,  1252,  1253,  1254,  1255,  1256,
        1257,  1258,  1361,  10000, 10007, 10017, 10029, 10079, 20106, 20107, 20108, 20127, 20261, 20269,
        20273, 20277, 20278, 20280, 20284, 20285, 20290, 20297, 20420, 20423, 20424, 20866, 20871, 20880,
        20905, 20932, 20936, 20949, 21025, 21866, 28591, 28592, 28593, 28594, 28595, 28596, 28597, 28598,
        28599, 28603, 28605, 38598, 50220, 50221, 50225, 50227, 51932, 51936, 51949, 54936, 65000, 65001};
    // Compares order and length too, so a code page added to the layer also needs its place in
    // this ascending list.
    EXPECT_EQ(EnumeratedCodePages(), expected);
    for (UINT missing : {720u, 10001u, 10010u, 20000u, 20105u, 29001u, 50222u, 52936u, 57002u}) {
        EXPECT_FALSE(IsValidCodePage(missing)) << missing;
        // The other arguments form a valid size query, so the error can come from nothing but the
        // number.
        EXPECT_EQ(MultiByteToWideChar(missing, 0, "a", 1, nullptr, 0), 0);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    }
}

// The iconv name chosen for a number is the right table: characters that tell the candidates
// apart (1252 against Latin-1, 932 against plain Shift-JIS, 936 against GB 2312, ...).
TEST(CodePageList, NumbersSelectTheirTables) {
    struct Case {
        UINT codePage;
        std::string bytes;
        std::u16string text;
    };
    // Each row is checked in both directions, so its bytes must be the very ones the encoder
    // produces. The last two rows use the aliases for the system's ANSI and OEM pages.
    const Case cases[] = {
        {1252, "\x80\x9F", u"\u20AC\u0178"},
        {437, "\xB0\xE1", u"\u2591\u00DF"},
        {850, "\xD5", u"\u0131"},
        {874, "\x80\xA1", u"\u20AC\u0E01"},
        {932, "\x5C\x7E\xB1\x82\xA0", u"\\~\uFF71\u3042"},
        {936, "\x80\xC4\xE3", u"\u20AC\u4F60"},
        {949, "\xB0\xA1\x81\x41", u"\uAC00\uAC02"},
        {950, "\xA4\x40", u"\u4E00"},
        {1361, "\x88\x61", u"\uAC00"},
        {20932, "\xA4\xA2\x8E\xB1", u"\u3042\uFF71"},
        {51949, "\xB0\xA1", u"\uAC00"},
        {54936, "\x81\x30\x81\x30", u"\u0080"},
        {1047, "\xC1\x6F", u"A?"},
        {20866, "\xC1", u"\u0430"},
        {10000, "\xA5", u"\u2022"},
        {28605, "\xA4", u"\u20AC"},
        {50220, "\x1B$B$\"\x1B(B", u"\u3042"},
        {50221, "\x1B(I1\x1B(B", u"\uFF71"},
        {65000, "+AOk-", u"\u00E9"},
        {65001, "\xF0\x9F\x98\x80", u"\U0001F600"},
        {CP_ACP, "\x80", u"\u20AC"},
        {CP_OEMCP, "\xB0", u"\u2591"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Decode(c.codePage, 0, c.bytes), c.text) << c.codePage;
        EXPECT_EQ(Hex(Encode(c.codePage, c.text)), Hex(c.bytes)) << c.codePage;
    }
}

// The fast UTF-8 path against iconv over a spread of code points of every length.
TEST(CodePageList, Utf8AgreesWithIconvAcrossTheCodeSpace) {
    std::u16string text;
    // Takes in each code point below 800 hex, which covers the one-byte and two-byte forms, and
    // then every 97th one.
    for (char32_t cp = 1; cp <= 0x10FFFF; cp += (cp < 0x800 ? 1 : 97)) {
        // Surrogates are not characters by themselves, and iconv would reject the whole text over
        // one.
        if (cp >= 0xD800 && cp <= 0xDFFF) continue;
        if (cp < 0x10000) {
            text.push_back(char16_t(cp));
        } else {
            // Splits the value above 10000 hex into two groups of ten bits: 1F600 leaves F600,
            // whose upper bits 3D give D83D and whose lower bits 200 give DE00.
            text.push_back(char16_t(0xD800 + ((cp - 0x10000) >> 10)));
            text.push_back(char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        }
    }
    auto encoded = RunIconv("UTF-16LE", "UTF-8", Utf16le(text));
    ASSERT_TRUE(encoded.ok);
    EXPECT_EQ(Encode(CP_UTF8, text), encoded.output);
    // iconv's own bytes are decoded with the strict flag, so a valid sequence taken for an invalid
    // one makes the call fail instead of adding a replacement.
    EXPECT_EQ(Decode(CP_UTF8, MB_ERR_INVALID_CHARS, encoded.output), text);
}

}  // namespace

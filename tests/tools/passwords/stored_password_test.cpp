/*
 * Checks how passwords are turned into stored hex text and back: against known vectors, by round
 * trips, through XML attributes and at the cipher call underneath. Encode and Decode give the
 * in-place conversions a value-in, value-out shape and expect success on every call. SetKeySetting
 * writes the registry value that replaces the built-in key, so a test must call it before the
 * conversion it is meant to affect. The built-in-key vectors also serve as a probe: if one still
 * decodes after a setting was written, that setting was ignored.
 */
#include "tools/passwords/stored_password.h"

#include <gtest/gtest.h>

#include <string>

#include "common/application_key.h"
#include "common/xml_document.h"
#include "platform/registry.h"
#include "tests/common/temp_device_root.h"

namespace {

class StoredPasswordTest : public TempDeviceRoot {
  protected:
    // The conversion overwrites its argument, so the text goes through a local copy. The result is
    // built from the length rather than up to a NUL, so stray units at the end would show up in
    // the comparison.
    static std::u16string Encode(const std::u16string& clear) {
        IDvWideString text;
        text.Assign(clear.data(), int32_t(clear.size()));
        EXPECT_TRUE(EncodeStoredPassword(text));
        return std::u16string(text.Text(), size_t(text.length));
    }
    static std::u16string Decode(const std::u16string& stored) {
        IDvWideString text;
        text.Assign(stored.data(), int32_t(stored.size()));
        EXPECT_TRUE(DecodeStoredPassword(text));
        return std::u16string(text.Text(), size_t(text.length));
    }
    // Writes the key with its terminating NUL, two bytes per unit. `type` changes only the label
    // on the value, so the same bytes can be offered as something other than a string. An ASSERT
    // here leaves this helper only, not the calling test.
    static void SetKeySetting(const std::u16string& key, DWORD type = REG_SZ) {
        HKEY registryKey = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kApplicationKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                  &registryKey, nullptr),
                  ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExW(registryKey, kStoredPasswordKeyValue, 0, type,
                                 reinterpret_cast<const BYTE*>(key.c_str()), DWORD((key.size() + 1) * 2)),
                  ERROR_SUCCESS);
        RegCloseKey(registryKey);
    }
};

// Made with the openssl command-line tool: bf-cbc, key MD5("Rk4=Wm:Zo8;Ex2?Jd6!V"), zero IV,
// no padding, over the UTF-16LE text, its NUL and zero units to a multiple of 4 units.
struct Vector {
    std::u16string clear;
    std::u16string stored;
};
// Four UTF-16 units fill one 8-byte block, and a block becomes 16 hex digits. The last text has 8
// units, 9 with its NUL, padded to 12: three blocks, 48 digits.
const Vector kBuiltInKeyVectors[] = {
    {u"abc", u"11E897EBB21750E8"},                                                 // 3 units + NUL: one block
    {u"abcd", u"710F384C048A1A79B046940FA41DCF13"},                                // 5 units: two blocks
    {u"p\u00e4ssw\u00f6rd", u"8F2C5999CDCA65BF73A4678C33E04955CCC33788DC8C3496"},  // non-ASCII
};

TEST_F(StoredPasswordTest, WritesAndReadsTheFixedFormatUnderTheBuiltInKey) {
    for (const Vector& v : kBuiltInKeyVectors) {
        EXPECT_EQ(Encode(v.clear), v.stored);
        EXPECT_EQ(Decode(v.stored), v.clear);
        // Lower-case digits and digits past the last whole group read the same.
        std::u16string lower = v.stored;
        for (char16_t& c : lower) c = char16_t(std::tolower(int(c)));
        // Two extra digits are fewer than the four that make one unit, so they must add nothing to
        // the text.
        EXPECT_EQ(Decode(lower + u"7F"), v.clear);
    }
    // Empty text is a case of its own: by the padding rule its NUL alone would fill a block, yet
    // nothing is stored.
    EXPECT_EQ(Encode(u""), u"");
    EXPECT_EQ(Decode(u""), u"");
}

TEST_F(StoredPasswordTest, KeySettingReplacesTheBuiltInKeyAndUnusableSettingsFallBack) {
    SetKeySetting(u"another key of ours!");
    const std::u16string stored = Encode(u"abc");
    // A different result for a text whose built-in-key form is known shows that the setting was
    // really used, not just that both directions agree.
    EXPECT_NE(stored, u"11E897EBB21750E8");
    EXPECT_EQ(Decode(stored), u"abc");

    // One setting of each refused kind: empty, with a control character, with non-ASCII letters,
    // and too long at 300 characters. Each overwrites the one before, and decoding the known
    // vector proves the built-in key is back in use.
    for (const std::u16string& unusable : {std::u16string(u""), std::u16string(u"tab\there"),
                                           std::u16string(u"\u00e9t\u00e9"), std::u16string(300, u'k')}) {
        SetKeySetting(unusable);
        EXPECT_EQ(Decode(u"11E897EBB21750E8"), u"abc");
    }
    // This text worked as a string above, so only the value's type can be the cause of the
    // fallback.
    SetKeySetting(u"another key of ours!", REG_BINARY);
    EXPECT_EQ(Decode(u"11E897EBB21750E8"), u"abc");
}

TEST_F(StoredPasswordTest, RoundTripsEveryKindOfTextIncludingZeroUnitsInTheStoredForm) {
    const std::u16string texts[] = {u"x", u"1234567", u"12345678", u"\u65e5\u672c\u8a9e\U0001F600",
                                    u"#wait 5 // \\x41 "};
    for (const std::u16string& clear : texts) {
        const std::u16string stored = Encode(clear);
        // Units plus NUL, rounded up to whole blocks of four: 7 units give (7 + 1 + 3) / 4 = 2
        // blocks or 32 digits, while 8 units give 12 / 4 = 3 blocks or 48 digits.
        EXPECT_EQ(stored.size(), 16 * ((clear.size() + 1 + 3) / 4));
        EXPECT_EQ(Decode(stored), clear);
        EXPECT_EQ(Encode(clear), stored);  // zero IV: the same text every time
    }
    // The reader counts hex groups, not up to a NUL: a stored unit 0000 must not cut the value.
    bool found = false;
    // A given encrypted unit is zero about once in 65536, so the search runs over many short texts
    // and stops at the first hit.
    for (int i = 0; i < 200000 && !found; ++i) {
        const std::string digits = std::to_string(i);
        const std::u16string clear = u"p" + std::u16string(digits.begin(), digits.end());
        const std::u16string stored = Encode(clear);
        // Steps by whole units, because four zeros that straddle two groups are not a zero unit.
        for (size_t d = 0; d < stored.size() && !found; d += 4) {
            if (stored.compare(d, 4, u"0000") != 0) continue;
            found = true;
            EXPECT_EQ(Decode(stored), clear);
        }
    }
    // Without this the test would pass without having checked anything if no text gave a zero
    // unit.
    EXPECT_TRUE(found);
}

TEST_F(StoredPasswordTest, AttributesHoldOnlyTheStoredForm) {
    IDvXmlDocument document;
    IDvXmlNode* element = document.FindPath(u"Token/Password", TRUE);
    ASSERT_TRUE(WriteStoredPasswordAttribute(element, u"Send", u"abc"));
    EXPECT_EQ(std::u16string(element->FindAttribute(u"Send", FALSE)->value), u"11E897EBB21750E8");
    IDvWideString password;
    ReadStoredPasswordAttribute(element, u"Send", password);
    EXPECT_EQ(std::u16string(password.Text()), u"abc");

    // An empty password still writes the attribute, with an empty value; the next line relies on
    // finding it.
    ASSERT_TRUE(WriteStoredPasswordAttribute(element, u"Send", u""));
    EXPECT_EQ(std::u16string(element->FindAttribute(u"Send", FALSE)->value), u"");
    // `password` still holds "abc" from the read above, so a length of 0 shows that the reader
    // clears its output instead of leaving the old text.
    ReadStoredPasswordAttribute(element, u"Send", password);
    EXPECT_EQ(password.length, 0);
    // A missing attribute and a null element both read as an empty password.
    ReadStoredPasswordAttribute(element, u"Missing", password);
    EXPECT_EQ(password.length, 0);
    ReadStoredPasswordAttribute(nullptr, u"Send", password);
    EXPECT_EQ(password.length, 0);
}

TEST_F(StoredPasswordTest, CipherRefusesLengthsThatAreNotWholeBlocks) {
    BYTE buffer[16] = {1, 2, 3};
    const BYTE before = buffer[0];
    // The block is 8 bytes, so 7 is a partial block and 0 is no block at all; both must be refused
    // before the buffer is touched.
    EXPECT_FALSE(CryptWithPassphrase(kDefaultStoredPasswordKey, buffer, 7, true));
    EXPECT_FALSE(CryptWithPassphrase(kDefaultStoredPasswordKey, buffer, 0, true));
    EXPECT_EQ(buffer[0], before);
    // The cipher works in place: two blocks are encrypted and then decrypted in the same buffer,
    // which must bring the first bytes back.
    ASSERT_TRUE(CryptWithPassphrase(kDefaultStoredPasswordKey, buffer, 16, true));
    ASSERT_TRUE(CryptWithPassphrase(kDefaultStoredPasswordKey, buffer, 16, false));
    EXPECT_EQ(buffer[0], 1);
    EXPECT_EQ(buffer[2], 3);
}

}  // namespace

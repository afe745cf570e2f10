/*
 * Runs tables of flags and pictures through GetTimeFormatW and GetDateFormatW and compares the
 * text they write. TimeText and DateText turn each call into a string, so a refused call shows up
 * as a mismatch in the same loop as a wrong picture. Separate tests call the two functions
 * directly, where the returned size, the last error or the missing time argument is the point. The
 * last test needs the fixture's manual clock and a fixed zone, because a null time means the
 * present moment.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/kernel.h"
#include "tests/platform/kernel_test_support.h"

namespace {

// The third field, the day of week, is 0 in these constants, yet the long dates below expect
// Thursday and Saturday. The formatter therefore has to work the weekday out from the date and not
// read the field.
constexpr SYSTEMTIME kAfternoon{2024, 2, 0, 29, 13, 5, 9, 0};  // Thursday
constexpr SYSTEMTIME kMorning{2005, 3, 0, 5, 9, 5, 3, 0};      // Saturday
// Hours 0 and 12 both print as 12 on a 12-hour clock, with AM and PM telling them apart.
constexpr SYSTEMTIME kMidnight{2024, 1, 0, 1, 0, 0, 0, 0};
constexpr SYSTEMTIME kNoon{2024, 1, 0, 1, 12, 0, 0, 0};

// The returned size counts the terminator, so the text is one unit shorter. A failed call returns
// 0, and testing for that first keeps size - 1 from becoming a huge length.
std::u16string TimeText(DWORD flags, const SYSTEMTIME& time, const char16_t* format) {
    WCHAR out[64];
    int size = GetTimeFormatW(LOCALE_USER_DEFAULT, flags, &time, format, out, 64);
    return size > 0 ? std::u16string(out, size_t(size - 1)) : u"<failed>";
}

std::u16string DateText(DWORD flags, const SYSTEMTIME& date, const char16_t* format) {
    WCHAR out[64];
    int size = GetDateFormatW(LOCALE_USER_DEFAULT, flags, &date, format, out, 64);
    return size > 0 ? std::u16string(out, size_t(size - 1)) : u"<failed>";
}

// A null format asks for the default picture that the flags select.
struct FormatCase {
    DWORD flags;
    const SYSTEMTIME* time;
    const char16_t* format;
    const char16_t* expected;
};

TEST(KernelTimeFormat, TimePictures) {
    // A dropped part takes its separator with it: without seconds "HH:mm:ss" gives "09:05", and
    // without the marker "tt h:mm" gives "9:05" with no leading space. Inside quotes a doubled
    // quote is one quote character, and a quote left open runs to the end of the picture.
    const FormatCase cases[] = {
        {0, &kAfternoon, nullptr, u"1:05:09 PM"},
        {0, &kMidnight, nullptr, u"12:00:00 AM"},
        {0, &kNoon, nullptr, u"12:00:00 PM"},
        {TIME_NOSECONDS, &kAfternoon, nullptr, u"1:05 PM"},
        {TIME_NOMINUTESORSECONDS, &kAfternoon, nullptr, u"1 PM"},
        {TIME_NOTIMEMARKER, &kAfternoon, nullptr, u"1:05:09"},
        {TIME_FORCE24HOURFORMAT | TIME_NOTIMEMARKER, &kAfternoon, nullptr, u"13:05:09"},
        {0, &kMorning, u"hh:mm:ss tt", u"09:05:03 AM"},
        {0, &kMorning, u"H:m:s t", u"9:5:3 A"},
        {0, &kAfternoon, u"HH'h'mm", u"13h05"},
        {0, &kAfternoon, u"hhh", u"01"},
        {0, &kMorning, u"'It''s' h 'o''clock'", u"It's 9 o'clock"},
        {0, &kMorning, u"''h", u"'9"},
        {0, &kMorning, u"d/M/y h", u"d/M/y 9"},  // date letters are plain text here
        {0, &kMorning, u"'unterminated h", u"unterminated h"},
        {TIME_NOSECONDS, &kMorning, u"HH:mm:ss", u"09:05"},
        {TIME_NOTIMEMARKER, &kMorning, u"tt h:mm", u"9:05"},
    };
    for (const FormatCase& c : cases) {
        // The null test comes first because length() may not be given a null pointer. Copying unit
        // by unit into a narrow string works because the pictures are plain ASCII.
        SCOPED_TRACE(testing::Message()
                     << (c.format
                             ? std::string(c.format, c.format + std::char_traits<char16_t>::length(c.format))
                             : "default")
                     << " flags " << c.flags);
        EXPECT_EQ(TimeText(c.flags, *c.time, c.format), c.expected);
    }
}

TEST(KernelTimeFormat, DatePictures) {
    // The letter count picks the form: for 5 March 2005 "d" gives 5 and "dd" gives 05, three
    // letters give the short name and four the full one. Five d's still give the full weekday
    // name.
    const FormatCase cases[] = {
        {0, &kAfternoon, nullptr, u"2/29/2024"},
        {DATE_SHORTDATE, &kMorning, nullptr, u"3/5/2005"},
        {DATE_LONGDATE, &kAfternoon, nullptr, u"Thursday, February 29, 2024"},
        {DATE_LONGDATE, &kMorning, nullptr, u"Saturday, March 05, 2005"},
        {0, &kAfternoon, u"d dd ddd dddd ddddd", u"29 29 Thu Thursday Thursday"},
        {0, &kMorning, u"d/dd", u"5/05"},
        {0, &kMorning, u"M MM MMM MMMM", u"3 03 Mar March"},
        {0, &kMorning, u"y yy yyyy", u"5 05 2005"},
        {0, &kMorning, u"yyyy-MM-dd'T'hh:mm", u"2005-03-05Thh:mm"},  // time letters are plain text here
        {0, &kMorning, u"'Day' d", u"Day 5"},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "flags " << c.flags);
        EXPECT_EQ(DateText(c.flags, *c.time, c.format), c.expected);
    }
}

TEST(KernelTimeFormat, SizesCountTheTerminator) {
    // "2/29/2024" is 9 units, 10 with the terminator.
    EXPECT_EQ(GetDateFormatW(LOCALE_USER_DEFAULT, 0, &kAfternoon, nullptr, nullptr, 0), 10);
    // Exactly the size of the text and its terminator, so 9 is one unit short and 10 just fits.
    WCHAR out[10];
    // With no zero left in the buffer, the string read back below ends correctly because the call
    // wrote the terminator itself.
    std::fill(std::begin(out), std::end(out), u'#');
    // Clearing the error first proves that the code read afterwards was set by this call.
    SetLastError(0);
    EXPECT_EQ(GetDateFormatW(LOCALE_USER_DEFAULT, 0, &kAfternoon, nullptr, out, 9), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(GetDateFormatW(LOCALE_USER_DEFAULT, 0, &kAfternoon, nullptr, out, 10), 10);
    EXPECT_EQ(std::u16string(out), u"2/29/2024");
    // "1:05:09 PM" is 10 units and 11 with the terminator, so the same 10-unit buffer is one short
    // for the time.
    EXPECT_EQ(GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &kAfternoon, nullptr, nullptr, 0), 11);
    SetLastError(0);
    EXPECT_EQ(GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &kAfternoon, nullptr, out, 10), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
}

TEST(KernelTimeFormat, RefusesBadArguments) {
    // These are static because the lambdas below capture nothing, which is what lets them convert
    // to plain function pointers. 2023 has no 29 February, and 24 is one past the last hour.
    static constexpr SYSTEMTIME kBadDate{2023, 2, 0, 29, 0, 0, 0, 0};
    static constexpr SYSTEMTIME kBadTime{2024, 1, 0, 1, 24, 0, 0, 0};
    static WCHAR out[64];
    struct Case {
        const char* name;
        int (*call)();
        DWORD error;
    };
    // Each case spoils one thing in an otherwise good call. Conflicting or unknown flags give
    // ERROR_INVALID_FLAGS, and bad values, sizes, buffers or locales give ERROR_INVALID_PARAMETER.
    const Case cases[] = {
        {"both date forms",
         [] {
             return GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE | DATE_LONGDATE, &kNoon, nullptr, out,
                                   64);
         },
         ERROR_INVALID_FLAGS},
        {"picture with a form",
         [] { return GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &kNoon, u"d", out, 64); },
         ERROR_INVALID_FLAGS},
        {"unknown time flag",
         [] { return GetTimeFormatW(LOCALE_USER_DEFAULT, 0x100, &kNoon, nullptr, out, 64); },
         ERROR_INVALID_FLAGS},
        {"invalid date", [] { return GetDateFormatW(LOCALE_USER_DEFAULT, 0, &kBadDate, nullptr, out, 64); },
         ERROR_INVALID_PARAMETER},
        {"invalid time", [] { return GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &kBadTime, nullptr, out, 64); },
         ERROR_INVALID_PARAMETER},
        {"negative size", [] { return GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &kNoon, nullptr, out, -1); },
         ERROR_INVALID_PARAMETER},
        {"no buffer", [] { return GetDateFormatW(LOCALE_USER_DEFAULT, 0, &kNoon, nullptr, nullptr, 64); },
         ERROR_INVALID_PARAMETER},
        {"unknown locale", [] { return GetTimeFormatW(0x411, 0, &kNoon, nullptr, out, 64); },
         ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetLastError(0);
        EXPECT_EQ(c.call(), 0);
        EXPECT_EQ(GetLastError(), c.error);
    }
}

class KernelTimeFormatNow : public kernel_test::ManualClockTest {};

TEST_F(KernelTimeFormatNow, NoTimeMeansTheLocalTimeNow) {
    // A POSIX zone string counts hours west of UTC, so -9 means nine hours ahead: 05:06:07 becomes
    // 14:06:07 on the same day.
    kernel_test::ScopedTimeZone zone("JST-9");  // the manual clock is at 2026-03-04 05:06:07 UTC
    WCHAR out[64];
    ASSERT_GT(GetTimeFormatW(LOCALE_USER_DEFAULT, 0, nullptr, nullptr, out, 64), 0);
    EXPECT_EQ(std::u16string(out), u"2:06:07 PM");
    ASSERT_GT(GetDateFormatW(LOCALE_USER_DEFAULT, DATE_LONGDATE, nullptr, nullptr, out, 64), 0);
    EXPECT_EQ(std::u16string(out), u"Wednesday, March 04, 2026");
}

}  // namespace

// GetTimeFormatW and GetDateFormatW with the US English locale's formats and names, and
// format pictures.
#include <array>
#include <string>
#include <vector>

#include "platform/kernel.h"
#include "platform/kernel/calendar.h"

namespace platform {
namespace {

// Times and dates are turned into text by expanding a format picture, either the caller's or one
// of the built-in US English ones. The public functions check locale, flags and values, fill in
// the current local time when none is given, and hand over to Format. There the picture is parsed
// into field and literal pieces, time flags remove some of them, and the rest are expanded into a
// string. The string reaches the caller's buffer only when it fits whole. A return of 0 means
// failure, since a success counts at least the terminator.
constexpr char16_t kTimeFormat[] = u"h:mm:ss tt";
constexpr char16_t kShortDateFormat[] = u"M/d/yyyy";
constexpr char16_t kLongDateFormat[] = u"dddd, MMMM dd, yyyy";

constexpr std::array<const char16_t*, 7> kDayNames = {u"Sunday",   u"Monday", u"Tuesday", u"Wednesday",
                                                      u"Thursday", u"Friday", u"Saturday"};
constexpr std::array<const char16_t*, 7> kDayAbbreviations = {u"Sun", u"Mon", u"Tue", u"Wed",
                                                              u"Thu", u"Fri", u"Sat"};
constexpr std::array<const char16_t*, 12> kMonthNames = {u"January",   u"February", u"March",    u"April",
                                                         u"May",       u"June",     u"July",     u"August",
                                                         u"September", u"October",  u"November", u"December"};
constexpr std::array<const char16_t*, 12> kMonthAbbreviations = {
    u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun", u"Jul", u"Aug", u"Sep", u"Oct", u"Nov", u"Dec"};

constexpr DWORD kTimeFlags = LOCALE_NOUSEROVERRIDE | TIME_NOMINUTESORSECONDS | TIME_NOSECONDS |
                             TIME_NOTIMEMARKER | TIME_FORCE24HOURFORMAT;
constexpr DWORD kDateFlags = LOCALE_NOUSEROVERRIDE | DATE_SHORTDATE | DATE_LONGDATE;
constexpr LCID kLocaleNeutral = 0;
constexpr LCID kLocaleInvariant = 0x7F;
constexpr LCID kLocaleEnglishUs = 0x409;

enum class Picture { Time, Date };

// One piece of a picture: a field (a letter repeated `count` times) or literal text.
struct Piece {
    char16_t letter = 0;  // 0 for literal text
    size_t count = 0;
    std::u16string text;
};

// Case matters: h is the 12-hour and H the 24-hour clock, and m is minutes in a time while M is
// the month in a date. A letter that belongs to the other kind of picture is plain text.
bool IsFieldLetter(Picture picture, char16_t c) {
    if (picture == Picture::Time) return c == u'h' || c == u'H' || c == u'm' || c == u's' || c == u't';
    return c == u'd' || c == u'M' || c == u'y';
}

void AppendLiteral(std::vector<Piece>& pieces, std::u16string_view text) {
    // Neighbouring literals are merged, so two literal pieces never stand side by side in a parsed
    // picture. ApplyTimeFlags depends on this to drop a whole separator as one piece.
    if (pieces.empty() || pieces.back().letter != 0) pieces.emplace_back();
    pieces.back().text.append(text);
}

// Text in single quotes is literal; two single quotes give one, inside quotes or out.
std::vector<Piece> ParsePicture(Picture picture, std::u16string_view format) {
    std::vector<Piece> pieces;
    size_t i = 0;
    while (i < format.size()) {
        char16_t c = format[i];
        if (c == u'\'') {
            // This test comes first, so a doubled quote outside quoted text gives a quote
            // character instead of an empty quoted section.
            if (i + 1 < format.size() && format[i + 1] == u'\'') {
                AppendLiteral(pieces, u"'");
                i += 2;
                continue;
            }
            std::u16string quoted;
            // A section with no closing quote runs to the end of the format. "h 'o''clock'" yields
            // the field h and the literal " o'clock".
            for (++i; i < format.size(); ++i) {
                if (format[i] != u'\'') {
                    quoted.push_back(format[i]);
                } else if (i + 1 < format.size() && format[i + 1] == u'\'') {
                    quoted.push_back(u'\'');
                    ++i;
                } else {
                    ++i;
                    break;
                }
            }
            AppendLiteral(pieces, quoted);
            continue;
        }
        if (!IsFieldLetter(picture, c)) {
            AppendLiteral(pieces, format.substr(i, 1));
            ++i;
            continue;
        }
        // The length of the run selects the style later, so "dddd" is one piece with count 4.
        size_t run = 1;
        while (i + run < format.size() && format[i + run] == c) ++run;
        pieces.push_back(Piece{c, run, {}});
        i += run;
    }
    return pieces;
}

// Drops the fields the flags leave out, each with the separator before it (or, for a field
// that comes first, the one after it): "h:mm:ss tt" without seconds is "h:mm tt".
void ApplyTimeFlags(std::vector<Piece>& pieces, DWORD flags) {
    // Leaving out minutes leaves out seconds too, so either flag drops an s field.
    auto dropped = [flags](const Piece& piece) {
        switch (piece.letter) {
            case u'm':
                return (flags & TIME_NOMINUTESORSECONDS) != 0;
            case u's':
                return (flags & (TIME_NOMINUTESORSECONDS | TIME_NOSECONDS)) != 0;
            case u't':
                return (flags & TIME_NOTIMEMARKER) != 0;
            default:
                return false;
        }
    };
    std::vector<Piece> kept;
    // Set only while nothing has been kept and a field was dropped. For "tt h:mm" without the
    // marker, it removes the space and leaves "h:mm".
    bool dropNextLiteral = false;
    for (Piece& piece : pieces) {
        if (piece.letter == 0) {
            if (!dropNextLiteral) kept.push_back(std::move(piece));
            dropNextLiteral = false;
            continue;
        }
        dropNextLiteral = false;
        if (!dropped(piece)) {
            // Only the letter changes, so "hh" becomes "HH" and keeps its two digits. The AM/PM
            // marker stays unless its own flag drops it.
            if (piece.letter == u'h' && (flags & TIME_FORCE24HOURFORMAT)) piece.letter = u'H';
            kept.push_back(std::move(piece));
            continue;
        }
        // With TIME_NOMINUTESORSECONDS, "h:mm:ss tt" loses each colon along with the field after
        // it and becomes "h tt".
        if (!kept.empty() && kept.back().letter == 0) {
            kept.pop_back();
        } else if (kept.empty()) {
            dropNextLiteral = true;
        }
    }
    // The kept pieces were moved out of the old list, so it has to be replaced as a whole.
    pieces = std::move(kept);
}

void AppendNumber(std::u16string& out, unsigned value, size_t minimumDigits) {
    // Digits are produced lowest first and written out backwards. Eight places are ample for the
    // 16-bit SYSTEMTIME fields passed in.
    char16_t digits[8];
    size_t count = 0;
    do {
        digits[count++] = char16_t(u'0' + value % 10);
        value /= 10;
    } while (value != 0 && count < sizeof digits / sizeof digits[0]);
    for (size_t i = count; i < minimumDigits; ++i) out.push_back(u'0');
    while (count != 0) out.push_back(digits[--count]);
}

void AppendField(std::u16string& out, const Piece& piece, const SYSTEMTIME& t) {
    const bool two = piece.count >= 2;
    switch (piece.letter) {
        case u'h':
            // Hours 0 and 12 both show as 12, and 13 shows as 1.
            AppendNumber(out, t.wHour % 12 == 0 ? 12 : t.wHour % 12, two ? 2 : 1);
            break;
        case u'H':
            AppendNumber(out, t.wHour, two ? 2 : 1);
            break;
        case u'm':
            AppendNumber(out, t.wMinute, two ? 2 : 1);
            break;
        case u's':
            AppendNumber(out, t.wSecond, two ? 2 : 1);
            break;
        case u't':
            out.append(two ? (t.wHour < 12 ? u"AM" : u"PM") : (t.wHour < 12 ? u"A" : u"P"));
            break;
        case u'd':
            if (piece.count <= 2) {
                AppendNumber(out, t.wDay, piece.count);
            } else {
                // The weekday is worked out from the date itself, so the caller's wDayOfWeek has
                // no effect on the text.
                WORD day = DayOfWeek(t.wYear, t.wMonth, t.wDay);
                out.append(piece.count == 3 ? kDayAbbreviations[day] : kDayNames[day]);
            }
            break;
        case u'M':
            if (piece.count <= 2) {
                AppendNumber(out, t.wMonth, piece.count);
            } else {
                // Months count from 1 and the tables from 0; the date must already be validated
                // for this index to stay in range.
                out.append(piece.count == 3 ? kMonthAbbreviations[t.wMonth - 1] : kMonthNames[t.wMonth - 1]);
            }
            break;
        case u'y':
            // For 2005, "y" gives 5 and "yy" gives 05; three or more letters give 2005.
            if (piece.count <= 2) {
                AppendNumber(out, t.wYear % 100, piece.count);
            } else {
                AppendNumber(out, t.wYear, 4);
            }
            break;
        default:
            break;
    }
}

bool IsKnownLocale(LCID locale) {
    return locale == LOCALE_USER_DEFAULT || locale == LOCALE_SYSTEM_DEFAULT || locale == kLocaleEnglishUs ||
           locale == kLocaleNeutral || locale == kLocaleInvariant;
}

int Fail(DWORD error) {
    SetLastError(error);
    return 0;
}

// Copies the text with its terminator; a size of 0 asks for the size needed.
int Deliver(const std::u16string& text, LPWSTR out, int outSize) {
    const size_t needed = text.size() + 1;
    if (outSize == 0) return int(needed);
    // The check precedes any copying, so a buffer that is too small is left untouched.
    if (size_t(outSize) < needed) return Fail(ERROR_INSUFFICIENT_BUFFER);
    text.copy(out, text.size());
    out[text.size()] = 0;
    return int(needed);
}

int Format(Picture picture, DWORD flags, const SYSTEMTIME& time, std::u16string_view format, LPWSTR out,
           int outSize) {
    std::vector<Piece> pieces = ParsePicture(picture, format);
    if (picture == Picture::Time) ApplyTimeFlags(pieces, flags);
    std::u16string text;
    for (const Piece& piece : pieces) {
        if (piece.letter == 0) {
            text.append(piece.text);
        } else {
            AppendField(text, piece, time);
        }
    }
    return Deliver(text, out, outSize);
}

}  // namespace
}  // namespace platform

int GetTimeFormatW(LCID locale, DWORD flags, const SYSTEMTIME* time, LPCWSTR format, LPWSTR out,
                   int outSize) {
    // A null buffer is accepted only with size 0, which asks for the length.
    if (!platform::IsKnownLocale(locale) || outSize < 0 || (outSize > 0 && !out)) {
        return platform::Fail(ERROR_INVALID_PARAMETER);
    }
    // LOCALE_NOUSEROVERRIDE is refused beside a caller's picture, while the flags that drop fields
    // still work on one.
    if ((flags & ~platform::kTimeFlags) || (format && (flags & LOCALE_NOUSEROVERRIDE))) {
        return platform::Fail(ERROR_INVALID_FLAGS);
    }
    SYSTEMTIME now;
    if (!time) {
        GetLocalTime(&now);
        time = &now;
    }
    // Only the time fields are checked; the date part may hold anything, because time pictures
    // never read it.
    if (time->wHour >= 24 || time->wMinute >= 60 || time->wSecond >= 60 || time->wMilliseconds >= 1000) {
        return platform::Fail(ERROR_INVALID_PARAMETER);
    }
    return platform::Format(platform::Picture::Time, flags, *time, format ? format : platform::kTimeFormat,
                            out, outSize);
}

int GetDateFormatW(LCID locale, DWORD flags, const SYSTEMTIME* date, LPCWSTR format, LPWSTR out,
                   int outSize) {
    if (!platform::IsKnownLocale(locale) || outSize < 0 || (outSize > 0 && !out)) {
        return platform::Fail(ERROR_INVALID_PARAMETER);
    }
    // Every accepted date flag concerns the choice of a built-in format, so none may accompany a
    // caller's picture, and long and short exclude each other.
    if ((flags & ~platform::kDateFlags) || (flags & DATE_SHORTDATE && flags & DATE_LONGDATE) ||
        (format && (flags & platform::kDateFlags))) {
        return platform::Fail(ERROR_INVALID_FLAGS);
    }
    SYSTEMTIME day;
    if (date) {
        // Only year, month and day are carried over. The zeroed time fields keep an invalid hour
        // in the caller's structure from failing the validity check.
        day = SYSTEMTIME{date->wYear, date->wMonth, 0, date->wDay, 0, 0, 0, 0};
        if (!platform::IsValidSystemTime(day)) return platform::Fail(ERROR_INVALID_PARAMETER);
    } else {
        GetLocalTime(&day);
    }
    // Without a picture or a length flag, the short format is used.
    if (!format) format = (flags & DATE_LONGDATE) ? platform::kLongDateFormat : platform::kShortDateFormat;
    return platform::Format(platform::Picture::Date, flags, day, format, out, outSize);
}

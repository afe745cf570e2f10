/*
 * Maps a code-page number to a row of a fixed compile-time table, which holds the iconv name,
 * kind, largest character size and lead-byte ranges, and tells whether this machine can convert
 * it. FindCodePage turns the symbolic numbers into real ones, then bisects the table, whose
 * strictly ascending order is checked at compile time. IsAvailable takes a row of that same table
 * and uses its position to index a list of probe results, built by trying iconv on each row at the
 * first call that needs it.
 */
#include "platform/kernel/codepage_table.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <vector>

#include "platform/codepage.h"
#include "platform/kernel/codepage_converters.h"

namespace platform {
namespace {

using enum CodePageKind;

// Lead-byte ranges as the device platform's own tables report them (wider than the ranges
// glibc happens to use for 949, 950 and 1361, which leave some unassigned leads out).
constexpr ByteRange kShiftJisLeads[] = {{0x81, 0x9F}, {0xE0, 0xFC}};
constexpr ByteRange kFullLeads[] = {{0x81, 0xFE}};
// 0xD4 to 0xD7 and 0xDF fall between the ranges, so IsLeadByte answers false for them.
constexpr ByteRange kJohabLeads[] = {{0x84, 0xD3}, {0xD8, 0xDE}, {0xE0, 0xF9}};
// 0x8E stands alone because in EUC-JP it introduces a half-width katakana byte. 0x8F, which opens
// three-byte characters there, is outside both ranges, and the rows using them report at most two
// bytes per character.
constexpr ByteRange kEucJpLeads[] = {{0x8E, 0x8E}, {0xA1, 0xFE}};
constexpr ByteRange kEucLeads[] = {{0xA1, 0xFE}};
// T.61 and ISO 6937 put a non-spacing diacritic byte before the letter it marks.
constexpr ByteRange kDiacriticLeads[] = {{0xC1, 0xCF}};

constexpr CodePageInfo Single(UINT number, const char* name) {
    return {number, name, kSingleByte, 1, {}};
}
// Differs from Single only in the kind, which makes DefaultChar return 0x6F instead of 0x3F.
constexpr CodePageInfo Ebcdic(UINT number, const char* name) {
    return {number, name, kEbcdic, 1, {}};
}
// The row keeps only a view of the ranges, so the array passed in must live as long as the table,
// as the namespace-scope constants above do.
constexpr CodePageInfo Double(UINT number, const char* name, std::span<const ByteRange> leads) {
    return {number, name, kDoubleByte, 2, leads};
}
// No ranges are stored, so IsLeadByte is false for every byte even though a character may take up
// to maxCharSize bytes.
constexpr CodePageInfo Multi(UINT number, const char* name, BYTE maxCharSize) {
    return {number, name, kMultiByte, maxCharSize, {}};
}

// Code pages whose glibc counterpart is missing are absent: 720, 10001-10006, 10008, 10010,
// 10021, 10081, 10082, 20000-20005, 20105, 20833, 20838, 20924, 29001, 50222, 52936 and
// 57002-57011.
constexpr CodePageInfo kCodePages[] = {
    Single(437, "CP437"),
    Single(737, "CP737"),
    Single(775, "CP775"),
    Single(850, "CP850"),
    Single(852, "CP852"),
    Single(855, "CP855"),
    Single(857, "CP857"),
    Single(858, "CP858"),
    Single(860, "CP860"),
    Single(861, "CP861"),
    Single(862, "CP862"),
    Single(863, "CP863"),
    Single(864, "CP864"),
    Single(865, "CP865"),
    Single(866, "CP866"),
    Single(869, "CP869"),
    Ebcdic(870, "IBM870"),
    Single(874, "CP874"),
    Ebcdic(875, "IBM875"),
    Double(932, "CP932", kShiftJisLeads),
    Double(936, "CP936", kFullLeads),
    Double(949, "CP949", kFullLeads),
    Double(950, "CP950", kFullLeads),
    Ebcdic(1026, "IBM1026"),
    Ebcdic(1047, "IBM1047"),
    Ebcdic(1140, "IBM1140"),
    Ebcdic(1141, "IBM1141"),
    Ebcdic(1142, "IBM1142"),
    Ebcdic(1143, "IBM1143"),
    Ebcdic(1144, "IBM1144"),
    Ebcdic(1145, "IBM1145"),
    Ebcdic(1146, "IBM1146"),
    Ebcdic(1147, "IBM1147"),
    Ebcdic(1148, "IBM1148"),
    Ebcdic(1149, "IBM1149"),
    Single(1250, "CP1250"),
    Single(1251, "CP1251"),
    Single(1252, "CP1252"),
    Single(1253, "CP1253"),
    Single(1254, "CP1254"),
    Single(1255, "CP1255"),
    Single(1256, "CP1256"),
    Single(1257, "CP1257"),
    Single(1258, "CP1258"),
    Double(1361, "JOHAB", kJohabLeads),
    Single(10000, "MACINTOSH"),
    Single(10007, "MAC-CYRILLIC"),
    Single(10017, "MAC-UK"),
    Single(10029, "MAC-CENTRALEUROPE"),
    Single(10079, "MAC-IS"),
    Single(20106, "DIN_66003"),
    Single(20107, "SEN_850200_B"),
    Single(20108, "NS_4551-1"),
    Single(20127, "ANSI_X3.4-1968"),
    Double(20261, "T.61-8BIT", kDiacriticLeads),
    Double(20269, "ISO_6937", kDiacriticLeads),
    Ebcdic(20273, "IBM273"),
    Ebcdic(20277, "IBM277"),
    Ebcdic(20278, "IBM278"),
    Ebcdic(20280, "IBM280"),
    Ebcdic(20284, "IBM284"),
    Ebcdic(20285, "IBM285"),
    Ebcdic(20290, "IBM290"),
    Ebcdic(20297, "IBM297"),
    Ebcdic(20420, "IBM420"),
    Ebcdic(20423, "IBM423"),
    Ebcdic(20424, "IBM424"),
    Single(20866, "KOI8-R"),
    Ebcdic(20871, "IBM871"),
    Ebcdic(20880, "IBM880"),
    Ebcdic(20905, "IBM905"),
    Double(20932, "EUC-JP", kEucJpLeads),
    Double(20936, "GB2312", kEucLeads),
    Double(20949, "EUC-KR", kEucLeads),
    Ebcdic(21025, "IBM1025"),
    Single(21866, "KOI8-U"),
    Single(28591, "ISO-8859-1"),
    Single(28592, "ISO-8859-2"),
    Single(28593, "ISO-8859-3"),
    Single(28594, "ISO-8859-4"),
    Single(28595, "ISO-8859-5"),
    Single(28596, "ISO-8859-6"),
    Single(28597, "ISO-8859-7"),
    Single(28598, "ISO-8859-8"),
    Single(28599, "ISO-8859-9"),
    Single(28603, "ISO-8859-13"),
    Single(28605, "ISO-8859-15"),
    Single(38598, "ISO-8859-8"),  // logical order: the same bytes as 28598
    Multi(50220, "ISO-2022-JP", 5),
    // Half-width katakana as ESC ( I: glibc decodes and encodes that only in its JIS X 0213 variant.
    Multi(50221, "ISO-2022-JP-3", 5),
    Multi(50225, "ISO-2022-KR", 5),
    Multi(50227, "ISO-2022-CN", 5),
    Double(51932, "EUC-JP", kEucJpLeads),
    Double(51936, "GB2312", kEucLeads),
    Double(51949, "EUC-KR", kEucLeads),
    Multi(54936, "GB18030", 4),
    Multi(65000, "UTF-7", 5),
    Multi(65001, "UTF-8", 4),
};

// Compares each row with the one before it, hence the start at 1. Equal numbers fail too, so a
// duplicate row stops the build just as a misplaced one does.
constexpr bool Ascending() {
    for (size_t i = 1; i < std::size(kCodePages); ++i)
        if (kCodePages[i - 1].number >= kCodePages[i].number) return false;
    return true;
}
static_assert(Ascending(), "FindCodePage searches the table by bisection");

// Opens a descriptor each way and closes it at once. iconv_open takes the target name first, so
// direction 0 tests decoding to wide characters and direction 1 tests encoding from them.
bool OpensBothWays(const char* name) {
    for (int direction = 0; direction < 2; ++direction) {
        iconv_t cd = direction == 0 ? iconv_open(kIconvWideName, name) : iconv_open(name, kIconvWideName);
        // iconv_open reports failure as -1, not null. The first direction's descriptor is already
        // closed when the second one fails.
        if (cd == iconv_t(-1)) return false;
        iconv_close(cd);
    }
    return true;
}

}  // namespace

// The span views static storage and stays valid for the whole run. It includes rows for which
// IsAvailable is false.
std::span<const CodePageInfo> KnownCodePages() {
    return kCodePages;
}

const CodePageInfo* FindCodePage(UINT codePage) {
    switch (codePage) {
        case CP_ACP:
        case CP_THREAD_ACP:
            codePage = GetACP();
            break;
        case CP_OEMCP:
            codePage = GetOEMCP();
            break;
        case CP_MACCP:
            codePage = 10000;
            break;
        default:
            break;
    }
    const CodePageInfo* end = std::end(kCodePages);
    // The search yields the first row whose number is not below the wanted one, so equality must
    // still be checked: 1000 lands on 1026 and gives null. 65002 is past the last row, so the end
    // test has to come before the row is read.
    const CodePageInfo* found =
        std::lower_bound(std::begin(kCodePages), end, codePage,
                         [](const CodePageInfo& info, UINT n) { return info.number < n; });
    return found != end && found->number == codePage ? found : nullptr;
}

bool IsAvailable(const CodePageInfo& info) {
    // UTF-8 and 1252 are converted without iconv.
    if (info.number == CP_UTF8 || info.number == 1252) return true;
    // The initializer runs once, even with concurrent first callers. It also probes the rows for
    // 1252 and UTF-8, whose results are not read, because the list needs one element per table row
    // for the index below to match.
    static const std::vector<bool> available = [] {
        std::vector<bool> result;
        for (const CodePageInfo& entry : kCodePages) result.push_back(OpensBothWays(entry.iconvName));
        return result;
    }();
    // The index is the row's distance from the table start, so `info` must be a reference into
    // kCodePages, as FindCodePage and KnownCodePages give; a copied CodePageInfo would index out
    // of bounds.
    return available[size_t(&info - std::begin(kCodePages))];
}

}  // namespace platform

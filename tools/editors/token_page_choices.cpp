// The choice lists of the token pages.
#include <cstdlib>

#include "app/settings/crypto_provider_choices.h"
#include "platform/codepage.h"
#include "platform/gdi.h"
#include "platform/text.h"
#include "ssh/crypto/crypto_engine.h"
#include "terminal/links/link_tapi.h"
#include "terminal/screen/builtin_fonts.h"
#include "tools/editors/code_page_names.h"
#include "tools/editors/token_font_choices.h"
#include "tools/editors/token_pages.h"

namespace {

using Pair = IDvPropertyGridItem::ChoicePair;

constexpr UINT kDefaultText = 5023;  // "<default>"

// Each pair is the text shown and the number that stands for it. The number is independent of the
// position, so lines can be reordered, but changing a number changes what a stored value means.
constexpr Pair kProtocolPreferences[] = {{u"SSH2", 0}, {u"SSH2, if fails try SSH1", 1}, {u"SSH1", 2}};
constexpr Pair kSsh1Ciphers[] = {{u"blowfish", 6}, {u"3des", 3}, {u"des", 2}};
constexpr Pair kCompressionLevels[] = {{u"0 (Disable / No Compression)", 0},
                                       {u"1 (Fast, larger packet size)", 1},
                                       {u"2", 2},
                                       {u"3", 3},
                                       {u"4", 4},
                                       {u"5", 5},
                                       {u"6", 6},
                                       {u"7", 7},
                                       {u"8", 8},
                                       {u"9 (Slow, smaller packet size)", 9}};
constexpr Pair kProxyTypes[] = {{u"<none>", 0},   {u"HTTP", 1},    {u"SOCKS 4", 2},
                                {u"SOCKS 4a", 3}, {u"SOCKS 5", 4}, {u"SOCKS 5 (Username/Password Auth.)", 5}};
// The values are all 0 because this list feeds an editable combo, where the text itself counts.
// The answerback list below works the same way.
constexpr Pair kBaudRates[] = {{u"300", 0},   {u"600", 0},   {u"1200", 0},   {u"2400", 0},
                               {u"4800", 0},  {u"9600", 0},  {u"14400", 0},  {u"19200", 0},
                               {u"38400", 0}, {u"57600", 0}, {u"115200", 0}, {u"128000", 0}};
constexpr Pair kDataBits[] = {{u"8", 8}, {u"7", 7}, {u"6", 6}, {u"5", 5}, {u"4", 4}};
constexpr Pair kParities[] = {{u"None", 0}, {u"Odd", 1}, {u"Even", 2}, {u"Mark", 3}, {u"Space", 4}};
// The numbers are codes, not counts: 0 is one stop bit and 1 is one and a half. They match the
// Windows serial port constants, as the parity numbers do.
constexpr Pair kStopBits[] = {{u"1", 0}, {u"1.5", 1}, {u"2", 2}};
constexpr Pair kFlowControls[] = {{u"None", 0}, {u"Hardware", 1}, {u"Software (XON/XOFF)", 2}};
constexpr Pair kAnswerbacks[] = {{u"vt100", 0}, {u"ansi", 0}, {u"xterm-color", 0}, {u"xterm", 0}};
constexpr Pair kCaptureModes[] = {{u"None", 0}, {u"Raw Data", 1}, {u"Text Only", 2}};
constexpr Pair kNewlineLocal[] = {{u"Auto (CR)", 0}, {u"CR", 1}, {u"CR+LF", 2}, {u"LF", 3}};
// The numbers are the same as for the local side, but 0 differs: automatic means CR+LF here and CR
// there.
constexpr Pair kNewlineRemote[] = {{u"Auto (CR+LF)", 0}, {u"CR", 1}, {u"CR+LF", 2}, {u"LF", 3}};

// The pairs as the item's choices, the first one selected.
template <size_t N>
void SetList(IDvPropertyGridItem* item, const Pair (&pairs)[N]) {
    // The length is deduced from the array, so the count passed on cannot disagree with the table.
    item->SetChoices(pairs, int32_t(N), false);
    // Plain and editable items hand out their lists through different calls, so the item's type
    // decides which one is used.
    IDvChoiceList* list =
        item->type == GRID_ITEM_CHOICE ? item->GetChoiceList(true) : item->GetEditableChoiceList(true);
    if (list && list->count > 0) list->selected = 0;
}

// Reorders the pointers and leaves the entries in place. A selection is an index, so callers sort
// first and select afterwards.
void SortChoices(IDvChoiceList* list) {
    if (list && list->count > 1)
        std::qsort(list->entries, size_t(list->count), sizeof(IDvChoiceItem*), CompareChoiceText);
}

// The device id becomes the value of the choice. The list arrives through the `user` pointer, so
// no global is needed as it is for the code pages.
int AddModemDevice(LPCWSTR name, DWORD deviceId, void* user) {
    static_cast<IDvChoiceList*>(user)->Add(name, int32_t(deviceId));
    return 1;
}

void FillModemDevices(IDvPropertyGridItem* item) {
    IDvChoiceList* list = item->GetChoiceList(true);
    if (!list) return;
    list->Clear();
    IDvLink_TAPI::EnumerateModemDevices(&AddModemDevice, list);
    IDvWideString text;
    // Added even when no modem is found, so the list has at least one entry and index 0 below is
    // valid.
    list->Add(text.LoadResourceText(kDefaultText, false), -2);
    SortChoices(list);
    list->selected = 0;
}

// Set only while FillCodePages enumerates and null otherwise. Two fills must not run at the same
// time, as they would share it.
IDvChoiceList* g_codePageTarget = nullptr;  // EnumSystemCodePagesW's procedure takes no context

void AddCodePage(IDvChoiceList* list, UINT codePage) {
    // Skips a code page already listed, since the UTF ones may come both from the enumeration and
    // from the explicit loop in FillCodePages.
    for (int32_t i = 0; i < list->count; ++i)
        if (list->entries[i]->value == int32_t(codePage)) return;
    WCHAR text[128];
    if (LPCWSTR name = FindCodePageName(codePage))
        wsprintfW(text, u"%s [%u]", name, codePage);
    else
        wsprintfW(text, u"CP-%u", codePage);
    list->Add(text, int32_t(codePage));
}

// The system passes the number as decimal text. TRUE keeps the enumeration going, even when an
// entry is skipped.
BOOL AddInstalledCodePage(LPWSTR number) {
    if (g_codePageTarget && number) AddCodePage(g_codePageTarget, UINT(_wtol(number)));
    return TRUE;
}

void FillCodePages(IDvPropertyGridItem* item) {
    IDvChoiceList* list = item->GetChoiceList(true);
    if (!list) return;
    list->Clear();
    g_codePageTarget = list;
    EnumSystemCodePagesW(&AddInstalledCodePage, CP_INSTALLED);
    g_codePageTarget = nullptr;
    // UTF-7 and UTF-8 are tried by number in case the enumeration leaves them out, and are added
    // only where the system supports them.
    for (UINT utf : {65000u, 65001u})
        if (IsValidCodePage(utf)) AddCodePage(list, utf);
    SortChoices(list);
    // Selects by value and after sorting, as the default's position depends on which code pages
    // are installed.
    list->SelectValue(DEFAULT_CODE_PAGE);
}

// The caller chooses the algorithm by passing the function that lists its providers; the rest is
// the same for all of them.
void FillEngine(IDvPropertyGridItem* item, int32_t (*listProviders)(IDvStringArray&)) {
    IDvStringArray providers;
    listProviders(providers);
    FillCryptoProviderChoices(item, providers);
}

}  // namespace

// Replaces the whole list, so it can be called again whenever the check box changes. An earlier
// selection is not kept: the first name in sorted order is selected, or -1 when there is none.
void FillTokenFontNames(IDvPropertyGridItem* item, bool builtIn) {
    IDvChoiceList* list = item ? item->GetChoiceList(true) : nullptr;
    if (!list) return;
    list->Clear();
    if (builtIn) {
        for (int32_t i = 0; i < kBuiltInFontCount; ++i) {
            const IDvBuiltInFont* font = BuiltInFont(i);
            if (!font) continue;
            // Font 1 at 9 points becomes 1 + 9 * 65536 = 589825. The number is the font's index i
            // and not its place in the list, so neither the skipped fonts nor the sort below
            // disturbs it.
            list->Add(font->name, int32_t(uint32_t(i) | (uint32_t(GetBuiltInFontPointSize(i, 0)) << 16)));
        }
    } else {
        // With no family named, the system reports one font for each family. The value is 0 for
        // each, so only the text tells device fonts apart.
        EnumFontFamiliesW(
            nullptr, nullptr,
            [](const LOGFONTW* font, const TEXTMETRICW*, DWORD, LPARAM data) {
                reinterpret_cast<IDvChoiceList*>(data)->Add(font->lfFaceName, 0);
                return 1;
            },
            reinterpret_cast<LPARAM>(list));
    }
    SortChoices(list);
    list->selected = list->count > 0 ? 0 : -1;
}

// Called for each item as its page is built, before any stored value is loaded, so what is set
// here acts as the starting value. Ids without a case keep the item as built.
void FillTokenEditorChoices(IDvPropertyGridItem* item, int32_t id) {
    if (!item) return;
    switch (id) {
        case TOKEN_CONNECTION_TYPE:
            // Each pair is a string id and a value. The same ids name the groups of the connection
            // page, so a choice and its group share one text.
            item->SetChoicesFromStrings({{TOKEN_TCPIP, 0}, {TOKEN_COM, 5}, {TOKEN_MODEM, 6}});
            break;
        case TOKEN_DEFAULT_PROTOCOL:
            item->SetChoicesFromStrings({{TOKEN_SSH, 1}, {TOKEN_TELNET, 2}, {TOKEN_TCP_DIRECT, 3}});
            break;
        case TOKEN_SSH_PROTOCOL:
            SetList(item, kProtocolPreferences);
            break;
        case TOKEN_SSH1_CIPHER:
            SetList(item, kSsh1Ciphers);
            break;
        case TOKEN_SSH1_COMPRESSION:
            SetList(item, kCompressionLevels);
            break;
        case TOKEN_REMOTE_COPY:
            item->SetText(u"scp");
            break;
        case TOKEN_ENGINE_RNG:
            FillEngine(item, &ListRandomProviders);
            break;
        case TOKEN_ENGINE_AES:
            FillEngine(item, &ListAesProviders);
            break;
        case TOKEN_ENGINE_SHA1:
            FillEngine(item, &ListSha1Providers);
            break;
        case TOKEN_PROXY_TYPE:
            SetList(item, kProxyTypes);
            break;
        case TOKEN_PROXY_PASSWORD:
        case TOKEN_PASSWORD_SEND:
            // Adds the flag to those the item already has.
            item->flags |= GRID_ITEM_PASSWORD;
            break;
        case TOKEN_COM_PORT:
            item->value.number = 1;
            break;
        case TOKEN_COM_BAUD:
            SetList(item, kBaudRates);
            // SetList has just selected the first entry, 300, so the usual speed must be set after
            // it.
            item->SetValueText(u"9600");
            break;
        case TOKEN_COM_DATA_BITS:
            SetList(item, kDataBits);
            break;
        case TOKEN_COM_PARITY:
            SetList(item, kParities);
            break;
        case TOKEN_COM_STOP_BITS:
            SetList(item, kStopBits);
            break;
        case TOKEN_COM_FLOW:
            SetList(item, kFlowControls);
            break;
        case TOKEN_MODEM_DEVICE:
            FillModemDevices(item);
            break;
        case TOKEN_ANSWERBACK:
            SetList(item, kAnswerbacks);
            break;
        case TOKEN_CAPTURE:
            SetList(item, kCaptureModes);
            break;
        case TOKEN_NEWLINE_LOCAL:
            SetList(item, kNewlineLocal);
            break;
        case TOKEN_NEWLINE_REMOTE:
            SetList(item, kNewlineRemote);
            break;
        case TOKEN_FONT_NAME:
            // Starts with the device's fonts; the built-in ones replace them when this function's
            // other mode is asked for.
            FillTokenFontNames(item, false);
            break;
        case TOKEN_CODE_PAGE:
            FillCodePages(item);
            break;
        default:
            break;
    }
}

#include "app/session_address.h"

#include <string_view>

#include "app/command_argument.h"
#include "app/settings/data_home.h"
#include "platform/files.h"
#include "platform/files/name_fold.h"

namespace {

// Searched in this order; the key is the index + 1.
constexpr LPCWSTR kSchemes[] = {u"ab",   u"telnet", u"ssh", u"ssh2", u"ssh21",
                                u"ssh1", u"tcp",    u"com", u"phone"};
constexpr std::u16string_view kTokenExtension = u".pel";
constexpr std::u16string_view kSchemeSeparator = u"://";
constexpr std::u16string_view kProductMarker = u"\\Pelicanterm\\";
constexpr LPCWSTR kDataSubfolders[] = {u"address.book", u"options", u"keymap"};

using platform::files::EqualsNoCase;

// The view borrows the string's buffer, so it must not be used after that string changes or ends.
std::u16string_view View(const IDvWideString& text) {
    return {text.Text(), size_t(text.length)};
}

void Append(IDvWideString& out, std::u16string_view text) {
    out.Append(text.data(), int32_t(text.size()));
}

bool IsFolder(const IDvWideString& path) {
    const DWORD attributes = GetFileAttributesW(path.Text());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

void Trim(std::u16string_view& text) {
    while (!text.empty() && text.front() <= u' ') text.remove_prefix(1);
    while (!text.empty() && text.back() <= u' ') text.remove_suffix(1);
}

// A map name that is not a file becomes <base><folder>\<name>.inx.
void ResolveMapPath(IDvWideString& name, const IDvWideString& base, std::u16string_view folder) {
    // The built path is not tested: with the base "\Data\" a key map "vt" becomes
    // "\Data\keymap\vt.inx" whether or not that file exists.
    if (name.length == 0 || IsExistingFile(name.Text())) return;
    IDvWideString path(base.Text());
    Append(path, folder);
    Append(path, u"\\");
    path.Append(name.Text(), name.length);
    Append(path, u".inx");
    name.Assign(path.Text(), path.length);
}

}  // namespace

LPCWSTR GetUrlSchemeName(int key) {
    return key >= 1 && key <= int(std::size(kSchemes)) ? kSchemes[key - 1] : nullptr;
}

int ParseSessionArgument(IDvUrl& url, LPCWSTR text) {
    // The file test comes before URL parsing, so an existing file wins, and its whole path goes
    // into the host unsplit.
    if (IsExistingFile(text)) {
        url.Parse(nullptr);
        url.host.Assign(text, -1);
        return URL_SCHEME_ADDRESS_BOOK;
    }
    url.Parse(text);
    if (url.scheme.length > 0) {
        int key = URL_SCHEME_UNKNOWN;
        for (int i = 1; i <= int(std::size(kSchemes)); ++i)
            if (EqualsNoCase(View(url.scheme), kSchemes[i - 1])) key = i;
        if (key == URL_SCHEME_UNKNOWN) return URL_SCHEME_UNKNOWN;
        if (key != URL_SCHEME_ADDRESS_BOOK) return key;
    }
    // An address-book address, or a text without a scheme: "token" or "token:type".
    std::u16string_view rest = text ? std::u16string_view(text) : std::u16string_view();
    if (const size_t separator = rest.find(kSchemeSeparator); separator != std::u16string_view::npos)
        rest.remove_prefix(separator + kSchemeSeparator.size());
    // Parsing may have filled these fields from the same text. The scheme stays, because OpenToken
    // reads it later.
    url.user.Assign(nullptr, 0);
    url.password.Assign(nullptr, 0);
    url.path.Assign(nullptr, 0);
    url.port.Assign(nullptr, 0);
    const size_t colon = rest.find(u':');
    url.host.Assign(rest.data(), int32_t(rest.substr(0, colon).size()));
    if (colon != std::u16string_view::npos) {
        std::u16string_view port = rest.substr(colon + 1);
        Trim(port);
        url.port.Assign(port.data(), int32_t(port.size()));
    }
    return URL_SCHEME_ADDRESS_BOOK;
}

LinkType ForcedLinkType(const IDvWideString& portText) {
    const std::u16string_view text = View(portText);
    if (EqualsNoCase(text, u"telnet")) return LINK_TELNET;
    if (EqualsNoCase(text, u"ssh")) return LINK_SSH;
    if (EqualsNoCase(text, u"tcp")) return LINK_TCPDIRECT;
    return LINK_NONE;
}

void MakeAddressBookUrl(const IDvOptions& options, IDvWideString& path) {
    IDvWideString folder;
    BuildDataPath(options, DATA_ADDRESS_BOOK, folder);
    // The trailing backslash makes the prefix test end at a folder boundary: "\Book\" matches
    // "\Book\a.pel" but not "\Books\a.pel".
    folder.EnsureTrailingChar(u'\\');
    std::u16string_view rest = View(path);
    if (rest.size() >= size_t(folder.length) &&
        EqualsNoCase(rest.substr(0, size_t(folder.length)), View(folder)))
        rest.remove_prefix(size_t(folder.length));
    while (!rest.empty() && (rest.front() == u'\\' || rest.front() == u'/')) rest.remove_prefix(1);
    if (rest.size() >= kTokenExtension.size() &&
        EqualsNoCase(rest.substr(rest.size() - kTokenExtension.size()), kTokenExtension))
        rest.remove_suffix(kTokenExtension.size());
    IDvWideString out(GetUrlSchemeName(URL_SCHEME_ADDRESS_BOOK));
    Append(out, kSchemeSeparator);
    const int32_t start = out.length;
    Append(out, rest);
    for (int32_t i = start; i < out.length; ++i)
        if (out.data[i] == u'\\') out.data[i] = u'/';
    path.Assign(out.Text(), out.length);
}

void ResolveAddressBookPath(const IDvOptions& options, IDvWideString& text) {
    for (int32_t i = 0; i < text.length; ++i)
        if (text.data[i] == u'/') text.data[i] = u'\\';
    if (text.length == 0 || text.data[0] == u'\\' || IsExistingFile(text.Text())) return;
    IDvWideString candidate;
    BuildDataPath(options, DATA_ADDRESS_BOOK, candidate);
    Append(candidate, u"\\");
    candidate.Append(text.Text(), text.length);
    // The name is tried as written first, so "server.pel" and "server" both find server.pel.
    if (!IsExistingFile(candidate.Text())) Append(candidate, kTokenExtension);
    if (IsExistingFile(candidate.Text())) text.Assign(candidate.Text(), candidate.length);
}

bool FindTokenDataFolder(const IDvOptions& options, IDvWideString& out, LPCWSTR tokenPath) {
    const std::u16string_view path = tokenPath ? std::u16string_view(tokenPath) : std::u16string_view();
    // A marker whose subfolders are incomplete does not end the search; it goes on one character
    // later, for a product folder nested deeper in the path.
    for (size_t at = path.find(kProductMarker); at != std::u16string_view::npos;
         at = path.find(kProductMarker, at + 1)) {
        const size_t end = at + kProductMarker.size();
        bool complete = true;
        for (LPCWSTR subfolder : kDataSubfolders) {
            IDvWideString folder;
            folder.Assign(path.data(), int32_t(end));
            Append(folder, subfolder);
            complete = complete && IsFolder(folder);
        }
        if (complete) {
            // The closing backslash is left out: "\Card\Pelicanterm\address.book\a.pel" gives
            // "\Card\Pelicanterm".
            out.Assign(path.data(), int32_t(end - 1));
            return true;
        }
    }
    BuildDataPath(options, DATA_PRODUCT, out);
    return false;
}

void ResolveSessionMapPaths(const IDvOptions& options, IDvSessionConfig& config, LPCWSTR tokenPath) {
    IDvWideString base;
    // The result can be ignored, since the base is filled in both cases.
    FindTokenDataFolder(options, base, tokenPath);
    Append(base, u"\\");
    ResolveMapPath(config.terminal.keyMap, base, u"keymap");
    ResolveMapPath(config.terminal.colorMap, base, u"colormap");
}

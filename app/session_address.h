// Session addresses: a token file path, an address-book address ("ab://Work/server" with an
// optional ":ssh", ":telnet" or ":tcp" that forces the token's link type), or a session URL of
// one of the schemes below.
#pragma once

#include "app/settings/options.h"
#include "net/url.h"
#include "terminal/session/session_settings.h"

enum UrlScheme : int {
    URL_SCHEME_UNKNOWN = -1,
    URL_SCHEME_ADDRESS_BOOK = 1,
    URL_SCHEME_TELNET = 2,
    URL_SCHEME_SSH = 3,
    URL_SCHEME_SSH2 = 4,
    URL_SCHEME_SSH21 = 5,
    URL_SCHEME_SSH1 = 6,
    URL_SCHEME_TCP = 7,
    URL_SCHEME_COM = 8,
    URL_SCHEME_PHONE = 9,
};

// The scheme text of a key, or null for keys outside 1 to 9.
LPCWSTR GetUrlSchemeName(int key);
// URL_SCHEME_ADDRESS_BOOK for a token file or an address-book address (the token's address in
// url.host, a forced type in url.port), a key from 2 to 9 for a session URL, URL_SCHEME_UNKNOWN
// for a scheme not in the table.
int ParseSessionArgument(IDvUrl& url, LPCWSTR text);
// The link type that the text after an address-book address's colon forces, or LINK_NONE.
LinkType ForcedLinkType(const IDvWideString& portText);

// A token path in the address book as an address-book address ("ab://Work/server").
void MakeAddressBookUrl(const IDvOptions& options, IDvWideString& path);
// The reverse: the token file that an address-book address names, when one exists; otherwise
// the text is left as it is (with backslashes).
void ResolveAddressBookPath(const IDvOptions& options, IDvWideString& text);
// The data home around a token: the folder holding the first "\Pelicanterm\" of the path that
// has the address.book, options and keymap subfolders. Without one, the current product folder
// and false.
bool FindTokenDataFolder(const IDvOptions& options, IDvWideString& out, LPCWSTR tokenPath);
// Key-map and colour-map names of the configuration that are not files become files of the
// token's data home.
void ResolveSessionMapPaths(const IDvOptions& options, IDvSessionConfig& config, LPCWSTR tokenPath);

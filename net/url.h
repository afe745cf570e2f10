// A session address ("ssh://user:password@host:22/path", "telnet://host", "host:23") split into
// its six parts.
#pragma once

#include "common/strings.h"

struct IDvUrl {
    IDvWideString scheme;
    IDvWideString user;
    IDvWideString password;
    IDvWideString host;
    IDvWideString port;
    IDvWideString path;

    // Replaces the six parts by those of the text (null: all empty). Never fails: a part the
    // text does not have is left empty. The last '@' is searched before the path is cut off, so
    // an '@' in the path also ends a user part; the port is what follows the last ':'.
    void Parse(LPCWSTR text);
};

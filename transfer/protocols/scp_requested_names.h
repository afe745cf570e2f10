// The names an SCP download asked for. The server chooses the names it sends; at the top of
// the local folder only the last component of a requested path is taken, or, for a request
// with wildcards, a name the same pattern matches (as the remote shell would: case counts,
// '*', '?', '[...]' and '\' quoting). What a requested folder holds is checked by the records'
// nesting, not here.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/types.h"

class IDvScpRequestedNames {
  public:
    // Remembers the last component of a remote path ('/' separated; trailing '/' ignored).
    void Add(LPCWSTR remotePath);
    // True when a top-level name from the server matches one of the requests.
    bool Allows(std::u16string_view name) const;

  private:
    std::vector<std::u16string> patterns_;
};

// A POSIX shell pattern against one name (no special meaning for '/' or a leading '.').
bool MatchesShellPattern(std::u16string_view pattern, std::u16string_view name);

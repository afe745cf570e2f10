/*
 * Releases what the link options own: the auto-login record with delete and the startup macro with
 * std::free.
 */
#include "terminal/links/link_options.h"

#include <cstdlib>
#include <cstring>

IDvAutoLogin::~IDvAutoLogin() {
    if (passwordResponse.data != nullptr)
        std::memset(passwordResponse.data, 0, sizeof(WCHAR) * size_t(passwordResponse.capacity));
}

IDvLinkOptions::~IDvLinkOptions() {
    delete autoLogin;
    std::free(startupMacro);
}

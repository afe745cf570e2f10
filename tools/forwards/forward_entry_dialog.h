// One forward entry of a port-forwarding token, edited in its fields: a local or remote
// forward as its port (with an optional bind host in front), target address and target port;
// a dynamic (SOCKS) forward as its port alone.
#pragma once

#include <cstdint>

#include "common/settings/grid_dialog.h"
#include "common/strings.h"

// The three kinds, as the token editor's groups hold them.
constexpr int32_t FORWARD_DYNAMIC = 0;
constexpr int32_t FORWARD_LOCAL = 1;
constexpr int32_t FORWARD_REMOTE = 2;

// Item ids; each is also its label's string id.
constexpr int32_t FORWARD_LOCAL_GROUP = 6621;
constexpr int32_t FORWARD_REMOTE_HOST = 6622;
constexpr int32_t FORWARD_DYNAMIC_GROUP = 6623;
constexpr int32_t FORWARD_REMOTE_GROUP = 6624;
constexpr int32_t FORWARD_DESTINATION_HOST = 6625;
constexpr int32_t FORWARD_LOCAL_PORT = 6631;
constexpr int32_t FORWARD_REMOTE_PORT = 6632;
constexpr int32_t FORWARD_ADDRESS = 6633;
constexpr int32_t FORWARD_PORT = 6634;

// The fields of an entry: a local or remote one splits at its last colon (the target port)
// and the colon before it (the address); what is left, bind host included, is the first field.
// With fewer than two colons the whole text is the first field. A dynamic entry is its first
// field alone, "1080" when empty.
void SplitForwardEntry(int32_t type, LPCWSTR text, IDvWideString& first, IDvWideString& address,
                       int32_t& port);
// The entry of the fields: the first one trimmed; for local and remote forwards followed by
// ":", the trimmed address, ":" and the port.
void JoinForwardEntry(int32_t type, LPCWSTR first, LPCWSTR address, int32_t port, IDvWideString& out);

struct IDvForwardEntryDialog : IDvGridDialog {
    int32_t type;
    IDvWideString entry;  // in: the entry shown; out after OK: the entry of the fields

    IDvForwardEntryDialog(int32_t forwardType, LPCWSTR text);

    void OnInitDialog() override;
    void OnCommand(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
};

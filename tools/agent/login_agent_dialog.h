// The "Login Agent" dialog: the agent's entries with their type, fingerprint and label, adding
// keys from key files, removing entries, and the agent and agent-forwarding switches. Keys added
// go into the agent at once and are taken back by Cancel; removals wait for OK. Rows hold entry
// serial numbers, so an entry the engine forgets while the dialog runs is simply skipped.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/file_views/list_view.h"
#include "common/kit/dialog.h"
#include "common/strings.h"
#include "platform/shell.h"
#include "tools/agent/agent_list.h"

// The dialog's soft-key bar and commands.
constexpr UINT IDR_LOGIN_AGENT_MENUBAR = 1050;
constexpr WORD IDM_AGENT_TOGGLE = 1360;
constexpr WORD IDM_AGENT_ADD_KEYS = 1361;
constexpr WORD IDM_AGENT_REMOVE_SELECTED = 1362;
constexpr WORD IDM_AGENT_REMOVE_ALL = 1363;
constexpr WORD IDM_AGENT_FORWARDING = 1364;

struct IDvLoginAgentDialog : IDvDialog {
    // The application's list (made when the first key is added, freed when it ends empty).
    IDvLoginAgentDialog(std::unique_ptr<IDvAgentList>& agent, bool enabled, bool forwarding,
                        LPCWSTR keysFolder);

    // Runs the dialog; true on OK, with enabled and forwarding holding the switches.
    bool Run(HWND parent);
    INT_PTR OnMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;

    bool enabled;
    bool forwarding;

  private:
    void Open(HWND hwnd);
    void Layout(bool first);
    void Paint();
    void Title(IDvWideString& out) const;
    void AddRow(const IDvAgentEntry& entry);
    void OnInitMenuPopup(HMENU menu);
    void ShowContextMenu(const NMRGINFO* tapAndHold);
    void AddKeys();
    void AddKeyFile(const IDvWideString& path);
    void RemoveSelected();
    void RemoveAll();
    void Accept();
    int RowCount() const;

    std::unique_ptr<IDvAgentList>& agent_;
    IDvWideString keysFolder_;
    HWND window_ = nullptr;
    HWND menuBar_ = nullptr;
    IDvListView list_;
    SHACTIVATEINFO activateInfo_{sizeof(SHACTIVATEINFO), nullptr, 0, 0, 0, 0};
    std::vector<uint32_t> added_;    // serials of the entries this dialog added
    std::vector<uint32_t> removed_;  // serials of the rows removed, applied on OK
    int headerBottom_ = 0;
};

// The fingerprint text of an entry: MD5 as lower-case hexadecimal pairs joined by ':', over the
// modulus and exponent of an SSH1 identity, else over the key bytes as stored. Empty when an
// SSH1 identity is damaged.
void FormatAgentFingerprint(const IDvAgentEntry& entry, IDvWideString& out);

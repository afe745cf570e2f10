/*
 * Fills a file list with the entries of a remote folder read over SFTP. Open creates a client on
 * the session's SSH2 connection, takes a hold on the link and settles the start folder. Listing,
 * folder tests and link resolving go through that client and report failure once it is gone. Close
 * undoes Open and can be called repeatedly, as the caller, the destructor and a failed listing all
 * use it.
 */
#include "transfer/dialogs/sftp_folder_source.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text.h"
#include "transfer/dialogs/transfer_settings.h"
#include "transfer/protocols/scp_transfer.h"

namespace {

// The last row of a listing that reached a bound of the client.
constexpr LPCWSTR kListingCutShortText = u"(listing cut short)";

// A name the folder's paths may be joined with: one component, neither "." nor "..". The
// client drops other names already; entering a folder or asking for a file relies on it.
bool NamesAnEntryInside(const std::u16string& name) {
    if (name.empty() || name == u"." || name == u"..") return false;
    // The explicit length of 2 keeps the zero character in the search set; without it the set
    // would end after "/".
    return name.find_first_of(std::u16string_view(u"/\0", 2)) == std::u16string::npos;
}

}  // namespace

IDvSftpFolderSource::IDvSftpFolderSource() {
    separator = u'/';
}

IDvSftpFolderSource::~IDvSftpFolderSource() {
    Close();
}

bool IDvSftpFolderSource::Open(IDvTerminalSession* terminalSession, LPCWSTR startFolder) {
    session = terminalSession;
    // Remembered so that Close can tell whether the session still has the same connection.
    connection_ = IDvFileTransfer_SCP::ConnectionOf(session);
    if (connection_ == nullptr) return false;
    client = IDvSftpClient::Create(connection_, session->window, UINT(session->codePage));
    if (client == nullptr) return false;
    // The client's waits dispatch the terminal window's messages; a closed link stays until Close.
    session->HoldLink();
    holdsLink_ = true;
    home.Assign(u".", 1);
    if (!client->OpenFolder(home)) home.Assign(u"", 0);
    IDvWideString start(startFolder);
    // SFTP does not expand "~", but relative paths start at the login folder. So "~/docs" becomes
    // "./docs" and "~" becomes ".".
    if (start.length > 0 && start.Text()[0] == u'~') {
        IDvWideString relative(u".");
        relative.Append(start.Text() + 1, start.length - 1);
        start.Assign(relative.Text(), relative.length);
    }
    // The start folder is tried first, then the login folder if it could be opened, and last "/",
    // which is taken untested.
    if (client->OpenFolder(start))
        folder.Assign(start.Text(), start.length);
    else if (home.length > 0)
        folder.Assign(home.Text(), home.length);
    else
        folder.Assign(u"/", 1);
    return true;
}

void IDvSftpFolderSource::Close() {
    if (client != nullptr) {
        IDvSsh2Channel* channel = client->Channel();
        // A wait of 0 only polls the event, so Close does not block here.
        const bool open = channel != nullptr && !client->ChannelLost() &&
                          WaitForSingleObject(channel->closedEvent, 0) != WAIT_OBJECT_0;
        // The channel is closed only while it is still open and on the connection it was made for.
        // This must come before Destroy, which ends the client.
        if (open && IDvFileTransfer_SCP::ConnectionOf(session) == connection_) client->CloseChannel();
        IDvSftpClient::Destroy(client);
        client = nullptr;
    }
    if (holdsLink_) {
        // Cleared before the release, so a Close entered again from there cannot release the link
        // twice.
        holdsLink_ = false;
        session->ReleaseLink();
    }
}

int32_t IDvSftpFolderSource::LoadItems() {
    std::vector<IDvSftpEntry> entries;
    const bool listed = client != nullptr && client->ListFolder(folder.Text(), entries);
    if (!listed) {
        // Only a lost link or channel ends the client. After other failures, such as an unreadable
        // folder, it stays usable for the next listing.
        if (client != nullptr && (!IsSessionConnected(session) || client->ChannelLost())) Close();
        IDvFileListFailure failure{};
        failure.hdr = NMHDR{window, UINT_PTR(kFileListId), FLN_FOLDER_FAILED};
        // SendMessageW returns after the parent has handled the notification, so the local failure
        // record lives long enough.
        if (HWND parent = GetParent(window))
            SendMessageW(parent, WM_NOTIFY, kFileListId, reinterpret_cast<LPARAM>(&failure));
        return items.count;
    }
    AddListing(entries, client->CutShort());
    return items.count;
}

void IDvSftpFolderSource::AddListing(const std::vector<IDvSftpEntry>& entries, bool cutShort) {
    for (const IDvSftpEntry& entry : entries) {
        if (!NamesAnEntryInside(entry.name)) continue;
        const BYTE kind = BYTE(entry.kind);
        IDvFileListItem* item = NewFileListItem(
            entry.name.c_str(), entry.displayText.empty() ? nullptr : entry.displayText.c_str(), entry.size,
            kind, GetIconIndex(entry.name.c_str(), kind, true), 0);
        // A negative result means the list did not take the item, so it is still ours to delete.
        if (item != nullptr && items.Add(item) < 0) delete item;
    }
    std::sort(items.items, items.items + items.count, [](const IDvFileListItem* a, const IDvFileListItem* b) {
        return CompareFileListItems(a, b) < 0;
    });
    if (cutShort) {
        // Last, after the sort: the list says it does not hold the whole folder.
        IDvFileListItem* note = NewFileListItem(kListingCutShortText, nullptr, 0, kFileItemFile, 0, 0);
        if (note != nullptr && items.Add(note) < 0) delete note;
    }
}

bool IDvSftpFolderSource::IsFolder(LPCWSTR path) {
    if (client == nullptr) return false;
    IDvWideString copy(path);
    return client->OpenFolder(copy);
}

// The result is emptied first, so it stays empty on failure. A link that does not lead to a folder
// the server can open counts as a failure.
bool IDvSftpFolderSource::ResolveLink(const IDvFileListItem* item, IDvWideString& out) {
    out.Assign(u"", 0);
    if (client == nullptr || item == nullptr || !item->IsShortcut()) return false;
    IDvWideString path;
    JoinPath(item->name, path);
    if (!client->OpenFolder(path)) return false;
    out.Assign(path.Text(), path.length);
    return true;
}

// A token path handed over on the command line: its data home and its token name.
#include <string_view>

#include "app/command_argument.h"
#include "app/settings/data_home.h"
#include "common/file_utils.h"
#include "platform/files.h"
#include "platform/text.h"
#include "portforward/app/forwarder_app.h"

namespace {

// What stands before the marker is the data home, what follows it is the token name. Both outer
// backslashes belong to it, so a folder such as "pf2" does not match.
constexpr std::u16string_view kTokenMarker = u"\\Pelicanterm\\ssh\\pf\\";
constexpr std::u16string_view kProductFolder = u"Pelicanterm";
constexpr LPCWSTR kTokenExtension = u".pel";

bool IsFolder(LPCWSTR path) {
    const DWORD attributes = GetFileAttributesW(path);
    // INVALID_FILE_ATTRIBUTES has all bits set, the directory bit included, so it must be ruled
    // out first.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Folds the letters A to Z alone; other letters must match exactly.
bool EqualNoCase(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char16_t x = a[i], y = b[i];
        if (x >= u'A' && x <= u'Z') x = char16_t(x + 32);
        if (y >= u'A' && y <= u'Z') y = char16_t(y + 32);
        if (x != y) return false;
    }
    return true;
}

// The last place of the marker in the text, without regard to case; npos when it is not there.
size_t FindMarker(std::u16string_view text) {
    // Keeps the unsigned subtraction below from wrapping round.
    if (text.size() < kTokenMarker.size()) return std::u16string_view::npos;
    // The index is lowered within the test, so position 0 is tried as well. The marker has 20
    // characters: a text of 30 is tried from 10 down to 0.
    for (size_t i = text.size() - kTokenMarker.size() + 1; i-- > 0;)
        if (EqualNoCase(text.substr(i, kTokenMarker.size()), kTokenMarker)) return i;
    return std::u16string_view::npos;
}

}  // namespace

// For the file "\Docs\Pelicanterm\ssh\pf\work\a.pel" the folder becomes "\Docs" and the name
// "work\a.pel", extension included. A folder, or a missing file whose parent exists, gives a data
// home and an empty name. Both results are emptied first, so they are empty when false is
// returned.
bool SplitForwardingTokenPath(LPCWSTR path, IDvWideString& folder, IDvWideString& name) {
    folder.Assign(nullptr, 0);
    name.Assign(nullptr, 0);
    const std::u16string_view text(path, size_t(lstrlenW(path)));
    const bool isFile = IsExistingFile(path);
    std::u16string_view searched = text;
    if (!isFile && !IsFolder(path)) {
        // Nothing there: only the folder of a parent that exists can be taken.
        const size_t slash = text.rfind(u'\\');
        if (slash == std::u16string_view::npos) return false;
        IDvWideString parent;
        parent.Assign(path, int32_t(slash));
        if (!IsFolder(parent.Text())) return false;
        searched = text.substr(0, slash);
    }
    // A folder of the marker's own (".../ssh/pf") is found as well as one inside it.
    IDvWideString withSlash;
    withSlash.Assign(searched.data(), int32_t(searched.size()));
    if (!searched.empty() && searched.back() != u'\\') withSlash.Append(u"\\", 1);
    const size_t at = FindMarker(std::u16string_view(withSlash.Text(), size_t(withSlash.length)));
    if (at == std::u16string_view::npos) return false;
    // The copy begins with the same characters as the path, so the offset found in it also holds
    // for the path below.
    folder.Assign(withSlash.Text(), int32_t(at));
    if (isFile) name.Assign(path + at + kTokenMarker.size(), int32_t(text.size() - at - kTokenMarker.size()));
    return true;
}

// Returns false when the path does not exist, but a data home is set even then: the default one,
// with no token selected.
bool SetDataHome(LPCWSTR path) {
    if (GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES) {
        std::u16string_view text(path, size_t(lstrlenW(path)));
        const size_t slash = text.rfind(u'\\');
        // Choosing the product folder itself means its parent: "\Docs\Pelicanterm" becomes
        // "\Docs", since the token paths add the folder again.
        if (slash != std::u16string_view::npos && EqualNoCase(text.substr(slash + 1), kProductFolder))
            text = text.substr(0, slash);
        const std::u16string_view current(g_forwarder.dataHome.Text(), size_t(g_forwarder.dataHome.length));
        // A token name is relative to the data home and means nothing under another one. The
        // comparison has to come before the assignment, because current looks into the buffer that
        // is about to be replaced.
        if (!EqualNoCase(text, current)) g_forwarder.tokenName.Assign(nullptr, 0);
        g_forwarder.dataHome.Assign(text.data(), int32_t(text.size()));
        CreateFolderPath(g_forwarder.dataHome.data);
        LoadForwarderDefaults();
        return true;
    }
    GetDefaultHomeFolder(g_forwarder.dataHome);
    CreateFolderPath(g_forwarder.dataHome.data);
    LoadForwarderDefaults();
    g_forwarder.tokenName.Assign(nullptr, 0);
    return false;
}

// True means that a token is selected and can be connected. A path that cannot be split changes
// nothing, while one without a token file still moves the data home.
bool SetTokenFromPath(LPCWSTR text) {
    IDvWideString argument, folder, name;
    ParseCommandArgument(&argument, text, kTokenExtension);
    // The folder is tested here because SetDataHome would answer a missing one by going to the
    // default home.
    if (!SplitForwardingTokenPath(argument.Text(), folder, name) || !IsFolder(folder.Text())) return false;
    SetDataHome(folder.Text());
    if (name.length == 0) {
        // A token that is not there is not connected, nor is the one selected before.
        g_forwarder.tokenName.Assign(nullptr, 0);
        return false;
    }
    const int32_t extension = lstrlenW(kTokenExtension);
    // The name must be longer than the extension, so that a file called just ".pel" does not end
    // up with an empty name. "Work.PEL" becomes "Work".
    if (name.length > extension &&
        EqualNoCase(std::u16string_view(name.Text() + name.length - extension, size_t(extension)), kTokenExtension))
        name.SetLength(name.length - extension);
    g_forwarder.tokenName.Assign(name.Text(), name.length);
    return true;
}

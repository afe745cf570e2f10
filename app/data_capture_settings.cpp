/*
 * Reads and writes the capture choices as attributes of an XML file. The root node holds mode,
 * folder and file name, and its Options child holds the two flags as 0 or 1. Loading puts a usable
 * default in place of whatever is missing, while saving loads the file first and changes only its
 * own nodes.
 */
#include "app/data_capture_settings.h"

#include <cstdio>
#include <iterator>
#include <string>

#include "app/settings/data_home.h"
#include "common/xml_document.h"
#include "platform/kernel.h"
#include "platform/text.h"

namespace {

constexpr LPCWSTR kSettingsFile = u"\\session.data.capture.inx";
constexpr LPCWSTR kRoot = u"PelicantermSessionDataCapture/Mobile";
constexpr LPCWSTR kOptions = u"Options";
constexpr LPCWSTR kMode = u"Mode";
constexpr LPCWSTR kFolderPath = u"FolderPath";
constexpr LPCWSTR kFileName = u"FileName";
constexpr LPCWSTR kAppend = u"AppendToFileIfAlreadyExists";
constexpr LPCWSTR kRemember = u"RememberFileName";

// The position in kCaptureModeNames is the mode's value, so that array must keep the order of the
// enum. Case is ignored; a null or unknown name gives CAPTURE_NONE, which the loader treats as not
// set.
CaptureMode ModeNamed(LPCWSTR name) {
    for (size_t mode = 0; name && mode < std::size(kCaptureModeNames); ++mode)
        if (lstrcmpiW(name, kCaptureModeNames[mode]) == 0) return CaptureMode(mode);
    return CAPTURE_NONE;
}

// Gives an empty string, not null, for a missing node, attribute or value, so callers can use the
// result directly. Otherwise the text is the attribute's own, so it must be used while the
// document exists.
LPCWSTR AttributeText(IDvXmlNode* node, LPCWSTR name) {
    IDvXmlAttribute* attribute = node ? node->FindAttribute(name, FALSE) : nullptr;
    return attribute && attribute->value ? attribute->value : u"";
}

// "session.YYYY-MM-DD.hhmmss.txt" with the local date and time.
void DatedFileName(IDvWideString& out) {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    char name[64];
    // Zero padding keeps names in time order when sorted: 9 seconds past 14:07 gives 140709. The
    // result is 29 characters for a four-digit year, well within both buffers.
    std::snprintf(name, sizeof name, "session.%04d-%02d-%02d.%02d%02d%02d.txt", now.wYear, now.wMonth,
                  now.wDay, now.wHour, now.wMinute, now.wSecond);
    WCHAR text[64];
    int i = 0;
    // The formatted text is plain ASCII, so each char widens to the same WCHAR; `i` ends as the
    // length.
    for (; name[i]; ++i) text[i] = WCHAR(name[i]);
    text[i] = 0;
    out.Assign(text, i);
}

}  // namespace

void BuildDataCaptureSettingsPath(const IDvOptions& options, IDvWideString& out) {
    BuildDataPath(options, DATA_OPTIONS, out);
    out.Append(kSettingsFile, int32_t(std::char_traits<WCHAR>::length(kSettingsFile)));
}

void LoadDataCaptureSettings(LPCWSTR path, CaptureMode callerMode, DataCaptureSettings& settings) {
    IDvXmlDocument document;
    document.Load(path);
    IDvXmlNode* root = document.FindPath(kRoot, FALSE);
    // The caller's mode comes first, then the file's, then text only.
    settings.mode = callerMode != CAPTURE_NONE ? callerMode : ModeNamed(AttributeText(root, kMode));
    if (settings.mode == CAPTURE_NONE) settings.mode = CAPTURE_TEXT_ONLY;
    settings.folder.Assign(AttributeText(root, kFolderPath), -1);
    if (settings.folder.length == 0) GetDefaultHomeFolder(settings.folder);
    settings.fileName.Assign(AttributeText(root, kFileName), -1);
    if (settings.fileName.length == 0) DatedFileName(settings.fileName);
    IDvXmlNode* options = root ? root->FindPath(kOptions, FALSE, nullptr) : nullptr;
    settings.append = options && options->GetIntAttribute(kAppend, 0) != 0;
    settings.remember = options && options->GetIntAttribute(kRemember, 0) != 0;
}

void SaveDataCaptureSettings(LPCWSTR path, const DataCaptureSettings& settings) {
    IDvXmlDocument document;
    // Loaded first so that other content of the file survives the save.
    document.Load(path);
    IDvXmlNode* root = document.FindPath(kRoot, TRUE);
    if (root == nullptr) return;
    // Clears the root's attributes, not its children; the three written below are the ones it has
    // afterwards.
    root->RemoveAllAttributes();
    // The mode is used as an array index, so it must be one of the named modes.
    root->SetAttribute(kMode, kCaptureModeNames[settings.mode]);
    root->SetAttribute(kFolderPath, settings.folder.Text());
    // An empty name makes the next load create a fresh dated one.
    root->SetAttribute(kFileName, settings.remember ? settings.fileName.Text() : u"");
    if (IDvXmlNode* options = root->FindPath(kOptions, TRUE, nullptr)) {
        options->SetAttribute(kAppend, settings.append ? u"1" : u"0");
        options->SetAttribute(kRemember, settings.remember ? u"1" : u"0");
    }
    document.Save(path);
}

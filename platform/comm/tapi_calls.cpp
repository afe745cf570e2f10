// The line calls of platform/tapi.h: instances, lines and calls behind their handles.
#include <cstring>

#include "platform/comm/line_app.h"
#include "platform/comm/modem_line.h"
#include "platform/kernel/handle_map.h"
#include "platform/tapi.h"

namespace platform::comm {
namespace {

// The table holds this small owner instead of the line itself; removing the entry drops the
// table's reference, while a caller that has looked the line up keeps its own.
struct LineRef {
    std::shared_ptr<ModemLine> line;
};

HandleMap<LineApp>& Apps() {
    static auto* table = new HandleMap<LineApp>(0x10000);
    return *table;
}

HandleMap<LineRef>& Lines() {
    // lineShutdown walks handles from this same base, so the two must change together.
    static auto* table = new HandleMap<LineRef>(0x20000);
    return *table;
}

std::shared_ptr<LineApp> FindApp(HLINEAPP app) {
    return Apps().Lookup(reinterpret_cast<uintptr_t>(app));
}

std::shared_ptr<ModemLine> FindLine(HLINE line) {
    std::shared_ptr<LineRef> ref = Lines().Lookup(reinterpret_cast<uintptr_t>(line));
    return ref ? ref->line : nullptr;
}

// The line of a call and the call's serial on it; null when the call is gone.
std::shared_ptr<ModemLine> FindCall(HCALL call, uint32_t* serial) {
    std::shared_ptr<CallRef> ref = CallTable().Lookup(reinterpret_cast<uintptr_t>(call));
    if (!ref) return nullptr;
    *serial = ref->serial;
    // The call's handle does not keep its line alive; once the line is destroyed, lock() gives
    // null and callers answer LINEERR_INVALCALLHANDLE.
    return ref->line.lock();
}

bool UsableVersion(DWORD version) {
    return version >= TAPI_VERSION_2_0 && version <= TAPI_VERSION_3_0;
}

}  // namespace
}  // namespace platform::comm

using namespace platform::comm;

// Creates the instance from the modem devices present now; its device ids are indexes into that
// list. Only the event way of getting messages is accepted, and the callback, module and name
// arguments are ignored.
LONG lineInitializeEx(HLINEAPP* app, HINSTANCE, LINECALLBACK, LPCWSTR, DWORD* numDevs, DWORD* apiVersion,
                      LINEINITIALIZEEXPARAMS* params) {
    if (!app || !numDevs || !apiVersion || !params) return LINEERR_INVALPOINTER;
    if (params->dwTotalSize < sizeof(LINEINITIALIZEEXPARAMS)) return LINEERR_STRUCTURETOOSMALL;
    if (params->dwOptions != LINEINITIALIZEEXOPTION_USEEVENT) return LINEERR_INVALPARAM;
    if (*apiVersion < TAPI_VERSION_2_0) return LINEERR_INCOMPATIBLEAPIVERSION;
    auto instance = std::make_shared<LineApp>(ReadModemDevices());
    if (instance->Event() == nullptr) return LINEERR_RESOURCEUNAVAIL;
    *numDevs = DWORD(instance->Devices().size());
    *apiVersion = std::min<DWORD>(*apiVersion, TAPI_VERSION_3_0);
    params->Handles.hEvent = instance->Event();
    params->dwNeededSize = params->dwUsedSize = sizeof(LINEINITIALIZEEXPARAMS);
    *app = reinterpret_cast<HLINEAPP>(Apps().Insert(std::move(instance)));
    return 0;
}

LONG lineShutdown(HLINEAPP app) {
    std::shared_ptr<LineApp> instance =
        Apps().Remove(reinterpret_cast<uintptr_t>(app), [](const LineApp&) { return true; });
    if (!instance) return LINEERR_INVALAPPHANDLE;
    // Lines of the instance that were left open close with it.
    for (uintptr_t handle = 0x20000; handle < 0x20000 + 4 * 4096; handle += 4) {
        std::shared_ptr<LineRef> ref = Lines().Remove(
            handle, [&](const LineRef& candidate) { return candidate.line->App() == instance; });
        if (ref) ref->line->Close();
    }
    return 0;
}

LONG lineNegotiateAPIVersion(HLINEAPP app, DWORD deviceId, DWORD lowVersion, DWORD highVersion, DWORD* apiVersion,
                             LINEEXTENSIONID* extension) {
    std::shared_ptr<LineApp> instance = FindApp(app);
    if (!instance) return LINEERR_INVALAPPHANDLE;
    if (!apiVersion) return LINEERR_INVALPOINTER;
    if (deviceId >= instance->Devices().size()) return LINEERR_BADDEVICEID;
    // Refuses ranges that do not meet 2.0 to 3.0. The smaller of the high bound and 3.0 then lies
    // in both: 1.3 to 2.1 gives 2.1, and 2.0 to 4.0 gives 3.0.
    if (lowVersion > TAPI_VERSION_3_0 || highVersion < TAPI_VERSION_2_0 || lowVersion > highVersion)
        return LINEERR_INCOMPATIBLEAPIVERSION;
    *apiVersion = std::min<DWORD>(highVersion, TAPI_VERSION_3_0);
    if (extension) *extension = LINEEXTENSIONID{0, 0, 0, 0};
    return 0;
}

LONG lineGetDevCaps(HLINEAPP app, DWORD deviceId, DWORD apiVersion, DWORD, LINEDEVCAPS* caps) {
    std::shared_ptr<LineApp> instance = FindApp(app);
    if (!instance) return LINEERR_INVALAPPHANDLE;
    if (!caps) return LINEERR_INVALPOINTER;
    if (deviceId >= instance->Devices().size()) return LINEERR_BADDEVICEID;
    if (!UsableVersion(apiVersion)) return LINEERR_INCOMPATIBLEAPIVERSION;
    if (caps->dwTotalSize < sizeof(LINEDEVCAPS)) return LINEERR_STRUCTURETOOSMALL;
    const ModemDevice& device = instance->Devices()[deviceId];
    DWORD total = caps->dwTotalSize;
    // Clears the fixed part except its first field, the caller's dwTotalSize, so fields not set
    // below read as zero.
    std::memset(reinterpret_cast<BYTE*>(caps) + sizeof(DWORD), 0, sizeof(LINEDEVCAPS) - sizeof(DWORD));
    DWORD nameBytes = DWORD((device.name.size() + 1) * sizeof(char16_t));
    // Counts the name even when it does not fit, so the caller can come back with a large enough
    // buffer. A name of 5 characters needs 12 bytes with its terminator.
    caps->dwNeededSize = DWORD(sizeof(LINEDEVCAPS)) + nameBytes;
    caps->dwUsedSize = sizeof(LINEDEVCAPS);
    // The size check above keeps this subtraction from wrapping. A name that does not fit is left
    // out, with its offset and size zero, and the call still succeeds.
    if (nameBytes <= total - sizeof(LINEDEVCAPS)) {
        std::memcpy(reinterpret_cast<BYTE*>(caps) + sizeof(LINEDEVCAPS), device.name.c_str(), nameBytes);
        caps->dwLineNameOffset = sizeof(LINEDEVCAPS);
        caps->dwLineNameSize = nameBytes;
        caps->dwUsedSize += nameBytes;
    }
    caps->dwPermanentLineID = deviceId;
    caps->dwStringFormat = STRINGFORMAT_UNICODE;
    caps->dwAddressModes = LINEADDRESSMODE_ADDRESSID;
    caps->dwNumAddresses = 1;
    caps->dwBearerModes = device.bearerModes;
    caps->dwMediaModes = LINEMEDIAMODE_DATAMODEM | LINEMEDIAMODE_INTERACTIVEVOICE;
    caps->dwLineFeatures = LINEFEATURE_MAKECALL;
    return 0;
}

LONG lineOpen(HLINEAPP app, DWORD deviceId, HLINE* line, DWORD apiVersion, DWORD, DWORD_PTR callbackInstance,
              DWORD privileges, DWORD mediaModes, const LINECALLPARAMS*) {
    std::shared_ptr<LineApp> instance = FindApp(app);
    if (!instance) return LINEERR_INVALAPPHANDLE;
    if (!line) return LINEERR_INVALPOINTER;
    if (deviceId >= instance->Devices().size()) return LINEERR_BADDEVICEID;
    if (!UsableVersion(apiVersion)) return LINEERR_INCOMPATIBLEAPIVERSION;
    if (privileges != LINECALLPRIVILEGE_NONE && privileges != LINECALLPRIVILEGE_OWNER) return LINEERR_INVALPRIVSELECT;
    // Owning calls requires the data modem mode; with LINECALLPRIVILEGE_NONE the media modes are
    // not looked at.
    if (privileges == LINECALLPRIVILEGE_OWNER && !(mediaModes & LINEMEDIAMODE_DATAMODEM))
        return LINEERR_INVALMEDIAMODE;
    std::shared_ptr<ModemLine> opened;
    if (LONG error = ModemLine::Open(instance, deviceId, privileges, callbackInstance, &opened)) return error;
    // The line must be in the table before Start, because the worker puts this handle in its
    // messages.
    uintptr_t handle = Lines().Insert(std::make_shared<LineRef>(LineRef{opened}));
    opened->Start(handle);
    *line = reinterpret_cast<HLINE>(handle);
    return 0;
}

LONG lineClose(HLINE line) {
    // Taking the entry out first makes a second close of the handle fail with
    // LINEERR_INVALLINEHANDLE; ref keeps the line alive until Close returns.
    std::shared_ptr<LineRef> ref =
        Lines().Remove(reinterpret_cast<uintptr_t>(line), [](const LineRef&) { return true; });
    if (!ref) return LINEERR_INVALLINEHANDLE;
    ref->line->Close();
    return 0;
}

LONG lineSetStatusMessages(HLINE line, DWORD lineStates, DWORD) {
    std::shared_ptr<ModemLine> opened = FindLine(line);
    if (!opened) return LINEERR_INVALLINEHANDLE;
    opened->SetStatusMessages(lineStates);
    return 0;
}

// The country code and call parameters are ignored; the line's own result is returned unchanged.
LONG lineMakeCall(HLINE line, HCALL* call, LPCWSTR destAddress, DWORD, const LINECALLPARAMS*) {
    std::shared_ptr<ModemLine> opened = FindLine(line);
    if (!opened) return LINEERR_INVALLINEHANDLE;
    if (!call) return LINEERR_INVALPOINTER;
    if (!destAddress) return LINEERR_INVALADDRESS;
    return opened->MakeCall(destAddress, call);
}

LONG lineAnswer(HCALL call, LPCSTR, DWORD) {
    uint32_t serial = 0;
    std::shared_ptr<ModemLine> line = FindCall(call, &serial);
    // The serial tells the line which of its calls is meant, since the handle may belong to an
    // earlier one.
    return line ? line->Answer(serial) : LINEERR_INVALCALLHANDLE;
}

LONG lineDrop(HCALL call, LPCSTR, DWORD) {
    uint32_t serial = 0;
    std::shared_ptr<ModemLine> line = FindCall(call, &serial);
    return line ? line->Drop(serial) : LINEERR_INVALCALLHANDLE;
}

LONG lineDeallocateCall(HCALL call) {
    uint32_t serial = 0;
    std::shared_ptr<ModemLine> line = FindCall(call, &serial);
    if (!line) return LINEERR_INVALCALLHANDLE;
    line->Deallocate(serial);
    return 0;
}

LONG lineGetMessage(HLINEAPP app, LINEMESSAGE* message, DWORD timeout) {
    // Holding the instance here keeps it alive during the wait, even if another thread shuts it
    // down.
    std::shared_ptr<LineApp> instance = FindApp(app);
    if (!instance) return LINEERR_INVALAPPHANDLE;
    if (!message) return LINEERR_INVALPOINTER;
    return instance->Take(message, timeout) ? 0 : LINEERR_OPERATIONFAILED;
}

LONG lineGetCallInfo(HCALL call, LINECALLINFO* info) {
    if (!info) return LINEERR_INVALPOINTER;
    uint32_t serial = 0;
    std::shared_ptr<ModemLine> line = FindCall(call, &serial);
    return line ? line->GetCallInfo(serial, info) : LINEERR_INVALCALLHANDLE;
}

// Finds the device by call only, so the line handle and address are ignored. The class name must
// match exactly, including case.
LONG lineGetID(HLINE, DWORD, HCALL call, DWORD select, VARSTRING* id, LPCWSTR deviceClass) {
    if (!id || !deviceClass) return LINEERR_INVALPOINTER;
    if (select != LINECALLSELECT_CALL) return LINEERR_INVALPARAM;
    if (std::u16string_view(deviceClass) != u"comm/datamodem") return LINEERR_NODEVICE;
    uint32_t serial = 0;
    std::shared_ptr<ModemLine> line = FindCall(call, &serial);
    return line ? line->GetDataHandle(serial, id) : LINEERR_INVALCALLHANDLE;
}

// The session defaults the connection needs (the cryptographic engine and the proxy) and the
// connection-manager option.
#include "app/settings/data_home.h"
#include "app/settings/global_options.h"
#include "app/settings/options.h"
#include "common/xml_document.h"
#include "platform/text.h"
#include "portforward/app/forwarder_app.h"

namespace {

// A file of the data home's options folder.
void OptionsFilePath(LPCWSTR file, IDvWideString& path) {
    IDvOptions options;
    options.homePath.Assign(g_forwarder.dataHome.Text(), g_forwarder.dataHome.length);
    BuildDataPath(options, DATA_OPTIONS, path);
    path.Append(file, lstrlenW(file));
}

}  // namespace

void LoadForwarderDefaults() {
    // A running connection borrows the proxy record.
    if (g_forwarder.connection) return;
    IDvWideString path;
    OptionsFilePath(u"\\session.defaults.inx", path);
    g_forwarder.proxy.reset();
    IDvXmlDocument document;
    if (!document.Load(path.Text())) return;
    IDvXmlNode* tcpip = document.FindPath(u"PelicantermSessionDefaults/Connection/TCPIP", FALSE);
    if (!tcpip) return;
    if (IDvXmlNode* engine = tcpip->FindPath(u"SSH/CryptographicEngine", FALSE, nullptr))
        ApplyCryptoEngineSettings(engine, g_forwarder.mainWindow, true);
    g_forwarder.proxy.reset(LoadProxySettings(tcpip->FindPath(u"ProxyServer", FALSE, nullptr)));
}

bool LoadUseConnectionManager() {
    IDvWideString path;
    OptionsFilePath(u"\\general.mobile.inx", path);
    IDvXmlDocument document;
    if (!document.Load(path.Text())) return false;
    IDvXmlNode* misc = document.FindPath(u"PelicantermGlobalOptions/MiscOptions", FALSE);
    return misc && misc->GetBoolAttribute(u"UseInternetConnManager", FALSE);
}

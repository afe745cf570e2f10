// The session defaults the connection needs: the cryptographic engine and the proxy.
#include "app/settings/data_home.h"
#include "app/settings/global_options.h"
#include "app/settings/options.h"
#include "common/xml_document.h"
#include "portforward/app/forwarder_app.h"

void LoadForwarderDefaults() {
    // A running connection borrows the proxy record.
    if (g_forwarder.connection) return;
    IDvOptions options;
    options.homePath.Assign(g_forwarder.dataHome.Text(), g_forwarder.dataHome.length);
    IDvWideString path;
    BuildDataPath(options, DATA_OPTIONS, path);
    path.Append(u"\\session.defaults.inx", 21);
    g_forwarder.proxy.reset();
    IDvXmlDocument document;
    if (!document.Load(path.Text())) return;
    IDvXmlNode* tcpip = document.FindPath(u"PelicantermSessionDefaults/Connection/TCPIP", FALSE);
    if (!tcpip) return;
    if (IDvXmlNode* engine = tcpip->FindPath(u"SSH/CryptographicEngine", FALSE, nullptr))
        ApplyCryptoEngineSettings(engine, g_forwarder.mainWindow, true);
    g_forwarder.proxy.reset(LoadProxySettings(tcpip->FindPath(u"ProxyServer", FALSE, nullptr)));
}

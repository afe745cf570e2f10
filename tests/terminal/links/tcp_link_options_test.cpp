// The token readers of the Telnet and TCP direct options.
#include <gtest/gtest.h>

#include <cstring>

#include "common/xml_document.h"
#include "terminal/links/link_options_tcp.h"

namespace {

// The node returned belongs to the document, so the document must outlive every use of it. A parse
// failure is recorded but does not stop the test.
IDvXmlNode* Root(IDvXmlDocument& document, const char* xml) {
    EXPECT_TRUE(document.Parse(xml, std::strlen(xml)));
    return document.root;
}

TEST(TcpLinkOptionsTest, ReadsHostPortAndTerminalTypeWithDefaults) {
    struct Case {
        const char* xml;
        bool telnet;
        bool usable;
        const char* host;
        int port;
        const char* terminalType;
    };
    // A missing port falls back to 23 for Telnet and to 0 for TCP direct, and 0 does not make the
    // options unusable. What makes Load return false is a missing or empty address.
    const Case cases[] = {
        {"<Session><Connection><TCPIP Address=\"gw.example\"><Telnet Port=\"2323\"/></TCPIP></Connection>"
         "<Terminal TerminalAnswerback=\"vt220\"/></Session>",
         true, true, "gw.example", 2323, "vt220"},
        {"<Session><Connection><TCPIP Address=\"gw\"/></Connection></Session>", true, true, "gw", 23, ""},
        {"<Session><Connection><TCPIP Address=\"gw\"><TCPDirect Port=\"7\"/></TCPIP></Connection></Session>",
         false, true, "gw", 7, ""},
        {"<Session><Connection><TCPIP Address=\"gw\"/></Connection></Session>", false, true, "gw", 0, ""},
        {"<Session><Connection><TCPIP Address=\"\"/></Connection></Session>", true, false, "", 23, ""},
        {"<Session/>", false, false, "", 0, ""},
    };
    for (const Case& c : cases) {
        // A fresh document and fresh options for each case, so that a value from the previous one
        // cannot pass for a default.
        IDvXmlDocument document;
        IDvXmlNode* root = Root(document, c.xml);
        if (c.telnet) {
            IDvLinkOptions_TELNET options;
            EXPECT_EQ(options.Load(root, 1252), c.usable) << c.xml;
            EXPECT_STREQ(options.hostName.Text(), c.host) << c.xml;
            // After a refused Telnet load the port is left unchecked, so the 23 in the
            // empty-address row is not compared. The TCP direct branch checks it even then.
            if (c.usable) {
                EXPECT_EQ(options.port, c.port) << c.xml;
            }
            EXPECT_STREQ(options.terminalType.Text(), c.terminalType) << c.xml;
            // The link type does not depend on the result of Load.
            EXPECT_EQ(options.linkType, LINK_TELNET);
        } else {
            IDvLinkOptions_TCPDIRECT options;
            EXPECT_EQ(options.Load(root, 1252), c.usable) << c.xml;
            EXPECT_STREQ(options.hostName.Text(), c.host) << c.xml;
            EXPECT_EQ(options.port, c.port) << c.xml;
            EXPECT_EQ(options.linkType, LINK_TCPDIRECT);
        }
    }
}

}  // namespace

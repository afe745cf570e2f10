// The token readers of the link options: login options, SSH, COM port and modem, and the text
// form of COM port settings.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/xml_document.h"
#include "ssh/options/method_names.h"
#include "terminal/links/link_options_comport.h"
#include "terminal/links/link_options_ssh.h"
#include "terminal/links/link_options_tapi.h"
#include "terminal/links/link_options_tcp.h"
#include "tests/common/temp_device_root.h"
#include "tests/platform/comm_pty_pair.h"

namespace {

// Parses into the caller's document and hands back its root, so the document has to stay alive
// while the node is in use. A parse failure is recorded as non-fatal, and the test goes on with
// whatever root is then set.
IDvXmlNode* Root(IDvXmlDocument& document, const std::string& xml) {
    EXPECT_TRUE(document.Parse(xml.data(), xml.size()));
    return document.root;
}

// The connection argument continues the Connection start tag, so it carries any attributes, then
// the closing ">", then the children: "><TCPIP/>" gives "<Connection ><TCPIP/></Connection>". What
// goes in rest becomes a sibling after Connection, which is where the SSH test puts its Terminal
// element.
std::string Token(const std::string& connection, const std::string& rest = "") {
    return "<PelicantermSessionToken><Connection " + connection + "</Connection>" + rest +
           "</PelicantermSessionToken>";
}

std::u16string Text(const IDvWideString& s) {
    return std::u16string(s.Text(), size_t(s.length));
}

// The stored form of "abc" under the built-in key.
constexpr char kStoredAbc[] = "11E897EBB21750E8";

// The ports the cases name cannot be opened: their settings are the fixed defaults, whatever
// serial devices the machine has.
class LinkOptionsReaderTest : public TempDeviceRoot {
  protected:
    // The base SetUp goes first because host_ comes from that fixture. The loop covers ports 1 to
    // 5, the highest number a case here uses; a case with a higher port needs the loop extended,
    // or its result could depend on the machine's devices.
    void SetUp() override {
        TempDeviceRoot::SetUp();
        for (unsigned port = 1; port <= 5; ++port) MapComPort(port, (host_ / "no-such-device").string());
    }
};

TEST_F(LinkOptionsReaderTest, LoginOptionsDecryptThePasswordAndDropDisabledRecords) {
    IDvXmlDocument document;
    IDvLinkOptions_TELNET telnet;
    ASSERT_TRUE(
        telnet.Load(Root(document, Token("Type=\"TCPIP\" StartupMacro=\"net/login\"><TCPIP Address=\"h\"/>"
                                         "<AutoLogin><UserID Prompt=\"login:\" Send=\"me\"/>"
                                         "<Password Prompt=\"Password:\" Send=\"" +
                                         std::string(kStoredAbc) + "\"/></AutoLogin>")),
                    1252));
    // Fatal, because the lines below dereference the record.
    ASSERT_NE(telnet.autoLogin, nullptr);
    EXPECT_EQ(telnet.autoLogin->enable, 1);
    EXPECT_EQ(Text(telnet.autoLogin->userIdPrompt), u"login:");
    EXPECT_EQ(Text(telnet.autoLogin->userIdResponse), u"me");
    EXPECT_EQ(Text(telnet.autoLogin->passwordPrompt), u"Password:");
    // The token held only the stored form, so plain "abc" here shows that Load decrypted it, while
    // the prompts and the user name are taken as written.
    EXPECT_EQ(Text(telnet.autoLogin->passwordResponse), u"abc");
    EXPECT_EQ(std::u16string(telnet.startupMacro), u"net/login");

    // Every text empty, or no AutoLogin at all: no record; an empty StartupMacro: no macro.
    for (const char* autoLogin :
         {"<AutoLogin/>", "<AutoLogin><UserID Prompt=\"\" Send=\"\"/><Password Send=\"\"/></AutoLogin>",
          ""}) {
        // The telnet object still holds the record and macro of the load above when the first pass
        // starts, so the null checks also show that a new Load drops old values instead of keeping
        // them.
        IDvXmlDocument other;
        ASSERT_TRUE(telnet.Load(
            Root(other, Token("StartupMacro=\"\"><TCPIP Address=\"h\"/>" + std::string(autoLogin))), 1252));
        EXPECT_EQ(telnet.autoLogin, nullptr) << autoLogin;
        EXPECT_EQ(telnet.startupMacro, nullptr);
    }
    // A prompt alone enables the record.
    IDvXmlDocument promptOnly;
    // A second options class reads the same AutoLogin element. Here there is no UserID and no
    // Send, only the password prompt, and that one non-empty text is enough for a record.
    IDvLinkOptions_TCPDIRECT direct;
    ASSERT_TRUE(direct.Load(
        Root(promptOnly, Token("><TCPIP Address=\"h\"/><AutoLogin><Password Prompt=\"pw\"/></AutoLogin>")),
        1252));
    ASSERT_NE(direct.autoLogin, nullptr);
    EXPECT_EQ(Text(direct.autoLogin->passwordPrompt), u"pw");
}

TEST_F(LinkOptionsReaderTest, PortsOutsideTheTcpRangeAreRefused) {
    // -1 and 65536 are the nearest values on either side of the 16-bit range 0 to 65535. A bad
    // port fails the whole Load; it is not replaced by a default.
    for (const char* port : {"-1", "65536", "99999"}) {
        IDvXmlDocument document;
        IDvLinkOptions_TELNET telnet;
        EXPECT_FALSE(telnet.Load(Root(document, Token("><TCPIP Address=\"h\"><Telnet Port=\"" +
                                                      std::string(port) + "\"/></TCPIP>")),
                                 1252))
            << port;
        // The same document is parsed a second time, now with the port on an SSH element, so the
        // root passed here is that of the new token.
        IDvLinkOptions_SSH ssh;
        EXPECT_FALSE(ssh.Load(
            Root(document, Token("><TCPIP Address=\"h\"><SSH Port=\"" + std::string(port) + "\"/></TCPIP>")),
            1252))
            << port;
    }
}

TEST_F(LinkOptionsReaderTest, SshReaderTakesCredentialsMethodListsAndKeyedStrings) {
    IDvXmlDocument document;
    IDvLinkOptions_SSH ssh;
    ASSERT_TRUE(ssh.Load(
        Root(document, Token("><TCPIP Address=\"srv\"><SSH Port=\"2222\" ProtocolPref=\"1\"><SSH2 "
                             "RemoteCopyCommand=\"/bin/scp\">"
                             "<UserAuth Methods=\"PUBLICKEY,password\" KeyFile_publickey=\"id_rsa\"/>"
                             "<Cipher Methods=\"nonsense,another\"/>"
                             "<MAC "
                             "Methods=\"hmac-md5,hmac-sha1,hmac-md5-96,hmac-sha1-96,hmac-ripemd160,hmac-md5,"
                             "hmac-sha1,hmac-md5\"/>"
                             "<KeyExchange Methods=\"\"/></SSH2>"
                             "<SSH1><UserAuth Methods=\"publickey,Password\"/><Cipher "
                             "Method=\"3des\"/><Compression Level=\"6\"/></SSH1>"
                             "</SSH></TCPIP><AutoLogin><UserID Send=\"alice\"/><Password Send=\"" +
                                 std::string(kStoredAbc) + "\"/></AutoLogin>",
                             "<Terminal TerminalAnswerback=\"xterm\"/>")),
        1252));
    EXPECT_STREQ(ssh.host.Text(), "srv");
    EXPECT_EQ(ssh.port, 2222);
    EXPECT_EQ(ssh.protocol, 1);
    // SSH does not keep a login record: the AutoLogin texts become the user name and password as
    // narrow strings, and autoLogin stays null. Telnet, given the same element, fills autoLogin
    // instead.
    EXPECT_STREQ(ssh.userName.Text(), "alice");
    EXPECT_STREQ(ssh.password.Text(), "abc");
    EXPECT_EQ(ssh.autoLogin, nullptr);
    EXPECT_STREQ(ssh.GetString(kSshKeyRemoteCopyCommand, nullptr), "/bin/scp");
    // This value comes from the Terminal element, outside Connection, so the reader has to look
    // beyond the connection's own subtree.
    EXPECT_STREQ(ssh.GetString(kSshKeyTerminalType, nullptr), "xterm");
    EXPECT_EQ(ssh.GetString(kSshKeyX11Display, nullptr), nullptr);  // no value, not an empty one
    EXPECT_EQ(Text(ssh.ssh2PublickeyKeyFile), u"id_rsa");

    // ssh2Methods is one byte array shared by all method kinds, each list starting at its own
    // offset. An entry is an index into that kind's built-in name table, and kNoMethod marks an
    // unused slot.
    const uint8_t* auth = ssh.ssh2Methods + kSsh2UserAuthOffset;
    EXPECT_EQ(auth[0], 2);  // publickey, case ignored
    EXPECT_EQ(auth[1], 0);
    EXPECT_EQ(auth[2], kNoMethod);
    // Unknown names are skipped, so a list made only of them leaves every slot unused. That
    // differs from an empty list, which brings in the built-in order, as KeyExchange shows below.
    for (int i = 0; i < kSsh2CipherSlots; ++i) EXPECT_EQ(ssh.ssh2Methods[kSsh2CipherOffset + i], kNoMethod);
    // Eight names for seven slots: the first seven are kept.
    const uint8_t macs[] = {2, 0, 3, 1, 4, 2, 0};
    // The indexes follow the token's order: md5 is 2, sha1 is 0, md5-96 is 3, sha1-96 is 1 and
    // ripemd160 is 4, then md5 and sha1 again. Repeated names are kept and use up slots, which is
    // why the eighth name finds no room.
    for (int i = 0; i < kSsh2MacSlots; ++i) EXPECT_EQ(ssh.ssh2Methods[kSsh2MacOffset + i], macs[i]) << i;
    // An empty list is the built-in order.
    for (int i = 0; i < kSsh2KexSlots; ++i) EXPECT_EQ(ssh.ssh2Methods[kSsh2KexOffset + i], i);
    // SSH1 names are exact: "Password" is not one.
    EXPECT_EQ(ssh.ssh1AuthMethods[0], kSsh1AuthPublicKey);
    EXPECT_EQ(ssh.ssh1AuthMethods[1], kNoMethod);
    // The SSH1 cipher is a single Method, not a list, so it takes the first slot and the next one
    // is left unused.
    EXPECT_EQ(ssh.ssh1Ciphers[0], kSsh1Cipher3Des);
    EXPECT_EQ(ssh.ssh1Ciphers[1], kNoMethod);
    EXPECT_EQ(ssh.ssh1CompressionLevel, 6);

    // A token without an SSH element: port 22 and every default.
    IDvXmlDocument bare;
    IDvLinkOptions_SSH defaults;
    ASSERT_TRUE(defaults.Load(Root(bare, Token("><TCPIP Address=\"srv\"/>")), 1252));
    EXPECT_EQ(defaults.port, 22);
    EXPECT_EQ(defaults.userName.length, 0);
    EXPECT_EQ(defaults.ssh1Ciphers[0], kSsh1CipherBlowfish);
    // By default slot i holds index i. Checking the eleventh slot shows that the order is filled
    // in well past the start of the list.
    EXPECT_EQ(defaults.ssh2Methods[kSsh2CipherOffset + 10], 10);
    IDvXmlDocument noHost;
    // The host read by the previous load does not stand in for the missing Address: a token
    // without one is refused even on an object already loaded.
    EXPECT_FALSE(defaults.Load(Root(noHost, Token("><TCPIP/>")), 1252));
}

// The added methods are appended only when the list names none of them. One that is present, as in
// the second KeyExchange case, marks the list as newer, and it is then left exactly as stored.
TEST_F(LinkOptionsReaderTest, StoredListsWithoutTheSha2MethodsGetThemAfterTheirOwn) {
    // KeyExchange and HostKeyType gained methods; a list naming none of them predates them.
    const struct {
        const char* element;
        const char* stored;
        // Names as the built-in table spells them, since the stored text is kept only as indexes:
        // the upper-case GROUP14-SHA256 comes back in lower case.
        std::vector<std::string> loaded;
    } cases[] = {
        {"KeyExchange", "diffie-hellman-group14-sha1",
         {"diffie-hellman-group14-sha1", "diffie-hellman-group-exchange-sha256", "diffie-hellman-group14-sha256"}},
        {"KeyExchange", "diffie-hellman-group1-sha1,DIFFIE-HELLMAN-GROUP14-SHA256",
         {"diffie-hellman-group1-sha1", "diffie-hellman-group14-sha256"}},
        {"HostKeyType", "ssh-dss,ssh-rsa", {"ssh-dss", "ssh-rsa", "rsa-sha2-256", "rsa-sha2-512"}},
        {"HostKeyType", "rsa-sha2-512", {"rsa-sha2-512"}},
        // Lists of kinds without added methods are read as they are.
        {"Cipher", "aes128-ctr", {"aes128-ctr"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.element) + " " + c.stored);
        IDvXmlDocument document;
        IDvLinkOptions_SSH ssh;
        ASSERT_TRUE(ssh.Load(Root(document, Token("><TCPIP Address=\"srv\"><SSH><SSH2><" + std::string(c.element) +
                                                  " Methods=\"" + c.stored + "\"/></SSH2></SSH></TCPIP>")),
                             1252));
        // Finds the slots that belong to the case's element. The comparison below runs only on a
        // match, so a new case must spell its element exactly as the table does.
        for (const IDvSsh2MethodList& list : kSsh2MethodLists) {
            if (std::u16string(list.element) != std::u16string(c.element, c.element + std::strlen(c.element)))
                continue;
            std::vector<std::string> loaded;
            // Turns indexes back into names, stopping at the first unused slot or, when the list
            // is full, at the slot count.
            for (int i = 0; i < list.slots && ssh.ssh2Methods[list.offset + i] != kNoMethod; ++i)
                loaded.emplace_back(GetSsh2DefaultMethodNames(list.kind)[ssh.ssh2Methods[list.offset + i]]);
            EXPECT_EQ(loaded, c.loaded);
        }
    }
}

TEST_F(LinkOptionsReaderTest, ComPortReaderTakesPortSettingsAndFlowControl) {
    struct Case {
        std::string comPort;
        // When false, Load must refuse the token, and the numbers after it are placeholders that
        // are not compared.
        bool usable;
        int port, baud, bits, parity, stop, kind;
        // Five of the six hardware attributes in the second case are 1, and 0x3D has five bits
        // set. In the software case, receive without transmit gives 0x100.
        uint16_t flags;
    };
    const Case cases[] = {
        {"", true, 1, 9600, 8, 0, 0, 0, 0},
        {"<COMPort Port=\"3\" BaudRate=\"115200\" DataBits=\"7\" Parity=\"2\" StopBits=\"2\" "
         "FlowControl=\"hardware\">"
         "<hardware dtr=\"1\" dtr_handshake=\"0\" dsr=\"1\" rts=\"1\" rts_handshake=\"1\" "
         "cts=\"1\"/></COMPort>",
         true, 3, 115200, 7, 2, 2, 1, 0x3D},
        {"<COMPort FlowControl=\"software\"><software receive=\"1\" transmit=\"0\"/></COMPort>", true, 1,
         9600, 8, 0, 0, 2, 0x100},
        // Compared exactly; a missing child is no flow control.
        {"<COMPort FlowControl=\"Hardware\"><hardware dtr=\"1\"/></COMPort>", true, 1, 9600, 8, 0, 0, 0, 0},
        {"<COMPort FlowControl=\"hardware\"/>", true, 1, 9600, 8, 0, 0, 0, 0},
        {"<COMPort Port=\"0\"/>", false, 0, 0, 0, 0, 0, 0, 0},
        {"<COMPort DataBits=\"9\"/>", false, 0, 0, 0, 0, 0, 0, 0},
        {"<COMPort Parity=\"5\"/>", false, 0, 0, 0, 0, 0, 0, 0},
        {"<COMPort StopBits=\"3\"/>", false, 0, 0, 0, 0, 0, 0, 0},
        {"<COMPort BaudRate=\"-9600\"/>", false, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        IDvXmlDocument document;
        IDvLinkOptions_COMPORT com;
        ASSERT_EQ(com.Load(Root(document, Token("Type=\"COMPort\">" + c.comPort)), 250, 1252), c.usable)
            << c.comPort;
        // Checked before the refused cases are skipped, so Load has to store the break length even
        // when it then rejects the port settings.
        EXPECT_EQ(com.breakLength, 250);
        if (!c.usable) continue;
        EXPECT_EQ(com.port, c.port) << c.comPort;
        EXPECT_EQ(com.baudRate, c.baud) << c.comPort;
        EXPECT_EQ(com.dataBits, c.bits) << c.comPort;
        EXPECT_EQ(com.parity, c.parity) << c.comPort;
        EXPECT_EQ(com.stopBits, c.stop) << c.comPort;
        EXPECT_EQ(com.flowKind, c.kind) << c.comPort;
        EXPECT_EQ(com.flowFlags, c.flags) << c.comPort;
    }
}

// Each text is parsed and formatted again, which shows both what was understood and the canonical
// spelling: lower case, missing or rejected items filled in, and both software directions merged
// into "swflow".
TEST_F(LinkOptionsReaderTest, ComPortTextFormAndSummary) {
    struct Case {
        const char16_t* text;
        const char16_t* formatted;
    };
    const Case cases[] = {
        {u"3,115200,8,e,1,rts,xin", u"3,115200,8,e,1,rts"},  // xin is not hardware flow
        {u"2,19200,7,O,1.5,hwflow", u"2,19200,7,o,1.5,hwflow"},
        {u"1,9600,8,n,2,XOUT,xin", u"1,9600,8,n,2,swflow"},
        {u"1,9600,8,n,1,xin,bogus", u"1,9600,8,n,1,xin"},
        {u"4,0,3,q,7", u"4,9600,8,n,1"},  // values out of range keep the port's state
        {u"", u"1,9600,8,n,1"},
        {u"5", u"5,9600,8,n,1"},
        {u"1,9600,8,n,1,dtr,dtrh,dsr,rtsh,cts", u"1,9600,8,n,1,dtr,dtrh,dsr,rtsh,cts"},
    };
    for (const Case& c : cases) {
        IDvLinkOptions_COMPORT com;
        // Starting with software flow set makes leftovers visible: "5" names no flow control, so
        // its result must not end in "swflow".
        com.flowKind = COM_FLOW_SOFTWARE;  // replaced by what the text says
        com.flowFlags = COM_FLOW_SWFLOW;
        ParseComPortSpec(com, c.text);
        IDvWideString out;
        FormatComPortSpec(com, out);
        EXPECT_EQ(Text(out), c.formatted)
            << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text));
    }
    IDvLinkOptions_COMPORT com;
    ParseComPortSpec(com, u"hwflow");  // an item 1 that is no number: port 1
    // Position decides what a word means: "hwflow" as the first item is read as a port number,
    // fails, and does not switch flow control on.
    EXPECT_EQ(com.flowKind, COM_FLOW_NONE);
    ParseComPortSpec(com, u"3,115200,8,m,2,hwflow");
    // "hwflow" stands for a fixed set of four bits, 0x20 + 0x10 + 0x08 + 0x01. Other hardware
    // combinations are written out item by item, as the dtr,dtrh,dsr,rtsh,cts case shows.
    EXPECT_EQ(com.flowFlags, 0x0039);
    IDvWideString summary;
    FormatComPortSummary(com, summary);
    // The summary leaves flow control out, although this port has it set.
    EXPECT_EQ(Text(summary), u"COM3@115200,8,m,2");
}

TEST_F(LinkOptionsReaderTest, ModemReaderNeedsADialStringAndFillsTheDefaultDevice) {
    IDvXmlDocument document;
    IDvLinkOptions_TAPI tapi;
    ASSERT_TRUE(tapi.Load(Root(document, Token("Type=\"Modem\"><Modem Dial=\"5551234\" Device=\"\"/>")),
                          u"Line 1", 300, 1252));
    EXPECT_EQ(Text(tapi.dialString), u"5551234");
    EXPECT_EQ(Text(tapi.deviceName), u"Line 1");
    EXPECT_EQ(tapi.breakLength, 300);
    IDvXmlDocument named;
    ASSERT_TRUE(tapi.Load(Root(named, Token("><Modem Dial=\"1\" Device=\"Hayes\"/>")), u"Line 1", 300, 1252));
    // A device named in the token wins over the caller's default, and also replaces the name left
    // by the earlier load.
    EXPECT_EQ(Text(tapi.deviceName), u"Hayes");
    IDvXmlDocument noDial;
    // Only the dial string is required. The one kept from the previous load does not count, so
    // this token is refused.
    EXPECT_FALSE(tapi.Load(Root(noDial, Token("><Modem Device=\"Hayes\"/>")), u"Line 1", 300, 1252));
}

}  // namespace

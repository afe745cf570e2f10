// Session addresses on the headless device: the schemes, address-book addresses and their token
// files, the data home around a token, and opening tokens from addresses.
#include <string>

#include "app/recent_sessions.h"
#include "app/session_address.h"
#include "app/session_open.h"
#include "app/settings/data_home.h"
#include "platform/files.h"
#include "platform/testing/message_pump.h"
#include "tests/app/app_fixture.h"
#include "tests/app/serve_until.h"

namespace {

// The address book under the data home the program starts with here; token paths are made by
// appending to it.
constexpr char16_t kAddressBook[] = u"\\My Documents\\Pelicanterm\\address.book";

// Copies by the stored length instead of stopping at a NUL, so a wrong length shows up in the
// comparisons too.
std::u16string Text(const IDvWideString& text) {
    return std::u16string(text.Text(), size_t(text.length));
}

// Each test runs against a fully started program, because opening an address uses its options, its
// session and its main window. A failed assertion in SetUp keeps the test body from running.
class SessionAddressTest : public AppTest {
  protected:
    void SetUp() override { ASSERT_TRUE(app_->InitInstance(platform::ProgramModule(), u"", SW_SHOWNORMAL)); }
    void TearDown() override {
        // The window is null when start-up failed. Messages left by its destruction are served
        // before the base fixture tears down the rest.
        if (app_->mainWindow) DestroyWindow(app_->mainWindow);
        platform::testing::RunUntilIdle();
        AppTest::TearDown();
    }
    // Writes a sound TCP/IP token whose default protocol is the caller's choice. Both ports are 1,
    // where nothing listens, so a session ends soon after it starts. The address carries a user
    // because an SSH session without one would stop to ask for it.
    static void WriteToken(const std::u16string& path, const std::string& protocol) {
        MakeFile(path);
        const std::string xml =
            "<?xml version=\"1.0\"?>\r\n<PelicantermSessionToken><Connection Type=\"TCPIP\">"
            "<TCPIP Address=\"me@127.0.0.1\" DefaultProtocol=\"" +
            protocol +
            "\"><Telnet Port=\"1\"/><SSH Port=\"1\"/></TCPIP></Connection>"
            "</PelicantermSessionToken>";
        // CREATE_ALWAYS empties the file that MakeFile left, so a token written again holds only
        // the new text.
        HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD written = 0;
        WriteFile(file, xml.data(), DWORD(xml.size()), &written, nullptr);
        CloseHandle(file);
    }
    // Reads the kept addresses the way the user sees them: a scratch menu gets a placeholder at
    // IDM_RECENT_FIRST, FillRecentMenu puts the list in its place, and the item texts are read
    // back in order.
    std::vector<std::u16string> Recent() {
        HMENU menu = CreatePopupMenu();
        AppendMenuW(menu, MF_STRING, IDM_RECENT_FIRST, u"");
        FillRecentMenu(app_->options, menu);
        std::vector<std::u16string> items;
        for (int i = 0; i < GetMenuItemCount(menu); ++i) {
            WCHAR text[256] = {};
            // The index is a position, not a command ID. Texts beyond 255 characters would be cut.
            GetMenuStringW(menu, UINT(i), text, 256, MF_BYPOSITION);
            items.push_back(text);
        }
        DestroyMenu(menu);
        return items;
    }
    // Waits for the session that an address started to end (nothing listens on port 1).
    bool SessionEnded() {
        // Also true at once when no link was ever made, so callers check something else, such as
        // the link type, to know that a session started.
        return ServeUntil([&] { return app_->host.session->link == nullptr; }, kProcessPatience);
    }
};

TEST_F(SessionAddressTest, SchemesAndAddressBookAddressesAreTold) {
    // Made before parsing, since only its existence turns the last text below into a token, with
    // the whole path as host.
    MakeFile(u"\\Temp\\plain.pel");
    const struct {
        LPCWSTR text;
        int key;
        LPCWSTR host;
        LPCWSTR port;
    } cases[] = {
        {u"SSH2://u@host:22", URL_SCHEME_SSH2, u"host", u"22"},
        {u"telnet://host:2323", URL_SCHEME_TELNET, u"host", u"2323"},
        {u"ssh1://host", URL_SCHEME_SSH1, u"host", u""},
        {u"tcp://10.0.0.1:7", URL_SCHEME_TCP, u"10.0.0.1", u"7"},
        {u"gopher://host", URL_SCHEME_UNKNOWN, u"host", u""},
        // Address-book addresses and texts without a scheme: host, then the text after a colon.
        {u"ab://Work/server:ssh", URL_SCHEME_ADDRESS_BOOK, u"Work/server", u"ssh"},
        {u"AB://Work/server", URL_SCHEME_ADDRESS_BOOK, u"Work/server", u""},
        {u"server: telnet ", URL_SCHEME_ADDRESS_BOOK, u"server", u"telnet"},
        // An existing file is a token whatever it looks like.
        {u"\\Temp\\plain.pel", URL_SCHEME_ADDRESS_BOOK, u"\\Temp\\plain.pel", u""},
    };
    for (const auto& c : cases) {
        // Narrows each character to one byte for the trace, which is enough for these ASCII texts.
        SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)));
        IDvUrl url;
        EXPECT_EQ(ParseSessionArgument(url, c.text), c.key);
        EXPECT_EQ(Text(url.host), c.host);
        EXPECT_EQ(Text(url.port), c.port);
        if (c.key == URL_SCHEME_ADDRESS_BOOK) {
            // Lengths are not negative, so a sum of 0 means that user, password and path are all
            // empty.
            EXPECT_EQ(url.user.length + url.password.length + url.path.length, 0);
        }
    }
    // Keys 1 to 9 have a name; 0 and 10, just outside, give null.
    for (int key = 0; key <= 10; ++key)
        EXPECT_EQ(GetUrlSchemeName(key) != nullptr, key >= 1 && key <= 9) << key;
    // The text after an address-book colon can name a link type in any letter case. The scheme
    // name "ssh2" is not accepted here and forces nothing, like an empty text.
    const struct {
        LPCWSTR text;
        LinkType type;
    } forced[] = {{u"ssh", LINK_SSH},
                  {u"Telnet", LINK_TELNET},
                  {u"TCP", LINK_TCPDIRECT},
                  {u"ssh2", LINK_NONE},
                  {u"", LINK_NONE}};
    for (const auto& f : forced) EXPECT_EQ(ForcedLinkType(IDvWideString(f.text)), f.type);
}

TEST_F(SessionAddressTest, AddressBookAddressesAndTokenPathsConvertBothWays) {
    const std::u16string token = std::u16string(kAddressBook) + u"\\Work\\server.pel";
    MakeFile(token);
    IDvWideString text;
    // Folder and extension differ in case from the token's real path and still match. What
    // remains, "Work\server", keeps its case and gets forward slashes.
    text.Assign((std::u16string(u"\\MY DOCUMENTS\\Pelicanterm\\address.book\\Work\\server.PEL")).c_str(), -1);
    MakeAddressBookUrl(app_->options, text);
    EXPECT_EQ(Text(text), u"ab://Work/server");

    // A slash or a backslash, with or without the extension: both forms lead to the same full
    // path.
    for (LPCWSTR relative : {u"Work/server", u"Work\\server.pel"}) {
        text.Assign(relative, -1);
        ResolveAddressBookPath(app_->options, text);
        EXPECT_EQ(Text(text), token);
    }
    // With no such token the text stays relative: only the slash is turned, and neither the
    // address book nor the extension is added.
    text.Assign(u"Work/missing", -1);
    ResolveAddressBookPath(app_->options, text);
    EXPECT_EQ(Text(text), u"Work\\missing");
}

TEST_F(SessionAddressTest, ATokenInAnotherDataTreeFindsItsHomeAndMaps) {
    // CreateDirectoryW makes one level at a time, so each parent comes first.
    CreateDirectoryW(u"\\Storage Card", nullptr);
    CreateDirectoryW(u"\\Storage Card\\Pelicanterm", nullptr);
    for (LPCWSTR folder : {u"address.book", u"options", u"keymap"})
        CreateDirectoryW((std::u16string(u"\\Storage Card\\Pelicanterm\\") + folder).c_str(), nullptr);
    const std::u16string token = u"\\Storage Card\\Pelicanterm\\address.book\\far.pel";
    IDvWideString home;
    // The token itself is not written yet; its path and the folders around it are enough to find
    // the home.
    EXPECT_TRUE(FindTokenDataFolder(app_->options, home, token.c_str()));
    EXPECT_EQ(Text(home), u"\\Storage Card\\Pelicanterm");
    // On failure the output is still set, to the program's own data folder, so the earlier result
    // does not linger.
    EXPECT_FALSE(FindTokenDataFolder(app_->options, home, u"\\Temp\\Pelicanterm\\address.book\\x.pel"));
    EXPECT_EQ(Text(home), u"\\My Documents\\Pelicanterm");

    IDvSessionConfig config;
    config.terminal.keyMap.Assign(u"vt220", -1);
    config.terminal.colorMap.Assign(u"", -1);
    // A bare map name becomes a full path in the token's tree, although no vt220.inx was made
    // there. An empty name stays empty and does not turn into a folder path.
    ResolveSessionMapPaths(app_->options, config, token.c_str());
    EXPECT_EQ(Text(config.terminal.keyMap), u"\\Storage Card\\Pelicanterm\\keymap\\vt220.inx");
    EXPECT_EQ(config.terminal.colorMap.length, 0);

    // Opening the token there makes that tree the data home.
    WriteToken(token, "Telnet");
    OpenSessionArgument(*app_, token.c_str(), false);
    // The home path is the parent of the product folder: "\Storage Card", where
    // FindTokenDataFolder gave "\Storage Card\Pelicanterm".
    EXPECT_EQ(Text(app_->options.homePath), u"\\Storage Card");
    EXPECT_TRUE(SessionEnded());
}

TEST_F(SessionAddressTest, AnAddressBookAddressForcesTheLinkTypeAndIsKept) {
    WriteToken(std::u16string(kAddressBook) + u"\\Work\\server.pel", "Telnet");
    // The token says Telnet, so LINK_SSH can only come from the ":ssh" in the address.
    OpenSessionArgument(*app_, u"ab://Work/server:ssh", false);
    EXPECT_EQ(app_->host.session->linkType, LINK_SSH);
    EXPECT_TRUE(SessionEnded());
    EXPECT_EQ(Recent(), std::vector<std::u16string>{u"ab://Work/server:ssh"});

    // A plain token path opens the token but is not kept.
    OpenSessionArgument(*app_, (std::u16string(kAddressBook) + u"\\Work\\server.pel").c_str(), false);
    EXPECT_EQ(app_->host.session->linkType, LINK_TELNET);
    EXPECT_TRUE(SessionEnded());
    // The list is the same as before: the second opening neither added an entry nor replaced the
    // first.
    EXPECT_EQ(Recent(), std::vector<std::u16string>{u"ab://Work/server:ssh"});

    // A token that is not there is reported with its path.
    device_.Script().AnswerMessageBox(IDOK);
    OpenSessionArgument(*app_, u"ab://Work/none", false);
    // A count of one also shows that the two ended sessions above asked nothing. The assertion
    // guards the index that follows.
    ASSERT_EQ(device_.Script().Asked().size(), 1u);
    EXPECT_NE(device_.Script().Asked()[0].find(u"No valid session configuration data found."),
              std::u16string::npos);
}

TEST_F(SessionAddressTest, ADamagedTokenIsReportedWithWhatIsWrong) {
    // Head and tail frame most cases, so that each has one thing wrong. The first leaves the tail
    // off and stops in the middle of an attribute.
    const std::string head = "<?xml version=\"1.0\"?>\r\n<PelicantermSessionToken>";
    const std::string tail = "</PelicantermSessionToken>";
    const struct {
        std::string xml;
        LPCWSTR address;
        std::u16string reason;
    } cases[] = {
        {head + "<Connection Type=\"TCPIP\"><TCPIP Address=\"h\" Default", u"",
         u"The file is not a complete XML document."},
        {"<?xml version=\"1.0\"?>\r\n<Settings/>", u"", u"The first element is not PelicantermSessionToken."},
        {head + "<Connection Type=\"Pigeon\"/>" + tail, u"",
         u"Connection: Type \"Pigeon\" is not a known link type."},
        {head + "<Connection/>" + tail, u"", u"Connection: Type is missing or empty."},
        {head + "<Connection Type=\"TCPIP\"><TCPIP DefaultProtocol=\"SSH\"/></Connection>" + tail, u"",
         u"Connection/TCPIP: Address is missing or empty."},
        {head +
             "<Connection Type=\"TCPIP\"><TCPIP Address=\"h\" DefaultProtocol=\"SSH\"><SSH Port=\"70000\"/>"
             "</TCPIP></Connection>" +
             tail,
         u"", u"Connection/TCPIP/SSH: Port 70000 is not in 0 to 65535."},
        {head + "<Connection Type=\"TCPIP\"><TCPIP Address=\"h\"><Telnet Port=\"-5\"/></TCPIP></Connection>" +
             tail,
         u"", u"Connection/TCPIP/Telnet: Port -5 is not in 0 to 65535."},
        {head + "<Connection Type=\"COMPort\"><COMPort Port=\"1\" DataBits=\"9\"/></Connection>" + tail, u"",
         u"Connection/COMPort: DataBits 9 is not in 4 to 8."},
        {head + "<Connection Type=\"Modem\"><Modem Device=\"m\"/></Connection>" + tail, u"",
         u"Connection/Modem: Dial is missing or empty."},
        // A sound token that the address forces to a link of another kind.
        {head + "<Connection Type=\"COMPort\"><COMPort Port=\"1\"/></Connection>" + tail, u":ssh",
         u"The token's link type is not the one the address asks for."},
    };
    // All cases reuse this one path, each overwriting the token of the case before.
    const std::u16string path = std::u16string(kAddressBook) + u"\\Damaged.pel";
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.xml.begin(), c.xml.end()));
        MakeFile(path);
        HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD written = 0;
        WriteFile(file, c.xml.data(), DWORD(c.xml.size()), &written, nullptr);
        CloseHandle(file);
        // The script keeps the boxes of earlier cases, so each case counts from here and looks at
        // the last one.
        const size_t asked = device_.Script().Asked().size();
        device_.Script().AnswerMessageBox(IDOK);
        OpenSessionArgument(*app_, (u"ab://Damaged" + std::u16string(c.address)).c_str(), false);
        ASSERT_EQ(device_.Script().Asked().size(), asked + 1);
        // The generic text and the path stay as they were; the reason has a line of its own.
        const std::u16string shown = device_.Script().Asked().back();
        // Comparing the end of the text proves that the path is named and that nothing follows the
        // reason.
        EXPECT_TRUE(
            shown.ends_with(u"No valid session configuration data found.\n(" + path + u") \n" + c.reason))
            << std::string(shown.begin(), shown.end());
        // A refused token must not leave a link behind, or the next case would start with a
        // session running.
        EXPECT_EQ(app_->host.session->link, nullptr);
    }
}

}  // namespace

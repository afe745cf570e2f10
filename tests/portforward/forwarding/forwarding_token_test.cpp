// Port-forwarding tokens read into a connection: login data, host, port and the forward lists.
#include <gtest/gtest.h>

#include <string>

#include "common/strings.h"
#include "platform/codepage.h"
#include "portforward/forwarding/forward_connection.h"
#include "portforward/forwarding/forwarding_token.h"
#include "tests/common/temp_device_root.h"
#include "tools/passwords/stored_password.h"

namespace {

// Token() wraps the varying parts in a fixed XML frame, and Load() writes that text to a file
// under the temporary device root and reads it into a new connection. The tests then inspect the
// connection's options, forward lists and SOCKS credentials. The SSH port is 2222 in every token
// built here, and passwords have to be encoded before they go into the text.
std::string Token(const std::string& autoLogin, const std::string& address, const std::string& forwards) {
    return "<PelicantermSessionToken>" + autoLogin + "<Connection><TCPIP Address=\"" + address +
           "\"><SSH Port=\"2222\">" + forwards + "</SSH></TCPIP></Connection></PelicantermSessionToken>";
}

class ForwardingTokenTest : public TempDeviceRoot {
  protected:
    // A new connection for each call means that nothing from an earlier token can satisfy a later
    // check in the same test.
    bool Load(const std::string& text) {
        WriteHostFile("\\t.pel", text);
        connection_ = std::make_unique<IDvForwardConnection>(nullptr);
        return LoadForwardingToken(*connection_, u"\\t.pel");
    }
    // "bind|port|host|port" of every forward of the list, in order.
    static std::string Specs(const IDvForwardSpecList& list) {
        std::string out;
        for (const IDvForwardSpec* s = list.first; s; s = s->next)
            out += s->bindHost + "|" + std::to_string(s->port.load()) + "|" + s->targetHost + "|" +
                   std::to_string(s->targetPort) + ";";
        return out;
    }
    // Stays set after a failed Load, so a test can still pass it on.
    std::unique_ptr<IDvForwardConnection> connection_;
};

TEST_F(ForwardingTokenTest, ForwardsStayInTokenOrderAndMistypedEntriesAreSkipped) {
    // Three Local entries are to vanish without failing the load: "8082::80" has an empty target
    // host, "80:host" lacks a part, and the last is empty. The Other element is passed over as
    // well.
    ASSERT_TRUE(Load(Token("", "ssh://example.org",
                           "<Tubex LocalGatewayMode=\"1\">"
                           "<Local pf=\"8080:localhost:80\"/>"
                           "<Local pf=\"::1:8081:localhost:81\"/>"
                           "<Local pf=\"1080\" dynamic=\"1\"/>"
                           "<Local pf=\"0.0.0.0:1081\" dynamic=\"1\"/>"
                           "<Local pf=\"8082::80\"/>"
                           "<Local pf=\"80:host\"/>"
                           "<Local pf=\"\"/>"
                           "<Remote pf=\"9000:127.0.0.1:22\" dynamic=\"1\"/>"
                           "<Remote pf=\"10.1.1.1:0:db:5432\"/>"
                           "<Other pf=\"1:a:2\"/>"
                           "</Tubex>")));
    // Dynamic entries have no target, hence the empty host and port 0 at their end.
    EXPECT_EQ(Specs(connection_->LocalList()),
              "|8080|localhost|80;::1|8081|localhost|81;|1080||0;0.0.0.0|1081||0;");
    // The dynamic attribute has no effect on a Remote entry, which is still split into all its
    // parts. Port 0 is kept for a remote forward.
    EXPECT_EQ(Specs(connection_->RemoteList()), "|9000|127.0.0.1|22;10.1.1.1|0|db|5432;");
    // LocalGatewayMode reaches the local list alone.
    EXPECT_TRUE(connection_->LocalList().GatewayMode());
    EXPECT_FALSE(connection_->RemoteList().GatewayMode());
    // The scheme is cut from the address, and the port comes from the SSH element.
    EXPECT_STREQ(connection_->Options().host.Text(), "example.org");
    EXPECT_EQ(connection_->Options().port, 2222);
}

TEST_F(ForwardingTokenTest, TheAddressGivesTheUserOnlyWhenAutoLoginHasNone) {
    IDvWideString stored;
    stored.Reset(u"pw");
    // Encodes in place, so from here on the string holds the stored form, which is then converted
    // to UTF-8 for the XML text.
    ASSERT_TRUE(EncodeStoredPassword(stored));
    IDvByteString storedText;
    storedText.AssignWide(stored.Text(), -1, CP_UTF8);
    const std::string tubex = "<Tubex/>";
    ASSERT_TRUE(Load(Token("<AutoLogin><UserID Send=\"alice\"/><Password Send=\"" + std::string(storedText.Text()) +
                               "\"/></AutoLogin>",
                           "ssh://bob@h", tubex)));
    // Both sources name a user here, and the AutoLogin one wins over the bob of the address.
    EXPECT_STREQ(connection_->Options().userName.Text(), "alice");
    EXPECT_STREQ(connection_->Options().password.Text(), "pw");
    ASSERT_TRUE(Load(Token("", "ssh://bob@h", tubex)));
    EXPECT_STREQ(connection_->Options().userName.Text(), "bob");
    // An empty Tubex element is enough for a valid token; it just yields no forwards.
    EXPECT_EQ(connection_->LocalList().first, nullptr);
}

TEST_F(ForwardingTokenTest, TheSocksPairComesFromTheForwardsElementWithItsPasswordStored) {
    IDvWideString stored;
    stored.Reset(u"s3cret");
    ASSERT_TRUE(EncodeStoredPassword(stored));
    IDvByteString storedText;
    storedText.AssignWide(stored.Text(), -1, CP_UTF8);
    ASSERT_TRUE(Load(Token("", "ssh://h",
                           "<Tubex SocksUserID=\"fwd\" SocksPassword=\"" + std::string(storedText.Text()) +
                               "\"><Local pf=\"1080\" dynamic=\"1\"/></Tubex>")));
    // The password comes back decoded, in plain form.
    EXPECT_EQ(connection_->SocksCredentials().userName, "fwd");
    EXPECT_EQ(connection_->SocksCredentials().password, "s3cret");
    EXPECT_TRUE(connection_->SocksCredentials().IsSet());
    // The same forward without the two attributes leaves the pair unset, so a dynamic forward does
    // not require credentials.
    ASSERT_TRUE(Load(Token("", "ssh://h", "<Tubex><Local pf=\"1080\" dynamic=\"1\"/></Tubex>")));
    EXPECT_FALSE(connection_->SocksCredentials().IsSet());
}

TEST_F(ForwardingTokenTest, TokensThatAreNoForwardingTokensAreRefused) {
    EXPECT_FALSE(Load(Token("", "ssh://h", "")));            // no Tubex element
    EXPECT_FALSE(Load(Token("", "", "<Tubex/>")));           // no host
    EXPECT_FALSE(Load("<Other><Connection/></Other>"));      // another root
    // Needs a Load before it, since that is what creates the connection passed here.
    EXPECT_FALSE(LoadForwardingToken(*connection_, u"\\missing.pel"));
}

}  // namespace

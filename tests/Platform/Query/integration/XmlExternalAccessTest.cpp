// A downloaded feed must never make the XML parser read a local file or
// reach an address: external entities, external DTDs and schema locations
// are left unread. A listening socket on 127.0.0.1 shows whether anything
// tried to connect.
#include "Platform/Query/DataQuery.h"

#include "support/TestEnvironment.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace {

using QvPlatform::DefaultNamespace;
using QvPlatform::QueryError;

constexpr std::string_view kSecret = "TOP-SECRET-4711";

class Listener {
public:
    Listener()
    {
        m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_socket < 0 || ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_socket, 8) != 0 || ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            ADD_FAILURE() << "no listening socket";
        m_port = ntohs(address.sin_port);
    }
    ~Listener() { ::close(m_socket); }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    std::string Url(std::string_view file) const
    {
        return "http://127.0.0.1:" + std::to_string(m_port) + "/" + std::string(file);
    }
    // A connection made to the socket waits in its queue, accepted or not.
    bool WasContacted() const
    {
        const int connection = ::accept(m_socket, nullptr, nullptr);
        if (connection < 0) return false;
        ::close(connection);
        return true;
    }

private:
    int m_socket = -1;
    unsigned short m_port = 0;
};

class XmlExternalAccess : public testing::Test {
protected:
    void SetUp() override
    {
        QvTest::WriteFile(m_dir / "secret.txt", kSecret);
        QvTest::WriteFile(m_dir / "secret.dtd", "<!ENTITY s \"" + std::string(kSecret) + "\">");
    }

    std::string FileUrl(std::string_view name) const { return "file://" + (m_dir / name).string(); }

    // Parses the document; a sound load must not hold the secret, a failed
    // one must fail as a QueryError. Nothing may reach the listener.
    void ExpectNoExternalAccess(const std::string& xml)
    {
        try {
            const auto document = QvPlatform::ParseXmlDocument(xml, L"feed.xml", DefaultNamespace::Unbound);
            const std::wstring text = document->JoinedText(document->Select(L"//node() | //@*"));
            EXPECT_EQ(text.find(L"TOP-SECRET"), std::wstring::npos) << xml;
        } catch (const QueryError&) {
            // failing cleanly is as good as loading without the entity
        }
        EXPECT_FALSE(m_listener.WasContacted()) << xml;
    }

    QvTest::TempDir m_dir;
    Listener m_listener;
};

TEST_F(XmlExternalAccess, ExternalEntityOfALocalFileIsNotRead)
{
    ExpectNoExternalAccess("<!DOCTYPE r [<!ENTITY s SYSTEM \"" + FileUrl("secret.txt") + "\">]><r>&s;</r>");
    ExpectNoExternalAccess("<!DOCTYPE r [<!ENTITY s SYSTEM \"" + (m_dir / "secret.txt").string() + "\">]><r>&s;</r>");
    ExpectNoExternalAccess("<!DOCTYPE r [<!ENTITY s SYSTEM \"" + FileUrl("secret.txt") + "\">]><r a=\"x\">&s;</r>");
}

TEST_F(XmlExternalAccess, ExternalParameterEntityAndDtdOfALocalFileAreNotRead)
{
    ExpectNoExternalAccess("<!DOCTYPE r [<!ENTITY % p SYSTEM \"" + FileUrl("secret.dtd") + "\"> %p;]><r>&s;</r>");
    ExpectNoExternalAccess("<!DOCTYPE r SYSTEM \"" + FileUrl("secret.dtd") + "\"><r>&s;</r>");
}

TEST_F(XmlExternalAccess, AddressesAreNeverContacted)
{
    ExpectNoExternalAccess("<!DOCTYPE rss PUBLIC \"-//Feeds//DTD RSS 0.91//EN\" \"" + m_listener.Url("rss.dtd") +
                           "\"><rss><channel><title>t</title></channel></rss>");
    ExpectNoExternalAccess("<!DOCTYPE r [<!ENTITY s SYSTEM \"" + m_listener.Url("s.txt") + "\">]><r>&s;</r>");
    ExpectNoExternalAccess("<!DOCTYPE r [<!ENTITY % p SYSTEM \"" + m_listener.Url("p.dtd") + "\"> %p;]><r/>");
    ExpectNoExternalAccess("<r xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                           "xsi:noNamespaceSchemaLocation=\"" + m_listener.Url("r.xsd") + "\"/>");
    ExpectNoExternalAccess("<r xmlns=\"urn:r\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                           "xsi:schemaLocation=\"urn:r " + m_listener.Url("r.xsd") + "\"/>");
}

TEST_F(XmlExternalAccess, AFeedWithAnUnreadDtdStillLoads)
{
    const auto document = QvPlatform::ParseXmlDocument(
        "<!DOCTYPE rss SYSTEM \"" + m_listener.Url("rss.dtd") + "\"><rss><item><title>t</title></item></rss>",
        L"feed.xml", DefaultNamespace::Unbound);
    EXPECT_EQ(document->JoinedText(document->Select(L"/rss/item/title")), L"t");
    EXPECT_FALSE(m_listener.WasContacted());
}

} // namespace

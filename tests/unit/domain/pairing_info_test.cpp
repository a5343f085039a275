// SPDX-License-Identifier: MIT
#include "domain/errors/format_error.h"
#include "domain/models/pairing_info.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace {

const QString kToken = QStringLiteral("abcdefghijkl"); // exactly 12

QString formatErrorOf(const QString &text)
{
    try {
        PairingInfo::parse(text);
    } catch (const FormatError &error) {
        return error.text();
    }
    return QStringLiteral("<parsed>");
}

TEST(PairingInfoParse, ReadsAllFiveValues)
{
    const PairingInfo info = PairingInfo::parse(QStringLiteral(
        "kestrova://connect?host=192.168.1.20&port=8090&token=abcdefghijklmnopqrstuvwx&transport=usb&quality=720p60"));
    EXPECT_EQ(info.host(), QStringLiteral("192.168.1.20"));
    EXPECT_EQ(info.port(), 8090);
    EXPECT_EQ(info.token(), QStringLiteral("abcdefghijklmnopqrstuvwx"));
    EXPECT_EQ(info.transport(), LinkTransport::usb);
    EXPECT_EQ(info.quality(), QStringLiteral("720p60"));
}

struct AcceptedCase {
    const char *name;
    QString text;
    QString host;
    int port;
    LinkTransport transport;
    std::optional<QString> quality;
    friend void PrintTo(const AcceptedCase &c, std::ostream *os) { *os << c.name; }
};

class PairingInfoAccepts : public testing::TestWithParam<AcceptedCase> { };

TEST_P(PairingInfoAccepts, Parses)
{
    const AcceptedCase &c = GetParam();
    const PairingInfo info = PairingInfo::parse(c.text);
    EXPECT_EQ(info.host(), c.host);
    EXPECT_EQ(info.port(), c.port);
    EXPECT_EQ(info.transport(), c.transport);
    EXPECT_EQ(info.quality(), c.quality);
}

INSTANTIATE_TEST_SUITE_P(EdgeCases, PairingInfoAccepts,
    testing::Values(AcceptedCase { "SurroundingBlanksAndLineBreak",
                        QStringLiteral("  kestrova://connect?host=h&port=1&token=abcdefghijkl\r\n"),
                        QStringLiteral("h"), 1, LinkTransport::wifi, std::nullopt },
        AcceptedCase { "CapitalSchemeAndHost", QStringLiteral("KESTROVA://CONNECT?host=h&port=1&token=abcdefghijkl"),
            QStringLiteral("h"), 1, LinkTransport::wifi, std::nullopt },
        AcceptedCase { "HighestPort", QStringLiteral("kestrova://connect?host=h&port=65535&token=abcdefghijkl"),
            QStringLiteral("h"), 65535, LinkTransport::wifi, std::nullopt },
        AcceptedCase { "CapitalUsbIsWifi",
            QStringLiteral("kestrova://connect?host=h&port=1&token=abcdefghijkl&transport=USB"), QStringLiteral("h"), 1,
            LinkTransport::wifi, std::nullopt },
        AcceptedCase { "UnknownTransportIsWifi",
            QStringLiteral("kestrova://connect?host=h&port=1&token=abcdefghijkl&transport=bluetooth"),
            QStringLiteral("h"), 1, LinkTransport::wifi, std::nullopt },
        AcceptedCase { "UnknownQualityKept",
            QStringLiteral("kestrova://connect?host=h&port=1&token=abcdefghijkl&quality=8k"), QStringLiteral("h"), 1,
            LinkTransport::wifi, QStringLiteral("8k") },
        AcceptedCase { "PlusIsSpaceAndPercentDecoded",
            QStringLiteral("kestrova://connect?host=h&port=1&token=abcdefghijkl&quality=my+pc%2Bx%C3%BC"),
            QStringLiteral("h"), 1, LinkTransport::wifi, QStringLiteral("my pc+xü") },
        AcceptedCase { "Ipv6Literal", QStringLiteral("kestrova://connect?host=fe80%3A%3A1&port=1&token=abcdefghijkl"),
            QStringLiteral("fe80::1"), 1, LinkTransport::wifi, std::nullopt },
        AcceptedCase { "Ipv4MappedIpv6Literal",
            QStringLiteral("kestrova://connect?host=%3A%3Affff%3A192.168.1.2&port=1&token=abcdefghijkl"),
            QStringLiteral("::ffff:192.168.1.2"), 1, LinkTransport::wifi, std::nullopt },
        AcceptedCase { "DnsName", QStringLiteral("kestrova://connect?host=Studio-PC.local&port=1&token=abcdefghijkl"),
            QStringLiteral("Studio-PC.local"), 1, LinkTransport::wifi, std::nullopt },
        AcceptedCase { "RepeatedKeyFirstWins",
            QStringLiteral("kestrova://connect?host=first&port=1&token=abcdefghijkl&host=second&port=2"),
            QStringLiteral("first"), 1, LinkTransport::wifi, std::nullopt }),
    [](const testing::TestParamInfo<AcceptedCase> &info) { return std::string(info.param.name); });

struct RejectedCase {
    const char *name;
    QString text;
    QString message;
    friend void PrintTo(const RejectedCase &c, std::ostream *os) { *os << c.name; }
};

class PairingInfoRejects : public testing::TestWithParam<RejectedCase> { };

TEST_P(PairingInfoRejects, WithMessage)
{
    EXPECT_EQ(formatErrorOf(GetParam().text), GetParam().message);
}

const QString kNotOurs = QStringLiteral("This is not a Kestrova pairing code.");
const QString kIncomplete = QStringLiteral("The pairing code is incomplete.");

INSTANTIATE_TEST_SUITE_P(EdgeCases, PairingInfoRejects,
    testing::Values(
        RejectedCase { "OtherScheme", QStringLiteral("https://connect?host=h&port=1&token=abcdefghijkl"), kNotOurs },
        RejectedCase { "OtherHost", QStringLiteral("kestrova://pair?host=h&port=1&token=abcdefghijkl"), kNotOurs },
        RejectedCase { "EmptyText", QStringLiteral("   "), kNotOurs },
        RejectedCase { "PlainWords", QStringLiteral("hello"), kNotOurs },
        RejectedCase {
            "TokenOfEleven", QStringLiteral("kestrova://connect?host=h&port=1&token=abcdefghijk"), kIncomplete },
        RejectedCase {
            "PortNotANumber", QStringLiteral("kestrova://connect?host=h&port=80a&token=abcdefghijkl"), kIncomplete },
        RejectedCase {
            "PortHex", QStringLiteral("kestrova://connect?host=h&port=0x50&token=abcdefghijkl"), kIncomplete },
        RejectedCase { "PortMissing", QStringLiteral("kestrova://connect?host=h&token=abcdefghijkl"), kIncomplete },
        RejectedCase { "HostEmpty", QStringLiteral("kestrova://connect?host=&port=1&token=abcdefghijkl"), kIncomplete },
        RejectedCase { "KeysAreCaseSensitive", QStringLiteral("kestrova://connect?Host=h&port=1&token=abcdefghijkl"),
            kIncomplete }),
    [](const testing::TestParamInfo<RejectedCase> &info) { return std::string(info.param.name); });

QString linkWith(const QString &query)
{
    return QStringLiteral("kestrova://connect?") + query;
}

// Whoever makes the code chooses every field: nothing in one may reach past
// it into the camera's request, its logs or its screens.
INSTANTIATE_TEST_SUITE_P(HostileFields, PairingInfoRejects,
    testing::Values(RejectedCase { "TokenAddsHeaders",
                        linkWith(QStringLiteral("host=h&port=1&token=abcdefghijkl%0D%0AOrigin:%20http://"
                                                "evil%0D%0AX-Injected:%201")),
                        kIncomplete },
        RejectedCase { "TokenWithNul", linkWith(QStringLiteral("host=h&port=1&token=abcdefghijkl%00")), kIncomplete },
        RejectedCase {
            "TokenWithLineFeed", linkWith(QStringLiteral("host=h&port=1&token=abcdef%0Aghijkl")), kIncomplete },
        RejectedCase { "TokenWithTab", linkWith(QStringLiteral("host=h&port=1&token=abcdefghijkl%09")), kIncomplete },
        RejectedCase { "TokenWithDel", linkWith(QStringLiteral("host=h&port=1&token=abcdefghijkl%7F")), kIncomplete },
        RejectedCase { "TokenWithSpace", linkWith(QStringLiteral("host=h&port=1&token=abcdef+ghijkl")), kIncomplete },
        RejectedCase { "TokenWithColon", linkWith(QStringLiteral("host=h&port=1&token=abcdef%3Aghijkl")), kIncomplete },
        RejectedCase {
            "TokenWithPadding", linkWith(QStringLiteral("host=h&port=1&token=abcdefghijkl%3D")), kIncomplete },
        RejectedCase {
            "TokenOutsideAscii", linkWith(QStringLiteral("host=h&port=1&token=abcdefghijk%C3%BC")), kIncomplete },
        RejectedCase {
            "TokenOf129", linkWith(QStringLiteral("host=h&port=1&token=") + QString(129, u'a')), kIncomplete },
        RejectedCase { "HostAddsHeader",
            linkWith(QStringLiteral("host=h%0D%0AX-Injected:%201&port=1&token=abcdefghijkl")), kIncomplete },
        RejectedCase { "HostWithNul", linkWith(QStringLiteral("host=h%00&port=1&token=abcdefghijkl")), kIncomplete },
        RejectedCase { "HostWithSpace", linkWith(QStringLiteral("host=my+pc&port=1&token=abcdefghijkl")), kIncomplete },
        RejectedCase {
            "HostWithPort", linkWith(QStringLiteral("host=evil%3A80&port=1&token=abcdefghijkl")), kIncomplete },
        RejectedCase {
            "HostWithUserInfo", linkWith(QStringLiteral("host=me%40evil&port=1&token=abcdefghijkl")), kIncomplete },
        RejectedCase {
            "HostWithPath", linkWith(QStringLiteral("host=evil%2Fws&port=1&token=abcdefghijkl")), kIncomplete },
        RejectedCase {
            "HostBracketed", linkWith(QStringLiteral("host=%5B%3A%3A1%5D&port=1&token=abcdefghijkl")), kIncomplete },
        RejectedCase { "HostScopedIpv6", linkWith(QStringLiteral("host=fe80%3A%3A1%25eth0&port=1&token=abcdefghijkl")),
            kIncomplete },
        RejectedCase {
            "HostOutsideAscii", linkWith(QStringLiteral("host=%C3%BC.local&port=1&token=abcdefghijkl")), kIncomplete },
        RejectedCase { "HostOf254",
            linkWith(QStringLiteral("host=") + QString(254, u'a') + QStringLiteral("&port=1&token=abcdefghijkl")),
            kIncomplete },
        RejectedCase {
            "PortWithLineBreak", linkWith(QStringLiteral("host=h&port=80%0D%0A&token=abcdefghijkl")), kIncomplete },
        RejectedCase { "PortZero", linkWith(QStringLiteral("host=h&port=0&token=abcdefghijkl")), kIncomplete },
        RejectedCase { "PortNegative", linkWith(QStringLiteral("host=h&port=-1&token=abcdefghijkl")), kIncomplete },
        RejectedCase { "Port65536", linkWith(QStringLiteral("host=h&port=65536&token=abcdefghijkl")), kIncomplete },
        RejectedCase { "Port70000", linkWith(QStringLiteral("host=h&port=70000&token=abcdefghijkl")), kIncomplete },
        RejectedCase { "Port99999", linkWith(QStringLiteral("host=h&port=99999&token=abcdefghijkl")), kIncomplete },
        RejectedCase {
            "PortBeyondInt", linkWith(QStringLiteral("host=h&port=4294975386&token=abcdefghijkl")), kIncomplete },
        RejectedCase { "QualityWithLineBreak",
            linkWith(QStringLiteral("host=h&port=1&token=abcdefghijkl&quality=720p%0Ax")), kIncomplete },
        RejectedCase { "QualityWithEscape",
            linkWith(QStringLiteral("host=h&port=1&token=abcdefghijkl&quality=%1B%5B2J")), kIncomplete }),
    [](const testing::TestParamInfo<RejectedCase> &info) { return std::string(info.param.name); });

// The camera page's address is the one code a receiver shows: a Kestrova
// camera pairs with it too. Its own port is the page's; the app signalling
// port comes from the fragment, 8090 when the fragment names none.
class CameraPageAddressAccepts : public testing::TestWithParam<AcceptedCase> { };

TEST_P(CameraPageAddressAccepts, Parses)
{
    const AcceptedCase &c = GetParam();
    const PairingInfo info = PairingInfo::parse(c.text);
    EXPECT_EQ(info.host(), c.host);
    EXPECT_EQ(info.port(), c.port);
    EXPECT_EQ(info.token(), QStringLiteral("abcdefghijkl"));
    EXPECT_EQ(info.transport(), c.transport);
    EXPECT_EQ(info.quality(), c.quality);
}

INSTANTIATE_TEST_SUITE_P(EdgeCases, CameraPageAddressAccepts,
    testing::Values(AcceptedCase { "AsTheReceiverWritesIt",
                        QStringLiteral("https://192.168.1.20:8091/#token=abcdefghijkl&quality=720p30&port=8090"),
                        QStringLiteral("192.168.1.20"), 8090, LinkTransport::wifi, QStringLiteral("720p30") },
        AcceptedCase { "WithoutPortTheDefault", QStringLiteral("https://192.168.1.20:8091/#token=abcdefghijkl"),
            QStringLiteral("192.168.1.20"), 8090, LinkTransport::wifi, std::nullopt },
        AcceptedCase { "AnotherSignalingPort",
            QStringLiteral("https://10.0.0.2:9443/#port=40000&token=abcdefghijkl&quality=1080p30"),
            QStringLiteral("10.0.0.2"), 40000, LinkTransport::wifi, QStringLiteral("1080p30") },
        AcceptedCase { "EmptyPathAndNoPageport", QStringLiteral("https://studio-pc.local#token=abcdefghijkl"),
            QStringLiteral("studio-pc.local"), 8090, LinkTransport::wifi, std::nullopt },
        AcceptedCase { "CapitalSchemeAndBlanks",
            QStringLiteral(" HTTPS://192.168.1.20:8091/#token=abcdefghijkl&port=8090\n"),
            QStringLiteral("192.168.1.20"), 8090, LinkTransport::wifi, std::nullopt },
        AcceptedCase { "Ipv6InBrackets", QStringLiteral("https://[fe80::1]:8091/#token=abcdefghijkl&port=8090"),
            QStringLiteral("fe80::1"), 8090, LinkTransport::wifi, std::nullopt },
        AcceptedCase { "UsbInTheFragmentIsStillWifi",
            QStringLiteral("https://192.168.1.20:8091/#token=abcdefghijkl&transport=usb"),
            QStringLiteral("192.168.1.20"), 8090, LinkTransport::wifi, std::nullopt },
        AcceptedCase { "RepeatedKeysFirstWins",
            QStringLiteral("https://192.168.1.20:8091/"
                           "#token=abcdefghijkl&port=8090&quality=720p30&token=zzzzzzzzzzzz&port=1&quality=x"),
            QStringLiteral("192.168.1.20"), 8090, LinkTransport::wifi, QStringLiteral("720p30") }),
    [](const testing::TestParamInfo<AcceptedCase> &info) { return std::string(info.param.name); });

QString pageAddressWith(const QString &fragment)
{
    return QStringLiteral("https://192.168.1.20:8091/#") + fragment;
}

INSTANTIATE_TEST_SUITE_P(CameraPageAddress, PairingInfoRejects,
    testing::Values(
        RejectedCase { "PlainHttp", QStringLiteral("http://192.168.1.20:8091/#token=abcdefghijkl"), kNotOurs },
        RejectedCase { "SecureWebSocket", QStringLiteral("wss://192.168.1.20:8091/#token=abcdefghijkl"), kNotOurs },
        RejectedCase { "APath", QStringLiteral("https://192.168.1.20:8091/ws#token=abcdefghijkl"), kNotOurs },
        RejectedCase { "ADoubleSlashPath", QStringLiteral("https://192.168.1.20:8091//#token=abcdefghijkl"), kNotOurs },
        RejectedCase { "AQuery", QStringLiteral("https://192.168.1.20:8091/?x=1#token=abcdefghijkl"), kNotOurs },
        RejectedCase { "AnEmptyQuery", QStringLiteral("https://192.168.1.20:8091/?#token=abcdefghijkl"), kNotOurs },
        RejectedCase {
            "TheTokenInTheQuery", QStringLiteral("https://192.168.1.20:8091/?token=abcdefghijkl"), kNotOurs },
        RejectedCase {
            "UserInformation", QStringLiteral("https://me@192.168.1.20:8091/#token=abcdefghijkl"), kNotOurs },
        RejectedCase { "NoFragment", QStringLiteral("https://192.168.1.20:8091/"), kNotOurs },
        RejectedCase { "AFragmentWithoutToken", pageAddressWith(QStringLiteral("quality=720p30&port=8090")), kNotOurs },
        RejectedCase { "TokenOfEleven", pageAddressWith(QStringLiteral("token=abcdefghijk")), kIncomplete },
        RejectedCase { "EmptyToken", pageAddressWith(QStringLiteral("token=&port=8090")), kIncomplete },
        RejectedCase { "TokenAddsHeaders", pageAddressWith(QStringLiteral("token=abcdefghijkl%0D%0AX-Injected:%201")),
            kIncomplete },
        RejectedCase { "PortZero", pageAddressWith(QStringLiteral("token=abcdefghijkl&port=0")), kIncomplete },
        RejectedCase { "Port65536", pageAddressWith(QStringLiteral("token=abcdefghijkl&port=65536")), kIncomplete },
        RejectedCase { "PortNotANumber", pageAddressWith(QStringLiteral("token=abcdefghijkl&port=80a")), kIncomplete },
        RejectedCase { "PortEmpty", pageAddressWith(QStringLiteral("token=abcdefghijkl&port=")), kIncomplete },
        RejectedCase {
            "QualityWithEscape", pageAddressWith(QStringLiteral("token=abcdefghijkl&quality=%1B%5B2J")), kIncomplete },
        RejectedCase {
            "ScopedIpv6Host", QStringLiteral("https://[fe80::1%25eth0]:8091/#token=abcdefghijkl"), kIncomplete }),
    [](const testing::TestParamInfo<RejectedCase> &info) { return std::string(info.param.name); });

TEST(PairingInfoParse, BoundsOfHostAndToken)
{
    const PairingInfo longest(QString(253, u'a'), 1, QString(128, u'a'), LinkTransport::wifi);
    EXPECT_EQ(PairingInfo::parse(longest.uriText()), longest);
}

// The receiver's tokens are 18 random bytes in base64url; windows over every
// byte value put each character of that alphabet into some token.
TEST(PairingInfoParse, EveryTokenShapeTheReceiverWritesParses)
{
    QByteArray bytes;
    for (int i = 0; i < 256; ++i)
        bytes.append(static_cast<char>(i));
    for (qsizetype start = 0; start + 18 <= bytes.size(); ++start) {
        const QString token = QString::fromLatin1(
            bytes.mid(start, 18).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
        const PairingInfo info(
            QStringLiteral("192.168.1.20"), 8090, token, LinkTransport::wifi, QStringLiteral("720p30"));
        EXPECT_EQ(PairingInfo::parse(info.uriText()), info) << token.toStdString();
    }
}

// The message is shown and printed; the text holds a token and, when it is
// hostile, control characters.
TEST(PairingInfoParse, NoMessageQuotesTheText)
{
    const QString token = QStringLiteral("SecretToken_0123456789ab");
    const QStringList texts {
        QStringLiteral("kestrova://connect?host=%zz&port=1&token=") + token,
        QStringLiteral("kestrova://connect?host=h&port=1&token=") + token + QStringLiteral("\x1b[2J\x07"),
        QStringLiteral("kestrova://conn\x1b[2Ject?host=h&port=1&token=") + token,
        QStringLiteral("kestrova://connect?host=h&port=0&token=") + token,
        QStringLiteral("https://connect?host=h&port=1&token=") + token,
        QStringLiteral("https://192.168.1.20:8091/#token=") + token + QStringLiteral("&port=0"),
        QStringLiteral("https://192.168.1.20:8091/ws#token=") + token,
    };
    for (const QString &text : texts) {
        const QString message = formatErrorOf(text);
        EXPECT_TRUE(message == kNotOurs || message == kIncomplete) << message.toStdString();
    }
}

TEST(PairingInfoUri, WritesParametersInOrderAndOmitsAbsentQuality)
{
    const PairingInfo info(QStringLiteral("10.0.0.2"), 8090, kToken, LinkTransport::wifi);
    EXPECT_EQ(
        info.uriText(), QStringLiteral("kestrova://connect?host=10.0.0.2&port=8090&token=abcdefghijkl&transport=wifi"));
    EXPECT_EQ(info.uri().toString(QUrl::FullyEncoded), info.uriText());
    EXPECT_EQ(PairingInfo::parse(info.uriText()).quality(), std::nullopt);
}

TEST(PairingInfoUri, EncodesQueryComponents)
{
    EXPECT_EQ(PairingInfo::encodeQueryComponent(QStringLiteral("aZ09-._~")), QByteArray("aZ09-._~"));
    EXPECT_EQ(
        PairingInfo::encodeQueryComponent(QStringLiteral("a b&c=d+e%f/ü")), QByteArray("a+b%26c%3Dd%2Be%25f%2F%C3%BC"));
}

TEST(PairingInfoUri, RoundTripsValuesThatNeedEncoding)
{
    const PairingInfo cases[] = {
        { QStringLiteral("fe80::1"), 8090, QStringLiteral("Kq3vX9mT2pLw8RfZ4nBc7HdY"), LinkTransport::usb,
            QStringLiteral("Büro & Co=1+2% 日本") },
        { QStringLiteral("studio-pc.local"), 65535, QStringLiteral("abcdefghijkl-_"), LinkTransport::wifi,
            std::nullopt },
        { QStringLiteral("h"), 1, QStringLiteral("____________"), LinkTransport::wifi, QString() },
    };
    for (const PairingInfo &info : cases) {
        EXPECT_EQ(PairingInfo::parse(info.uriText()), info) << info.uriText().toStdString();
        EXPECT_EQ(PairingInfo::parse(info.uri().toString(QUrl::FullyEncoded)), info);
    }
}

TEST(PairingInfoUri, WebsocketUriCarriesOnlyTheToken)
{
    const PairingInfo info(QStringLiteral("192.168.1.20"), 8090, QStringLiteral("abc def+ghijkl"), LinkTransport::wifi,
        QStringLiteral("720p30"));
    EXPECT_EQ(info.websocketUri().toString(QUrl::FullyEncoded),
        QStringLiteral("ws://192.168.1.20:8090/ws?token=abc+def%2Bghijkl"));
}

} // namespace

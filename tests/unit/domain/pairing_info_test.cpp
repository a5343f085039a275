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
        AcceptedCase { "PortZero", QStringLiteral("kestrova://connect?host=h&port=0&token=abcdefghijkl"),
            QStringLiteral("h"), 0, LinkTransport::wifi, std::nullopt },
        AcceptedCase { "PortAboveRange", QStringLiteral("kestrova://connect?host=h&port=70000&token=abcdefghijkl"),
            QStringLiteral("h"), 70000, LinkTransport::wifi, std::nullopt },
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
            QStringLiteral("kestrova://connect?host=my+pc%2Bx%C3%BC&port=1&token=abcdefghijkl"),
            QStringLiteral("my pc+xü"), 1, LinkTransport::wifi, std::nullopt },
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

TEST(PairingInfoParse, TextThatIsNoUriFailsWithTheParsersError)
{
    const QString message = formatErrorOf(QStringLiteral("kestrova://connect?host=%zz&port=1&token=abcdefghijkl"));
    EXPECT_NE(message, QStringLiteral("<parsed>"));
    EXPECT_NE(message, kNotOurs);
    EXPECT_NE(message, kIncomplete);
    EXPECT_FALSE(message.isEmpty());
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
        { QStringLiteral("Büro-PC & Co"), 8090, QStringLiteral("tok=en+with%and space"), LinkTransport::usb,
            QStringLiteral("1080p60") },
        { QStringLiteral("日本.local"), 65535, QStringLiteral("abcdefghijkl~._-"), LinkTransport::wifi, std::nullopt },
        { QStringLiteral("h"), 1, QStringLiteral("%%%%%%%%%%%%"), LinkTransport::wifi, QString() },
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

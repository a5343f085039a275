// SPDX-License-Identifier: MIT
// The headless roles over USB, as real `kestrova` processes: the receiver
// lists phones through an `adb` of ours found on the search path and says why
// the phone's tunnel cannot be made; a computer's camera cannot send over USB.
// (The whole USB session, tunnels and phone browser included, runs in the
// end-to-end run under e2e/usb.)
#include "kestrova_process.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

constexpr int kStatusMs = 15000;

using Event = KestrovaProcess::Event;

std::string text(const Event &event, const char *key)
{
    const auto found = event.find(key);
    return found != event.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// An adb that answers "devices -l" with one authorised phone, refuses every
// tunnel as ADB does for a phone that went offline, and writes down how it
// was called.
QString writeFakeAdb(const QTemporaryDir &folder)
{
    const QString path = folder.filePath(QStringLiteral("adb"));
    QFile script(path);
    if (!script.open(QIODevice::WriteOnly))
        return {};
    script.write("#!/bin/sh\n"
                 "echo \"$@\" >> \"$(dirname \"$0\")/calls\"\n"
                 "case \"$*\" in *reverse*) echo 'adb: error: device offline' >&2; exit 1 ;; esac\n"
                 "printf 'List of devices attached\\r\\n'\n"
                 "printf 'R58M123 device usb:1-1 product:husky model:Pixel_8 device:husky transport_id:3\\r\\n'\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

TEST(UsbHeadlessTest, TheReceiverListsPhonesThenSaysWhyTheTunnelCannotBeMade)
{
    QTemporaryDir tools;
    ASSERT_FALSE(writeFakeAdb(tools).isEmpty());
    KestrovaProcess receiver(QStringLiteral(KESTROVA_PROGRAM), QString(), QString());
    // Only our adb can be found: no SDK folders, ours first on the path.
    receiver.setEnvironmentValue(QStringLiteral("PATH"), tools.path() + QStringLiteral(":/usr/bin:/bin"));
    receiver.setEnvironmentValue(QStringLiteral("HOME"), tools.path());
    receiver.setEnvironmentValue(QStringLiteral("ANDROID_HOME"), QString());
    receiver.setEnvironmentValue(QStringLiteral("ANDROID_SDK_ROOT"), QString());
    receiver.start({ "receive", "--transport", "usb", "--json" });

    const Event failed = receiver.waitForStatus(QStringLiteral("Could not start the receiver."), kStatusMs);
    ASSERT_EQ(text(failed, "event"), "status") << receiver.errors().toStdString();
    EXPECT_EQ(text(failed, "error"), "The USB tunnel to the phone could not be made: device offline");
    // Nothing runs after a failed start: the receiver ends by itself, and its
    // end stops the session.
    EXPECT_EQ(receiver.waitForExit(10000), 1);
    EXPECT_EQ(receiver.statusMessages(),
        (QStringList { QStringLiteral("Ready"), QStringLiteral("Preparing the USB video tunnel…"),
            QStringLiteral("Could not start the receiver."), QStringLiteral("Ready") }));

    bool pairingShown = false;
    for (const Event &event : receiver.events()) {
        if (text(event, "event") != "pairing")
            continue;
        pairingShown = true;
        const QString link = QString::fromStdString(text(event, "link"));
        EXPECT_TRUE(link.startsWith(QStringLiteral("kestrova://connect?host=127.0.0.1&port=27383&")))
            << link.toStdString();
        EXPECT_TRUE(link.contains(QStringLiteral("transport=usb"))) << link.toStdString();
    }
    EXPECT_TRUE(pairingShown);

    QFile calls(tools.filePath(QStringLiteral("calls")));
    ASSERT_TRUE(calls.open(QIODevice::ReadOnly));
    EXPECT_EQ(calls.readAll().trimmed().split('\n').mid(0, 2),
        (QList<QByteArray> { "devices -l", "-s R58M123 reverse tcp:27383 tcp:27383" }));
}

TEST(UsbHeadlessTest, ACameraWithAUsbLinkTriesEveryProfileAndFails)
{
    KestrovaProcess camera(QStringLiteral(KESTROVA_PROGRAM), QString(), QStringLiteral("1"));
    ASSERT_EQ(camera.runToEnd({ "settings", "set", "sendVideoEnabled", "true" }), 0);
    camera.start({ "send", "kestrova://connect?host=127.0.0.1&port=27383&token=AAAAAAAAAAAAAAAAAAAAAAAA&transport=usb",
        "--json" });

    const Event failed = camera.waitForStatus(QStringLiteral("Could not connect to the receiver."), kStatusMs);
    ASSERT_EQ(text(failed, "event"), "status") << camera.errors().toStdString();
    EXPECT_EQ(text(failed, "error"),
        "No supported USB camera profile was found: USB sending is available on Android. From a computer, send over "
        "Wi-Fi: scan the receiver's code.");
    EXPECT_TRUE(camera.statusMessages().contains(QStringLiteral("Opening the USB video stream…")));
    // A camera link's token is never printed.
    for (const Event &event : camera.events())
        EXPECT_EQ(event.dump().find("AAAAAAAAAAAAAAAAAAAAAAAA"), std::string::npos) << event.dump();
    EXPECT_EQ(camera.waitForExit(10000), 1);
}

} // namespace

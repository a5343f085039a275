// SPDX-License-Identifier: MIT
#include "linux/loopback_device_finder.h"

#include "support/qt_printers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A video4linux class folder and a /dev of our own.
class LoopbackDeviceFinderTest : public testing::Test {
protected:
    // Adds one made-up device: a class entry whose name file holds the label and, unless withFile
    // is false, an empty file of the same name under dev. The finder has to accept such a plain
    // file as the device.
    void addDevice(const QString &entry, const QByteArray &label, bool withFile = true)
    {
        QDir(root.path()).mkpath(QStringLiteral("sys/") + entry);
        QDir(root.path()).mkpath(QStringLiteral("dev"));
        QFile name(root.filePath(QStringLiteral("sys/") + entry + QStringLiteral("/name")));
        ASSERT_TRUE(name.open(QIODevice::WriteOnly));
        // The labels end in a newline, as sysfs attributes do, so the finder has to leave it out
        // of the comparison.
        name.write(label);
        if (withFile) {
            QFile device(root.filePath(QStringLiteral("dev/") + entry));
            ASSERT_TRUE(device.open(QIODevice::WriteOnly));
        }
    }

    // The answer is the full path under dev, not the bare entry name.
    std::optional<QString> find() const
    {
        return LoopbackDeviceFinder(root.filePath(QStringLiteral("sys")), root.filePath(QStringLiteral("dev"))).find();
    }

    QTemporaryDir root;
};

TEST_F(LoopbackDeviceFinderTest, FindsTheLowestDeviceWithOurLabel)
{
    // Not even the sys folder exists yet; that counts as no device and not as a failure.
    EXPECT_EQ(find(), std::nullopt);
    addDevice(QStringLiteral("video0"), "Integrated Camera: Integrated C\n");
    addDevice(QStringLiteral("video12"), "Kestrova Camera\n");
    addDevice(QStringLiteral("video10"), "Kestrova Camera\n");
    addDevice(QStringLiteral("video2"), "Kestrova Camera 2\n");
    // video10 wins although it was added after video12. video2 has a lower number, but its label
    // only begins like ours.
    EXPECT_EQ(find(), root.filePath(QStringLiteral("dev/video10")));
}

TEST_F(LoopbackDeviceFinderTest, IgnoresEntriesWithoutADeviceFileOrOfAnotherKind)
{
    addDevice(QStringLiteral("video3"), "Kestrova Camera\n", false);
    // This one has the label and the device file, so only its entry name can rule it out.
    addDevice(QStringLiteral("v4l-subdev0"), "Kestrova Camera\n");
    EXPECT_EQ(find(), std::nullopt);
}

TEST(LoopbackDeviceCommandTest, NamesTheLabelAndExclusiveCaps)
{
    EXPECT_EQ(LoopbackDeviceFinder::creationCommand(),
        QStringLiteral("sudo modprobe v4l2loopback video_nr=10 card_label=\"Kestrova Camera\" exclusive_caps=1"));
}

} // namespace

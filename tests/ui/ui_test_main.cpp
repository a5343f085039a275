// SPDX-License-Identifier: MIT
// The Qt Quick tests load the real QML in an offscreen window.
#include "presentation/shell/kestrova_ui.h"

#include <QGuiApplication>

#include <gmock/gmock.h>

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    KestrovaUi::prepareApplication();
    QGuiApplication app(argc, argv);
    testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}

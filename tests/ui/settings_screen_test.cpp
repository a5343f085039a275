// SPDX-License-Identifier: MIT
// The settings screen in a real window over the real controller and its
// settings file: which sections show, what the controls show and store, and
// the fallback picture chosen through the window's own file dialog.
#include "ui_fixture.h"

#include "application/session_controller.h"
#include "application/session_settings.h"
#include "presentation/remembered_cameras_model.h"
#include "presentation/shell/file_dialog_request.h"

#include <QImage>

namespace {

// A row of the dialog's file list: Qt's delegates carry the file's address.
QQuickItem *findFileEntry(QQuickItem *root, const QUrl &file)
{
    // Items without a "file" property give an empty URL, which never equals a local file's
    // address, so any item can be asked. Hidden entries are passed over.
    if (root->isVisible() && root->property("file").toUrl() == file)
        return root;
    // Depth first, and the first match ends the search. Null means the entry is not there yet,
    // which lets a caller poll.
    for (QQuickItem *item : root->childItems()) {
        if (QQuickItem *found = findFileEntry(item, file))
            return found;
    }
    return nullptr;
}

class SettingsScreenTest : public UiFixture {
protected:
    // The app has to be running. A test that restarts it must call this again, as the returned
    // screen belongs to the old window.
    QQuickItem *open()
    {
        QQuickItem *screen = show(QStringLiteral("/settings"));
        EXPECT_EQ(screen->objectName(), "SettingsScreen");
        return screen;
    }

    // The result follows the order of the names below and not the layout on screen, so expected
    // lists have to use that order. A section missing from the names would go unnoticed by the
    // tests.
    QStringList visibleSections(QQuickItem *screen)
    {
        QStringList shown;
        for (const char *name : { "sectionDeviceBehavior", "sectionCameraSettings", "sectionReceivedVideo",
                 "sectionRememberedCameras", "sectionAudioDisplay", "sectionQualityDefaults", "sectionIntegration", "sectionUpdates" }) {
            // Hidden sections still have to exist, as each one is looked up before its visibility
            // is asked. isVisible() also counts hidden ancestors.
            if (child(screen, QString::fromLatin1(name))->isVisible())
                shown.append(QString::fromLatin1(name));
        }
        return shown;
    }

    // The remembered cameras' rows as shown, top to bottom: title, subtitle.
    static QList<QPair<QString, QString>> rememberedRows(QQuickItem *root)
    {
        QList<QPair<QString, QString>> rows;
        for (QQuickItem *item : root->childItems()) {
            // A visible row is taken whole and not searched further; everything else is descended
            // into, so the rows may sit at any depth.
            if (item->objectName() == QLatin1String("rememberedCamera") && item->isVisible())
                rows.append({ item->property("title").toString(), item->property("subtitle").toString() });
            else
                rows += rememberedRows(item);
        }
        return rows;
    }

    // The Forget button of the row titled `name`.
    static QQuickItem *forgetButton(QQuickItem *root, const QString &name)
    {
        // With two rows of the same title the first one found wins, and null means that no row has
        // it. Visibility is not checked here.
        for (QQuickItem *item : root->childItems()) {
            if (item->objectName() == QLatin1String("rememberedCamera") && item->property("title") == name)
                return findItem(item, QStringLiteral("forgetCamera"));
            if (QQuickItem *found = forgetButton(item, name))
                return found;
        }
        return nullptr;
    }

    // Reads the settings file by key, past the app's own settings object. An absent key gives an
    // invalid QVariant, which tells "never stored" apart from a stored false.
    QVariant stored(const QString &key) const
    {
        return QSettings(home.filePath(QStringLiteral("Kestrova.conf")), QSettings::IniFormat).value(key);
    }
};

TEST_F(SettingsScreenTest, SectionsFollowSendingAndReceiving)
{
    struct Case {
        bool send;
        bool receive;
        QStringList sections;
    };
    // These four sections depend on neither switch: the first two cases contain them as well, and
    // the last one expects nothing else.
    const QStringList always { "sectionDeviceBehavior", "sectionAudioDisplay", "sectionIntegration", "sectionUpdates" };
    const Case cases[] = {
        { false, true,
            { "sectionDeviceBehavior", "sectionReceivedVideo", "sectionRememberedCameras", "sectionAudioDisplay", "sectionIntegration",
                "sectionUpdates" } },
        { true, false,
            { "sectionDeviceBehavior", "sectionCameraSettings", "sectionAudioDisplay", "sectionQualityDefaults",
                "sectionIntegration", "sectionUpdates" } },
        { false, false, always },
    };
    for (const Case &c : cases) {
        // Written before the start, so the app comes up with this case's switches.
        writeSettings({ { "sendVideoEnabled", c.send }, { "receiveVideoEnabled", c.receive } });
        startApp();
        EXPECT_EQ(visibleSections(open()), c.sections) << c.send << c.receive;
        // The window goes before the app whose session and router it uses. Both have to be gone
        // before the next round starts an app on new settings.
        ui.reset();
        app.reset();
    }
}

// A fresh install of the desktop program: the receiver is the default role,
// shown as chosen without being stored, and the camera is one choice away.
TEST_F(SettingsScreenTest, OnAFreshDesktopInstallTheDefaultRoleIsTheReceiver)
{
    asTheDesktopProgram = true;
    startApp();
    QQuickItem *screen = open();
    QQuickItem *role = child(screen, QStringLiteral("preferredRole"));
    EXPECT_EQ(role->property("currentText").toString(), "Receive video");
    // An invalid value, not merely a different one: showing the default must not write it.
    EXPECT_FALSE(stored(QStringLiteral("preferredRole")).isValid());

    // A closed drop-down moves to its next entry on the Down key, but only while it has the focus.
    // One press leads from "Receive video" to "Use as camera".
    role->forceActiveFocus();
    QTest::keyClick(window(), Qt::Key_Down);
    EXPECT_TRUE(QTest::qWaitFor([&] { return stored(QStringLiteral("preferredRole")).toString() == "camera"; }));
    EXPECT_EQ(role->property("currentText").toString(), "Use as camera");
    EXPECT_FALSE(app->receiverRecommended());
}

TEST_F(SettingsScreenTest, SwitchingSendingOnShowsTheCameraSectionsAtOnceAndStoresIt)
{
    startApp();
    QQuickItem *screen = open();
    EXPECT_FALSE(child(screen, QStringLiteral("sectionCameraSettings"))->isVisible());
    click(child(screen, QStringLiteral("sendVideoEnabled")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return child(screen, QStringLiteral("sectionCameraSettings"))->isVisible(); }));
    EXPECT_TRUE(child(screen, QStringLiteral("sectionQualityDefaults"))->isVisible());
    // The file may lag behind the screen, so it is polled. A key not yet written reads as false
    // and keeps the wait going.
    EXPECT_TRUE(QTest::qWaitFor([&] { return stored(QStringLiteral("sendVideoEnabled")).toBool(); }));

    // This click has to hide the section, so receiving must be on when the test gets here.
    click(child(screen, QStringLiteral("receiveVideoEnabled")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !child(screen, QStringLiteral("sectionReceivedVideo"))->isVisible(); }));
}

TEST_F(SettingsScreenTest, AStoredQualityIdOfAnEarlierVersionShowsItsProfileWithoutAWrite)
{
    writeSettings({ { "sendVideoEnabled", true }, { "quality", "720p" } });
    startApp();
    QQuickItem *screen = open();
    QQuickItem *quality = child(screen, QStringLiteral("captureQuality"));
    EXPECT_EQ(quality->property("currentText").toString(), "720p 30 FPS");
    // The old id is translated for display only. Opening the screen must leave the file as it was,
    // so the short "720p" is still there although "720p 30 FPS" is shown.
    EXPECT_EQ(stored(QStringLiteral("quality")).toString(), "720p");
}

TEST_F(SettingsScreenTest, TheFallbackPictureIsChosenInTheDialogStoredShownAndCleared)
{
    writeSettings({ { "receiveVideoEnabled", true } });
    startApp();
    QQuickItem *screen = open();
    QQuickItem *choice = child(screen, QStringLiteral("fallbackChoice"));
    // The drop-down starts on "none", and with no picture chosen there is nothing to preview.
    EXPECT_EQ(choice->property("currentValue").toString(), "none");
    EXPECT_FALSE(child(screen, QStringLiteral("fallbackPreview"))->isVisible());

    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    const QString source = home.filePath(QStringLiteral("picture.png"));
    ASSERT_TRUE(picture.save(source));

    // The drop-down's "Fallback image" opens the window's dialog.
    QObject *dialog = window()->findChild<QObject *>(QStringLiteral("fileDialog"));
    ASSERT_NE(dialog, nullptr);
    // Setting the index from code does not emit "activated", which a drop-down sends only for a
    // user's choice, so the signal is raised by hand. The index is set first, so that a handler
    // sees the new value.
    choice->setProperty("currentIndex", 1);
    QMetaObject::invokeMethod(choice, "activated", Q_ARG(int, 1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->property("visible").toBool(); }));
    // As a user would: go to the picture's folder, pick it, press "Open".
    dialog->setProperty("currentFolder", QUrl::fromLocalFile(home.path()));
    QQuickItem *entry = nullptr;
    // The dialog fills its list some time after the folder changes, so the entry is searched again
    // until its delegate exists. This is an ASSERT because the click below needs the item.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        entry = findFileEntry(window()->contentItem(), QUrl::fromLocalFile(source));
        return entry != nullptr;
    }));
    click(entry);
    click(findText(window()->contentItem(), QStringLiteral("Open")));
    // A reference to the live settings, so every later read sees the current value, also after the
    // screen has changed.
    const SessionSettings &settings = app->session()->settings();
    // An ASSERT, as the lines below dereference the optional path.
    ASSERT_TRUE(QTest::qWaitFor([&] { return settings.fallbackImagePath().has_value(); }));
    EXPECT_NE(*settings.fallbackImagePath(), source) << "copied into the app's store";
    // An unreadable file would load as a null image of size 0x0, so the matching 64x48 shows that
    // the copy is a picture that can be opened.
    EXPECT_EQ(QImage(*settings.fallbackImagePath()).size(), picture.size());
    QQuickItem *preview = child(screen, QStringLiteral("fallbackPreview"));
    // Visibility alone is not enough: the wait also lasts until the preview has reached its height
    // of 150.
    EXPECT_TRUE(QTest::qWaitFor([&] { return preview->isVisible() && preview->height() == 150; }));
    EXPECT_EQ(choice->property("currentValue").toString(), "image");

    // The receiver's waiting stage shows it.
    QQuickItem *receiver = show(QStringLiteral("/receiver/wifi"));
    QQuickItem *veil = child(receiver, QStringLiteral("fallbackVeil"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return veil->isVisible(); }));
    app->router()->push(QStringLiteral("/settings"));
    // The items found before belong to the earlier settings screen, which may be gone by now, so
    // the screen and its parts are looked up afresh.
    screen = currentScreen();
    choice = child(screen, QStringLiteral("fallbackChoice"));
    preview = child(screen, QStringLiteral("fallbackPreview"));

    // Back to the first entry, "none", again with the signal raised by hand. The path is cleared
    // from the settings and the preview goes with it.
    choice->setProperty("currentIndex", 0);
    QMetaObject::invokeMethod(choice, "activated", Q_ARG(int, 0));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !settings.fallbackImagePath().has_value(); }));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !preview->isVisible(); }));
}

TEST_F(SettingsScreenTest, ThePanelsSayWhatThisBuildDoes)
{
    startApp();
    QQuickItem *screen = open();
    QQuickItem *integration = child(screen, QStringLiteral("integrationPanel"));
    EXPECT_TRUE(findText(integration, QStringLiteral("Linux Meeting App Integration")));
    // The host answers: no Checking… once the answer is there.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return child(integration, QStringLiteral("statusText"))->property("text").toString()
            != QStringLiteral("Checking virtual camera status…");
    }));
    // Both panels call their status line "statusText", so each lookup starts from its own panel
    // and not from the screen.
    QQuickItem *updates = child(screen, QStringLiteral("updatePanel"));
    EXPECT_TRUE(findText(updates, QStringLiteral("Kestrova 0.1.9 (build 13)")));
    EXPECT_TRUE(child(updates, QStringLiteral("statusText"))
                    ->property("text")
                    .toString()
                    .startsWith(QStringLiteral("This copy does not update itself. Get new versions from ")));
}

TEST_F(SettingsScreenTest, RememberedCamerasAreListedNewestFirstAndForgottenOnlyOnceConfirmed)
{
    writeSettings({ { "receiveVideoEnabled", true } });
    // Tall enough to show the section without scrolling.
    startApp(1280, 1100);
    // Added first but last seen 600 seconds ago, so its place below the phone shows that the list
    // does not follow the order of adding.
    const RememberedCamera laptop
        = rememberCamera(QStringLiteral("Laptop"), QDateTime::currentDateTimeUtc().addSecs(-10 * 60));
    // A name is the camera's own words: shown as they are, never as markup.
    const RememberedCamera phone = rememberCamera(QStringLiteral("<b>Pixel 7</b> · Chrome"));
    QQuickItem *screen = open();
    using Row = QPair<QString, QString>;
    // The extra parentheses keep the commas of the list from being taken as further arguments of
    // the macro.
    EXPECT_EQ(rememberedRows(screen),
        (QList<Row> { { "<b>Pixel 7</b> · Chrome", "Last seen just now" }, { "Laptop", "Last seen 10 minutes ago" } }));
    EXPECT_FALSE(child(screen, QStringLiteral("rememberedEmpty"))->isVisible());
    EXPECT_NE(findText(screen, QStringLiteral("<b>Pixel 7</b> · Chrome")), nullptr);
    // Under its default format a Text item would recognise the tags and draw the name in bold.
    // Plain text draws them as characters.
    EXPECT_EQ(findText(screen, QStringLiteral("<b>Pixel 7</b> · Chrome"))->property("textFormat").toInt(),
        Qt::PlainText);

    auto *dialog = screen->findChild<QObject *>(QStringLiteral("forgetDialog"));
    ASSERT_NE(dialog, nullptr);
    // Opens the question for the camera called `name` and leaves it open; the caller then presses
    // Cancel or accepts.
    const auto ask = [&](const QString &name) {
        // The dialog of an earlier call may still be closing, and a click during that time could
        // land on it instead of on the row.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog->property("visible").toBool(); }));
        // Forgetting a camera moves the remaining rows, and the click needs the button's final
        // position.
        EXPECT_TRUE(QQuickTest::qWaitForPolish(window()));
        click(forgetButton(screen, name));
        EXPECT_TRUE(QTest::qWaitFor([&] { return dialog->property("opened").toBool(); }));
        EXPECT_EQ(dialog->property("title").toString(), QStringLiteral("Forget %1?").arg(name));
        EXPECT_EQ(dialog->property("text").toString(),
            "It will need a new code to connect again. If it is live now, its session ends.");
    };
    const RememberedCameraStore &store = app->session()->rememberedCameraStore();

    // Cancel keeps it.
    ask(QStringLiteral("Laptop"));
    // The dialog's buttons are shown in the window's overlay and not inside the screen, so the
    // search starts at the window's content.
    click(child(window()->contentItem(), QStringLiteral("confirmCancel")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog->property("visible").toBool(); }));
    EXPECT_TRUE(store.find(laptop.id));
    EXPECT_EQ(rememberedRows(screen).size(), 2);

    ask(QStringLiteral("Laptop"));
    // Asking alone must remove nothing; only the accept below does.
    EXPECT_TRUE(store.find(laptop.id)) << "still there while asked again";
    click(child(window()->contentItem(), QStringLiteral("confirmAccept")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return rememberedRows(screen).size() == 1; }));
    EXPECT_EQ(rememberedRows(screen).value(0).first, phone.name);
    EXPECT_FALSE(store.find(laptop.id));
    EXPECT_TRUE(store.find(phone.id));
    // The camera's key has to leave the settings file too, otherwise the removal would hold only
    // in memory.
    EXPECT_FALSE(stored(QStringLiteral("rememberedCamera.%1.publicKey").arg(laptop.id)).isValid());

    // The last one gone, the screen says how a camera gets remembered.
    ask(phone.name);
    click(child(window()->contentItem(), QStringLiteral("confirmAccept")));
    QQuickItem *empty = child(screen, QStringLiteral("rememberedEmpty"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return empty->isVisible(); }));
    EXPECT_TRUE(rememberedRows(screen).isEmpty());
    EXPECT_EQ(empty->property("text").toString(),
        "No camera is remembered. A phone that pairs with the code is remembered, and comes back without one.");
    EXPECT_NE(findText(screen,
                  QStringLiteral("A remembered phone can connect to this computer without a code while the receiver "
                                 "waits for a camera.")),
        nullptr);
    // The screen and the store are checked separately, as a list that merely looks empty would not
    // prove the camera forgotten.
    EXPECT_TRUE(store.list().empty());
}

TEST_F(SettingsScreenTest, LastSeenIsRelativeWithinTheHourThenByLocalDay)
{
    // Keeps the current default locale for the last line. The default is shared by the process,
    // and the checks in between are all EXPECT, so a failing one does not skip the restore.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    // Half past midnight, so that a few minutes back already falls on the day before: 59 minutes
    // earlier is 23:31 on the 17th.
    const QDateTime now(QDate(2026, 12, 18), QTime(0, 30));
    // The 42 seconds would show up in the text if seconds were ever printed.
    const auto at = [&](int daysBack, int hour, int minute) {
        return QDateTime(now.date().addDays(-daysBack), QTime(hour, minute, 42));
    };
    // The cases sit close to the limits: 59 seconds is "just now", 60 is "1 minute". Yesterday's
    // 23:20:42 is 1 h 9 min back, just past the hour, so the day takes over. Days are calendar
    // days and not spans of 24 hours: yesterday's 00:05:42 is over 24 hours back and still
    // "yesterday", while 23:59:42 two days ago, only six minutes older, gets its full date. An
    // invalid time means never seen.
    const struct {
        QDateTime lastSeen;
        QDateTime now;
        const char *text;
    } cases[] = {
        { now.addSecs(-59), now, "Last seen just now" },
        // A clock put back since reads as now, not as the future.
        { now.addSecs(3600), now, "Last seen just now" },
        { now.addSecs(-60), now, "Last seen 1 minute ago" },
        // Before midnight, yet within the hour: still minutes.
        { now.addSecs(-59 * 60), now, "Last seen 59 minutes ago" },
        // The clock's hour and minute, never its seconds.
        { at(0, 9, 15), now.addSecs(14 * 3600), "Last seen today at 09:15" },
        { at(1, 23, 20), now, "Last seen yesterday at 23:20" },
        { at(1, 0, 5), now, "Last seen yesterday at 00:05" },
        { at(2, 23, 59), now, "Last seen Wednesday, 16 December 2026" },
        { QDateTime(), now, "Not seen yet" },
    };
    // The current time is passed in with each case, so the results do not depend on the clock of
    // the machine.
    for (const auto &c : cases) {
        EXPECT_EQ(RememberedCamerasModel::lastSeenText(c.lastSeen, c.now), QString::fromUtf8(c.text))
            << c.lastSeen.toString().toStdString();
    }
    // A twelve-hour locale reads its own clock.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // The same moment that read 23:20 above. Only the default locale has changed, so the clock
    // format has to be taken from it at each call and not kept from an earlier one.
    EXPECT_EQ(RememberedCamerasModel::lastSeenText(at(1, 23, 20), now), "Last seen yesterday at 11:20 pm");
    QLocale::setDefault(before);
}

} // namespace

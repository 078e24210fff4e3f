// The application object without a console: persisted settings and login
// details read back from the settings file, the type-key map, font scales,
// timer lengths and the desktop platform shims.
#include "Application.h"
#include "FoundUnitsManager.h"
#include "MainActivity.h"
#include "TraceCapture.h"

#include <QtCore/QFileInfo>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtGui/QGuiApplication>
#include <QtGui/QWindow>
#include <QtTest/QSignalSpy>
#include <QtTest/QtTest>

#include <limits>
#include <memory>

namespace {

// Points at the folder that lives on the stack of main, which sets it before the tests start. It
// is null until then and the helpers below use it unchecked, so none of them may run before main
// has assigned it.
QTemporaryDir *gConfigHome = nullptr;

// QSettings puts a user's file under the organisation name as folder and the application name as
// file, so this text has to match the two names set in main. If they drift apart, the helpers read
// and delete a file that the application does not use.
QString SettingsPath()
{
    return gConfigHome->filePath(QStringLiteral("Zenkor/Surfex App.conf"));
}

// The settings file as another reader sees it.
QVariant Stored(const char *key)
{
    // Opened anew for each read. An absent key gives an invalid QVariant, whose toString is empty
    // and whose toBool is false, so a test that must tell "absent" from "stored as empty or false"
    // has to ask isValid.
    QSettings settings(SettingsPath(), QSettings::IniFormat);
    return settings.value(QLatin1String(key));
}

void ClearStore()
{
    // The result is ignored because a missing file is the normal case, for example before the
    // first test.
    QFile::remove(SettingsPath());
}

// Points the settings at a folder below a regular file, which no one (not
// even root) can make, or back at the test's own folder.
void BlockSettings(bool blocked)
{
    QString folder = gConfigHome->path();
    if (blocked) {
        // Opening for writing makes the file, and the end of this block closes it but leaves it on
        // disk. As "blocker" is then no folder, "blocker/config" cannot be created below it.
        QFile blocker(gConfigHome->filePath(QStringLiteral("blocker")));
        blocker.open(QIODevice::WriteOnly);
        folder = blocker.fileName() + QStringLiteral("/config");
    }
    // setPath affects QSettings objects made after the call, not those already open. Both formats
    // are moved together, so a store opened meanwhile is blocked whichever of the two it uses.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
}

// Builds the object on whatever the settings file holds at that moment, so a second call within
// one test stands for a restart of the program. The caller owns the result, and tests that need
// the first object gone before the restart put it in an inner block.
std::unique_ptr<cApplication> NewApplication()
{
    return std::make_unique<cApplication>(0, false, false, false);
}

} // namespace

class tst_Application : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before each test function and again before each data row, so each row
    // starts from first-start settings and does not depend on the rows before it.
    void init() { ClearStore(); }

    void firstStart();
    void usernameChangeClearsDigest();
    void passwordWithoutRememberingIsHeldOnly();
    void rememberOffClearsDetails();
    void rememberOnWritesDetails();
    void choicesPersist_data();
    void choicesPersist();
    void kioskModeWritesOnChangeOnly();
    void unlockPassword_data();
    void unlockPassword();
    void settingsFileIsPrivate();
    void unwritableStoreIsReported_data();
    void unwritableStoreIsReported();
    void qmlUrlForType_data();
    void qmlUrlForType();
    void fontScale_data();
    void fontScale();
    void timerLength_data();
    void timerLength();
    void activityEventTypes_data();
    void activityEventTypes();
    void pinPadsAndScreensaverFlags();
    void idleInputWithoutConnection_data();
    void idleInputWithoutConnection();
    void forcedOrientation();
    void helpPageAndConstants();
};

void tst_Application::firstStart()
{
    auto app = NewApplication();
    QCOMPARE(app->GetUsername(), QString());
    QVERIFY(!app->GetPasswordStored());
    // Remembering is on from the start. Other tests rely on this when they expect "U" and "HP" in
    // the file without switching it on first.
    QVERIFY(app->GetRememberLoginDetails());
    QVERIFY(!app->GetAutoLogin());
    QVERIFY(!app->GetEulaAccepted());
    QVERIFY(!app->GetKioskMode());
    QVERIFY(app->GetIsDesktop());
    QVERIFY(!app->GetIsProDVX());
    QCOMPARE(app->GetProDVXPIN().size(), 4);
    QCOMPARE(app->versionString(), QStringLiteral("V1.5.3"));
    QCOMPARE(app->property("version").toString(), QStringLiteral("1.5.3"));
    QCOMPARE(app->property("fullVersion").toString(), QStringLiteral("V1.5.3 - Rev. 94512"));
    // No PIN at first start is also what lets exitScreensaver end the screensaver without a PIN
    // pad in pinPadsAndScreensaverFlags.
    QCOMPARE(app->GetScreensaverPIN(), QString());
    QVERIFY(!app->GetIsConnected());
}

void tst_Application::usernameChangeClearsDigest()
{
    auto app = NewApplication();
    app->setUsername(QStringLiteral("alice"));
    app->setPassword(QStringLiteral("secret"));
    const QByteArray digest = app->GetPasswordDigest();
    QCOMPARE(digest.size(), 88);
    // The stored text is the digest itself, character for character, so a restarted application
    // can take it over without knowing the password.
    QCOMPARE(Stored("HP").toString(), QString::fromUtf8(digest));
    QCOMPARE(Stored("U").toString(), QStringLiteral("alice"));

    // The same name again keeps the digest but rewrites "U".
    QSettings(SettingsPath(), QSettings::IniFormat).setValue(QStringLiteral("U"), QString());
    // The spies are made after the first name and password were set, so their counts cover just
    // the two setUsername calls that follow.
    QSignalSpy stored(app.get(), &cApplication::passwordStoredChanged);
    QSignalSpy name(app.get(), &cApplication::usernameChanged);
    app->setUsername(QStringLiteral("alice"));
    // The stored name was emptied behind the application's back just before, so finding it again
    // proves that setting the same name still writes, although no signal is emitted.
    QCOMPARE(Stored("U").toString(), QStringLiteral("alice"));
    QCOMPARE(app->GetPasswordDigest(), digest);
    QCOMPARE(stored.count(), 0);
    QCOMPARE(name.count(), 0);

    // Another name (case counts) drops the digest.
    app->setUsername(QStringLiteral("Alice"));
    QVERIFY(!app->GetPasswordStored());
    QCOMPARE(stored.count(), 1);
    QCOMPARE(name.count(), 1);
    // The digest belongs to one user name, so it has to leave the file as well as the memory;
    // otherwise a restart would pair the new name with the old password.
    QCOMPARE(Stored("HP").toString(), QString());
    QCOMPARE(Stored("U").toString(), QStringLiteral("Alice"));

    // Read from the file while the first object still exists, which shows that the change was
    // written at once and not on destruction.
    auto restarted = NewApplication();
    QCOMPARE(restarted->GetUsername(), QStringLiteral("Alice"));
    QVERIFY(!restarted->GetPasswordStored());
}

void tst_Application::passwordWithoutRememberingIsHeldOnly()
{
    auto app = NewApplication();
    // Switched off before the name and password are set, so that neither of them reaches the file
    // at any point.
    app->setRememberLoginDetails(false);
    app->setUsername(QStringLiteral("bob"));
    app->setPassword(QStringLiteral("pw"));
    // The digest is held in memory for the running session, while the two checks after this one
    // show that the file has neither digest nor name.
    QVERIFY(app->GetPasswordStored());
    QCOMPARE(Stored("HP").toString(), QString());
    QCOMPARE(Stored("U").toString(), QString());

    // An empty password has a digest too.
    app->setPassword(QString());
    // The length is 88 for an empty password just as for "secret" above, so it does not depend on
    // the input. An empty password therefore counts as a password and not as "none stored".
    QCOMPARE(app->GetPasswordDigest().size(), 88);

    auto restarted = NewApplication();
    QVERIFY(!restarted->GetPasswordStored());
    QCOMPARE(restarted->GetUsername(), QString());
    // The choice not to remember is itself persisted, although the details it governs are not.
    // Without that, a restart would fall back to remembering.
    QVERIFY(!restarted->GetRememberLoginDetails());
}

void tst_Application::rememberOffClearsDetails()
{
    {
        // This object is gone at the end of the block, so the next one has its name, digest and
        // auto login from the file alone.
        auto app = NewApplication();
        app->setUsername(QStringLiteral("carol"));
        app->setPassword(QStringLiteral("pw"));
        app->setAutoLogin(true);
    }
    auto app = NewApplication();
    QVERIFY(app->GetPasswordStored());
    QVERIFY(app->GetAutoLogin());
    QSignalSpy remember(app.get(), &cApplication::rememberLoginDetailsChanged);
    QSignalSpy stored(app.get(), &cApplication::passwordStoredChanged);
    QSignalSpy autoLogin(app.get(), &cApplication::autoLoginChanged);
    // One call has to clear the name, the digest and auto login together, in memory and in the
    // file, with one signal for each flag that changed. Auto login cannot stay on, as there are no
    // details left to log in with.
    app->setRememberLoginDetails(false);
    QCOMPARE(remember.count(), 1);
    QCOMPARE(stored.count(), 1);
    QCOMPARE(autoLogin.count(), 1);
    QCOMPARE(app->GetUsername(), QString());
    QVERIFY(!app->GetPasswordStored());
    QVERIFY(!app->GetAutoLogin());
    QCOMPARE(Stored("U").toString(), QString());
    QCOMPARE(Stored("HP").toString(), QString());
    QCOMPARE(Stored("RLD").toBool(), false);
    QCOMPARE(Stored("ALI").toBool(), false);

    // Again: nothing changes, nothing is emitted.
    app->setRememberLoginDetails(false);
    QCOMPARE(remember.count(), 1);
}

void tst_Application::rememberOnWritesDetails()
{
    auto app = NewApplication();
    app->setRememberLoginDetails(false);
    app->setUsername(QStringLiteral("dave"));
    app->setPassword(QStringLiteral("pw"));
    // Taken while remembering is off, so that the text written later can be compared with the
    // digest that was held in memory.
    const QByteArray digest = app->GetPasswordDigest();
    QCOMPARE(Stored("HP").toString(), QString());
    // Switching remembering on writes the details already held; the user does not have to enter
    // them again.
    app->setRememberLoginDetails(true);
    QCOMPARE(Stored("U").toString(), QStringLiteral("dave"));
    QCOMPARE(Stored("HP").toString(), QString::fromUtf8(digest));
    QCOMPARE(Stored("RLD").toBool(), true);
}

void tst_Application::choicesPersist_data()
{
    // The rows name the property as QML sees it and the settings key it is stored under. All three
    // start as false, which the test checks before it changes them.
    QTest::addColumn<QString>("property");
    QTest::addColumn<QString>("key");
    QTest::addRow("autoLogin") << QStringLiteral("autoLogin") << QStringLiteral("ALI");
    QTest::addRow("eulaAccepted") << QStringLiteral("eulaAccepted") << QStringLiteral("EU");
    QTest::addRow("kioskMode") << QStringLiteral("kioskMode") << QStringLiteral("KM");
}

void tst_Application::choicesPersist()
{
    QFETCH(QString, property);
    QFETCH(QString, key);
    const QByteArray name = property.toLatin1();
    {
        auto app = NewApplication();
        QVERIFY(!app->property(name).toBool());
        // setProperty returns false for a name the class does not declare, so this check catches a
        // misspelt property. The read before it would not, since an unknown property reads as an
        // invalid value and so as false.
        QVERIFY(app->setProperty(name, true));
        QCOMPARE(QSettings(SettingsPath(), QSettings::IniFormat).value(key).toBool(), true);
    }
    auto app = NewApplication();
    QVERIFY(app->property(name).toBool());
    // The restarted object holds true, so setting false is a real change and has to be written,
    // even by a setter that skips equal values.
    QVERIFY(app->setProperty(name, false));
    QCOMPARE(QSettings(SettingsPath(), QSettings::IniFormat).value(key).toBool(), false);
}

void tst_Application::kioskModeWritesOnChangeOnly()
{
    auto app = NewApplication();
    QSignalSpy changed(app.get(), &cApplication::kioskModeChanged);
    app->setKioskMode(true);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(Stored("KM").toBool(), true);
    // Removing the key behind the application's back makes a second write visible: had the
    // repeated setKioskMode(true) written, the key would be back. This differs from the user name,
    // which is rewritten even when it is the same.
    QSettings(SettingsPath(), QSettings::IniFormat).remove(QStringLiteral("KM"));
    app->setKioskMode(true);
    QCOMPARE(changed.count(), 1);
    // isValid is needed here because toBool gives false both for an absent key and for a stored
    // false.
    QVERIFY(!Stored("KM").isValid());

    // A kiosk choice from the command line is stored at once, silently.
    auto fromCommandLine = std::make_unique<cApplication>(0, true, false, false);
    QVERIFY(!fromCommandLine->GetKioskMode());
    QCOMPARE(Stored("KM").toBool(), false);
}

void tst_Application::unlockPassword_data()
{
    QTest::addColumn<QStringList>("set"); // unlock passwords set in turn
    QTest::addColumn<QString>("tried");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("none set, empty tried") << QStringList() << QString() << false;
    QTest::newRow("none set, text tried") << QStringList() << QStringLiteral("abc") << false;
    // An empty password is not taken over, so the state stays "none set" and even an empty attempt
    // is turned down.
    QTest::newRow("empty refused") << QStringList {QString()} << QString() << false;
    QTest::newRow("match") << QStringList {QStringLiteral("abc")} << QStringLiteral("abc") << true;
    QTest::newRow("other case") << QStringList {QStringLiteral("abc")} << QStringLiteral("ABC")
                                << false;
    // After "abc" and then an empty text, the first password still unlocks: the empty one neither
    // replaces nor removes it.
    QTest::newRow("empty keeps the earlier one")
        << QStringList {QStringLiteral("abc"), QString()} << QStringLiteral("abc") << true;
    QTest::newRow("latest wins") << QStringList {QStringLiteral("abc"), QStringLiteral("xyz")}
                                 << QStringLiteral("abc") << false;
}

void tst_Application::unlockPassword()
{
    QFETCH(QStringList, set);
    QFETCH(QString, tried);
    QFETCH(bool, accepted);
    auto app = NewApplication();
    for (const QString &password : set)
        app->setUnlockPassword(password);
    QCOMPARE(app->checkUnlockPassword(tried), accepted);
    // Only the hash is stored.
    const QString stored = Stored("KMP").toString();
    // An empty password is skipped because contains is true for an empty text in any string, which
    // would fail the check for no reason.
    for (const QString &password : set) {
        if (!password.isEmpty())
            QVERIFY(!stored.contains(password));
    }
    // Compared only when the last password was taken over. For "abc", "xyz" the file must hold the
    // hash of "xyz"; for "abc" followed by an empty text the comparison is left out.
    if (!set.isEmpty() && !set.last().isEmpty())
        QCOMPARE(stored, QString::fromStdString(cApplicationBase::HashPassword(set.last())));
}

void tst_Application::settingsFileIsPrivate()
{
    auto app = NewApplication();
    // The file was removed by init, so these writes are what creates it with the permissions under
    // test.
    app->setUsername(QStringLiteral("erin"));
    app->setPassword(QStringLiteral("pw"));
    const QFileInfo info(SettingsPath());
    QVERIFY(info.exists());
    // Masking leaves just the read and write bits of group and others, which must all be clear.
    // Mode 0600 gives an empty set and passes; 0644 leaves ReadGroup and ReadOther and fails.
    QCOMPARE(info.permissions()
                 & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther
                    | QFileDevice::WriteOther),
             QFileDevice::Permissions());
}

void tst_Application::unwritableStoreIsReported_data()
{
    QTest::addColumn<QString>("change");
    // The keys are listed in the order of their error lines, with repeats, because the test
    // compares the whole list.
    QTest::addColumn<QStringList>("keys");
    QTest::newRow("user name") << QStringLiteral("username") << QStringList {QStringLiteral("U")};
    QTest::newRow("password") << QStringLiteral("password") << QStringList {QStringLiteral("HP")};
    // Five writes come from this one call: the choice itself, then digest and name, then name and
    // digest again. A change to the order or number of writes behind setRememberLoginDetails has
    // to be matched here.
    QTest::newRow("remember details off")
        << QStringLiteral("remember")
        << QStringList {QStringLiteral("RLD"), QStringLiteral("HP"), QStringLiteral("U"),
                        QStringLiteral("U"), QStringLiteral("HP")};
    QTest::newRow("auto login") << QStringLiteral("autoLogin")
                                << QStringList {QStringLiteral("ALI")};
    QTest::newRow("licence") << QStringLiteral("eula") << QStringList {QStringLiteral("EU")};
    QTest::newRow("unlock password")
        << QStringLiteral("unlock") << QStringList {QStringLiteral("KMP")};
    QTest::newRow("last unit") << QStringLiteral("lastUnit")
                               << QStringList {QStringLiteral("LUI"), QStringLiteral("LUN")};
    QTest::newRow("orientation") << QStringLiteral("orientation")
                                 << QStringList {QStringLiteral("FO")};
}

// A settings store that cannot be written: each write the application makes
// writes an error line naming the key (never the value), and the running
// application keeps the value it was given.
void tst_Application::unwritableStoreIsReported()
{
    QFETCH(QString, change);
    QFETCH(QStringList, keys);
    // A long and unusual text, so that finding it in an error line cannot be chance.
    const QString password = QStringLiteral("pass-that-must-not-show");
    auto app = NewApplication();
    // The name and password are written while the store still works. That gives the file known
    // contents, which the checks at the end expect to find untouched.
    app->setUsername(QStringLiteral("frank"));
    app->setPassword(password);
    const QString digest = QString::fromUtf8(app->GetPasswordDigest());
    cMainActivity activity;

    BlockSettings(true);
    // Only the lines written while this function runs are collected, so messages from the setup
    // above do not count.
    const QStringList messages = CaptureTraceMessages([&] {
        if (change == QLatin1String("username"))
            app->setUsername(QStringLiteral("frank"));
        else if (change == QLatin1String("password"))
            app->setPassword(password);
        else if (change == QLatin1String("remember"))
            app->setRememberLoginDetails(false);
        else if (change == QLatin1String("autoLogin"))
            app->setAutoLogin(true);
        else if (change == QLatin1String("eula"))
            app->setEulaAccepted(true);
        else if (change == QLatin1String("unlock"))
            app->setUnlockPassword(password);
        else if (change == QLatin1String("lastUnit"))
            app->GetFoundUnitsManager()->setLastUnitNameAndIndex(2, QStringLiteral("Studio"));
        else if (change == QLatin1String("orientation"))
            activity.forceUnderlyingOrientation(1);
    });
    // Put back before the first check, because a failing QVERIFY or QCOMPARE returns from the
    // function at once and would leave the settings blocked for the tests that follow.
    BlockSettings(false);

    QStringList named;
    for (const QString &message : messages) {
        QVERIFY2(message.startsWith(QLatin1String("ERROR: Cannot write the setting \"")),
                 qPrintable(message));
        QVERIFY(message.endsWith(QLatin1String(": it cannot be written")));
        QVERIFY(!message.contains(password));
        QVERIFY(!message.contains(digest));
        // Splits the line at the quotation marks and takes the second part: a line starting with
        // ERROR: Cannot write the setting "HP" gives HP.
        named << message.section(QLatin1Char('"'), 1, 1);
    }
    // Also covers the case of no message at all, in which the loop above checks nothing and the
    // list stays empty.
    QCOMPARE(named, keys);
    // The file still holds what was written before.
    QCOMPARE(Stored("U").toString(), QStringLiteral("frank"));
    // Holds for "remember details off" too: the application has cleared its own copy, but the
    // blocked write could not clear the one in the file.
    QCOMPARE(Stored("HP").toString(), digest);
    if (change == QLatin1String("autoLogin"))
        QVERIFY(app->GetAutoLogin());
    if (change == QLatin1String("orientation"))
        QCOMPARE(activity.GetForcedOrientation(), 1);
}

void tst_Application::qmlUrlForType_data()
{
    // The match is exact and depends on letter case. A key that is not in the map gives the
    // UnknownWidget page and not an empty text, so the caller still has something to load.
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("file");
    QTest::newRow("button") << QStringLiteral("zknet_button")
                            << QStringLiteral("../Widgets/ZKNetButton.qml");
    QTest::newRow("button variant")
        << QStringLiteral("tsl_zknet_button") << QStringLiteral("../Widgets/ZKNetButton.qml");
    QTest::newRow("image") << QStringLiteral("image")
                           << QStringLiteral("../Widgets/GeneralImage.qml");
    QTest::newRow("rooms") << QStringLiteral("tsl_zknet_rooms")
                           << QStringLiteral("../Widgets/ZKNetRooms.qml");
    QTest::newRow("peq") << QStringLiteral("tsl_zknet_peq")
                         << QStringLiteral("../Widgets/ZKNetPEQTessel.qml");
    // The button is known with and without "tsl_", the rooms only with it, so the prefix is not
    // simply stripped before the lookup.
    QTest::newRow("rooms without variant")
        << QStringLiteral("zknet_rooms") << QStringLiteral("../Widgets/UnknownWidget.qml");
    QTest::newRow("other case") << QStringLiteral("Image")
                                << QStringLiteral("../Widgets/UnknownWidget.qml");
    QTest::newRow("empty") << QString() << QStringLiteral("../Widgets/UnknownWidget.qml");
}

void tst_Application::qmlUrlForType()
{
    QFETCH(QString, key);
    QFETCH(QString, file);
    auto app = NewApplication();
    QCOMPARE(app->getQmlUrlForType(key), file);
}

void tst_Application::fontScale_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<float>("scale");
    // The reference is 960 by 540. Here the long side is 1920 = 2 * 960 and the short side 1080 =
    // 2 * 540, so the scale is 2.0 although the area stands upright. A side of zero gives 0 and no
    // division error.
    QTest::newRow("portrait full HD") << 1080 << 1920 << 2.0f;
    QTest::newRow("reference") << 960 << 540 << 1.0f;
    QTest::newRow("no width") << 0 << 500 << 0.0f;
}

void tst_Application::fontScale()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(float, scale);
    auto app = NewApplication();
    QSignalSpy runner(app.get(), &cApplicationBase::fontScaleChanged);
    QSignalSpy editor(app.get(), &cApplicationBase::editorFontScaleChanged);
    QSignalSpy thumbnail(app.get(), &cApplicationBase::thumbNailFontScaleChanged);
    app->setRunnerContentAreaSize(width, height);
    app->setRunnerContentAreaSize(width, height); // emitted again, unchanged
    // Width and height are swapped on purpose: the scale expected is the same as for the other two
    // areas, so orientation must not matter.
    app->setEditorContentAreaSize(height, width);
    app->setThumbNailContentAreaSize(width, height);
    // The signal is sent on each call, not on each change, so two equal sizes give a count of two.
    QCOMPARE(runner.count(), 2);
    QCOMPARE(editor.count(), 1);
    QCOMPARE(thumbnail.count(), 1);
    QCOMPARE(app->GetFontScale(), scale);
    QCOMPARE(app->GetEditorFontScale(), scale);
    QCOMPARE(app->GetThumbNailFontScale(), scale);
}

void tst_Application::timerLength_data()
{
    QTest::addColumn<double>("minutes");
    QTest::addColumn<int>("ms");
    QTest::newRow("10 minutes") << 10.0 << 600000;
    QTest::newRow("half a minute") << 0.5 << 30000;
    QTest::newRow("quarter") << 0.25 << 15000;
    QTest::newRow("thousandth") << 0.001 << 60;
    // 0.0000999 * 60000 is 5.994, and the fraction is cut off, not rounded, which leaves 5.
    QTest::newRow("truncated") << 0.0000999 << 5;
    // 1.0e9 * 60000 is 6e13, far above the largest int, so the result is held at that limit.
    // Converting such a double to int directly is undefined in C++.
    QTest::newRow("beyond an int") << 1.0e9 << std::numeric_limits<int>::max();
    QTest::newRow("negative") << -3.0 << 0;
    // NaN compares false with every number, so a plain range check can let it through; it has to
    // end as 0 like a negative length.
    QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << 0;
}

void tst_Application::timerLength()
{
    QFETCH(double, minutes);
    QFETCH(int, ms);
    QCOMPARE(cApplication::MinutesToTimerMs(minutes), ms);
}

void tst_Application::activityEventTypes_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("counts");
    // A double-click is listed as not counting, but Qt sends ordinary press and release events
    // along with it, and those do count. The values are cast to int below, since the columns and
    // QFETCH must agree on the type.
    const struct
    {
        QEvent::Type type;
        bool counts;
    } table[] = {
        {QEvent::MouseButtonPress, true},
        {QEvent::MouseButtonRelease, true},
        {QEvent::MouseMove, true},
        {QEvent::KeyPress, true},
        {QEvent::KeyRelease, true},
        {QEvent::FocusIn, true},
        {QEvent::FocusOut, true},
        {QEvent::Wheel, true},
        {QEvent::TabletMove, true},
        {QEvent::TabletPress, true},
        {QEvent::TabletRelease, true},
        {QEvent::TouchBegin, true},
        {QEvent::TouchUpdate, true},
        {QEvent::TouchEnd, true},
        {QEvent::Gesture, true},
        {QEvent::GestureOverride, true},
        {QEvent::MouseButtonDblClick, false},
        {QEvent::HoverMove, false},
        {QEvent::Paint, false},
        {QEvent::Timer, false},
        {QEvent::TouchCancel, false},
        {QEvent::Enter, false},
    };
    // The row is named after the event number, which is unique here because no type appears twice
    // in the table.
    for (const auto &row : table)
        QTest::addRow("%d", int(row.type)) << int(row.type) << row.counts;
}

void tst_Application::activityEventTypes()
{
    QFETCH(int, type);
    QFETCH(bool, counts);
    QCOMPARE(cApplication::IsActivityEventType(type), counts);
}

void tst_Application::pinPadsAndScreensaverFlags()
{
    auto app = NewApplication();
    QSignalSpy quitPad(app.get(), &cApplication::showQuitPinPadChanged);
    QSignalSpy screensaver(app.get(), &cApplication::showScreensaverChanged);
    QSignalSpy screensaverPad(app.get(), &cApplication::showScreensaverPinPadChanged);
    QSignalSpy wallPanel(app.get(), &cApplication::isProDVXChanged);

    app->setShowQuitPinPad(true);
    app->setShowQuitPinPad(true);
    QCOMPARE(quitPad.count(), 1);
    QCOMPARE(quitPad.last().first().toBool(), true);

    // The screensaver timer running out closes the quit pad and raises the
    // flag; the screensaver shows only while a unit is connected.
    app->ScreensaverTimeout();
    QVERIFY(!app->GetShowQuitPinPad());
    QCOMPARE(quitPad.count(), 2);
    QCOMPARE(quitPad.last().first().toBool(), false);
    QCOMPARE(screensaver.count(), 1);
    // The signal follows the flag, whereas this getter also needs a connected unit. So the count
    // has gone up although nothing is shown.
    QVERIFY(!app->GetShowScreensaver());
    app->ScreensaverTimeout();
    // The flag is already up and the quit pad already closed, so a second timeout has nothing to
    // change and sends nothing.
    QCOMPARE(screensaver.count(), 1);
    QCOMPARE(quitPad.count(), 2);

    // Without a screensaver PIN the button function ends it at once.
    app->exitScreensaver();
    // The count rises because the flag was up, even though no screensaver was visible. The PIN pad
    // count stays at zero, so the pad was never asked for.
    QCOMPARE(screensaver.count(), 2);
    QCOMPARE(screensaverPad.count(), 0);
    app->exitScreensaver(); // not showing: nothing
    QCOMPARE(screensaver.count(), 2);

    app->setShowScreensaverPinPad(true);
    app->setShowScreensaverPinPad(true);
    QCOMPARE(screensaverPad.count(), 1);
    QVERIFY(app->GetShowScreensaverPinPad());

    // A connection change hides everything and says so, changed or not.
    app->ConnectionChangedSlot();
    app->ConnectionChangedSlot();
    // Each of the two calls adds one to every count: 2 + 2 for the screensaver, 1 + 2 for its pad
    // and 2 + 2 for the quit pad.
    QCOMPARE(screensaver.count(), 4);
    QCOMPARE(screensaverPad.count(), 3);
    QCOMPARE(quitPad.count(), 4);
    QVERIFY(!app->GetShowScreensaverPinPad());
    QVERIFY(!app->GetScreensaverTimer()->isActive());
    QVERIFY(!app->GetAutoLogoutTimer()->isActive());

    app->SetIsProDVX(true);
    app->SetIsProDVX(true);
    QCOMPARE(wallPanel.count(), 1);
    QVERIFY(app->GetIsProDVX());
}

void tst_Application::idleInputWithoutConnection_data()
{
    QTest::addColumn<int>("type");
    QTest::newRow("key press") << int(QEvent::KeyPress);
    QTest::newRow("mouse press") << int(QEvent::MouseButtonPress);
    QTest::newRow("double-click") << int(QEvent::MouseButtonDblClick);
}

void tst_Application::idleInputWithoutConnection()
{
    QFETCH(int, type);
    auto app = NewApplication();
    // Raised before the spy is made. If input were to end the screensaver here, the flag would
    // drop and the spy would see it.
    app->ScreensaverTimeout(); // flag set
    QSignalSpy screensaver(app.get(), &cApplication::showScreensaverChanged);
    QWindow window;
    window.show();
    // The simulated input needs a window that is really shown, so the test waits for it before
    // sending any.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // A filter on the application object sees events before the objects they are meant for, so the
    // input reaches it without the window knowing about it.
    qApp->installEventFilter(app.get());
    if (type == int(QEvent::KeyPress))
        QTest::keyClick(&window, Qt::Key_A);
    else if (type == int(QEvent::MouseButtonPress))
        QTest::mouseClick(&window, Qt::LeftButton);
    else
        QTest::mouseDClick(&window, Qt::LeftButton);
    qApp->removeEventFilter(app.get());
    // No unit is connected: nothing is armed, input changes nothing here.
    QVERIFY(!app->GetScreensaverTimer()->isActive());
    QVERIFY(!app->GetAutoLogoutTimer()->isActive());
    QCOMPARE(screensaver.count(), 0);
}

void tst_Application::forcedOrientation()
{
    {
        cMainActivity activity;
        // With nothing stored, -1 means that no orientation is forced, so it cannot be confused
        // with a real choice.
        QCOMPARE(activity.GetForcedOrientation(), -1);
        QSignalSpy changed(&activity, &cMainActivity::forcedOrientationChanged);
        activity.forceUnderlyingOrientation(2);
        QCOMPARE(activity.GetForcedOrientation(), 2);
        activity.forceUnderlyingOrientation(2);
        // Setting the same value again still emits, unlike setKioskMode, which stays silent.
        QCOMPARE(changed.count(), 2);
        QCOMPARE(Stored("FO").toInt(), 2);
    }
    // The first object was destroyed with its block, so the value can only have come from the
    // file.
    cMainActivity restarted;
    QCOMPARE(restarted.GetForcedOrientation(), 2);
}

void tst_Application::helpPageAndConstants()
{
    // Made on the first call and handed out again on later ones. The test deletes it itself
    // further down, after which the pointer must not be used.
    cMainActivity *activity = cMainActivity::Instance();
    QCOMPARE(cMainActivity::Instance(), activity);
    QVERIFY(activity->GetKioskModeAvailable());
    QVERIFY(!activity->GetGestureNavigation());
    QCOMPARE(cMainActivity::HelpPagePath(),
             QCoreApplication::applicationDirPath() + QStringLiteral("/Help/Help.html"));
    QSignalSpy paused(activity, &cMainActivity::appPausedChanged);
    cMainActivity::SetAppPaused(true);
    cMainActivity::SetAppPaused(true);
    // The static setter reaches the existing instance, and the repeated true is not announced
    // again.
    QCOMPARE(paused.count(), 1);
    QVERIFY(activity->GetAppPaused());
    activity->lockOrientation(true, true);
    QVERIFY(activity->GetLockOrientation() && activity->GetLockPortrait());
    delete activity;
    // A new one is made after the old one went.
    cMainActivity *next = cMainActivity::Instance();
    QVERIFY(next);
    // The paused state belongs to the instance and was true on the old one, so false shows that
    // nothing is carried over to its successor.
    QVERIFY(!next->GetAppPaused());
    // Deleted here so that it does not outlive the QGuiApplication in main.
    delete next;
}

int main(int argc, char **argv)
{
    // Declared before the application object and so destroyed after it, which keeps the folder in
    // place for as long as Qt may still use the settings.
    QTemporaryDir configHome;
    gConfigHome = &configHome;
    // Has to come before the application object and before any QSettings is made, as Qt looks up
    // the configuration folder early and keeps it. Set later, the tests could read and delete the
    // real settings of the user. This is why the file has its own main and not a QTEST macro.
    qputenv("XDG_CONFIG_HOME", configHome.path().toLocal8Bit());
    QGuiApplication application(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Zenkor"));
    QCoreApplication::setApplicationName(QStringLiteral("Surfex App"));
    tst_Application test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_application.moc"

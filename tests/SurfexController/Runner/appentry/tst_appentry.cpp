// Process runs of the real program with a private HOME and configuration
// folder: the command line, the trace lines it gives and what the settings
// file holds afterwards.
#include <QtCore/QDataStream>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

#include <csignal>

namespace {

struct sGeometry
{
    qint32 x = 0, y = 0, width = 0, height = 0, states = 0;
};

QByteArray EncodeGeometry(const sGeometry &g)
{
    QByteArray data;
    QDataStream stream(&data, QIODevice::WriteOnly);
    stream << g.x << g.y << g.width << g.height << g.states;
    return data;
}

sGeometry DecodeGeometry(const QByteArray &data)
{
    sGeometry g;
    QDataStream stream(data);
    stream >> g.x >> g.y >> g.width >> g.height >> g.states;
    return g;
}

// One run of the program in its own home.
class cAppRun
{
public:
    cAppRun()
    {
        QDir(mHome.path()).mkpath(QStringLiteral("config"));
        QDir(mHome.path()).mkpath(QStringLiteral("runtime"));
        QFile::setPermissions(mHome.filePath(QStringLiteral("runtime")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                  | QFileDevice::ExeOwner);
    }

    QString SettingsPath() const
    {
        return mHome.filePath(QStringLiteral("config/Zenkor/Surfex App.conf"));
    }

    void Preset(const QString &key, const QVariant &value)
    {
        QSettings settings(SettingsPath(), QSettings::IniFormat);
        settings.setValue(key, value);
    }

    QVariant Value(const QString &key) const
    {
        QSettings settings(SettingsPath(), QSettings::IniFormat);
        return settings.value(key);
    }

    bool Contains(const QString &key) const
    {
        QSettings settings(SettingsPath(), QSettings::IniFormat);
        return settings.contains(key);
    }

    // Whether the process has a handler of its own for SIGTERM (the caught
    // signals of /proc/<pid>/status).
    static bool CatchesTermination(qint64 pid)
    {
        QFile status(QStringLiteral("/proc/%1/status").arg(pid));
        if (!status.open(QIODevice::ReadOnly))
            return false;
        const QList<QByteArray> lines = status.readAll().split('\n');
        for (const QByteArray &line : lines) {
            if (!line.startsWith("SigCgt:"))
                continue;
            bool ok = false;
            const qulonglong caught = line.mid(7).trimmed().toULongLong(&ok, 16);
            return ok && (caught & (1ULL << (SIGTERM - 1))) != 0;
        }
        return false;
    }

    // Runs the program to its end: once it has made its settings store and
    // handles termination requests it is asked to terminate, which ends the
    // event loop like a Quit (a program whose user interface did not load
    // ends by itself).
    bool Run(const QStringList &arguments)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), mHome.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"),
                           mHome.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"),
                           mHome.filePath(QStringLiteral("runtime")));
        // The minimal platform reports no window moves of its own, so the saved
        // geometry is the one the program decided on.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("minimal"));
        // Qt Quick keeps some memory to the end of a process; leak checking of
        // the program would report Qt's, not the program's.
        QString asan = environment.value(QStringLiteral("ASAN_OPTIONS"));
        environment.insert(QStringLiteral("ASAN_OPTIONS"),
                           asan + (asan.isEmpty() ? QString() : QStringLiteral(":"))
                               + QStringLiteral("detect_leaks=0"));
        mProcess.setProcessEnvironment(environment);
        mProcess.setProgram(QStringLiteral(SURFEX_APP_PATH));
        mProcess.setArguments(arguments);
        mProcess.start();
        if (!mProcess.waitForStarted())
            return false;
        QFileInfo settings(SettingsPath());
        for (int i = 0; i < 600 && mProcess.state() == QProcess::Running; ++i) {
            if (settings.exists())
                break;
            QTest::qWait(50);
            settings.refresh();
        }
        // Asked to terminate only once it treats the request as a Quit (it
        // has its handler from before it reads its settings): on a busy
        // machine a preset settings file is there long before that.
        for (int i = 0; i < 3000 && mProcess.state() == QProcess::Running; ++i) {
            if (CatchesTermination(mProcess.processId()))
                break;
            QTest::qWait(20);
        }
        if (mProcess.state() == QProcess::Running)
            mProcess.terminate();
        if (mProcess.state() != QProcess::NotRunning && !mProcess.waitForFinished(60000)) {
            mProcess.kill();
            mProcess.waitForFinished();
            return false;
        }
        return mProcess.exitStatus() == QProcess::NormalExit;
    }

    int ExitCode() const { return mProcess.exitCode(); }

    // Trace lines without their location part.
    QStringList Messages()
    {
        QStringList messages;
        const QList<QByteArray> lines = mProcess.readAllStandardOutput().split('\n');
        for (const QByteArray &line : lines) {
            if (line.isEmpty())
                continue;
            const int tab = line.indexOf('\t');
            messages << QString::fromUtf8(tab < 0 ? line : line.left(tab));
        }
        return messages;
    }

private:
    QTemporaryDir mHome;
    QProcess mProcess;
};

const QString kInvalidArguments
    = QStringLiteral("ERROR: Invalid arguments use \"KioskMode\" or \"NoKioskMode\"");
const QString kInvalidCount
    = QStringLiteral("ERROR: Invalid number of argument use \"KioskMode\" or \"NoKioskMode\"");

} // namespace

class tst_AppEntry : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void commandLine_data();
    void commandLine();
    void geometry_data();
    void geometry();
    void settingsFileIsPrivate();
};

void tst_AppEntry::commandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QVariant>("storedKiosk"); // invalid: no "KM" before the run
    QTest::addColumn<QString>("errorLine"); // empty: no command-line error
    QTest::addColumn<QVariant>("kioskAfter"); // invalid: "KM" still absent

    const QVariant none;
    QTest::newRow("no argument, nothing stored") << QStringList() << none << QString() << none;
    QTest::newRow("no argument keeps the stored choice")
        << QStringList() << QVariant(true) << QString() << QVariant(true);
    QTest::newRow("KioskMode") << QStringList {QStringLiteral("KioskMode")} << none << QString()
                               << QVariant(true);
    QTest::newRow("NoKioskMode overrides a stored kiosk mode")
        << QStringList {QStringLiteral("NoKioskMode")} << QVariant(true) << QString()
        << QVariant(false);
    QTest::newRow("other letter case") << QStringList {QStringLiteral("kioskmode")}
                                       << QVariant(true) << kInvalidArguments << QVariant(true);
    QTest::newRow("trailing blank")
        << QStringList {QStringLiteral("KioskMode ")} << none << kInvalidArguments << none;
    QTest::newRow("leading dash") << QStringList {QStringLiteral("-NoKioskMode")} << QVariant(true)
                                  << kInvalidArguments << QVariant(true);
    QTest::newRow("two valid arguments")
        << QStringList {QStringLiteral("KioskMode"), QStringLiteral("NoKioskMode")}
        << QVariant(false) << kInvalidCount << QVariant(false);
    QTest::newRow("three arguments")
        << QStringList {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")} << none
        << kInvalidCount << none;
}

void tst_AppEntry::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(QVariant, storedKiosk);
    QFETCH(QString, errorLine);
    QFETCH(QVariant, kioskAfter);

    cAppRun run;
    if (storedKiosk.isValid())
        run.Preset(QStringLiteral("KM"), storedKiosk);
    QVERIFY(run.Run(arguments));
    // The user interface loaded, the event loop ran and ended normally.
    QCOMPARE(run.ExitCode(), 0);

    const QStringList messages = run.Messages();
    QStringList commandLineErrors;
    for (const QString &message : messages) {
        if (message.startsWith(QLatin1String("ERROR: Invalid")))
            commandLineErrors << message;
    }
    QCOMPARE(commandLineErrors, errorLine.isEmpty() ? QStringList() : QStringList {errorLine});
    // The kiosk debug line is formatted and discarded.
    QVERIFY(!messages.join(QLatin1Char('\n')).contains(QLatin1String("Set app to Kiosk Mode")));

    QCOMPARE(run.Contains(QStringLiteral("KM")), kioskAfter.isValid());
    if (kioskAfter.isValid())
        QCOMPARE(run.Value(QStringLiteral("KM")).toBool(), kioskAfter.toBool());
    // The window geometry is saved on the way out in every case.
    QCOMPARE(run.Value(QStringLiteral("SCG")).toByteArray().size(), 20);
}

void tst_AppEntry::geometry_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<bool>("damaged");
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("states");

    // The defaults (100, 100, 1024 by 768) fitted into the minimal platform's
    // 240 by 320 screen, which draws no frame.
    QTest::newRow("first start: the defaults, fitted")
        << QByteArray() << false << 0 << 0 << 240 << 320 << 0;
    // A remembered geometry is fitted into the screen: kept where it fits,
    // narrowed and moved where it is wider than the screen.
    QTest::newRow("fits: kept") << EncodeGeometry({20, 30, 200, 150, 0}) << false << 20 << 30 << 200
                                << 150 << 0;
    QTest::newRow("minimised bit cleared, too wide: fitted")
        << EncodeGeometry({120, 80, 300, 200, int(Qt::WindowMinimized)}) << false << 0 << 80 << 240
        << 200 << 0;
    QTest::newRow("maximised kept, minimised cleared, fitted")
        << EncodeGeometry({50, 60, 320, 240, int(Qt::WindowMinimized | Qt::WindowMaximized)})
        << false << 0 << 60 << 240 << 240 << int(Qt::WindowMaximized);
    QTest::newRow("damaged value: the defaults, fitted")
        << QByteArray("\x01\x02\x03", 3) << true << 0 << 0 << 240 << 320 << 0;
}

void tst_AppEntry::geometry()
{
    QFETCH(QByteArray, stored);
    QFETCH(bool, damaged);
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, states);

    cAppRun run;
    if (!stored.isEmpty())
        run.Preset(QStringLiteral("SCG"), stored);
    QVERIFY(run.Run({}));
    const QStringList messages = run.Messages();
    bool damageReported = false;
    for (const QString &message : messages)
        damageReported |= message.startsWith(QLatin1String("ERROR: Saved window geometry"));
    QCOMPARE(damageReported, damaged);

    const QByteArray saved = run.Value(QStringLiteral("SCG")).toByteArray();
    QCOMPARE(saved.size(), 20);
    const sGeometry g = DecodeGeometry(saved);
    QCOMPARE(g.x, x);
    QCOMPARE(g.y, y);
    QCOMPARE(g.width, width);
    QCOMPARE(g.height, height);
    QCOMPARE(g.states, states);
}

void tst_AppEntry::settingsFileIsPrivate()
{
    cAppRun run;
    QVERIFY(run.Run({QStringLiteral("KioskMode")}));
    const QFileInfo info(run.SettingsPath());
    QVERIFY(info.exists());
    QCOMPARE(info.permissions()
                 & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther
                    | QFileDevice::WriteOther),
             QFileDevice::Permissions());
    QVERIFY(info.permissions().testFlag(QFileDevice::ReadOwner));
}

QTEST_GUILESS_MAIN(tst_AppEntry)
#include "tst_appentry.moc"

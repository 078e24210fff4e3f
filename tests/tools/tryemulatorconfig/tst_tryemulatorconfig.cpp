// The configuration that scripts/try-emulator.sh serves: made from the demo by
// scripts/make-emulator-config.py, downloaded by the application from the
// emulator in its whole-layout mode (with the script's options). A configuration
// from before units were stated puts every widget on the unit it came from:
// every console-linked widget belongs to the emulated unit and goes online, and
// every path the widgets ask is answered with success; the meters move while
// the emulator streams.

#include "Application.h"
#include "ConfigClientRig.h"
#include "ConnectionUnit.h"
#include "EmbeddedAssets.h"
#include "RunnerConfig.h"
#include "RunnerLayout.h"
#include "WidgetTypeKeys.h"
#include "ZKNetMeterBase.h"
#include "ZKNetSystemBuilder.h"
#include "ZKNetWidget.h"

#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QSet>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtCore/QXmlStreamReader>
#include <QtGui/QGuiApplication>
#include <QtTest/QSignalSpy>
#include <QtTest/QtTest>

#include <memory>

namespace {

constexpr int kTimeoutMs = 20000;

bool ConsoleLinked(const QString &type)
{
    return type.startsWith(QLatin1String("zknet_")) || type.startsWith(QLatin1String("tsl_zknet_"));
}

} // namespace

class tst_TryEmulatorConfig : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyConsoleWidgetLinks();
};

void tst_TryEmulatorConfig::everyConsoleWidgetLinks()
{
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("Studio.xml"));
    QProcess make;
    make.start(QStringLiteral("python3"),
               {QStringLiteral(SURFEX_SOURCE_DIR "/scripts/make-emulator-config.py"),
                QStringLiteral(SURFEX_SOURCE_DIR "/qml/Assets/demo/DemoMode.xml"), config});
    QVERIFY(make.waitForFinished(30000));
    QVERIFY2(make.exitCode() == 0, make.readAllStandardError().constData());

    // What the file states: the console-linked widgets of each layout, and their kinds.
    QFile file(config);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QXmlStreamReader reader(&file);
    QList<int> perLayout;
    QSet<QString> kinds;
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (reader.name() == QLatin1String("Layout"))
            perLayout.append(0);
        if (reader.name() != QLatin1String("Widget"))
            continue;
        const QString type = reader.attributes().value(QLatin1String("type")).toString();
        if (!ConsoleLinked(type))
            continue;
        ++perLayout.last();
        kinds.insert(type);
    }
    QVERIFY(!reader.hasError());
    for (const WidgetTypeKeys::sEntry &entry : WidgetTypeKeys::All()) {
        if (ConsoleLinked(entry.mKey))
            QVERIFY2(kinds.contains(entry.mKey), qPrintable(entry.mKey));
    }

    QFile logins(dir.filePath(QStringLiteral("logins")));
    QVERIFY(logins.open(QIODevice::WriteOnly));
    logins.write("operator s3cret\n");
    logins.close();
    cEmulatorProcess emulator;
    QVERIFY(emulator.Start(
        LoopbackUnitOptions()
        + QStringList {QStringLiteral("--logins"), logins.fileName(), QStringLiteral("--config"),
                       config, QStringLiteral("--layout"), QStringLiteral("--metering-source"),
                       QStringLiteral("postdelay/ip:16"), QStringLiteral("--metering-source"),
                       QStringLiteral("postfad/main:4")}));
    auto app = std::make_unique<cApplication>(0, false, false, false);
    app->StartNetworking();
    QSignalSpy found(app.get(), &cApplication::connectionAttemptSuccessful);
    app->connectToPrimaryUnit(QStringLiteral("127.0.0.1"));
    QTRY_COMPARE_WITH_TIMEOUT(found.count(), 1, kTimeoutMs);
    app->setUsername(QStringLiteral("operator"));
    app->setPassword(QStringLiteral("s3cret"));
    QSignalSpy downloaded(app.get(), &cApplication::downloadConfigSuccessful);
    app->downloadConfig();
    QTRY_COMPARE_WITH_TIMEOUT(downloaded.count(), 1, kTimeoutMs);

    // Every console-linked widget is the emulated unit's and goes online.
    cRunnerConfig *current = app->GetCurrentConfig();
    cConnectionUnit *unit = current->GetUnitForId(0);
    QVERIFY(unit);
    QCOMPARE(unit->GetNameOrIpAddress(), QStringLiteral("127.0.0.1"));
    QCOMPARE(current->GetLayouts()->count(), perLayout.size());
    QList<cZKNetWidget *> widgets;
    for (int i = 0; i < perLayout.size(); ++i) {
        QList<cZKNetWidget *> ofLayout;
        qobject_cast<cRunnerLayout *>(current->GetLayouts()->get(i))
            ->GetZKNetWidgetsForUnit(0, ofLayout);
        QCOMPARE(ofLayout.size(), perLayout[i]);
        widgets += ofLayout;
    }
    // As the content page does when it shows the configuration.
    current->setOnline();
    const auto online = [&] {
        for (cZKNetWidget *widget : widgets) {
            if (!widget->IsOnline())
                return false;
        }
        return true;
    };
    QTRY_VERIFY_WITH_TIMEOUT(online(), kTimeoutMs);
    // The manager answers in order: once a request asked after the widgets'
    // own is answered, theirs are, and the client has handed them out first.
    cNamesReceiver fence;
    unit->GetConfigClient()->RequestNamesAndParameters("fence", &fence);
    QTRY_VERIFY_WITH_TIMEOUT(!fence.mAnswers.isEmpty(), kTimeoutMs);
    unit->GetConfigClient()->CancelNamesAndParameters(&fence);
    QTRY_VERIFY_WITH_TIMEOUT(GetSystemBuilder()->IsIdle(), kTimeoutMs);
    QCoreApplication::processEvents(); // a failed link's report comes queued
    // Every path asked is answered with success (and the layout mode had a rule for it).
    const QRegularExpression names(
        QStringLiteral("^names conn=\\d+ id=\\d+ pattern=(.*) status=(\\d+) "));
    for (const QString &line : emulator.Text().split(QLatin1Char('\n'))) {
        if (line.contains(QLatin1String("fence")))
            continue;
        const QRegularExpressionMatch match = names.match(line);
        if (match.hasMatch())
            QVERIFY2(match.captured(2) == QLatin1String("0"), qPrintable(line));
        QVERIFY2(!line.startsWith(QLatin1String("error: layout")), qPrintable(line));
    }
    for (cZKNetWidget *widget : widgets)
        QVERIFY2(!widget->disabled(), qPrintable(widget->GetType()));

    // The demo's meters read the metering sources; with the script's
    // commands they move: each meter that shows (a meter on a hidden tab
    // links no level) takes several levels: more than its first level, the
    // reading before the sources were set and the set one.
    QList<cZKNetMeterBase *> meters;
    for (cZKNetWidget *widget : widgets) {
        auto *meter = qobject_cast<cZKNetMeterBase *>(widget);
        if (meter && meter->isVisible())
            meters.append(meter);
    }
    QVERIFY(!meters.isEmpty());
    emulator.Command(QStringLiteral("source-meter postdelay/ip -20"));
    emulator.Command(QStringLiteral("source-meter postfad/main -12"));
    emulator.Command(QStringLiteral("meter-stream 50 0.5"));
    QVERIFY(emulator.WaitForLine(QStringLiteral("^meter-stream period=50 ")).hasMatch());
    QMap<cZKNetMeterBase *, QSet<float>> seen;
    const auto moved = [&] {
        for (cZKNetMeterBase *meter : meters)
            seen[meter].insert(meter->value());
        for (cZKNetMeterBase *meter : meters) {
            if (seen[meter].size() < 6)
                return false;
        }
        return true;
    };
    const auto stuck = [&] {
        QStringList still;
        for (cZKNetMeterBase *meter : meters) {
            if (seen[meter].size() < 6)
                still << QStringLiteral("%1 %2 (%3 levels)")
                             .arg(meter->GetType())
                             .arg(meter->widgetId())
                             .arg(seen[meter].size());
        }
        return still.join(QLatin1String(", "));
    };
    QTRY_VERIFY2_WITH_TIMEOUT(moved(), qPrintable(stuck()), kTimeoutMs);
    app.reset();
}

int main(int argc, char **argv)
{
    QTemporaryDir configHome;
    qputenv("XDG_CONFIG_HOME", configHome.path().toLocal8Bit());
    QGuiApplication application(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Zenkor"));
    QCoreApplication::setApplicationName(QStringLiteral("Surfex App Try Emulator Test"));
    RegisterEmbeddedAssets();
    tst_TryEmulatorConfig test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_tryemulatorconfig.moc"

// Every Korvo button and LED function asked through the application's
// configuration client of the console emulator in its whole-layout mode: the
// emulator hears the widget's path, answers it with an object of the kinds the
// widget's drivers read, and the widget links to it in the right directions;
// the emulator's faults (a failure status, a short answer, a name whose object
// is not found) disable the widget.

#include "ConfigClientRig.h"
#include "ConfigTestKit.h"
#include "ZKNetButtonWidgetKorvo.h"
#include "ZKNetLEDWidgetKorvo.h"
#include "ZKNetSystemBuilder.h"

#include <QtCore/QXmlStreamReader>
#include <QtTest/QtTest>

#include <memory>

class tst_EmulatorLayoutWidgets : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void everyFunction_data();
    void everyFunction();
    void faultsDisable_data();
    void faultsDisable();

private:
    std::unique_ptr<cZKNetControlWidgetBase> Ask(const QString &type, const QString &attributes);
    // The emulator's subscribers of an object as "<param> sync=<0|1>", sorted.
    QStringList Subscribers(const QString &object)
    {
        QStringList subscriptions = mEmulator->Subscriptions(object);
        subscriptions.sort();
        return subscriptions;
    }

    QTemporaryDir mDir;
    std::unique_ptr<cApplicationKernel> mKernel;
    std::unique_ptr<cEmulatorProcess> mEmulator;
    std::unique_ptr<cRunnerSurfexControllerConfigClient> mClient;
    cClientEvents *mEvents = nullptr;
    std::unique_ptr<cStageTestConfig> mConfig;
    int mNextId = 1;
};

void tst_EmulatorLayoutWidgets::initTestCase()
{
    mKernel = std::make_unique<cApplicationKernel>();
    mEmulator = std::make_unique<cEmulatorProcess>();
    QVERIFY2(mEmulator->Start(
                 UsersOptions(mDir)
                 + QStringList {QStringLiteral("--layout"), QStringLiteral("--fault"),
                                QStringLiteral("status=7:mute/ip/9"), QStringLiteral("--fault"),
                                QStringLiteral("short:paflclear/5"), QStringLiteral("--fault"),
                                QStringLiteral("long-name:scenerecall/9")}),
             qPrintable(mEmulator->Text()));
    mClient = FoundClient("ControlWidgetClient", &mEvents);
    QVERIFY(mClient);
    mConfig = std::make_unique<cStageTestConfig>();
}

void tst_EmulatorLayoutWidgets::cleanupTestCase()
{
    mConfig.reset();
    mClient.reset();
    mEmulator.reset();
    mKernel.reset();
}

std::unique_ptr<cZKNetControlWidgetBase> tst_EmulatorLayoutWidgets::Ask(const QString &type,
                                                                        const QString &attributes)
{
    const int id = mNextId++;
    cWidget *made = type == QStringLiteral("zknet_led")
        ? cZKNetLEDWidgetKorvo::Create(id, nullptr, *mConfig)
        : cZKNetButtonWidgetKorvo::Create(id, nullptr, *mConfig);
    std::unique_ptr<cZKNetControlWidgetBase> widget(static_cast<cZKNetControlWidgetBase *>(made));
    QXmlStreamReader reader(QStringLiteral("<Widget id=\"%1\" type=\"%2\" unitId=\"0\" %3/>")
                                .arg(id)
                                .arg(type, attributes));
    reader.readNextStartElement();
    widget->ReadXml(reader);
    widget->SetOnline();
    // The widget's unit is this client's console: ask there.
    mClient->RequestNamesAndParameters(widget->GetRequestedPath(), widget.get());
    return widget;
}

void tst_EmulatorLayoutWidgets::everyFunction_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<QString>("path");
    // The console-to-widget subscriptions on the path's object.
    QTest::addColumn<QStringList>("subscribers");

    struct sRow
    {
        const char *type;
        const char *attributes;
        const char *path;
        std::initializer_list<const char *> subscribers;
    };
    const sRow rows[] = {
        {"zknet_button",
         "function=\"mute\" channelType=\"ip\" channelNumber=\"3\"",
         "mute/ip/2",
         {"0 sync=1"}},
        {"zknet_button",
         "function=\"pafl\" channelType=\"stgrp\" channelNumber=\"12\" "
         "paflChannelNumber=\"2\"",
         "pafl/stgrp/11/1",
         {"0 sync=1"}},
        {"zknet_button", "function=\"paflclear\"", "paflclear/0", {"1 sync=1"}},
        {"zknet_button",
         "function=\"scenerecall\" sceneNumber=\"4\"",
         "scenerecall/3",
         {"0 sync=1"}},
        {"zknet_button",
         "function=\"talkbackassign\" destChannelType=\"mtx\"",
         "talkbackassign/mtx/0",
         {"0 sync=1"}},
        {"zknet_button", "function=\"mutegrp\" muteGrpNumber=\"4\"", "mutegrp/3", {"0 sync=1"}},
        {"zknet_button",
         "function=\"levelup\" channelType=\"ip\" channelNumber=\"5\"",
         "levelup/ip/4",
         {"0 sync=1"}},
        {"zknet_button", "function=\"leveldown\"", "leveldown/dca/0", {"0 sync=1"}},
        {"zknet_button",
         "function=\"sendlevelup\" channelType=\"ip\" destChannelType=\"aux\" "
         "destChannelNumber=\"3\"",
         "sendlevelup/ip/0/aux/2",
         {"0 sync=1"}},
        {"zknet_button", "function=\"sendleveldown\"", "sendleveldown/dca/0/dca/0", {"0 sync=1"}},
        {"zknet_button",
         "function=\"ammchactive\" channelNumber=\"8\"",
         "ammchactive/7",
         {"0 sync=1"}},
        {"zknet_button", "function=\"amminout\"", "amminout/0", {"0 sync=1"}},
        {"zknet_button",
         "function=\"taptempo\" globalLocalSource=\"local\" "
         "leftRightSource=\"righths\"",
         "taptempo/0/local/righths",
         {"1 sync=0"}},
        {"zknet_button", "function=\"custmidi\"", "custmidi", {}},
        {"zknet_button",
         "function=\"sendonoff\" channelType=\"ip\" channelNumber=\"5\" "
         "destChannelType=\"aux\" destChannelNumber=\"3\"",
         "sendonoff/ip/4/aux/2",
         {"0 sync=1"}},
        {"zknet_button",
         "function=\"actionrecall\" actionRecallID=\"12\"",
         "actionrecall/12",
         {"1 sync=1"}},
        {"zknet_led", "function=\"mute\"", "mute/dca/0", {"0 sync=1"}},
        {"zknet_led", "function=\"pafl\"", "pafl/dca/0/0", {"0 sync=1"}},
        {"zknet_led",
         "function=\"paflclear\" paflChannelNumber=\"2\"",
         "paflclear/1",
         {"1 sync=1"}},
        {"zknet_led", "function=\"scenerecall\"", "scenerecall/0", {"0 sync=1"}},
        {"zknet_led", "function=\"talkbackassign\"", "talkbackassign/dca/0", {"0 sync=1"}},
        {"zknet_led", "function=\"mutegrp\"", "mutegrp/0", {"0 sync=1"}},
        {"zknet_led", "function=\"ammchactive\"", "ammchactive/0", {"0 sync=1"}},
        {"zknet_led", "function=\"amminout\" ammNumber=\"2\"", "amminout/1", {"0 sync=1"}},
        {"zknet_led", "function=\"taptempo\"", "taptempo/0/global/lefths", {"1 sync=0"}},
        {"zknet_led",
         "function=\"sendonoff\" destChannelType=\"main\"",
         "sendonoff/dca/0/main/0",
         {"0 sync=1"}},
        {"zknet_led",
         "function=\"faderstart\" channelType=\"ip\"",
         "faderstart/ip/0",
         {"0 sync=1"}},
        {"zknet_led",
         "function=\"faderonoff\" channelType=\"stzkfx\" channelNumber=\"2\"",
         "faderonoff/stzkfx/1",
         {"0 sync=1"}},
    };
    for (const sRow &row : rows) {
        QStringList subscribers;
        for (const char *s : row.subscribers)
            subscribers.append(QString::fromLatin1(s));
        QTest::newRow(qPrintable(QString::fromLatin1(row.type) + QLatin1Char(' ')
                                 + QString::fromLatin1(row.path)))
            << QString::fromLatin1(row.type) << QString::fromLatin1(row.attributes)
            << QString::fromLatin1(row.path) << subscribers;
    }
}

void tst_EmulatorLayoutWidgets::everyFunction()
{
    QFETCH(QString, type);
    QFETCH(QString, attributes);
    QFETCH(QString, path);
    QFETCH(QStringList, subscribers);

    const ULONG failedBefore = GetSystemBuilder()->GetLinksFailed();
    auto widget = Ask(type, attributes);
    QCOMPARE(QString::fromStdString(widget->GetRequestedPath()), path);
    QVERIFY(mEmulator
                ->WaitForLine(QStringLiteral("^names conn=\\d+ id=\\d+ pattern=%1 status=0 ")
                                  .arg(QRegularExpression::escape(path)))
                .hasMatch());
    QTRY_VERIFY(!widget->GetLinkedNames().empty());
    QVERIFY(QTest::qWaitFor([] { return GetSystemBuilder()->IsIdle(); }, 10000));
    QTest::qWait(20);
    QCOMPARE(GetSystemBuilder()->GetLinksFailed(), failedBefore);
    QVERIFY(!widget->disabled());
    QString object = path;
    object.replace(QLatin1Char('/'), QLatin1Char(':'));
    QCOMPARE(Subscribers(object), subscribers);
    mClient->CancelNamesAndParameters(widget.get());
    widget->SetOffline();
    QVERIFY(QTest::qWaitFor([] { return GetSystemBuilder()->IsIdle(); }, 10000));
    QTRY_COMPARE(Subscribers(object), QStringList());
}

void tst_EmulatorLayoutWidgets::faultsDisable_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("attributes");

    QTest::newRow("failure status") << "zknet_button"
                                    << "function=\"mute\" channelType=\"ip\" channelNumber=\"10\"";
    QTest::newRow("short answer") << "zknet_button"
                                  << "function=\"paflclear\" paflChannelNumber=\"6\"";
    QTest::newRow("led short answer") << "zknet_led"
                                      << "function=\"paflclear\" paflChannelNumber=\"6\"";
    QTest::newRow("object not found") << "zknet_led"
                                      << "function=\"scenerecall\" sceneNumber=\"10\"";
}

void tst_EmulatorLayoutWidgets::faultsDisable()
{
    QFETCH(QString, type);
    QFETCH(QString, attributes);
    auto widget = Ask(type, attributes);
    QTRY_VERIFY_WITH_TIMEOUT(widget->disabled(), 10000);
    QVERIFY(QTest::qWaitFor([] { return GetSystemBuilder()->IsIdle(); }, 10000));
    mClient->CancelNamesAndParameters(widget.get());
}

QTEST_GUILESS_MAIN(tst_EmulatorLayoutWidgets)
#include "tst_emulatorlayoutwidgets.moc"

// Every Korvo button and LED function, every Tessel LED function and the panel
// LEDs of both families asked through the application's configuration client
// of the console emulator in its whole-layout mode: the
// emulator hears the widget's path, answers it with an object of the kinds the
// widget's drivers read, and the widget links to it in the right directions;
// the emulator's faults (a failure status, a short answer, a name whose object
// is not found) disable the widget.

#include "ConfigBase.h"
#include "ConfigClientRig.h"
#include "ConnectionUnit.h"
#include "ZKNetButtonWidgetKorvo.h"
#include "ZKNetLEDWidgetKorvo.h"
#include "ZKNetLEDWidgetTessel.h"
#include "ZKNetPanelLEDWidgetKorvo.h"
#include "ZKNetPanelLEDWidgetTessel.h"
#include "ZKNetSystemBuilder.h"

#include <QtCore/QXmlStreamReader>
#include <QtTest/QtTest>

#include <memory>

namespace {

class cUnitsConfig : public cConfigBase
{
    Q_OBJECT
public:
    cUnitsConfig()
        : cConfigBase(nullptr)
        , mUnit(new cConnectionUnit(this, QStringLiteral("Stage"), QStringLiteral("korvo"),
                                    QString(), this, 0))
    { }
    cConnectionUnit *GetUnitForId(int unitId) override { return unitId == 0 ? mUnit : nullptr; }
    bool IsEditorConfig() override { return false; }
    cConnectionUnit *mUnit;
};

} // namespace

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
    void tesselRelink_data();
    void tesselRelink();

private:
    std::unique_ptr<cZKNetControlWidgetBase> Ask(const QString &type, const QString &attributes);
    // The emulator's subscribers of an object as "<param> sync=<0|1>".
    QStringList Subscribers(const QString &object);

    QTemporaryDir mDir;
    std::unique_ptr<cApplicationKernel> mKernel;
    std::unique_ptr<cEmulatorProcess> mEmulator;
    std::unique_ptr<cRunnerSurfexControllerConfigClient> mClient;
    cClientEvents *mEvents = nullptr;
    std::unique_ptr<cUnitsConfig> mConfig;
    int mNextId = 1;
};

void tst_EmulatorLayoutWidgets::initTestCase()
{
    mKernel = std::make_unique<cApplicationKernel>();
    mEmulator = std::make_unique<cEmulatorProcess>();
    QVERIFY2(
        mEmulator->Start(
            UsersOptions(mDir)
            + QStringList {QStringLiteral("--layout"), QStringLiteral("--fault"),
                           QStringLiteral("status=7:mute/ip/9"), QStringLiteral("--fault"),
                           QStringLiteral("short:paflclear/5"), QStringLiteral("--fault"),
                           QStringLiteral("long-name:scenerecall/9"), QStringLiteral("--fault"),
                           QStringLiteral("short:device_control/0/5"), QStringLiteral("--fault"),
                           QStringLiteral("short:gpo_toggle/6"), QStringLiteral("--fault"),
                           QStringLiteral("status=5:mute/zone/7")}),
        qPrintable(mEmulator->Text()));
    mClient = FoundClient("ControlWidgetClient", &mEvents);
    QVERIFY(mClient);
    mConfig = std::make_unique<cUnitsConfig>();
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
        : type == QStringLiteral("tsl_zknet_led")
        ? cZKNetLEDWidgetTessel::Create(id, nullptr, *mConfig)
        : type == QStringLiteral("zknet_panel_led")
        ? cZKNetPanelLEDWidgetKorvo::Create(id, nullptr, *mConfig)
        : type == QStringLiteral("tsl_zknet_panel_led")
        ? cZKNetPanelLEDWidgetTessel::Create(id, nullptr, *mConfig)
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

QStringList tst_EmulatorLayoutWidgets::Subscribers(const QString &object)
{
    const QString total = QStringLiteral("^subscribers object=%1 count=(\\d+)$")
                              .arg(QRegularExpression::escape(object));
    const int asked = mEmulator->CountLines(total) + 1;
    mEmulator->Command(QStringLiteral("subscribers \"%1\"").arg(object));
    [&] { QTRY_COMPARE(mEmulator->CountLines(total), asked); }();
    const QRegularExpression totalLine(total);
    const QRegularExpression entry(
        QStringLiteral("^subscriber object=%1 param=(\\d+) .* sync=(\\S+)$")
            .arg(QRegularExpression::escape(object)));
    QStringList listed;
    int totals = 0;
    for (const QString &line : mEmulator->Text().split(QLatin1Char('\n'))) {
        if (totalLine.match(line).hasMatch()) {
            if (++totals == asked)
                break;
            listed.clear();
            continue;
        }
        const QRegularExpressionMatch match = entry.match(line);
        if (match.hasMatch())
            listed.append(QStringLiteral("%1 sync=%2").arg(match.captured(1), match.captured(2)));
    }
    listed.sort();
    return listed;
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
        // The second family's LED, all nine functions.
        {"tsl_zknet_led",
         "function=\"mute\" channelType=\"zone\" channelNumber=\"3\"",
         "mute/zone/2",
         {"0 sync=1"}},
        {"tsl_zknet_led",
         "function=\"scenerecall\" sceneNumber=\"5\"",
         "scenerecall/4",
         {"0 sync=1"}},
        {"tsl_zknet_led",
         "function=\"ammchactive\" channelNumber=\"6\" ammNumber=\"2\"",
         "ammchactive/5",
         {"0 sync=1"}},
        {"tsl_zknet_led",
         "function=\"amminout\" channelNumber=\"6\" ammNumber=\"2\"",
         "amminout/1",
         {"0 sync=1"}},
        {"tsl_zknet_led",
         "function=\"faderstart\" channelType=\"ip\"",
         "faderstart/ip/0",
         {"0 sync=1"}},
        {"tsl_zknet_led",
         "function=\"faderonoff\" channelType=\"zone\" channelNumber=\"4\"",
         "faderonoff/zone/3",
         {"0 sync=1"}},
        {"tsl_zknet_led",
         "function=\"xpmute\" channelType=\"ip\" channelNumber=\"3\" "
         "destChannelType=\"zone\" destChannelNumber=\"2\"",
         "xpmute/ip/2/zone/1",
         {"0 sync=1"}},
        {"tsl_zknet_led", "function=\"gpo_toggle\" gpioNumber=\"8\"", "gpo_toggle/7", {"0 sync=1"}},
        {"tsl_zknet_led",
         "function=\"gpo_toggle\" gpioType=\"controller\" gpioController=\"2\" "
         "gpioNumber=\"5\"",
         "gpo_toggle/1/4",
         {"0 sync=1"}},
        {"tsl_zknet_led",
         "function=\"device_control\" device=\"1\" deviceControl=\"10\"",
         "device_control/0/9",
         {"0 sync=1"}},
        // The panel LEDs link as their family's LED, whatever the mode.
        {"zknet_panel_led",
         "mode=\"always\" function=\"mute\" channelType=\"ip\"",
         "mute/ip/0",
         {"0 sync=1"}},
        {"zknet_panel_led",
         "mode=\"mixer_controlled\" function=\"taptempo\"",
         "taptempo/0/global/lefths",
         {"1 sync=0"}},
        {"tsl_zknet_panel_led",
         "mode=\"mixer_controlled\" function=\"device_control\" device=\"2\"",
         "device_control/1/0",
         {"0 sync=1"}},
        {"tsl_zknet_panel_led",
         "function=\"gpo_toggle\" gpioType=\"controller\" gpioController=\"3\"",
         "gpo_toggle/2/0",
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
    // An LED links from the console only, but for the scene index and the
    // family's outputs and device controls, which link both ways.
    if (type.contains(QStringLiteral("led"))) {
        static const QRegularExpression bothWays(
            QStringLiteral("^(scenerecall|gpo_toggle|device_control)/"));
        for (const auto &record : widget->GetLinkRecords())
            QCOMPARE(record.mBidirectional, bothWays.match(path).hasMatch());
    }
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
    QTest::newRow("tessel device control, short answer")
        << "tsl_zknet_led"
        << "function=\"device_control\" device=\"1\" deviceControl=\"6\"";
    QTest::newRow("tessel gpo, short answer") << "tsl_zknet_led"
                                              << "function=\"gpo_toggle\" gpioNumber=\"7\"";
    QTest::newRow("tessel panel failure status")
        << "tsl_zknet_panel_led"
        << "mode=\"mixer_controlled\" channelType=\"zone\" channelNumber=\"8\"";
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

void tst_EmulatorLayoutWidgets::tesselRelink_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("attributes");
    // The setting changed while online, its new value, and the paths before and after.
    QTest::addColumn<QString>("setting");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");

    QTest::newRow("gpo onto a controller")
        << "tsl_zknet_led"
        << "function=\"gpo_toggle\" gpioNumber=\"3\" gpioController=\"4\""
        << "GPIO Type" << 1 << "gpo_toggle/2"
        << "gpo_toggle/3/2";
    QTest::newRow("gpo number") << "tsl_zknet_led"
                                << "function=\"gpo_toggle\" gpioNumber=\"3\""
                                << "GPIO Number" << 4 << "gpo_toggle/2"
                                << "gpo_toggle/3";
    QTest::newRow("device") << "tsl_zknet_led"
                            << "function=\"device_control\" device=\"2\" deviceControl=\"3\""
                            << "Device" << 5 << "device_control/1/2"
                            << "device_control/4/2";
    QTest::newRow("panel device control")
        << "tsl_zknet_panel_led"
        << "function=\"device_control\" device=\"2\" deviceControl=\"3\""
        << "Control" << 8 << "device_control/1/2"
        << "device_control/1/7";
}

void tst_EmulatorLayoutWidgets::tesselRelink()
{
    QFETCH(QString, type);
    QFETCH(QString, attributes);
    QFETCH(QString, setting);
    QFETCH(int, value);
    QFETCH(QString, before);
    QFETCH(QString, after);
    const auto objectOf = [](QString path) { return path.replace(QLatin1Char('/'), u':'); };

    auto widget = Ask(type, attributes);
    QCOMPARE(QString::fromStdString(widget->GetRequestedPath()), before);
    QTRY_VERIFY(!widget->GetLinkedNames().empty());
    QVERIFY(QTest::qWaitFor([] { return GetSystemBuilder()->IsIdle(); }, 10000));
    QTRY_COMPARE(Subscribers(objectOf(before)), QStringList {QStringLiteral("0 sync=1")});

    cProperty *changed = nullptr;
    for (cProperty *p : widget->findChildren<cProperty *>(Qt::FindDirectChildrenOnly)) {
        if (p->name() == setting)
            changed = p;
    }
    QVERIFY(changed);
    changed->setValue(value);
    // Online, the change asks again at once; the console's new answer moves the link.
    QCOMPARE(QString::fromStdString(widget->GetRequestedPath()), after);
    mClient->CancelNamesAndParameters(widget.get());
    mClient->RequestNamesAndParameters(widget->GetRequestedPath(), widget.get());
    QVERIFY(mEmulator
                ->WaitForLine(QStringLiteral("^names conn=\\d+ id=\\d+ pattern=%1 status=0 ")
                                  .arg(QRegularExpression::escape(after)))
                .hasMatch());
    QTRY_COMPARE(Subscribers(objectOf(after)), QStringList {QStringLiteral("0 sync=1")});
    QVERIFY(QTest::qWaitFor([] { return GetSystemBuilder()->IsIdle(); }, 10000));
    QTRY_COMPARE(Subscribers(objectOf(before)), QStringList());
    QVERIFY(!widget->disabled());
    mClient->CancelNamesAndParameters(widget.get());
    widget->SetOffline();
    QVERIFY(QTest::qWaitFor([] { return GetSystemBuilder()->IsIdle(); }, 10000));
    QTRY_COMPARE(Subscribers(objectOf(after)), QStringList());
}

QTEST_GUILESS_MAIN(tst_EmulatorLayoutWidgets)
#include "tst_emulatorlayoutwidgets.moc"

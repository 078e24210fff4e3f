/*
 * Tests the button, LED and panel LED widgets of both families against an in-process console: a
 * kernel with a dispatch thread, a system builder and a fake unit holding four objects. A test
 * makes a widget from XML attributes, puts it online, hands it the answer to its path request,
 * waits until the links stand, and then publishes values or clicks. Links and values arrive
 * asynchronously, so these states are polled with the QTRY macros. One-shot timers and the tap
 * clock run on hand-driven time, so pulses can be checked to the millisecond.
 */
#include "ConfigBase.h"
#include "ConnectionUnit.h"
#include "ControlWidgetTimers.h"
#include "CustomIPProperty.h"
#include "IntProperty.h"
#include "StringProperty.h"
#include "TraceCapture.h"
#include "ZKNetBooleanSwitchDriver.h"
#include "ZKNetButtonWidgetKorvo.h"
#include "ZKNetDeviceControlSwitchDriver.h"
#include "ZKNetLEDWidgetKorvo.h"
#include "ZKNetLEDWidgetTessel.h"
#include "ZKNetPanelLEDWidgetKorvo.h"
#include "ZKNetPanelLEDWidgetTessel.h"
#include "ZKNetParameterDriver.h"
#include "ZKNetRegistryRouter.h"
#include "ZKNetStringDriver.h"
#include "ZKNetSystemBuilder.h"
#include "ZKNetTestKit.h"
#include "ZKNetUWORDDriver.h"

#include <QtCore/QXmlStreamReader>
#include <QtCore/QXmlStreamWriter>
#include <QtTest/QtTest>

#include <algorithm>
#include <map>
#include <memory>

using tEntries = std::list<std::pair<std::string, unsigned long>>;

namespace {

// Used in several places that must agree: the host name and the unit are attached to this
// connection, and Links() counts just the inform entries that lead to it.
constexpr UWORD kConsoleConnection = 3;

// A configuration holding one unit (id 0) that is known but not connected: a
// widget goes online, asks nothing itself, and the test hands it the answer.
class cUnitsConfig : public cConfigBase
{
    Q_OBJECT
    Q_PROPERTY(QQmlObjectListModelBase *units READ units CONSTANT)
public:
    // The list has this object as its parent and goes with the configuration. Id 0 is what
    // MakeWidget writes as unitId, so a widget made there finds this unit.
    cUnitsConfig()
        : cConfigBase(nullptr)
        , mUnits(new QQmlObjectListModel<cConnectionUnit>(this, QByteArray(), QByteArray()))
    {
        mUnits->append(new cConnectionUnit(this, QStringLiteral("Stage"), QStringLiteral("korvo"),
                                           QString(), this, 0));
    }
    // Looks at row 0 alone, as there is one unit. An id other than the unit's own gives null.
    cConnectionUnit *GetUnitForId(int unitId) override
    {
        auto *unit = qobject_cast<cConnectionUnit *>(mUnits->get(0));
        return unit && unit->GetUnitId() == unitId ? unit : nullptr;
    }
    bool IsEditorConfig() override { return false; }
    QQmlObjectListModelBase *units() const { return mUnits; }
    QQmlObjectListModel<cConnectionUnit> *mUnits;
};

// Time by hand: every one-shot the widgets start waits here until Advance
// passes its due time; the tap-tempo clock reads the same time.
struct sManualTime
{
    // One waiting one-shot. mDue is absolute, on the scale of mNow. mContext is guarded: it turns
    // null when the object is destroyed, and Advance then drops the action unrun, since it may
    // refer to that object.
    struct sPending
    {
        qint64 mDue;
        QPointer<QObject> mContext;
        std::function<void()> mAction;
    };
    // Puts hooks in place that the widgets' code shares and that capture this. So there can be one
    // instance at a time, it must not be copied, and a test declares it ahead of the widgets so
    // that it is still there when they are destroyed.
    sManualTime()
    {
        ControlWidgetTimers::SetSingleShotHook(
            [this](QObject *context, int ms, std::function<void()> action) {
                mPending.push_back({mNow + ms, context, std::move(action)});
            });
        ControlWidgetTimers::SetClock([this] { return mNow; });
    }
    ~sManualTime()
    {
        ControlWidgetTimers::SetSingleShotHook(nullptr);
        ControlWidgetTimers::SetClock(nullptr);
    }
    // Runs what falls due in the next ms milliseconds, in order of due time and, for equal times,
    // in the order added. With a one-shot of 100 ms started at 0, Advance(99) leaves it waiting
    // and a further Advance(1) runs it, as a due time equal to the end counts as reached.
    // One-shots started by an action run in the same call if they fall due within it.
    void Advance(qint64 ms)
    {
        const qint64 until = mNow + ms;
        for (;;) {
            auto next = std::min_element(
                mPending.begin(), mPending.end(),
                [](const sPending &a, const sPending &b) { return a.mDue < b.mDue; });
            if (next == mPending.end() || next->mDue > until)
                break;
            // The clock stands at the due time while the action runs, so a one-shot started by it
            // counts from there and not from the end of the step.
            mNow = next->mDue;
            // Copied and erased before the action runs: the action may add a one-shot, and
            // push_back can move the vector's contents and invalidate next.
            sPending due = *next;
            mPending.erase(next);
            if (!due.mContext.isNull())
                due.mAction();
        }
        mNow = until;
    }
    // Tests may set this directly to move the tap clock without running anything that waits.
    qint64 mNow = 0;
    std::vector<sPending> mPending;
};

// The kernel with the system builder and a dispatch thread, and a console
// behind connection 3 (host "Console") holding four objects "Obj0".."Obj3" of
// four parameters each.
struct sConsole
{
    // Sets up what a link needs: the builder that carries requests out, the connection with the
    // host name that console paths start with, the unit behind it and the unit's objects. The unit
    // is passed by address and must be detached before it is destroyed.
    sConsole()
        : kernel(Options())
        , unit(kConsoleConnection, true)
    {
        SetSystemBuilder(new cSystemBuilder("ZKNet System Builder", 0, 40, 1));
        kernel.Hook().AddConnection(kConsoleConnection, "Console", true);
        kernel.Hook().AttachUnit(kConsoleConnection, &unit);
        for (int i = 0; i < 4; ++i)
            unit.AddObject("Obj" + std::to_string(i), 4);
    }
    ~sConsole()
    {
        // The dispatch thread is stopped first, so it no longer delivers to the unit when that is
        // detached. This body runs before the members are destroyed, so kernel and unit are still
        // whole here. Widgets are declared after the console in a test and are gone by now.
        kernel.StopDispatch();
        kernel.Hook().AttachUnit(kConsoleConnection, nullptr);
        DestroySystemBuilder();
    }
    // Static because the constructor calls it to initialise kernel, when no member exists yet.
    static cTestKernel::sOptions Options()
    {
        cTestKernel::sOptions options;
        options.mDispatchThread = true;
        return options;
    }
    // Links are requested, not made, when the answer arrives, so tests poll this before they go
    // on. An idle builder does not yet mean that the unit has recorded the subscriptions, hence
    // the second wait on Links() or Subscriptions() in many tests.
    static bool BuilderIdle() { return GetSystemBuilder()->IsIdle(); }

    // The answer naming objects first.. with parameters 1, 2, ... in turn.
    static tEntries Entries(int count, int first = 0)
    {
        tEntries entries;
        // The parameter number counts from 1 whatever the first object is: Entries(2, 2) gives
        // Obj2 with parameter 1 and Obj3 with parameter 2. A link text with Obj1.2 therefore means
        // the second entry of an answer that starts at Obj0. first + count must stay within the
        // console's four objects.
        for (int i = 0; i < count; ++i)
            entries.push_back({"Console/Obj" + std::to_string(first + i),
                               unsigned(PARAMETER_BASE) + unsigned(i + 1)});
        return entries;
    }
    // Finds the name by comparing the handle with that of each known object. An unknown handle
    // gives "?", which then shows up as a mismatch in the link lists.
    std::string ObjectName(ZK_NET_DATA_SCALE handle) const
    {
        for (int i = 0; i < 4; ++i) {
            const std::string name = "Obj" + std::to_string(i);
            if (unit.HandleOf(name) == handle)
                return name;
        }
        return "?";
    }
    // Handles of local objects the unit was told are gone.
    std::set<ZK_NET_DATA_SCALE> Deleted() const
    {
        std::set<ZK_NET_DATA_SCALE> deleted;
        for (const auto &received : unit.Received()) {
            // mSource is the object that went, not the receiver of the message. Links() uses the
            // set to pass over subscriptions of drivers that no longer exist.
            if (received.mMessage.mMethod == M_OBJECT_DELETED)
                deleted.insert(received.mMessage.mSource);
        }
        return deleted;
    }
    cTestKernel kernel;
    cFakeUnit unit;
    cUnitsConfig config;
};

using tBytes = std::vector<UBYTE>;

// Collects the payloads that reached one parameter, in order of arrival and with repeats kept, so
// a test can tell one send from two. A parameter is addressed as PARAMETER_BASE plus its number.
std::vector<tBytes> ValuesAt(const sConsole &console, const std::string &object, int parameter)
{
    std::vector<tBytes> values;
    const ZK_NET_DATA_SCALE handle = console.unit.HandleOf(object);
    for (const auto &received : console.unit.Received()) {
        if (received.mMessage.mDestination == handle
            && received.mMessage.mMethod == PARAMETER_BASE + ZK_NET_DATA_SCALE(parameter))
            values.push_back(PayloadOf(received.mMessage));
    }
    return values;
}

// Turns a driver's name into the short word used in link texts. The names start with the widget's
// type and id: for button 3, "zknet_button3_uword_driver" loses "zknet_button3", and the rest,
// "_uword_driver", maps to "uword". The bare prefix leaves an empty suffix and means the boolean
// driver. A name that is not in the table comes back whole and so fails the comparison visibly.
QString DriverRole(const cZKNetControlWidgetBase &widget, const char *name)
{
    const std::string prefix
        = QString(widget.GetType() + QString::number(widget.widgetId())).toStdString();
    const std::string text(name);
    const std::string suffix
        = text.compare(0, prefix.size(), prefix) == 0 ? text.substr(prefix.size()) : text;
    // The keys must match the drivers' names letter for letter, whatever their spelling.
    static const std::map<std::string, QString> roles {
        {"", QStringLiteral("bool")},
        {"_uword_driver", QStringLiteral("uword")},
        {"_vevtor_driver", QStringLiteral("vector")},
        {"_string_driver", QStringLiteral("string")},
        {"_altstring_driver", QStringLiteral("altstring")},
        {"_device_control_driver", QStringLiteral("device")},
    };
    const auto found = roles.find(suffix);
    return found == roles.end() ? QString::fromStdString(text) : found->second;
}

// Every link that stands between the widget's drivers and the console, as
// "Obj0.1>bool sync" (the console publishes parameter 1 of Obj0 to the
// boolean driver, with Sync) or "bool>Obj0.1" (the driver publishes to it).
// Subscriptions of drivers the unit was told are gone do not count.
QStringList Links(const sConsole &console, const cZKNetControlWidgetBase &widget)
{
    QStringList links;
    // The widget's present drivers by handle, filled from its direct children. Both halves below
    // use it to give a handle its role.
    std::map<ZK_NET_DATA_SCALE, QString> drivers;
    const auto children = widget.findChildren<cZKNetParameterDriver *>(Qt::FindDirectChildrenOnly);
    for (const cZKNetParameterDriver *driver : children)
        drivers[driver->GetHandle()] = DriverRole(widget, driver->GetName());
    const std::set<ZK_NET_DATA_SCALE> deleted = console.Deleted();
    for (const auto &s : console.unit.Subscriptions()) {
        if (deleted.count(s.mSubscriber))
            continue;
        // A subscriber that is neither a present driver nor reported deleted is written as "gone",
        // so a link left behind by a replaced driver appears in the result instead of being
        // dropped.
        const auto driver = drivers.find(s.mSubscriber);
        QString text = QStringLiteral("%1.%2>%3")
                           .arg(QString::fromStdString(console.ObjectName(s.mObject)))
                           .arg(s.mSourceMethod - PARAMETER_BASE)
                           .arg(driver == drivers.end() ? QStringLiteral("gone") : driver->second);
        if (s.mSync)
            text += QStringLiteral(" sync");
        if (s.mDatagram)
            text += QStringLiteral(" datagram");
        links.append(text);
    }
    // From here on it is about what the drivers send. Inform lists can change while links are
    // made, so the router stays locked for the walk; nothing between here and the unlock may
    // return early.
    LockRegistryRouter();
    for (const cZKNetParameterDriver *driver : children) {
        for (const sInformListEntry *entry = driver->GetInformList(0); entry;
             entry = entry->mNext) {
            if (entry->mConnectionId != kConsoleConnection)
                continue;
            links.append(QStringLiteral("%1>%2.%3")
                             .arg(drivers[driver->GetHandle()])
                             .arg(QString::fromStdString(console.ObjectName(entry->mHandle)))
                             .arg(entry->mDestinationMethod - PARAMETER_BASE));
        }
    }
    UnlockRegistryRouter();
    // The two halves come in no promised order. Sorting goes by character code, with capitals
    // ahead of small letters, so expected lists name "Obj0.1>bool sync" before "bool>Obj0.1".
    links.sort();
    return links;
}

// Makes a widget with its defaults and then lets it read a Widget element carrying the given
// attributes. These go into the text as they are, so special characters in values must be escaped
// already. The widget has no QObject parent and belongs to the returned pointer. The id becomes
// part of the driver names, so two widgets on one console take different ids.
template<typename T>
std::unique_ptr<T> MakeWidget(const sConsole &console, const QString &attributes, int id = 3)
{
    std::unique_ptr<T> widget(static_cast<T *>(T::Create(id, nullptr, console.config)));
    const QString xml = QStringLiteral("<Widget id=\"%1\" type=\"%2\" unitId=\"0\" %3/>")
                            .arg(id)
                            .arg(widget->GetType(), attributes);
    QXmlStreamReader reader(xml);
    reader.readNextStartElement();
    widget->ReadXml(reader);
    return widget;
}

// Picks the class for a type name. The button is the fallback, so a mistyped type gives a button
// and not an error.
std::unique_ptr<cZKNetControlWidgetBase> MakeControl(const sConsole &console, const QString &type,
                                                     const QString &attributes, int id = 3)
{
    if (type == QStringLiteral("zknet_led"))
        return MakeWidget<cZKNetLEDWidgetKorvo>(console, attributes, id);
    if (type == QStringLiteral("tsl_zknet_led"))
        return MakeWidget<cZKNetLEDWidgetTessel>(console, attributes, id);
    if (type == QStringLiteral("zknet_panel_led"))
        return MakeWidget<cZKNetPanelLEDWidgetKorvo>(console, attributes, id);
    if (type == QStringLiteral("tsl_zknet_panel_led"))
        return MakeWidget<cZKNetPanelLEDWidgetTessel>(console, attributes, id);
    return MakeWidget<cZKNetButtonWidgetKorvo>(console, attributes, id);
}

// Online, answered and linked.
void Link(cZKNetControlWidgetBase &widget, const tEntries &entries)
{
    // The order matters: the widget asks for its path when it goes online, and the answer comes
    // after that. Status 0 means success. On return the links are merely requested; callers wait
    // for BuilderIdle().
    widget.SetOnline();
    widget.NetObjectNamesAndParametersReceived(SurfexController::eRequestNameParamStatusCode(0),
                                               entries);
}

QStringList L(std::initializer_list<const char *> texts)
{
    QStringList list;
    for (const char *text : texts)
        list.append(QString::fromUtf8(text));
    return list;
}

QString Written(cWidget &widget)
{
    QString text;
    QXmlStreamWriter writer(&text);
    widget.WriteXml(writer);
    return text;
}

// Gives an empty text both for a missing and for an empty attribute. Tests for absence search the
// written text instead.
QString Attribute(const QString &xml, const QString &name)
{
    QXmlStreamReader reader(xml);
    reader.readNextStartElement();
    return reader.attributes().value(name).toString();
}

} // namespace

// A test makes its own sConsole, so no links or values carry over from another. Where time
// matters, an sManualTime stands between the console and the widgets, in that order, because
// destruction runs backwards.
class tst_ControlWidgets : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void tables();
    void paths_data();
    void paths();
    void links_data();
    void links();
    void valuesBothWays();
    void sceneRecall();
    void tapTempo();
    void customMidiBytes();
    void actionRecallRoundTrip();
    void faderWatch_data();
    void faderWatch();
    void unlinkableAnswerDisables_data();
    void unlinkableAnswerDisables();
    void overlongConsolePathDisables();
    void relinkLeavesNoStaleLink_data();
    void relinkLeavesNoStaleLink();
    void offlineWithdrawsEverything();
    void momentaryAndLatching_data();
    void momentaryAndLatching();
    void levelSteps_data();
    void levelSteps();
    void xmlAttributes();
    void visibility_data();
    void visibility();
    void tesselTables();
    void deviceControlLook();
    void tesselXmlAttributes();
    void panelState_data();
    void panelState();
    void panelColourSignals();
    void panelXmlAttributes();
};

// The pattern counts follow from the tables. With 14 channel types, a function with a source and a
// destination has 14 x 14 = 196 patterns. The button has three of these (588), five functions with
// one channel type (70), four tap tempo forms and eight single patterns, 670 together; the LED has
// 196 + 70 + 4 + 5 = 275. A new channel type or function changes these numbers.
void tst_ControlWidgets::tables()
{
    sConsole console;
    auto button = MakeControl(console, QStringLiteral("zknet_button"), QString());
    auto led = MakeControl(console, QStringLiteral("zknet_led"), QString());
    QCOMPARE(button->GetFunctionKeys().size(), 17);
    QCOMPARE(button->GetFunctionKeys().at(16), QStringLiteral("exit_screensaver"));
    QCOMPARE(led->GetFunctionKeys().size(), 12);
    QCOMPARE(led->GetFunctionKeys().at(11), QStringLiteral("faderonoff"));
    QCOMPARE(button->GetChannelTypeTable().size(), 14);

    const std::list<std::string> buttonPatterns = button->GetParameterPathPatterns();
    QCOMPARE(buttonPatterns.size(), size_t(670));
    QCOMPARE(buttonPatterns.front(), std::string("mute/dca/\\d+"));
    QCOMPARE(*std::next(buttonPatterns.begin()), std::string("mute/ip/\\d+"));
    QCOMPARE(buttonPatterns.back(), std::string("exit_screensaver"));
    QVERIFY(std::count(buttonPatterns.begin(), buttonPatterns.end(), "actionrecall/.*") == 1);
    QVERIFY(std::count(buttonPatterns.begin(), buttonPatterns.end(), "taptempo/\\d+/local/righths")
            == 1);
    const std::list<std::string> ledPatterns = led->GetParameterPathPatterns();
    QCOMPARE(ledPatterns.size(), size_t(275));
    QCOMPARE(ledPatterns.back(), std::string("faderonoff/zkfxret/\\d+"));
    // A second call must give the same list, so patterns may not pile up in the widget.
    QCOMPARE(led->GetParameterPathPatterns(), ledPatterns);
    // Every path the widgets ask matches one of their patterns.
    const auto matches = [](const std::list<std::string> &patterns, const std::string &path) {
        // The pattern has to cover the whole path. Without the anchors a pattern for a shorter
        // path would match part of a longer one.
        return std::any_of(patterns.begin(), patterns.end(), [&](const std::string &pattern) {
            return QRegularExpression(
                       QRegularExpression::anchoredPattern(QString::fromStdString(pattern)))
                .match(QString::fromStdString(path))
                .hasMatch();
        });
    };
    QVERIFY(matches(buttonPatterns, "sendlevelup/ip/0/aux/2"));
    QVERIFY(matches(ledPatterns, "faderstart/stzkfx/1"));
    QVERIFY(!matches(ledPatterns, "levelup/ip/0"));
}

void tst_ControlWidgets::paths_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<QString>("path");

    // Numbers in a path count from 0 while the settings count from 1, so channelNumber 5 gives 4.
    // Nothing is clamped: 0 gives -1 and 1000 gives 999.
    const QString b = QStringLiteral("zknet_button");
    const QString l = QStringLiteral("zknet_led");
    QTest::newRow("button defaults") << b << ""
                                     << "mute/dca/0";
    QTest::newRow("mute input 1") << b << "function=\"mute\" channelType=\"ip\" channelNumber=\"1\""
                                  << "mute/ip/0";
    QTest::newRow("pafl") << b
                          << "function=\"pafl\" channelType=\"stgrp\" channelNumber=\"12\" "
                             "paflChannelNumber=\"2\""
                          << "pafl/stgrp/11/1";
    // The channel settings play no part here; the number is that of paflChannelNumber, which is 1
    // by default.
    QTest::newRow("paflclear") << b << "function=\"paflclear\" channelType=\"ip\""
                               << "paflclear/0";
    QTest::newRow("scenerecall 500") << b << "function=\"scenerecall\" sceneNumber=\"500\""
                                     << "scenerecall/499";
    QTest::newRow("talkbackassign") << b
                                    << "function=\"talkbackassign\" destChannelType=\"mtx\" "
                                       "destChannelNumber=\"2\" channelType=\"ip\""
                                    << "talkbackassign/mtx/1";
    QTest::newRow("mutegrp") << b << "function=\"mutegrp\" muteGrpNumber=\"4\""
                             << "mutegrp/3";
    QTest::newRow("levelup") << b << "function=\"levelup\" channelType=\"ip\" channelNumber=\"5\""
                             << "levelup/ip/4";
    QTest::newRow("levelup channel 0") << b << "function=\"levelup\" channelNumber=\"0\""
                                       << "levelup/dca/-1";
    QTest::newRow("leveldown") << b << "function=\"leveldown\" channelNumber=\"1000\""
                               << "leveldown/dca/999";
    QTest::newRow("sendlevelup") << b
                                 << "function=\"sendlevelup\" channelType=\"ip\" "
                                    "destChannelType=\"aux\" destChannelNumber=\"3\""
                                 << "sendlevelup/ip/0/aux/2";
    // Text that is no number reads as 0 and so gives -1. The destination keeps its default, dca 1.
    QTest::newRow("sendleveldown") << b << "function=\"sendleveldown\" channelNumber=\"x\""
                                   << "sendleveldown/dca/-1/dca/0";
    QTest::newRow("ammchactive") << b
                                 << "function=\"ammchactive\" channelType=\"ip\" "
                                    "channelNumber=\"8\""
                                 << "ammchactive/7";
    QTest::newRow("amminout") << b << "function=\"amminout\" ammNumber=\"1\""
                              << "amminout/0";
    QTest::newRow("taptempo") << b
                              << "function=\"taptempo\" fxUnitNumber=\"1\" "
                                 "globalLocalSource=\"local\" leftRightSource=\"righths\""
                              << "taptempo/0/local/righths";
    QTest::newRow("custmidi") << b << "function=\"custmidi\" channelNumber=\"4\""
                              << "custmidi";
    QTest::newRow("sendonoff") << b
                               << "function=\"sendonoff\" channelType=\"ip\" channelNumber=\"5\" "
                                  "destChannelType=\"aux\" destChannelNumber=\"3\""
                               << "sendonoff/ip/4/aux/2";
    // The action id is text and goes in unchanged, not reduced by one. Without an id the path ends
    // in the slash.
    QTest::newRow("actionrecall") << b << "function=\"actionrecall\" actionRecallID=\"12\""
                                  << "actionrecall/12";
    QTest::newRow("actionrecall empty") << b << "function=\"actionrecall\""
                                        << "actionrecall/";
    QTest::newRow("exit_screensaver") << b << "function=\"exit_screensaver\" channelNumber=\"3\""
                                      << "";
    // Function and channel type fall back separately: an unknown function becomes mute, while the
    // valid channel type ip stays. In the next row the type is unknown, as keys are case
    // sensitive, and falls back to dca.
    QTest::newRow("not korvo: custip") << b << "function=\"custip\" channelType=\"ip\""
                                       << "mute/ip/0";
    QTest::newRow("unknown channel type") << b << "channelType=\"IP\""
                                          << "mute/dca/0";
    QTest::newRow("yfx send") << b << "channelType=\"stzkfx\""
                              << "mute/stzkfx/0";

    QTest::newRow("led defaults") << l << ""
                                  << "mute/dca/0";
    QTest::newRow("led faderonoff") << l
                                    << "function=\"faderonoff\" channelType=\"stzkfx\" "
                                       "channelNumber=\"2\""
                                    << "faderonoff/stzkfx/1";
    QTest::newRow("led faderstart") << l << "function=\"faderstart\" channelType=\"ip\""
                                    << "faderstart/ip/0";
    QTest::newRow("led scene 600") << l << "function=\"scenerecall\" sceneNumber=\"600\""
                                   << "scenerecall/599";
    QTest::newRow("led sendonoff same") << l << "function=\"sendonoff\""
                                        << "sendonoff/dca/0/dca/0";
    // The button knows this function but the LED's table lacks it, so it counts as unknown and
    // becomes mute.
    QTest::newRow("led not an led function") << l << "function=\"levelup\""
                                             << "mute/dca/0";
    QTest::newRow("led paflclear") << l << "function=\"paflclear\" paflChannelNumber=\"3\""
                                   << "paflclear/2";

    // The second family's LED: its three channel types, the crosspoint mute,
    // the outputs and the device controls.
    const QString t = QStringLiteral("tsl_zknet_led");
    QTest::newRow("tessel defaults") << t << ""
                                     << "mute/controlgrp/0";
    QTest::newRow("tessel mute zone 3") << t
                                        << "function=\"mute\" channelType=\"zone\" "
                                           "channelNumber=\"3\""
                                        << "mute/zone/2";
    QTest::newRow("tessel preset 500") << t << "function=\"scenerecall\" sceneNumber=\"500\""
                                       << "scenerecall/499";
    QTest::newRow("tessel amm channel takes the channel")
        << t << "function=\"ammchactive\" channelNumber=\"4\" ammNumber=\"9\""
        << "ammchactive/3";
    QTest::newRow("tessel amm in-out takes the amm number")
        << t << "function=\"amminout\" channelNumber=\"4\" ammNumber=\"9\""
        << "amminout/8";
    QTest::newRow("tessel faderstart") << t << "function=\"faderstart\" channelType=\"ip\""
                                       << "faderstart/ip/0";
    QTest::newRow("tessel faderonoff") << t
                                       << "function=\"faderonoff\" channelType=\"zone\" "
                                          "channelNumber=\"2\""
                                       << "faderonoff/zone/1";
    QTest::newRow("tessel xpmute input 3 to zone 2")
        << t
        << "function=\"xpmute\" channelType=\"ip\" channelNumber=\"3\" "
           "destChannelType=\"zone\" destChannelNumber=\"2\""
        << "xpmute/ip/2/zone/1";
    QTest::newRow("tessel xpmute group 1 to input 12")
        << t << "function=\"xpmute\" destChannelType=\"ip\" destChannelNumber=\"12\""
        << "xpmute/controlgrp/0/ip/11";
    // gpioType is local by default; the path then has one number and gpioController is ignored.
    // With type controller the path has two numbers, the controller first: 8 and 1 give 7/0.
    QTest::newRow("tessel gpo local 8") << t
                                        << "function=\"gpo_toggle\" gpioNumber=\"8\" "
                                           "gpioController=\"5\""
                                        << "gpo_toggle/7";
    QTest::newRow("tessel gpo controller 8 number 1")
        << t
        << "function=\"gpo_toggle\" gpioType=\"controller\" gpioController=\"8\" "
           "gpioNumber=\"1\""
        << "gpo_toggle/7/0";
    QTest::newRow("tessel gpo controller 2 number 5")
        << t
        << "function=\"gpo_toggle\" gpioType=\"controller\" gpioController=\"2\" "
           "gpioNumber=\"5\""
        << "gpo_toggle/1/4";
    // An unknown type leaves the default in place, so this is the local form with one number.
    QTest::newRow("tessel gpo unknown type ignored")
        << t << "function=\"gpo_toggle\" gpioType=\"Controller\" gpioNumber=\"2\""
        << "gpo_toggle/1";
    QTest::newRow("tessel device 1 control 10")
        << t << "function=\"device_control\" device=\"1\" deviceControl=\"10\""
        << "device_control/0/9";
    // 65 is not held to a range and becomes 64; "ten" reads as 0 and becomes -1.
    QTest::newRow("tessel device out of range, unparsable")
        << t << "function=\"device_control\" device=\"65\" deviceControl=\"ten\""
        << "device_control/64/-1";
    QTest::newRow("tessel not a tessel led function") << t << "function=\"pafl\""
                                                      << "mute/controlgrp/0";
    QTest::newRow("tessel korvo channel type") << t << "channelType=\"dca\""
                                               << "mute/controlgrp/0";
    // The panel LEDs ask what their family's LED asks, whatever the mode.
    QTest::newRow("panel always on still asks")
        << "zknet_panel_led"
        << "mode=\"always\" function=\"mute\" channelType=\"ip\""
        << "mute/ip/0";
    QTest::newRow("panel faderonoff") << "zknet_panel_led"
                                      << "mode=\"mixer_controlled\" function=\"faderonoff\" "
                                         "channelType=\"aux\" channelNumber=\"3\""
                                      << "faderonoff/aux/2";
    QTest::newRow("tessel panel device control")
        << "tsl_zknet_panel_led"
        << "function=\"device_control\" device=\"5\" deviceControl=\"10\""
        << "device_control/4/9";
    QTest::newRow("tessel panel gpo controller")
        << "tsl_zknet_panel_led"
        << "function=\"gpo_toggle\" gpioType=\"controller\" gpioController=\"8\""
        << "gpo_toggle/7/0";
}

void tst_ControlWidgets::paths()
{
    QFETCH(QString, type);
    QFETCH(QString, attributes);
    QFETCH(QString, path);
    sConsole console;
    auto widget = MakeControl(console, type, attributes);
    // BuildParameterPath replaces the text it is given; for exit_screensaver that leaves it empty.
    std::string built = "left over";
    widget->BuildParameterPath(built);
    QCOMPARE(QString::fromStdString(built), path);
    // Going online asks for the same path that BuildParameterPath gives. A widget with an empty
    // path goes online all the same.
    widget->SetOnline();
    QVERIFY(widget->IsOnline());
    QCOMPARE(QString::fromStdString(widget->GetRequestedPath()), path);
}

void tst_ControlWidgets::links_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("function");
    QTest::addColumn<QStringList>("links");

    const QString b = QStringLiteral("zknet_button");
    const QString l = QStringLiteral("zknet_led");
    // The common form: one parameter serves both directions, so the driver subscribes to it and
    // also publishes to it.
    const QStringList bothWays = L({"Obj0.1>bool sync", "bool>Obj0.1"});
    for (const char *f :
         {"mute", "pafl", "talkbackassign", "mutegrp", "ammchactive", "amminout", "sendonoff"})
        QTest::newRow(qPrintable(QStringLiteral("button ") + QLatin1String(f)))
            << b << f << bothWays;
    // Two entries of the answer are used: the click goes to the first, and the state comes from
    // the second.
    QTest::newRow("button paflclear") << b << "paflclear" << L({"Obj1.2>bool sync", "bool>Obj0.1"});
    QTest::newRow("button scenerecall")
        << b << "scenerecall" << L({"Obj0.1>uword sync", "uword>Obj0.1"});
    for (const char *f : {"levelup", "leveldown", "sendlevelup", "sendleveldown"})
        QTest::newRow(qPrintable(QStringLiteral("button ") + QLatin1String(f)))
            << b << f << L({"Obj0.1>uword sync", "uword>Obj0.1"});
    // Again two entries, here with two drivers: intervals go out as UWORD to the first, and beats
    // come in from the second as booleans. The beat links of the button and the LED are the ones
    // without Sync in this table.
    QTest::newRow("button taptempo") << b << "taptempo" << L({"Obj1.2>bool", "uword>Obj0.1"});
    QTest::newRow("button custmidi") << b << "custmidi" << L({"vector>Obj0.1"});
    QTest::newRow("button actionrecall")
        << b << "actionrecall" << L({"Obj1.2>altstring sync", "string>Obj0.1"});
    // Has no path and hence nothing to link; the entries handed to it are ignored.
    QTest::newRow("button exit_screensaver") << b << "exit_screensaver" << QStringList();

    // For these functions an LED follows without sending, so the link back to the console is
    // missing.
    for (const char *f :
         {"mute", "pafl", "talkbackassign", "mutegrp", "ammchactive", "amminout", "sendonoff"})
        QTest::newRow(qPrintable(QStringLiteral("led ") + QLatin1String(f)))
            << l << f << L({"Obj0.1>bool sync"});
    QTest::newRow("led paflclear") << l << "paflclear" << L({"Obj1.2>bool sync"});
    // The scene number links both ways on an LED too, like the button's.
    QTest::newRow("led scenerecall")
        << l << "scenerecall" << L({"Obj0.1>uword sync", "uword>Obj0.1"});
    QTest::newRow("led taptempo") << l << "taptempo" << L({"Obj1.2>bool"});
    QTest::newRow("led faderstart") << l << "faderstart" << L({"Obj0.1>uword sync"});
    QTest::newRow("led faderonoff") << l << "faderonoff" << L({"Obj0.1>uword sync"});

    const QString t = QStringLiteral("tsl_zknet_led");
    for (const char *f : {"mute", "ammchactive", "amminout", "xpmute"})
        QTest::newRow(qPrintable(QStringLiteral("tessel led ") + QLatin1String(f)))
            << t << f << L({"Obj0.1>bool sync"});
    QTest::newRow("tessel led scenerecall")
        << t << "scenerecall" << L({"Obj0.1>uword sync", "uword>Obj0.1"});
    QTest::newRow("tessel led faderstart") << t << "faderstart" << L({"Obj0.1>uword sync"});
    QTest::newRow("tessel led faderonoff") << t << "faderonoff" << L({"Obj0.1>uword sync"});
    // The output and the device control link both ways.
    QTest::newRow("tessel led gpo_toggle")
        << t << "gpo_toggle" << L({"Obj0.1>bool sync", "bool>Obj0.1"});
    QTest::newRow("tessel led device_control")
        << t << "device_control" << L({"Obj0.1>device sync", "device>Obj0.1"});
    QTest::newRow("panel led mute") << "zknet_panel_led"
                                    << "mute" << L({"Obj0.1>bool sync"});
    QTest::newRow("panel led paflclear") << "zknet_panel_led"
                                         << "paflclear" << L({"Obj1.2>bool sync"});
    QTest::newRow("tessel panel led device_control")
        << "tsl_zknet_panel_led"
        << "device_control" << L({"Obj0.1>device sync", "device>Obj0.1"});
    QTest::newRow("tessel panel led xpmute") << "tsl_zknet_panel_led"
                                             << "xpmute" << L({"Obj0.1>bool sync"});
}

void tst_ControlWidgets::links()
{
    QFETCH(QString, type);
    QFETCH(QString, function);
    QFETCH(QStringList, links);
    // The answer below has two entries even for functions that use one, so a surplus entry must
    // not produce a link.
    sConsole console;
    auto widget = MakeControl(console, type, QStringLiteral("function=\"%1\"").arg(function));
    QCOMPARE(widget->GetFunctionKey(), function);
    // Disabled beforehand to show that a good answer takes the overlay away.
    widget->setDisabled(true);
    Link(*widget, sConsole::Entries(2));
    QVERIFY(!widget->disabled());
    QTRY_VERIFY(sConsole::BuilderIdle());
    QTRY_COMPARE(Links(console, *widget), links);
    // The link list alone would not show a request that failed beside good ones. The events are
    // run next so that a failure report still in the queue could disable the widget before the
    // last check.
    QCOMPARE(GetSystemBuilder()->GetLinksFailed(), ULONG(0));
    QCoreApplication::processEvents();
    QVERIFY(!widget->disabled());
}

void tst_ControlWidgets::valuesBothWays()
{
    sConsole console;
    sManualTime time;
    // Two widgets with ids 3 and 4 on separate objects: the button on Obj0, the LED on Obj1, so
    // what they send can be told apart.
    auto mute
        = MakeControl(console, QStringLiteral("zknet_button"), QStringLiteral("function=\"mute\""));
    auto ammLed = MakeControl(console, QStringLiteral("zknet_led"),
                              QStringLiteral("function=\"amminout\""), 4);
    Link(*mute, sConsole::Entries(1));
    Link(*ammLed, sConsole::Entries(1, 1));
    QTRY_VERIFY(sConsole::BuilderIdle());
    // An idle builder is not enough here: the values published below travel through these two
    // subscriptions.
    QTRY_COMPARE(console.unit.Subscriptions().size(), size_t(2));
    QSignalSpy changes(mute.get(), &cZKNetControlWidgetBase::valueChanged);

    // The console's state shows; the inverted function shows it the other way round.
    console.unit.Publish(console.unit.HandleOf("Obj0"), 1, {1});
    console.unit.Publish(console.unit.HandleOf("Obj1"), 1, {1});
    QTRY_COMPARE(mute->valueAsFloat(), 1.0f);
    // amminout is inverted: the driver holds true and the widget shows 0. The driver is waited for
    // first, so that the check is made after the value has arrived.
    QTRY_VERIFY(ammLed->GetBooleanDriver()->GetValue());
    QCOMPARE(ammLed->valueAsFloat(), 0.0f);
    // The value is read from the driver at once; its change signal comes
    // queued from the dispatch thread.
    QTRY_VERIFY(changes.count() >= 1);

    // A click sends the toggled state, and the latching state stays.
    static_cast<cZKNetButtonWidget *>(mute.get())->clicked();
    // Toggled from the published 1 to 0 at once, before the console is known to have received the
    // byte.
    QCOMPARE(mute->value(), false);
    QTRY_COMPARE(ValuesAt(console, "Obj0", 1), (std::vector<tBytes> {{0}}));
    time.Advance(500);
    QCOMPARE(mute->value(), false);
    // An LED sends nothing, whatever happens to its driver.
    ammLed->GetBooleanDriver()->SetValue(false);
    // Showing that nothing is sent needs a wait; this gives a wrong send time to arrive.
    QTest::qWait(20);
    QVERIFY(ValuesAt(console, "Obj1", 1).empty());
}

// Scene 3 is 2 on the wire, as a UWORD with the high byte first. The button is lit while the
// console's scene equals its own: 2 lights it, 3 does not.
void tst_ControlWidgets::sceneRecall()
{
    sConsole console;
    auto button = MakeControl(console, QStringLiteral("zknet_button"),
                              QStringLiteral("function=\"scenerecall\" sceneNumber=\"3\""));
    QCOMPARE(button->value(), false);
    Link(*button, sConsole::Entries(1));
    QTRY_VERIFY(sConsole::BuilderIdle());
    console.unit.Publish(console.unit.HandleOf("Obj0"), 1, {0x00, 0x02});
    QTRY_COMPARE(button->valueAsFloat(), 1.0f);
    console.unit.Publish(console.unit.HandleOf("Obj0"), 1, {0x00, 0x03});
    QTRY_COMPARE(button->valueAsFloat(), 0.0f);
    // Sent on every click, even when the scene is the console's already.
    static_cast<cZKNetButtonWidget *>(button.get())->clicked();
    static_cast<cZKNetButtonWidget *>(button.get())->clicked();
    // Two equal entries are expected: a repeated value is sent and not held back as unchanged.
    QTRY_COMPARE(ValuesAt(console, "Obj0", 1), (std::vector<tBytes> {{0x00, 0x02}, {0x00, 0x02}}));
    // Offline shows no scene.
    button->SetOffline();
    QCOMPARE(button->value(), false);
}

void tst_ControlWidgets::tapTempo()
{
    sConsole console;
    sManualTime time;
    auto widget = MakeControl(console, QStringLiteral("zknet_button"),
                              QStringLiteral("function=\"taptempo\""));
    auto *button = static_cast<cZKNetButtonWidget *>(widget.get());
    Link(*button, sConsole::Entries(2));
    QTRY_VERIFY(sConsole::BuilderIdle());
    // Both links must stand before the first tap, as the intervals and the beats travel through
    // them.
    QTRY_COMPARE(Links(console, *button).size(), 2);

    // The first tap measures from 0; later ones from the tap before, modulo 65536.
    time.mNow = 70000;
    // At 70000 the first interval is 70000 - 65536 = 4464, sent as 0x11 0x70. The next tap comes
    // 500 ms later and gives 0x01 0xF4, and the third, 70000 ms after that, wraps to 4464 again.
    button->pressed();
    time.mNow += 500;
    button->pressed();
    time.mNow += 70000;
    button->pressed();
    button->clicked(); // a click of tap tempo does nothing
    QTRY_COMPARE(ValuesAt(console, "Obj0", 1),
                 (std::vector<tBytes> {{0x11, 0x70}, {0x01, 0xF4}, {0x11, 0x70}}));

    // Each beat from the console lights the button for 20 ms.
    console.unit.Publish(console.unit.HandleOf("Obj1"), 2, {1});
    QTRY_COMPARE(button->value(), true);
    // The driver holds the beat first; the widget starts its 20 ms on this
    // thread once the driver's report arrives.
    QTRY_VERIFY(!time.mPending.empty());
    // One millisecond short of the pulse's end the button is still lit; the next step reaches it.
    time.Advance(19);
    QCOMPARE(button->value(), true);
    time.Advance(1);
    QCOMPARE(button->value(), false);
    console.unit.Publish(console.unit.HandleOf("Obj1"), 2, {0});
    QTest::qWait(20);
    // A 0 from the console is not a beat, so no one-shot was started.
    QVERIFY(time.mPending.empty());
}

void tst_ControlWidgets::customMidiBytes()
{
    sConsole console;
    sManualTime time;
    auto widget = MakeControl(
        console, QStringLiteral("zknet_button"),
        QStringLiteral("function=\"custmidi\" midiPress=\"90 3C 7F\" midiRelease=\"80 3C 00\""));
    auto *button = static_cast<cZKNetButtonWidget *>(widget.get());
    // The text is read as hex bytes; here they are separated by blanks, while they are written
    // back with commas.
    QCOMPARE(button->GetMidiPressProperty()->GetMessageBytes(), (tBytes {0x90, 0x3C, 0x7F}));
    Link(*button, sConsole::Entries(1));
    QTRY_VERIFY(sConsole::BuilderIdle());
    QTRY_COMPARE(Links(console, *button), L({"vector>Obj0.1"}));
    button->pressed();
    // With custmidi the press already lights the button; the other momentary functions tested here
    // wait for the click.
    QCOMPARE(button->value(), true);
    button->released();
    // The click sends nothing more: press and release have sent their messages, and the console
    // gets exactly these two.
    button->clicked();
    QTRY_COMPARE(ValuesAt(console, "Obj0", 1),
                 (std::vector<tBytes> {{0x90, 0x3C, 0x7F}, {0x80, 0x3C, 0x00}}));
    time.Advance(100);
    QCOMPARE(button->value(), false);
}

void tst_ControlWidgets::actionRecallRoundTrip()
{
    sConsole console;
    sManualTime time;
    auto widget = MakeControl(console, QStringLiteral("zknet_button"),
                              QStringLiteral("function=\"actionrecall\" actionRecallID=\"12\""));
    auto *button = static_cast<cZKNetButtonWidgetKorvo *>(widget.get());
    Link(*button, sConsole::Entries(2));
    QTRY_VERIFY(sConsole::BuilderIdle());
    QTRY_COMPARE(Links(console, *button).size(), 2);
    button->clicked();
    QCOMPARE(button->value(), true);
    button->clicked();
    // The id goes out as text with a closing zero byte, once for each click.
    const tBytes twelve {'1', '2', 0};
    QTRY_COMPARE(ValuesAt(console, "Obj0", 1), (std::vector<tBytes> {twelve, twelve}));
    time.Advance(100);
    QCOMPARE(button->value(), false);
    // The console's answer text arrives in the alternate driver.
    QSignalSpy changes(button, &cZKNetControlWidgetBase::valueChanged);
    // The answer comes in on the second entry and has a driver of its own, apart from the string
    // driver that sends the id.
    console.unit.Publish(console.unit.HandleOf("Obj1"), 2, {'O', 'k', 0});
    QTRY_COMPARE(button->GetAltStringDriver()->GetValue(), std::string("Ok"));
    QTRY_VERIFY(changes.count() >= 1);

    // A new id while online asks again and links anew.
    button->GetActionRecallProperty()->setStringValue(QStringLiteral("13"));
    QCOMPARE(button->GetRequestedPath(), std::string("actionrecall/13"));
    // Written back only when set.
    QCOMPARE(Attribute(Written(*button), QStringLiteral("actionRecallID")), QStringLiteral("13"));
    button->GetActionRecallProperty()->setStringValue(QString());
    QVERIFY(!Written(*button).contains(QStringLiteral("actionRecallID")));
}

void tst_ControlWidgets::faderWatch_data()
{
    QTest::addColumn<QString>("function");
    QTest::addColumn<QList<int>>("positions");
    // The lamp after each position: 1 on, 0 off; "p" marks a pulse that ends 100 ms later.
    QTest::addColumn<QString>("lamp");

    // Positions 0 and 1 both count as off and the lamp is lit at 2, so 0, 1, 2, 0x8000, 1, 0 give
    // 0, 0, 1, 1, 0, 0.
    QTest::newRow("on-off") << "faderonoff" << QList<int> {0, 1, 2, 0x8000, 1, 0} << "001100";
    // A pulse comes on the step from off to on: from 0 to 0x8000 and later from 0 to 0x100. Moving
    // from 0x8000 to 0x7000 stays on and gives none.
    QTest::newRow("start") << "faderstart" << QList<int> {0, 0x8000, 0x7000, 0, 0x100} << "0p00p";
    // Before the first position the fader counts as off, so a first value that is on gives a
    // pulse; 0x9000 after it does not.
    QTest::newRow("start from the first on value")
        << "faderstart" << QList<int> {0x8000, 0x9000} << "p0";
}

void tst_ControlWidgets::faderWatch()
{
    QFETCH(QString, function);
    QFETCH(QList<int>, positions);
    QFETCH(QString, lamp);
    sConsole console;
    sManualTime time;
    auto led = MakeControl(console, QStringLiteral("zknet_led"),
                           QStringLiteral("function=\"%1\"").arg(function));
    Link(*led, sConsole::Entries(1));
    QTRY_VERIFY(sConsole::BuilderIdle());
    QTRY_COMPARE(Links(console, *led), L({"Obj0.1>uword sync"}));
    for (int i = 0; i < positions.size(); ++i) {
        const int position = positions.at(i);
        // The widget sees the position once the driver signals it, which
        // comes paced after the value (the widget's own connection runs first).
        QSignalSpy signalled(led->GetUWORDDriver(), &cZKNetUWORDDriver::ValueChanged);
        // High byte first, as with the other UWORD values: 0x8000 goes out as 0x80, 0x00.
        console.unit.Publish(console.unit.HandleOf("Obj0"), 1,
                             {UBYTE(position >> 8), UBYTE(position & 0xFF)});
        QTRY_COMPARE(int(led->GetUWORDDriver()->GetValue()), position);
        QTRY_VERIFY(signalled.count() >= 1);
        const QChar expected = lamp.at(i);
        if (expected == QLatin1Char('p')) {
            QVERIFY2(led->value(), qPrintable(QString::number(i)));
            // The pulse is checked on both sides of its end at 100 ms, which also leaves the lamp
            // dark for the next position.
            time.Advance(99);
            QVERIFY(led->value());
            time.Advance(1);
            QVERIFY(!led->value());
        } else {
            QCOMPARE(led->value(), expected == QLatin1Char('1'));
        }
    }
    // Changing the function forgets the last position.
    QSignalSpy signalled(led->GetUWORDDriver(), &cZKNetUWORDDriver::ValueChanged);
    console.unit.Publish(console.unit.HandleOf("Obj0"), 1, {0x80, 0x00});
    QTRY_COMPARE(int(led->GetUWORDDriver()->GetValue()), 0x8000);
    QTRY_VERIFY(signalled.count() >= 1);
    // Switches to the other fader function while the fader stands at 0x8000. If that position were
    // remembered, FaderWasOff() would be false. The pulse mode has to follow the new function, so
    // it is on when the test began with faderonoff.
    led->GetFunctionProperty()->SetComboIndex(
        int(led->GetFunctionKeys().indexOf(function == QStringLiteral("faderstart")
                                               ? QStringLiteral("faderonoff")
                                               : QStringLiteral("faderstart"))),
        false);
    QVERIFY(static_cast<cZKNetLEDIndicatorWidget *>(led.get())->FaderWasOff());
    QCOMPARE(static_cast<cZKNetLEDIndicatorWidget *>(led.get())->IsPulseMode(),
             function == QStringLiteral("faderonoff"));
}

void tst_ControlWidgets::unlinkableAnswerDisables_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("function");
    QTest::addColumn<int>("entries");
    QTest::addColumn<int>("status");

    // The rows hold two ways to fail: an accepted answer without entries (status 0), and a refusal
    // (another status) that does carry an entry. In the second case the entry must not be used.
    QTest::newRow("paflclear, none") << "zknet_button"
                                     << "paflclear" << 0 << 0;
    QTest::newRow("taptempo, none") << "zknet_button"
                                    << "taptempo" << 0 << 0;
    QTest::newRow("actionrecall, none") << "zknet_button"
                                        << "actionrecall" << 0 << 0;
    QTest::newRow("mute, none") << "zknet_button"
                                << "mute" << 0 << 0;
    QTest::newRow("custmidi, none") << "zknet_button"
                                    << "custmidi" << 0 << 0;
    QTest::newRow("led paflclear, none") << "zknet_led"
                                         << "paflclear" << 0 << 0;
    QTest::newRow("led faderstart, none") << "zknet_led"
                                          << "faderstart" << 0 << 0;
    QTest::newRow("refused") << "zknet_button"
                             << "mute" << 1 << 2;
    QTest::newRow("led refused") << "zknet_led"
                                 << "mute" << 1 << 7;
    QTest::newRow("tessel led gpo, none") << "tsl_zknet_led"
                                          << "gpo_toggle" << 0 << 0;
    QTest::newRow("tessel led device control, none") << "tsl_zknet_led"
                                                     << "device_control" << 0 << 0;
    QTest::newRow("tessel led xpmute, none") << "tsl_zknet_led"
                                             << "xpmute" << 0 << 0;
    QTest::newRow("tessel panel device control, none") << "tsl_zknet_panel_led"
                                                       << "device_control" << 0 << 0;
    QTest::newRow("panel led refused") << "zknet_panel_led"
                                       << "mute" << 1 << 3;
}

void tst_ControlWidgets::unlinkableAnswerDisables()
{
    QFETCH(QString, type);
    QFETCH(QString, function);
    QFETCH(int, entries);
    QFETCH(int, status);
    sConsole console;
    auto widget = MakeControl(console, type, QStringLiteral("function=\"%1\"").arg(function));
    // Done before the capture starts, so that trace lines from going online do not count among
    // those of the answer.
    widget->SetOnline();
    const QStringList lines = CaptureTraceMessages([&] {
        widget->NetObjectNamesAndParametersReceived(
            SurfexController::eRequestNameParamStatusCode(status), sConsole::Entries(entries));
        // Run inside the capture, so that an error reported through the event queue would be
        // counted too; exactly one line is allowed.
        QCoreApplication::processEvents();
    });
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.first().startsWith(QStringLiteral("ERROR: ")), qPrintable(lines.first()));
    QVERIFY(widget->disabled());
    QVERIFY(widget->GetLinkedNames().empty());
    QTRY_VERIFY(sConsole::BuilderIdle());
    // No link may turn up late, so the check waits a little after the builder is idle.
    QTest::qWait(20);
    QVERIFY(Links(console, *widget).isEmpty());
    // A later good answer links it and takes the overlay away.
    widget->NetObjectNamesAndParametersReceived(SurfexController::eRequestNameParamStatusCode(0),
                                                sConsole::Entries(2));
    QVERIFY(!widget->disabled());
}

void tst_ControlWidgets::overlongConsolePathDisables()
{
    sConsole console;
    auto widget = MakeControl(console, QStringLiteral("zknet_button"), QString());
    widget->SetOnline();
    // 138 characters with the host prefix, too long for a link request. The answer itself has
    // status 0 and one entry, so the failure comes from making the link and not from an empty or
    // refused answer.
    const std::string longName = "Console/" + std::string(130, 'x');
    QStringList lines = CaptureTraceMessages([&] {
        widget->NetObjectNamesAndParametersReceived(
            SurfexController::eRequestNameParamStatusCode(0), {{longName, PARAMETER_BASE}});
        QCoreApplication::processEvents();
    });
    QVERIFY(widget->disabled());
    // Other lines may come with it, so the line is looked up and the number of lines is left open.
    // No record of the failed link may stay behind.
    QVERIFY(lines.contains(QStringLiteral("ERROR: Failed to make link!")));
    QVERIFY(widget->GetLinkRecords().empty());

    // The same for a driver's own link request.
    std::atomic<int> failures {0};
    // The failure callback has to run before CreateAssignment returns, as the count is compared
    // right after it without a wait. The atomic counter allows for a callback from another thread.
    widget->GetBooleanDriver()->CreateAssignment(longName.c_str(), int(PARAMETER_BASE), 0,
                                                 [&](sParameterLinkingCommand *) { ++failures; });
    QCOMPARE(failures.load(), 1);
}

void tst_ControlWidgets::relinkLeavesNoStaleLink_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("function");
    QTest::addColumn<QStringList>("after");

    // The expected lists are those of links_data with the objects moved on by two. A link that
    // stayed on Obj0 or Obj1 would be an extra line and fail the comparison.
    QTest::newRow("mute") << "zknet_button"
                          << "mute" << L({"Obj2.1>bool sync", "bool>Obj2.1"});
    QTest::newRow("paflclear") << "zknet_button"
                               << "paflclear" << L({"Obj3.2>bool sync", "bool>Obj2.1"});
    QTest::newRow("taptempo") << "zknet_button"
                              << "taptempo" << L({"Obj3.2>bool", "uword>Obj2.1"});
    QTest::newRow("custmidi") << "zknet_button"
                              << "custmidi" << L({"vector>Obj2.1"});
    QTest::newRow("actionrecall") << "zknet_button"
                                  << "actionrecall"
                                  << L({"Obj3.2>altstring sync", "string>Obj2.1"});
    QTest::newRow("levelup") << "zknet_button"
                             << "levelup" << L({"Obj2.1>uword sync", "uword>Obj2.1"});
    QTest::newRow("led scenerecall") << "zknet_led"
                                     << "scenerecall" << L({"Obj2.1>uword sync", "uword>Obj2.1"});
    QTest::newRow("led faderstart") << "zknet_led"
                                    << "faderstart" << L({"Obj2.1>uword sync"});
    QTest::newRow("tessel led gpo_toggle")
        << "tsl_zknet_led"
        << "gpo_toggle" << L({"Obj2.1>bool sync", "bool>Obj2.1"});
    QTest::newRow("tessel led device_control")
        << "tsl_zknet_led"
        << "device_control" << L({"Obj2.1>device sync", "device>Obj2.1"});
}

void tst_ControlWidgets::relinkLeavesNoStaleLink()
{
    QFETCH(QString, type);
    QFETCH(QString, function);
    QFETCH(QStringList, after);
    // Both passes have a console and a widget of their own, so the second does not see what the
    // first left.
    for (const bool keptDrivers : {true, false}) {
        sConsole console;
        auto widget = MakeControl(console, type, QStringLiteral("function=\"%1\"").arg(function));
        Link(*widget, sConsole::Entries(2));
        QTRY_VERIFY(sConsole::BuilderIdle());
        // The first links must stand before they are replaced, or the test would not show that old
        // ones are withdrawn.
        QTRY_VERIFY(!Links(console, *widget).isEmpty());
        if (keptDrivers) {
            // A later update of the same path: the drivers stay, their links move.
            widget->NetObjectNamesAndParametersReceived(
                SurfexController::eRequestNameParamStatusCode(0), sConsole::Entries(2, 2));
        } else {
            // A setting in the path changes: the drivers are made anew.
            widget->GetChannelNumberProperty()->SetIntValue(7);
            // The answer is handed over again because the new drivers start without links.
            // Subscriptions of the old drivers drop out of Links() once the unit has been told
            // that they are gone; until then they would be listed as "gone", which is one reason
            // why the comparison is retried.
            widget->NetObjectNamesAndParametersReceived(
                SurfexController::eRequestNameParamStatusCode(0), sConsole::Entries(2, 2));
        }
        QTRY_VERIFY(sConsole::BuilderIdle());
        QTRY_COMPARE(Links(console, *widget), after);
        QCOMPARE(GetSystemBuilder()->GetLinksFailed(), ULONG(0));
    }
}

// paflclear is used because it links to two objects, one for each direction, so both a
// subscription and an inform entry have to be withdrawn.
void tst_ControlWidgets::offlineWithdrawsEverything()
{
    sConsole console;
    auto widget = MakeControl(console, QStringLiteral("zknet_button"),
                              QStringLiteral("function=\"paflclear\""));
    Link(*widget, sConsole::Entries(2));
    QTRY_VERIFY(sConsole::BuilderIdle());
    QTRY_COMPARE(Links(console, *widget).size(), 2);
    widget->setDisabled(true);
    widget->SetOffline();
    QVERIFY(!widget->disabled());
    // The names are dropped at once, while the links themselves are withdrawn through the builder
    // and have to be waited for.
    QVERIFY(widget->GetLinkedNames().empty());
    QTRY_VERIFY(sConsole::BuilderIdle());
    QTRY_VERIFY(Links(console, *widget).isEmpty());
}

void tst_ControlWidgets::momentaryAndLatching_data()
{
    QTest::addColumn<QString>("function");
    // Steps: "p" press, "r" release, "c" click, "+n" n ms pass; after each
    // step the shown state (0 or 1) is checked against the next character.
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QString>("shown");

    // The first click shows 1, time does not change it, and the second click shows 0.
    QTest::newRow("mute latches") << "mute"
                                  << "c,+500,c,+500"
                                  << "1100";
    // The driver starts false, which the inversion shows as 1. The first click sets it true and
    // shows 0, and the second shows 1 again.
    QTest::newRow("amminout latches inverted") << "amminout"
                                               << "c,+500,c"
                                               << "001";
    // Press and release show nothing. The click starts a pulse of 100 ms that is still seen at 99.
    QTest::newRow("paflclear pulses") << "paflclear"
                                      << "p,r,c,+99,+1"
                                      << "00110";
    QTest::newRow("levelup pulses") << "levelup"
                                    << "c,+100"
                                    << "10";
    // A second click 50 ms into a pulse shows 0 at once, and the time that passes afterwards does
    // not light the button again.
    QTest::newRow("pulses overlap") << "levelup"
                                    << "c,+50,c,+50,+50"
                                    << "11000";
    // Here the press lights the button too, so press and click give a pulse each.
    QTest::newRow("custmidi press and click") << "custmidi"
                                              << "p,+100,c,+100"
                                              << "1010";
    QTest::newRow("exit_screensaver") << "exit_screensaver"
                                      << "p,c,+100"
                                      << "010";
    QTest::newRow("actionrecall") << "actionrecall"
                                  << "p,c,+100"
                                  << "010";
}

void tst_ControlWidgets::momentaryAndLatching()
{
    QFETCH(QString, function);
    QFETCH(QString, steps);
    QFETCH(QString, shown);
    sConsole console;
    sManualTime time;
    // The widget is not put online in this test: what it shows comes from the button's own state
    // and needs no link.
    auto widget = MakeControl(console, QStringLiteral("zknet_button"),
                              QStringLiteral("function=\"%1\" sceneNumber=\"1\"").arg(function));
    auto *button = static_cast<cZKNetButtonWidget *>(widget.get());
    QSignalSpy exits(button, &cZKNetControlWidgetBase::exitScreensaver);
    const QStringList list = steps.split(QLatin1Char(','));
    // One expected digit for each step, checked up front so that shown.at(i) stays in range in the
    // loop.
    QCOMPARE(list.size(), shown.size());
    for (int i = 0; i < list.size(); ++i) {
        const QString &step = list.at(i);
        if (step == QStringLiteral("p"))
            button->pressed();
        else if (step == QStringLiteral("r"))
            button->released();
        else if (step == QStringLiteral("c"))
            button->clicked();
        else
            time.Advance(step.mid(1).toInt());
        QVERIFY2(button->value() == (shown.at(i) == QLatin1Char('1')),
                 qPrintable(QStringLiteral("step %1").arg(i)));
    }
    // The exit_screensaver row has one press and one click and must give one signal, so the press
    // does not emit it as well. The other functions must not emit it.
    QCOMPARE(exits.count(), function == QStringLiteral("exit_screensaver") ? 1 : 0);
    QCOMPARE(button->IsLatching(),
             function == QStringLiteral("mute") || function == QStringLiteral("amminout"));
}

void tst_ControlWidgets::levelSteps_data()
{
    QTest::addColumn<int>("minGain");
    QTest::addColumn<int>("maxGain");
    QTest::addColumn<QString>("minToMinusInf");
    QTest::addColumn<int>("current");
    QTest::addColumn<bool>("up");
    QTest::addColumn<int>("expected");

    // Levels are UWORDs with 256 steps to a dB: the rows put -40 at 0x5800 and +10 at 0x8A00,
    // which makes 0 dB 0x8000. One click moves by 0x180, or 1.5 dB, as from 0x5800 to 0x5980. A
    // level of 0 stands for minus infinity, and going up from it lands on 0x5800, here even with a
    // minimum of -60.
    QTest::newRow("up from -inf") << -60 << 10 << "on" << 0 << true << 0x5800;
    QTest::newRow("up from -40") << -40 << 10 << "on" << 0x5800 << true << 0x5980;
    // 0x8900 + 0x180 is 0x8A80, above the maximum, so the result is held at 0x8A00.
    QTest::newRow("up to max") << -40 << 10 << "on" << 0x8900 << true << 0x8A00;
    // The maximum of -50, or 0x4E00, lies below the minimum of -40. The result is 0x5800, the
    // minimum, and not the maximum.
    QTest::newRow("up at low max") << -40 << -50 << "on" << 0x4E00 << true << 0x5800;
    // A level that is above the maximum already is not pulled down by going up.
    QTest::newRow("up above max stays") << -40 << 0 << "on" << 0x8100 << true << 0x8100;
    // 0x5900 - 0x180 is 0x5780, below the minimum. With minToMinusInf on this becomes 0, with off
    // it stops at 0x5800. Reaching the minimum exactly, as from 0x5980, is treated the same way.
    QTest::newRow("down to min, -inf") << -40 << 10 << "on" << 0x5900 << false << 0;
    QTest::newRow("down to min") << -40 << 10 << "off" << 0x5900 << false << 0x5800;
    QTest::newRow("down 0x5980, -inf") << -40 << 10 << "on" << 0x5980 << false << 0;
    QTest::newRow("down 0x5980") << -40 << 10 << "off" << 0x5980 << false << 0x5800;
    QTest::newRow("down from -inf") << -40 << 10 << "on" << 0 << false << 0;
    QTest::newRow("down from -inf, off") << -40 << 10 << "off" << 0 << false << 0;
    // 0x4400 is below the minimum already; going down then raises the level to the minimum.
    QTest::newRow("down from below min") << -40 << 10 << "off" << 0x4400 << false << 0x5800;
    QTest::newRow("down from above max") << -40 << 10 << "on" << 0x8A80 << false << 0x8900;
    QTest::newRow("down from +10") << -40 << 10 << "on" << 0x8A00 << false << 0x8880;
    QTest::newRow("down one step") << -40 << 10 << "on" << 0x8000 << false << 0x7E80;
    // An unknown key leaves the default, on, so the result is 0 as for the same level with "on".
    QTest::newRow("capitals are not a key") << -40 << 10 << "OFF" << 0x5900 << false << 0;
}

void tst_ControlWidgets::levelSteps()
{
    QFETCH(int, minGain);
    QFETCH(int, maxGain);
    QFETCH(QString, minToMinusInf);
    QFETCH(int, current);
    QFETCH(bool, up);
    QFETCH(int, expected);
    sConsole console;
    auto widget = MakeControl(console, QStringLiteral("zknet_button"),
                              QStringLiteral("function=\"%1\" minGain=\"%2\" maxGain=\"%3\" "
                                             "minToMinusInf=\"%4\"")
                                  .arg(up ? QStringLiteral("levelup") : QStringLiteral("leveldown"))
                                  .arg(minGain)
                                  .arg(maxGain)
                                  .arg(minToMinusInf));
    auto *button = static_cast<cZKNetButtonWidget *>(widget.get());
    Link(*button, sConsole::Entries(1));
    QTRY_VERIFY(sConsole::BuilderIdle());
    QTRY_COMPARE(Links(console, *button).size(), 2);
    console.unit.Publish(console.unit.HandleOf("Obj0"), 1,
                         {UBYTE(current >> 8), UBYTE(current & 0xFF)});
    // The step is worked out from the driver's value, so the console's level has to arrive first.
    QTRY_COMPARE(int(button->GetUWORDDriver()->GetValue()), current);
    // GetSteppedLevel gives the result without setting it; the click then sets the driver to the
    // same value and sends it.
    QCOMPARE(int(button->GetSteppedLevel(up)), expected);
    button->clicked();
    QCOMPARE(int(button->GetUWORDDriver()->GetValue()), expected);
    if (expected != current)
        QTRY_COMPARE(ValuesAt(console, "Obj0", 1),
                     (std::vector<tBytes> {{UBYTE(expected >> 8), UBYTE(expected & 0xFF)}}));
}

void tst_ControlWidgets::xmlAttributes()
{
    sConsole console;
    // Some values here are special. channelNumber does not fit an int and reads as 0.
    // midiPressString holds a backslash and a t, since the C++ literal doubles the backslash, and
    // the pair is turned into the byte 0x09. Just the off image is given, so the on image keeps
    // its default.
    auto widget = MakeControl(
        console, QStringLiteral("zknet_button"),
        QStringLiteral("function=\"sendlevelup\" text=\"Vox\" radius=\"0.25\" colour=\"#00ff00\" "
                       "offColour=\"#112233\" minToMinusInf=\"off\" holdTime=\"1000\" "
                       "midiPressString=\"\\tA\" channelNumber=\"99999999999\" "
                       "offImageResourceId=\"_basic\""));
    auto *button = static_cast<cZKNetButtonWidget *>(widget.get());
    QCOMPARE(button->text(), QStringLiteral("Vox"));
    QCOMPARE(button->cornerRadius(), 0.25f);
    QCOMPARE(button->onColour(), QStringLiteral("#00ff00"));
    QCOMPARE(button->offColour(), QStringLiteral("#112233"));
    QCOMPARE(button->holdTime(), 1000);
    QCOMPARE(button->GetChannelNumberProperty()->GetIntValue(), 0);
    QCOMPARE(button->GetResourceIds(),
             (QStringList {QStringLiteral("_basic"), QStringLiteral("default_btn_on_0")}));
    QCOMPARE(button->GetMidiPressProperty()->GetMessageBytes(), (tBytes {0x09, 'A'}));
    const QString written = Written(*button);
    QCOMPARE(Attribute(written, QStringLiteral("function")), QStringLiteral("sendlevelup"));
    QCOMPARE(Attribute(written, QStringLiteral("radius")), QStringLiteral("0.25"));
    QCOMPARE(Attribute(written, QStringLiteral("minToMinusInf")), QStringLiteral("off"));
    // However the message came in, it is written as hex bytes under midiPress: 0x09 and 'A' give
    // 09,41. The next check makes sure that the text form is not written beside it.
    QCOMPARE(Attribute(written, QStringLiteral("midiPress")), QStringLiteral("09,41"));
    QVERIFY(!written.contains(QStringLiteral("midiPressString")));
    QCOMPARE(Attribute(written, QStringLiteral("colour")), QStringLiteral("#00ff00"));
    // The order of the control attributes.
    const int text = int(written.indexOf(QStringLiteral(" text=")));
    // The searched texts start with a blank and end in '=', so a name that is the tail of another
    // does not match. A missing attribute gives -1 and breaks the chain of comparisons below.
    const int scene = int(written.indexOf(QStringLiteral(" sceneNumber=")));
    const int minGain = int(written.indexOf(QStringLiteral(" minGain=")));
    const int hold = int(written.indexOf(QStringLiteral(" holdTime=")));
    QVERIFY(text > 0 && text < scene && scene < minGain && minGain < hold);

    button->ReplaceResourceId(QStringLiteral("_basic"), QStringLiteral("pic"));
    QCOMPARE(button->imageOffIdentifier(), QStringLiteral("pic"));

    // xpmute belongs to the other LED family, so this LED falls back to mute.
    auto led
        = MakeControl(console, QStringLiteral("zknet_led"), QStringLiteral("function=\"xpmute\""));
    QCOMPARE(led->GetFunctionKey(), QStringLiteral("mute"));
    QCOMPARE(led->imageOnIdentifier(), QStringLiteral("default_led_on_0"));
}

void tst_ControlWidgets::visibility_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<QStringList>("shown");

    QTest::newRow("mute") << "zknet_button"
                          << "function=\"mute\""
                          << L({"Channel Type", "Channel Number", "Press/Hold Time (ms)",
                                "On Colour"});
    // "Source" stands twice because two settings bear that name: one for global or local, one for
    // left or right.
    QTest::newRow("taptempo") << "zknet_button"
                              << "function=\"taptempo\""
                              << L({"FX Unit", "Source", "Source", "On Colour"});
    QTest::newRow("custmidi") << "zknet_button"
                              << "function=\"custmidi\"" << L({"Press", "Release", "On Colour"});
    // Setting the on image to _basic brings in the radius. The off colour also needs _basic in the
    // off image, as the LED row with both shows.
    QTest::newRow("sendlevelup basic")
        << "zknet_button"
        << "function=\"sendlevelup\" onImageResourceId=\"_basic\""
        << L({"Channel Type", "Channel Number", "Dest Channel Type", "Dest Channel Number",
              "Min Gain", "Max Gain", "Min = -inf", "Press/Hold Time (ms)", "On Colour", "Radius"});
    QTest::newRow("actionrecall") << "zknet_button"
                                  << "function=\"actionrecall\""
                                  << L({"Press/Hold Time (ms)", "On Colour", "Action Recall"});
    QTest::newRow("led faderstart")
        << "zknet_led"
        << "function=\"faderstart\"" << L({"Channel Type", "Channel Number", "On Colour"});
    QTest::newRow("led scenerecall both basic")
        << "zknet_led"
        << "function=\"scenerecall\" "
           "onImageResourceId=\"_basic\" "
           "offImageResourceId=\"_basic\""
        << L({"Scene Number", "On Colour", "Off Colour", "Radius"});

    const QString t = QStringLiteral("tsl_zknet_led");
    QTest::newRow("tessel mute") << t << "" << L({"Channel Type", "Channel Number", "On Colour"});
    QTest::newRow("tessel preset")
        << t << "function=\"scenerecall\"" << L({"Preset Number", "On Colour"});
    QTest::newRow("tessel xpmute") << t << "function=\"xpmute\""
                                   << L({"Channel Type", "Channel Number", "Dest Channel Type",
                                         "Dest Channel Number", "On Colour"});
    QTest::newRow("tessel gpo local")
        << t << "function=\"gpo_toggle\"" << L({"GPIO Type", "GPIO Number", "On Colour"});
    // The controller setting appears with type controller, in step with the path, which has a
    // second number in that case.
    QTest::newRow("tessel gpo controller")
        << t << "function=\"gpo_toggle\" gpioType=\"controller\""
        << L({"GPIO Type", "GPIO Number", "GPIO Controller", "On Colour"});
    QTest::newRow("tessel device control")
        << t << "function=\"device_control\""
        << L({"Device", "Control", "Error Colour", "Error Image", "On Colour"});
    // A panel LED: the combos in place of the colours, no text, no pictures;
    // the function's settings only while the bar follows the console.
    QTest::newRow("panel always on") << "zknet_panel_led"
                                     << "function=\"mute\"" << L({"On Colour", "Mode"});
    // The settings of pafl stay hidden in this mode, but the radius still follows the picture
    // setting.
    QTest::newRow("panel always on, basic pictures")
        << "zknet_panel_led"
        << "function=\"pafl\" onImageResourceId=\"_basic\"" << L({"On Colour", "Mode", "Radius"});
    // In this mode the function and its settings come into view, together with the off colour,
    // which a bar that is lit all the time does not show.
    QTest::newRow("panel mixer controlled")
        << "zknet_panel_led"
        << "mode=\"mixer_controlled\" function=\"pafl\""
        << L({"Function", "Channel Type", "Channel Number", "PAFL Number", "On Colour",
              "Off Colour", "Mode"});
    QTest::newRow("tessel panel always on, gpo")
        << "tsl_zknet_panel_led"
        << "function=\"gpo_toggle\" gpioType=\"controller\"" << L({"On Colour", "Mode"});
    QTest::newRow("tessel panel gpo")
        << "tsl_zknet_panel_led"
        << "mode=\"mixer_controlled\" function=\"gpo_toggle\" gpioType=\"controller\""
        << L({"Function", "GPIO Type", "GPIO Number", "GPIO Controller", "On Colour", "Off Colour",
              "Mode"});
    QTest::newRow("tessel panel device control")
        << "tsl_zknet_panel_led"
        << "mode=\"mixer_controlled\" function=\"device_control\""
        << L({"Function", "Device", "Control", "Error Colour", "Error Image", "On Colour",
              "Off Colour", "Mode"});
    // The LED indicator's rule: the crosspoint's channels stay hidden.
    QTest::newRow("tessel panel xpmute") << "tsl_zknet_panel_led"
                                         << "mode=\"mixer_controlled\" function=\"xpmute\""
                                         << L({"Function", "On Colour", "Off Colour", "Mode"});
    QTest::newRow("tessel panel preset")
        << "tsl_zknet_panel_led"
        << "mode=\"mixer_controlled\" function=\"scenerecall\""
        << L({"Function", "Preset Number", "On Colour", "Off Colour", "Mode"});
}

void tst_ControlWidgets::visibility()
{
    QFETCH(QString, type);
    QFETCH(QString, attributes);
    QFETCH(QStringList, shown);
    sConsole console;
    auto widget = MakeControl(console, type, attributes);
    // The settings that depend on the function or the images.
    const QStringList dependent = L({"Channel Type",
                                     "Channel Number",
                                     "Dest Channel Type",
                                     "Dest Channel Number",
                                     "PAFL Number",
                                     "Mute Group",
                                     "AMM Number",
                                     "FX Unit",
                                     "Source",
                                     "Scene Number",
                                     "Preset Number",
                                     "GPIO Type",
                                     "GPIO Number",
                                     "GPIO Controller",
                                     "Device",
                                     "Control",
                                     "Error Colour",
                                     "Error Image",
                                     "Function",
                                     "Mode",
                                     "Min Gain",
                                     "Max Gain",
                                     "Min = -inf",
                                     "Press",
                                     "Release",
                                     "Toggle On",
                                     "Toggle Off",
                                     "Press/Hold Time (ms)",
                                     "Action Recall",
                                     "On Colour",
                                     "Off Colour",
                                     "Radius"});
    // "Function" only a panel LED ever hides.
    const bool panel = type.contains(QStringLiteral("panel"));
    // Settings outside the list above are not compared; a new one that depends on the function has
    // to be added there to be covered. Names are collected with repeats, so the two called
    // "Source" count as two.
    QStringList visible;
    for (const cProperty *setting : widget->findChildren<cProperty *>(Qt::FindDirectChildrenOnly)) {
        // On the other widgets "Function" is left out of the comparison, so their rows do not have
        // to name it.
        if (setting->name() == QStringLiteral("Function") && !panel)
            continue;
        if (dependent.contains(setting->name()) && setting->visible())
            visible.append(setting->name());
    }
    // Both lists are sorted because neither the order of findChildren nor that of the rows matters
    // here.
    visible.sort();
    shown.sort();
    QCOMPARE(visible, shown);
}

void tst_ControlWidgets::tesselTables()
{
    sConsole console;
    auto led = MakeControl(console, QStringLiteral("tsl_zknet_led"), QString());
    QCOMPARE(led->GetFunctionKeys(),
             L({"mute", "scenerecall", "ammchactive", "amminout", "faderstart", "faderonoff",
                "xpmute", "gpo_toggle", "device_control"}));
    QCOMPARE(led->GetFunctionProperty()->comboValues().at(7), QStringLiteral("GPO"));
    QCOMPARE(cComboProperty::DisplayTexts(led->GetChannelTypeTable()),
             L({"Control Group", "Input", "Zone"}));
    // Compared by address: source and destination share one table and do not have two equal ones.
    QCOMPARE(&led->GetDestChannelTypeTable(), &led->GetChannelTypeTable());
    QCOMPARE(led->GetSceneNumberProperty()->name(), QStringLiteral("Preset Number"));

    // The same 24 patterns whatever the settings, in the function table's order.
    const std::list<std::string> patterns = led->GetParameterPathPatterns();
    // The 24 are 3 for mute, 1 each for scenerecall, ammchactive and amminout, 3 each for the two
    // fader functions, 3 x 3 = 9 for xpmute, 2 for gpo_toggle and 1 for device_control. The
    // positions checked below lie at the borders of these groups, so a shifted group is noticed.
    QCOMPARE(patterns.size(), size_t(24));
    const std::vector<std::string> list(patterns.begin(), patterns.end());
    QCOMPARE(list.at(0), std::string("mute/controlgrp/\\d+"));
    QCOMPARE(list.at(3), std::string("scenerecall/\\d+"));
    QCOMPARE(list.at(6), std::string("faderstart/controlgrp/\\d+"));
    QCOMPARE(list.at(12), std::string("xpmute/controlgrp/\\d+/controlgrp/\\d+"));
    QCOMPARE(list.at(13), std::string("xpmute/controlgrp/\\d+/ip/\\d+"));
    QCOMPARE(list.at(20), std::string("xpmute/zone/\\d+/zone/\\d+"));
    QCOMPARE(list.at(21), std::string("gpo_toggle(/\\d+)+"));
    // This form takes one or more numbers and so covers the local path with one as well as the
    // controller path with two.
    QCOMPARE(list.at(22), std::string("gpo_toggle/\\d+/\\d+"));
    QCOMPARE(list.at(23), std::string("device_control/\\d+/\\d+"));
    // A panel LED with other settings must give the same list, since the patterns describe the
    // family and not the settings of one widget.
    auto other
        = MakeControl(console, QStringLiteral("tsl_zknet_panel_led"),
                      QStringLiteral("function=\"device_control\" gpioType=\"controller\""), 4);
    QCOMPARE(other->GetParameterPathPatterns(), patterns);
    // Every path asked matches a pattern.
    for (const char *attributes :
         {"function=\"xpmute\" channelType=\"zone\" destChannelType=\"ip\"",
          "function=\"gpo_toggle\" gpioType=\"controller\"", "function=\"gpo_toggle\"",
          "function=\"device_control\"", "function=\"faderonoff\""}) {
        auto widget = MakeControl(console, QStringLiteral("tsl_zknet_led"),
                                  QString::fromLatin1(attributes), 5);
        std::string path;
        widget->BuildParameterPath(path);
        QVERIFY2(std::any_of(patterns.begin(), patterns.end(),
                             [&](const std::string &pattern) {
                                 return QRegularExpression(QRegularExpression::anchoredPattern(
                                                               QString::fromStdString(pattern)))
                                     .match(QString::fromStdString(path))
                                     .hasMatch();
                             }),
                 path.c_str());
    }
    // The panel LEDs keep their family's tables.
    auto korvoPanel = MakeControl(console, QStringLiteral("zknet_panel_led"), QString(), 6);
    QCOMPARE(korvoPanel->GetFunctionKeys().size(), 12);
    QCOMPARE(korvoPanel->GetParameterPathPatterns().size(), size_t(275));
    QCOMPARE(korvoPanel->GetSceneNumberProperty()->name(), QStringLiteral("Scene Number"));
    QCOMPARE(other->GetFunctionKeys(), led->GetFunctionKeys());

    // The editor's order: the family's settings after the LED's.
    const auto names = [](const cWidget &widget, ePropertyCategory category) {
        QStringList found;
        for (const cProperty *p : widget.GetPropertyCategory(category))
            found.append(p->name());
        return found;
    };
    const QStringList ledLook = L({"Off Image", "On Image", "Off Colour", "On Colour", "Radius"});
    QCOMPARE(names(*led, ePropertyCategory::Appearance),
             ledLook + L({"Error Image", "Error Colour"}));
    // The first twelve function settings are the ones the LEDs have in common; what follows is the
    // family's own.
    QCOMPARE(names(*led, ePropertyCategory::Function).mid(12),
             L({"GPIO Type", "GPIO Controller", "GPIO Number", "Device", "Control"}));
    QCOMPARE(names(*led, ePropertyCategory::Function).at(1), QStringLiteral("Preset Number"));
    // "Off Colour" and "On Colour" appear a second time because the panel LED has combos of these
    // names beside the LED's own colour settings.
    QCOMPARE(names(*korvoPanel, ePropertyCategory::Appearance),
             ledLook + L({"Off Colour", "On Colour"}));
    QCOMPARE(names(*korvoPanel, ePropertyCategory::Function).mid(12), L({"Mode"}));
    QCOMPARE(names(*other, ePropertyCategory::Appearance),
             ledLook + L({"Off Colour", "On Colour", "Error Image", "Error Colour"}));
    QCOMPARE(names(*other, ePropertyCategory::Function).mid(12),
             L({"GPIO Type", "GPIO Controller", "GPIO Number", "Device", "Control", "Mode"}));
}

void tst_ControlWidgets::deviceControlLook()
{
    for (const QString &type :
         {QStringLiteral("tsl_zknet_led"), QStringLiteral("tsl_zknet_panel_led")}) {
        sConsole console;
        // The id 12 comes back in the driver name checked below.
        auto widget = MakeControl(console, type, QStringLiteral("function=\"device_control\""), 12);
        // Both types are used through this one class, so the Tessel panel LED has to derive from
        // it.
        auto *led = static_cast<cZKNetLEDWidgetTessel *>(widget.get());
        // Made for the default function: no device driver before going online.
        QVERIFY(!led->GetDeviceControlDriver());
        QVERIFY(!led->altValue());
        QCOMPARE(QColor(led->altColour()), QColor(QStringLiteral("#0000FF")));
        QCOMPARE(led->imageAltIdentifier(), QStringLiteral("default_led_on_0"));

        QSignalSpy alt(led, &cZKNetLEDIndicatorWidget::altValueChanged);
        Link(*led, sConsole::Entries(1));
        cZKNetDeviceControlSwitchDriver *driver = led->GetDeviceControlDriver();
        QVERIFY(driver);
        QCOMPARE(QString::fromLatin1(driver->GetName()),
                 type + QStringLiteral("12_device_control_driver"));
        // The look changes along with the new driver, so the signal has come before the console
        // sent a value.
        QVERIFY(alt.count() >= 1);
        // Not yet heard from: the error look.
        QVERIFY(led->altValue());
        QVERIFY(!led->value());
        QTRY_VERIFY(sConsole::BuilderIdle());
        // The first argument is the switch, the second says whether the device is healthy. They
        // act separately: the switch sets value(), and the alternative look shows while the device
        // is not healthy, so true with false gives both. The call goes straight to the driver,
        // without the console.
        driver->SetValueFromNetwork(true, true);
        QVERIFY(!led->altValue());
        QVERIFY(led->value());
        driver->SetValueFromNetwork(true, false);
        QVERIFY(led->altValue());
        QVERIFY(led->value());
        driver->SetValueFromNetwork(false, true);
        QVERIFY(!led->altValue());
        QVERIFY(!led->value());

        // Another function: no alternative look; the driver goes at the rebuild.
        QSignalSpy colour(led, &cZKNetLEDIndicatorWidget::altColourChanged);
        led->GetFunctionProperty()->SetComboIndex(
            int(led->GetFunctionKeys().indexOf(QStringLiteral("mute"))), false);
        // The drivers are rebuilt within SetComboIndex, so the device driver is gone when it
        // returns. Colour and image go back to those of an LED without an error look.
        QVERIFY(!led->GetDeviceControlDriver());
        QVERIFY(!led->altValue());
        QCOMPARE(led->altColour(), QStringLiteral("#D7D6D5"));
        QCOMPARE(led->imageAltIdentifier(), QStringLiteral("_basic"));
        // The signal comes once on the plain LED; on the panel LED the same change gives none.
        QCOMPARE(colour.count(), type == QStringLiteral("tsl_zknet_led") ? 1 : 0);
        // And back: a new driver, not healthy until it hears.
        led->GetFunctionProperty()->SetComboIndex(
            int(led->GetFunctionKeys().indexOf(QStringLiteral("device_control"))), false);
        QVERIFY(led->GetDeviceControlDriver());
        QVERIFY(led->altValue());
        led->SetOffline();
    }
}

void tst_ControlWidgets::tesselXmlAttributes()
{
    sConsole console;
    // deviceControl does not fit an int and reads as 0; the other numbers come back as given.
    const QString attributes = QStringLiteral(
        "function=\"gpo_toggle\" gpioType=\"controller\" gpioController=\"3\" gpioNumber=\"7\" "
        "device=\"12\" deviceControl=\"99999999999\" deviceErrorColour=\"#123456\" "
        "deviceErrorImageResourceId=\"warn\" sceneNumber=\"4\"");
    auto led = MakeControl(console, QStringLiteral("tsl_zknet_led"), attributes);
    const QString written = Written(*led);
    const QStringList names {QStringLiteral("sceneNumber"),
                             QStringLiteral("gpioType"),
                             QStringLiteral("gpioController"),
                             QStringLiteral("gpioNumber"),
                             QStringLiteral("device"),
                             QStringLiteral("deviceControl"),
                             QStringLiteral("deviceErrorColour"),
                             QStringLiteral("deviceErrorImageResourceId")};
    const QStringList values = L({"4", "controller", "3", "7", "12", "0", "#123456", "warn"});
    // Starting at 0 makes a missing attribute fail as well, since indexOf gives -1 for it.
    int previous = 0;
    for (int i = 0; i < names.size(); ++i) {
        QCOMPARE(Attribute(written, names.at(i)), values.at(i));
        // In this order, after the control attributes.
        const int at = int(written.indexOf(QLatin1Char(' ') + names.at(i) + QLatin1Char('=')));
        QVERIFY2(at > previous, qPrintable(names.at(i)));
        previous = at;
    }
    // What was written reads back the same.
    QString rest;
    // Rebuilds the attribute text from the written element. id, type and unitId are left out
    // because MakeWidget writes them itself, and a repeated attribute would make the XML invalid.
    // Values are escaped since they go between quotes. The second LED gets the default id 3 like
    // the first, so the two texts can be equal.
    QXmlStreamReader reader(written);
    reader.readNextStartElement();
    for (const QXmlStreamAttribute &a : reader.attributes()) {
        if (a.name() != u"id" && a.name() != u"type" && a.name() != u"unitId")
            rest
                += QStringLiteral(" %1=\"%2\"").arg(a.name(), a.value().toString().toHtmlEscaped());
    }
    auto again = MakeControl(console, QStringLiteral("tsl_zknet_led"), rest);
    QCOMPARE(Written(*again), written);
    // The LED's pictures only.
    QCOMPARE(led->GetResourceIds().size(), 2);
}

void tst_ControlWidgets::panelState_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("attributes");
    // The console's switch and what the bar shows: lit or not, and in what colour.
    QTest::addColumn<bool>("console");
    QTest::addColumn<bool>("alwaysOn");
    QTest::addColumn<QString>("onKey");
    QTest::addColumn<QString>("offKey");
    QTest::addColumn<bool>("lit");

    const QString k = QStringLiteral("zknet_panel_led");
    const QString t = QStringLiteral("tsl_zknet_panel_led");
    // A new bar is always on with red and darkgrey, so it is lit whatever the console says.
    QTest::newRow("new, console off") << k << "" << false << true << "red"
                                      << "darkgrey" << true;
    QTest::newRow("new, console on") << k << "" << true << true << "red"
                                     << "darkgrey" << true;
    QTest::newRow("mixer controlled, off")
        << k << "mode=\"mixer_controlled\" comboColour=\"green\" comboColourOff=\"blue\"" << false
        << false << "green"
        << "blue" << false;
    QTest::newRow("mixer controlled, on")
        << k << "mode=\"mixer_controlled\" comboColour=\"cyan\"" << true << false << "cyan"
        << "darkgrey" << true;
    QTest::newRow("unknown mode is always on")
        << k << "mode=\"mixer\" comboColour=\"white\"" << false << true << "white"
        << "darkgrey" << true;
    // An unknown colour becomes red, also for the off colour, and not the darkgrey that a bar
    // without the attribute has.
    QTest::newRow("off colour not a key is red")
        << k << "mode=\"mixer_controlled\" comboColourOff=\"pink\"" << false << false << "red"
        << "red" << false;
    // Keys are case sensitive, so "Yellow" is unknown and becomes red.
    QTest::newRow("on colour in other case is red")
        << k << "comboColour=\"Yellow\" comboColourOff=\"purple\"" << false << true << "red"
        << "purple" << true;
    QTest::newRow("tessel mixer controlled, on")
        << t << "mode=\"mixer_controlled\" comboColour=\"yellow\"" << true << false << "yellow"
        << "darkgrey" << true;
    QTest::newRow("tessel mixer controlled, off")
        << t << "mode=\"mixer_controlled\" comboColourOff=\"white\"" << false << false << "red"
        << "white" << false;
    QTest::newRow("tessel always on") << t << "comboColour=\"purple\"" << false << true << "purple"
                                      << "darkgrey" << true;
}

void tst_ControlWidgets::panelState()
{
    QFETCH(QString, type);
    QFETCH(QString, attributes);
    QFETCH(bool, console);
    QFETCH(bool, alwaysOn);
    QFETCH(QString, onKey);
    QFETCH(QString, offKey);
    QFETCH(bool, lit);
    sConsole rig;
    auto widget = MakeControl(rig, type,
                              QStringLiteral("function=\"mute\" channelType=\"ip\" ") + attributes);
    Link(*widget, sConsole::Entries(1));
    QTRY_VERIFY(sConsole::BuilderIdle());
    // The mode does not change the linking: the switch is followed either way.
    QTRY_COMPARE(Links(rig, *widget), L({"Obj0.1>bool sync"}));
    rig.unit.Publish(rig.unit.HandleOf("Obj0"), 1, {UBYTE(console ? 1 : 0)});
    // For false the widget may show the wanted value already and this passes at once; for true it
    // waits for the console's byte.
    QTRY_COMPARE(widget->value(), console);
    // Read as named properties, since both panel classes are handled through a base class pointer
    // here; QML reads them by name too.
    QCOMPARE(widget->property("alwaysOn").toBool(), alwaysOn);
    QCOMPARE(widget->property("onComboColour").toString(), onKey);
    QCOMPARE(widget->property("offComboColour").toString(), offKey);
    // What the bar shows: lit while always on or while the console says so.
    QCOMPARE(widget->property("alwaysOn").toBool() || widget->value(), lit);
    widget->SetOffline();
}

void tst_ControlWidgets::panelColourSignals()
{
    for (const QString &type :
         {QStringLiteral("zknet_panel_led"), QStringLiteral("tsl_zknet_panel_led")}) {
        sConsole console;
        auto widget = MakeControl(console, type, QString());
        // The signals are given as text because both panel classes are handled through a base
        // class pointer. A misspelt name would come to light at run time, not when building.
        QSignalSpy on(widget.get(), SIGNAL(onComboColourChanged()));
        QSignalSpy off(widget.get(), SIGNAL(offComboColourChanged()));
        QSignalSpy mode(widget.get(), SIGNAL(modeChanged()));
        // Looks among the combos alone, as a colour setting of the same name exists beside the
        // combo. With several matches the last one is taken.
        const auto combo = [&](const char *name) {
            cComboProperty *found = nullptr;
            for (auto *p :
                 widget->findChildren<cComboProperty *>(QString(), Qt::FindDirectChildrenOnly)) {
                if (p->name() == QLatin1String(name))
                    found = p;
            }
            return found;
        };
        // Only the lit colour changes: both signals, and the widget's own colours follow.
        combo("On Colour")->SetComboIndex(3, false);
        // Index 3 is blue in the colour table.
        QCOMPARE(on.count(), 1);
        QCOMPARE(off.count(), 1);
        QCOMPARE(widget->property("onComboColour").toString(), QStringLiteral("blue"));
        QCOMPARE(widget->onColour(), QColor(Qt::blue).name());
        QCOMPARE(widget->offColour(), QColor(QStringLiteral("darkgrey")).name());
        QCOMPARE(mode.count(), 0);
        combo("Mode")->SetComboIndex(1, false);
        QCOMPARE(mode.count(), 1);
        QVERIFY(!widget->property("alwaysOn").toBool());
        // The mode shows the function's settings at once.
        QVERIFY(widget->GetFunctionProperty()->visible());
        QVERIFY(widget->GetChannelNumberProperty()->visible());
        // Back to always on: the settings hide again, so their visibility follows each change and
        // is not fixed when the widget is read.
        combo("Mode")->SetComboIndex(0, false);
        QVERIFY(!widget->GetFunctionProperty()->visible());
        QVERIFY(!widget->GetChannelNumberProperty()->visible());
    }
}

void tst_ControlWidgets::panelXmlAttributes()
{
    sConsole console;
    // colour is given along with comboColour to show which one holds: the combo sets it, so cyan
    // is written and #010203 is lost.
    auto korvo = MakeControl(console, QStringLiteral("zknet_panel_led"),
                             QStringLiteral("mode=\"mixer_controlled\" comboColour=\"cyan\" "
                                            "comboColourOff=\"white\" colour=\"#010203\""));
    QString written = Written(*korvo);
    QCOMPARE(Attribute(written, QStringLiteral("mode")), QStringLiteral("mixer_controlled"));
    QCOMPARE(Attribute(written, QStringLiteral("comboColour")), QStringLiteral("cyan"));
    QCOMPARE(Attribute(written, QStringLiteral("comboColourOff")), QStringLiteral("white"));
    // The combos set the widget's own colours when they change.
    QCOMPARE(Attribute(written, QStringLiteral("colour")), QColor(Qt::cyan).name());
    // The panel's attributes follow the control attributes. A search gives -1 for a missing one,
    // which fails the chain of comparisons.
    const int scene = int(written.indexOf(QStringLiteral(" sceneNumber=")));
    const int mode = int(written.indexOf(QStringLiteral(" mode=")));
    const int off = int(written.indexOf(QStringLiteral(" comboColourOff=")));
    QVERIFY(scene > 0 && scene < mode && mode < off);
    QVERIFY(!written.contains(QStringLiteral("gpioType")));

    // This family writes the panel's attributes ahead of its own, as the position check below
    // shows. mode is not given and is written with its default.
    auto tessel = MakeControl(console, QStringLiteral("tsl_zknet_panel_led"),
                              QStringLiteral("function=\"device_control\" device=\"3\" "
                                             "comboColourOff=\"green\" gpioType=\"controller\""),
                              4);
    written = Written(*tessel);
    QCOMPARE(Attribute(written, QStringLiteral("mode")), QStringLiteral("always"));
    QCOMPARE(Attribute(written, QStringLiteral("comboColourOff")), QStringLiteral("green"));
    QCOMPARE(Attribute(written, QStringLiteral("device")), QStringLiteral("3"));
    QCOMPARE(Attribute(written, QStringLiteral("gpioType")), QStringLiteral("controller"));
    QVERIFY(written.indexOf(QStringLiteral(" comboColourOff="))
            < written.indexOf(QStringLiteral(" gpioType=")));
    QCOMPARE(Attribute(written, QStringLiteral("deviceErrorImageResourceId")),
             QStringLiteral("default_led_on_0"));
}

// No GUI application is made: the tests run with a QCoreApplication, whose event loop the waits
// spin to deliver queued signals.
QTEST_GUILESS_MAIN(tst_ControlWidgets)
#include "tst_controlwidgets.moc"

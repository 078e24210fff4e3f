/*
 * Runs the Korvo and Tessel source selectors through their settings, XML and query paths, and then
 * against a recording object that plays the console. A widget is made, given its attributes, put
 * online and handed an answer; the answer creates the drivers. A published number of sources then
 * grows or shrinks the list, while names and colours arrive on parameters of their own. Links are
 * made in the background, so the tests poll for subscribers or wait for an idle builder. The
 * kernel is declared ahead of the widgets that use it and so outlives them.
 */
#include "../support/ConsoleWidgetFixture.h"
#include "IntProperty.h"
#include "PlaybackNetObjects.h"
#include "TraceCapture.h"
#include "ZKNetMessageData.h"
#include "ZKNetSourceSelectorWidgetTessel.h"
#include "ZKNetStringDriver.h"
#include "ZKNetUBYTEDriver.h"

#include <QtTest/QtTest>

#include <memory>

using namespace ConsoleWidgetFixture;

namespace {

// The console's source selector object: number of sources (0), current source
// (1), then room for 256 names from kNames and 256 colours from kColours.
constexpr ZK_NET_DATA_SCALE kNames = 2;
// Source i has its name at 2 + i and its colour at 258 + i. The count is one byte, so the last
// source possible is number 254, with its colour at 512, still inside the 514 parameters.
constexpr ZK_NET_DATA_SCALE kColours = kNames + 256;
constexpr ZK_NET_DATA_SCALE kSelectorParameters = kColours + 256;

// There is no parent, so the returned pointer is the sole owner. The static_cast is unchecked and
// holds only because both Create functions make a kind of cZKNetSourceSelectorWidget.
std::unique_ptr<cZKNetSourceSelectorWidget> MakeSelector(bool tessel, const cConfigBase &config,
                                                         int id = 12)
{
    cWidget *widget = tessel ? cZKNetSourceSelectorWidgetTessel::Create(id, nullptr, config)
                             : cZKNetSourceSelectorWidgetKorvo::Create(id, nullptr, config);
    auto *selector = static_cast<cZKNetSourceSelectorWidget *>(widget);
    // The same unit as in the text from Element, so a widget that has read no XML still belongs to
    // unit 0.
    selector->SetUnitId(0);
    return std::unique_ptr<cZKNetSourceSelectorWidget>(selector);
}

// The two-argument arg() fills both places in one pass, so a percent sign in the attributes is not
// expanded again. Id, position and size are fixed and only the rest varies between tests.
QString Element(bool tessel, const QString &attributes)
{
    return QStringLiteral("<Widget id=\"12\" type=\"%1\" x=\"0.1\" y=\"0.1\" width=\"0.2\" "
                          "height=\"0.1\" unitId=\"0\" %2/>")
        .arg(tessel ? QStringLiteral("tsl_zknet_source_sel") : QStringLiteral("zknet_source_sel"),
             attributes);
}

// The order counts: number of sources, current source, first name, first colour. Only the first
// name and colour are given, and the widget counts on from there for the other sources.
tNamesAndParameters SelectorAnswer(const char *object = "Console Selector")
{
    return {{object, PARAMETER_BASE},
            {object, PARAMETER_BASE + 1},
            {object, PARAMETER_BASE + kNames},
            {object, PARAMETER_BASE + kColours}};
}

// Hands the answer to the widget directly, as if the unit had replied, so it is dealt with before
// the call returns. Only the linking that follows takes time.
void Answer(cZKNetSourceSelectorWidget &widget, const tNamesAndParameters &answer, int status = 0)
{
    widget.NetObjectNamesAndParametersReceived(
        SurfexController::eRequestNameParamStatusCode(status), answer);
}

// One "name/colour" text for each row. A part not yet received is empty, so "TV/" is a source
// without a colour and "/" one with neither.
QStringList Entries(const cZKNetSourceSelectorWidget &widget)
{
    QStringList entries;
    QQmlObjectListModel<cSourceInfo> *list = widget.GetSourceInfoList();
    for (int row = 0; row < list->count(); ++row) {
        auto *entry = static_cast<cSourceInfo *>(list->get(row));
        entries.append(entry->GetSourceName() + u'/' + entry->GetSourceColour());
    }
    return entries;
}

// The layout is a word with the number of tracks, then for each track its number as a word, title,
// artist and three long words. Artist and long words are fillers that no test looks at, but the
// reader needs them to find the next track.
tBytes TrackListPayload(const QList<QPair<int, QString>> &tracks)
{
    cZKNetMessage message;
    cMessageDataWriter writer(message, 4096);
    writer.WriteUWORD(UWORD(tracks.size()));
    for (const auto &track : tracks) {
        writer.WriteUWORD(UWORD(track.first));
        writer.WriteQString(track.second);
        writer.WriteQString(QStringLiteral("artist"));
        writer.WriteULONG(1);
        writer.WriteULONG(2);
        writer.WriteULONG(3);
    }
    return PayloadOf(message);
}

// Track number as a word, channel and state as a byte each, then the name. The tests pass channel
// 3, the one the widget set to "right" listens for.
tBytes StatusPayload(int track, int channel, int state, const QString &name)
{
    cZKNetMessage message;
    cMessageDataWriter writer(message, 256);
    writer.WriteUWORD(UWORD(track));
    writer.WriteUBYTE(UBYTE(channel));
    writer.WriteUBYTE(UBYTE(state));
    writer.WriteQString(name);
    return PayloadOf(message);
}

// The console publishes its number of sources until the widget has that many:
// the first value may come before the link is made (a console would sync it).
bool ConsoleCountReaches(cRecordingObject &console, cZKNetSourceSelectorWidget &widget, int count)
{
    QElapsedTimer clock;
    clock.start();
    // Each round publishes again, so a link made late still gets the count. The builder must be
    // idle as well, because a new count starts links for names and colours. After 30 seconds the
    // result is false, and the caller's QVERIFY ends the test, which a check in here could not do.
    while (clock.elapsed() < 30000) {
        Publish(console, 0, {UBYTE(count)});
        QTest::qWait(20);
        if (widget.GetSourceInfoList()->count() == count && sKernel::BuilderIdle())
            return true;
    }
    return false;
}

} // namespace

// The source selectors of both families: entries, settings and XML, the paths
// they ask for, the track list specifier, and, against the kernel in the
// process, source lists that grow and shrink with a console object.
class tst_SourceSelector : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sourceEntries();
    void xmlReadAndWrittenBack_data();
    void xmlReadAndWrittenBack();
    void queryPaths_data();
    void queryPaths();
    void specifiers_data();
    void specifiers();
    void visibility();
    void demoMode();
    void listFollowsTheConsole();
    void currentSource();
    void hostileAnswers_data();
    void hostileAnswers();
    void hostileCounts_data();
    void hostileCounts();
    void driverNamesKeepCounting();
    void offlineWithdrawsEverything();
    void playbackTracks();
};

void tst_SourceSelector::sourceEntries()
{
    cSourceInfo entry;
    QCOMPARE(entry.GetSourceName(), QString());
    QCOMPARE(entry.GetSourceColour(), QString());
    QCOMPARE(entry.GetTrackNumber(), 0);
    QSignalSpy names(&entry, &cSourceInfo::nameChanged);
    QSignalSpy colours(&entry, &cSourceInfo::colourChanged);
    entry.SetSourceName(QStringLiteral("TV"));
    entry.SetSourceName(QStringLiteral("TV"));
    // Setting the same name again gives no notice.
    QCOMPARE(names.count(), 1);
    QCOMPARE(entry.property("sourceName").toString(), QStringLiteral("TV"));
    const QStringList trace = CaptureTraceMessages([&] {
        entry.SetSourceColourFromChannelColour(0);
        entry.SetSourceColourFromChannelColour(9); // darkgrey as well: no second notice
    });
    // The two calls together leave one trace line, and one colour notice, since the second finds
    // darkgrey already set.
    QCOMPARE(trace.size(), 1);
    QCOMPARE(entry.GetSourceColour(), QStringLiteral("darkgrey"));
    QCOMPARE(colours.count(), 1);
    entry.SetSourceColourFromChannelColour(6);
    QCOMPARE(entry.property("sourceColour").toString(), QStringLiteral("cyan"));
}

// The third column is the exact text after unitId, so it fixes the order of the attributes as well
// as their values. Rows that should end up with default settings reuse the base text.
void tst_SourceSelector::xmlReadAndWrittenBack_data()
{
    QTest::addColumn<bool>("tessel");
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<QString>("written"); // after "unitId"

    const QString base = QStringLiteral(
        "sourceNumber=\"1\" textFont=\"lato\" confirmText=\"OK\" "
        "controlType=\"swipebox\" arrowsAlignment=\"right\" arrowStyle=\"simple\" "
        "okButtonStyle=\"simple\" useSourceColour=\"on\" "
        "offImageResourceId=\"default_source_selector_background_0\" "
        "backgroundColour=\"#ffffff\" "
        "onImageResourceId=\"default_source_selector_background_0\" "
        "delegateBgColour=\"#f0f0f0\" borderColour=\"#000000\" "
        "textColour=\"#000000\" radius=\"0\" scaleMode=\"scaled\" fontSize=\"20\"");
    QTest::newRow("defaults") << false << "" << base;
    // Every attribute differs from its default, so one that is not read or not written shows up.
    // Colours come back in one form: red as #ff0000, while #80112233 keeps its alpha.
    QTest::newRow("everything")
        << false
        << "sourceNumber=\"7\" textFont=\"bree\" confirmText=\"Take\" controlType=\"combobox\" "
           "arrowsAlignment=\"left\" arrowStyle=\"contrast\" okButtonStyle=\"hidden\" "
           "useSourceColour=\"off\" offImageResourceId=\"bg\" backgroundColour=\"#102030\" "
           "onImageResourceId=\"item\" delegateBgColour=\"#405060\" borderColour=\"red\" "
           "textColour=\"#80112233\" radius=\"0.25\" scaleMode=\"fixed\" fontSize=\"31.5\""
        << "sourceNumber=\"7\" textFont=\"bree\" confirmText=\"Take\" controlType=\"combobox\" "
           "arrowsAlignment=\"left\" arrowStyle=\"contrast\" okButtonStyle=\"hidden\" "
           "useSourceColour=\"off\" offImageResourceId=\"bg\" backgroundColour=\"#102030\" "
           "onImageResourceId=\"item\" delegateBgColour=\"#405060\" borderColour=\"#ff0000\" "
           "textColour=\"#80112233\" radius=\"0.25\" scaleMode=\"fixed\" fontSize=\"31.5\"";
    // Unknown keys fall back to the default, and a number that cannot be read becomes 0. The older
    // showArrows attribute wins over arrowStyle: "yes" is not "on", so the arrows end up hidden in
    // spite of "contrast". The base is copied first because replace() changes the string it is
    // called on.
    QTest::newRow("unknown keys, old arrows")
        << false
        << "controlType=\"dial\" arrowStyle=\"contrast\" showArrows=\"yes\" sourceNumber=\"x\" "
           "scaleMode=\"huge\" radius=\"wide\""
        << QString(base)
               .replace(QStringLiteral("sourceNumber=\"1\""), QStringLiteral("sourceNumber=\"0\""))
               .replace(QStringLiteral("arrowStyle=\"simple\""),
                        QStringLiteral("arrowStyle=\"hidden\""));
    // The other way round: showArrows="on" turns a hidden style into "simple", which is the
    // default, so the base text comes back.
    QTest::newRow("old arrows on") << false << "arrowStyle=\"hidden\" showArrows=\"on\"" << base;
    QTest::newRow("tessel defaults") << true << ""
                                     << base
            + QStringLiteral(" selectorType=\"zone\" zone=\"1\" room=\"1\" playlist=\"\" "
                             "presetspec=\"\" playbackChannel=\"left\"");
    // Without a zone attribute, both zone and room take the source number: the 7 replaces even the
    // room="3" given here. With a zone present, as in the last row, the room is left alone.
    QTest::newRow("tessel without zone takes the source number")
        << true << "sourceNumber=\"7\" room=\"3\""
        << QString(base).replace(QStringLiteral("sourceNumber=\"1\""),
                                 QStringLiteral("sourceNumber=\"7\""))
            + QStringLiteral(" selectorType=\"zone\" zone=\"7\" room=\"7\" playlist=\"\" "
                             "presetspec=\"\" playbackChannel=\"left\"");
    QTest::newRow("tessel playback")
        << true
        << "selectorType=\"playback\" zone=\"2\" room=\"16\" playlist=\"1,3,5-8\" "
           "presetspec=\"p\" playbackChannel=\"stereo\""
        << base
            + QStringLiteral(" selectorType=\"playback\" zone=\"2\" room=\"16\" "
                             "playlist=\"1,3,5-8\" presetspec=\"p\" playbackChannel=\"stereo\"");
    // Neither "preset" nor "both" is a key the reader knows, so the type falls back to "zone" and
    // the channel to "left".
    QTest::newRow("tessel preset key and odd channel")
        << true << "selectorType=\"preset\" zone=\"4\" playbackChannel=\"both\""
        << base
            + QStringLiteral(" selectorType=\"zone\" zone=\"4\" room=\"1\" playlist=\"\" "
                             "presetspec=\"\" playbackChannel=\"left\"");
}

void tst_SourceSelector::xmlReadAndWrittenBack()
{
    QFETCH(bool, tessel);
    QFETCH(QString, attributes);
    QFETCH(QString, written);

    cUnitsConfig config;
    auto widget = MakeSelector(tessel, config);
    ReadInto(*widget, Element(tessel, attributes));
    const QString text = Written(*widget);
    // Only the end of the text is compared with the data, since the part up to unitId is the same
    // for every row.
    QVERIFY2(text.endsWith(QStringLiteral("unitId=\"0\" ") + written + QStringLiteral("/>")),
             qPrintable(text));
    auto second = MakeSelector(tessel, config);
    ReadInto(*second, text);
    // What one widget wrote must bring a second one to the same state, and here the whole text
    // counts, position and size included.
    QCOMPARE(Written(*second), text);
}

// Numbers count from one in the settings and from zero in the path, so 100 becomes 99. The type
// picks the prefix and which number is used: the room row ignores its zone="1" and asks for 15. A
// playback path carries no number.
void tst_SourceSelector::queryPaths_data()
{
    QTest::addColumn<bool>("tessel");
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<QString>("path");

    QTest::newRow("korvo 1") << false << "sourceNumber=\"1\""
                             << "sourcesel/0";
    QTest::newRow("korvo 100") << false << "sourceNumber=\"100\""
                               << "sourcesel/99";
    QTest::newRow("korvo 0") << false << "sourceNumber=\"0\""
                             << "sourcesel/-1";
    QTest::newRow("zone 1") << true << "zone=\"1\""
                            << "sourcesel/0";
    QTest::newRow("room 16") << true << "selectorType=\"room\" zone=\"1\" room=\"16\""
                             << "sourceselroom/15";
    QTest::newRow("playback") << true << "selectorType=\"playback\""
                              << "playback";
}

void tst_SourceSelector::queryPaths()
{
    QFETCH(bool, tessel);
    QFETCH(QString, attributes);
    QFETCH(QString, path);

    // The path goes to the unit's configuration client; with no manager found,
    // the client says so naming the request, and the widget waits.
    sKernel k;
    cUnitsConfig config;
    // The widget belongs to unit 0 and needs a unit in the configuration, or no request would be
    // made at all.
    config.AddUnit();
    auto widget = MakeSelector(tessel, config);
    ReadInto(*widget, Element(tessel, attributes));
    // BuildQueryPath is called through the Tessel class, so the path column is compared for those
    // rows; the Korvo rows run the online part that follows.
    if (tessel)
        QCOMPARE(
            QString::fromStdString(
                static_cast<cZKNetSourceSelectorWidgetTessel *>(widget.get())->BuildQueryPath()),
            path);
    const QStringList trace = CaptureTraceMessages([&] { widget->SetOnline(); });
    QVERIFY(widget->IsOnline());
    // Being online is not enough for a driver: it is created when the answer with names and
    // parameters comes.
    QVERIFY(!widget->GetCurrentSourceDriver());
    QVERIFY2(trace.size() == 1 && trace.first().startsWith(QStringLiteral("ERROR: Request 259")),
             qPrintable(trace.join(u'\n')));
}

// Numbers keep the order and the repeats of the text. A part that is no number, or too large for
// an int, counts as 0. In "-3" the empty left side is 0, so it reads as the range 0 to 3; a part
// with two dashes is dropped while the rest still counts.
void tst_SourceSelector::specifiers_data()
{
    QTest::addColumn<QString>("specifier");
    QTest::addColumn<QList<int>>("numbers");

    QTest::newRow("list and range") << "1,3,5-8" << QList<int> {1, 3, 5, 6, 7, 8};
    QTest::newRow("falling range") << "8-5" << QList<int> {};
    QTest::newRow("empty parts") << ",,2," << QList<int> {2};
    // The range 1-100 is cut off after 50 numbers, which keeps a short text from producing a huge
    // list.
    QList<int> fifty;
    for (int i = 1; i <= 50; ++i)
        fifty.append(i);
    QTest::newRow("budget") << "1-100" << fifty;
    QTest::newRow("repeated") << "2,2" << QList<int> {2, 2};
    QTest::newRow("leading minus") << "-3" << QList<int> {0, 1, 2, 3};
    QTest::newRow("leading minus then 4") << "-3,4" << QList<int> {0, 1, 2, 3, 4};
    QTest::newRow("text") << "abc" << QList<int> {0};
    QTest::newRow("no sorting") << "5-8,1,1" << QList<int> {5, 6, 7, 8, 1, 1};
    QTest::newRow("two dashes") << "1-2-3,4" << QList<int> {4};
    QTest::newRow("too large") << "99999999999" << QList<int> {0};
    // The range holds 48 numbers, under the limit of 50, so all are expected. The loop stops
    // before the largest int and the last value is added apart, as counting past it would
    // overflow; a parser that loops up to and including the end faces the same problem.
    QTest::newRow("range to the largest int") << "2147483600-2147483647" << [] {
        QList<int> n;
        for (int i = 2147483600; i < 2147483647; ++i)
            n.append(i);
        n.append(2147483647);
        return n.mid(0, 48);
    }();
    QTest::newRow("empty") << "" << QList<int> {};
}

void tst_SourceSelector::specifiers()
{
    QFETCH(QString, specifier);
    QFETCH(QList<int>, numbers);
    QCOMPARE(cZKNetSourceSelectorWidgetTessel::ParseSpecifier(specifier), numbers);
}

void tst_SourceSelector::visibility()
{
    cUnitsConfig config;
    auto korvo = MakeSelector(false, config);
    // Collects the names of the hidden properties in categories 2 to 4. They are sorted so that
    // the order in which the widget creates them does not matter.
    const auto hidden = [](cZKNetSourceSelectorWidget &widget) {
        QStringList names;
        for (int category = 2; category <= 4; ++category) {
            for (cProperty *p : widget.GetPropertyCategory(ePropertyCategory(category))) {
                if (!p->visible())
                    names.append(p->name());
            }
        }
        names.sort();
        return names;
    };
    QCOMPARE(hidden(*korvo),
             (QStringList {QStringLiteral("Arrow Alignment"), QStringLiteral("Border Colour"),
                           QStringLiteral("Font Size"), QStringLiteral("Item Colour"),
                           QStringLiteral("Item Image")}));
    // Turning the three settings round shows the five properties hidden before, and hides the two
    // for the confirm button instead.
    ReadInto(*korvo,
             Element(false,
                     QStringLiteral("controlType=\"combobox\" "
                                    "useSourceColour=\"off\" scaleMode=\"fixed\"")));
    QCOMPARE(
        hidden(*korvo),
        (QStringList {QStringLiteral("Confirm Button Style"), QStringLiteral("Confirm Text")}));
    QVERIFY(!korvo->useSourceColour());
    QVERIFY(!korvo->isSwipeBox());

    auto tessel = MakeSelector(true, config);
    ReadInto(*tessel, Element(true, QStringLiteral("selectorType=\"playback\"")));
    // Control type, colour and scale are at their defaults, so the five names from the first check
    // return. The playback type adds the four that only matter for zones, rooms and presets.
    QCOMPARE(hidden(*tessel),
             (QStringList {QStringLiteral("Arrow Alignment"), QStringLiteral("Border Colour"),
                           QStringLiteral("Font Size"), QStringLiteral("Item Colour"),
                           QStringLiteral("Item Image"), QStringLiteral("Presets Specifier"),
                           QStringLiteral("Room"), QStringLiteral("Source Selector"),
                           QStringLiteral("Zone")}));
    QVERIFY(!tessel->GetRevertSelectionAfterTimeout());
    QVERIFY(korvo->GetRevertSelectionAfterTimeout());
}

// The demo list is filled without a unit, an answer or a kernel. The current source lives in its
// driver, and as there is none the index reads -1 and a choice has no effect.
void tst_SourceSelector::demoMode()
{
    cUnitsConfig config;
    auto widget = MakeSelector(false, config);
    widget->StartDemoMode();
    QCOMPARE(Entries(*widget),
             (QStringList {QStringLiteral("TV/blue"), QStringLiteral("CD/cyan"),
                           QStringLiteral("Stream/yellow"), QStringLiteral("Mic/red")}));
    QCOMPARE(widget->GetCurrentSourceIndex(), -1);
    widget->SetCurrentSourceIndex(2); // no driver: nothing
    QCOMPARE(widget->GetCurrentSourceIndex(), -1);
}

void tst_SourceSelector::listFollowsTheConsole()
{
    sKernel k;
    cUnitsConfig config;
    config.AddUnit();
    cRecordingObject console("Console Selector", kSelectorParameters);
    auto widget = MakeSelector(false, config);
    widget->SetOnline();
    Answer(*widget, SelectorAnswer());
    // The answer alone enables the widget; the subscriptions that follow from it take the builder
    // some time.
    QVERIFY(!widget->disabled());
    QTRY_COMPARE(Subscribers(console, 0), 1);
    QTRY_COMPARE(Subscribers(console, 1), 1);

    // Three sources, named and coloured by the console.
    Publish(console, 0, {3});
    QTRY_COMPARE(widget->GetSourceInfoList()->count(), 3);
    // The entries are in the list before their drivers are linked, so the test waits for the
    // builder and then checks each name and colour. Publishing earlier could miss a link not yet
    // made.
    QTRY_VERIFY(sKernel::BuilderIdle());
    for (ZK_NET_DATA_SCALE i = 0; i < 3; ++i) {
        QTRY_COMPARE(Subscribers(console, kNames + i), 1);
        QTRY_COMPARE(Subscribers(console, kColours + i), 1);
    }
    // Source 1 is sent nothing and must stay "/", which shows that each value reaches the entry
    // with its own index.
    Publish(console, kNames + 0, Text("TV"));
    Publish(console, kNames + 2, Text("Mic"));
    Publish(console, kColours + 2, {1});
    QTRY_COMPARE(
        Entries(*widget),
        (QStringList {QStringLiteral("TV/"), QStringLiteral("/"), QStringLiteral("Mic/red")}));
    // A QPointer turns null when its object is deleted, so the later comparisons prove that the
    // same entry is still there and not a new one in its place.
    const QPointer<QObject> first = widget->GetSourceInfoList()->get(0);

    // Five: two appended at the end, the first three kept.
    QSignalSpy inserted(widget->GetSourceInfoList(), &QAbstractItemModel::rowsInserted);
    Publish(console, 0, {5});
    QTRY_COMPARE(widget->GetSourceInfoList()->count(), 5);
    // Both new rows come in a single insertion, so a view attached to the list is told once.
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(widget->GetSourceInfoList()->get(0), first.data());
    QTRY_VERIFY(sKernel::BuilderIdle());
    for (ZK_NET_DATA_SCALE i = 0; i < 5; ++i)
        QTRY_COMPARE(Subscribers(console, kNames + i), 1);
    // The later source is named first, so the values need not arrive in the order of the list.
    Publish(console, kNames + 4, Text("Stream"));
    Publish(console, kNames + 3, Text("CD"));
    QTRY_COMPARE(Entries(*widget).at(4), QStringLiteral("Stream/"));

    // Two: the last three go, their drivers first (the console is told), their
    // entries out of the list at once and deleted only later.
    const QPointer<QObject> third = widget->GetSourceInfoList()->get(2);
    const QPointer<QObject> fifth = widget->GetSourceInfoList()->get(4);
    QSignalSpy removed(widget->GetSourceInfoList(), &QAbstractItemModel::rowsRemoved);
    // SetValue is called directly so the list shrinks inside this call, before any event runs.
    // With Publish, the polling would run the event loop, and the removed entries could be gone
    // before the checks below.
    widget->GetNumberOfSourcesDriver()->SetValue(2); // as the console's value arrives
    QCOMPARE(widget->GetSourceInfoList()->count(), 2);
    QCOMPARE(removed.count(), 1); // the tail in one removal
    // The arguments of rowsRemoved are parent, first and last: rows 2 to 4 are the three that
    // went.
    QCOMPARE(removed.at(0).at(1).toInt(), 2);
    QCOMPARE(removed.at(0).at(2).toInt(), 4);
    QCOMPARE(widget->GetSourceDrivers().size(), size_t(2));
    QVERIFY(third && fifth);
    // An entry taken out of the list must stay readable for a while, since a view may still hold
    // it.
    QCOMPARE(third->property("sourceName").toString(), QStringLiteral("Mic"));
    // Delivers the pending deletions now, without running the event loop for anything else.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!third && !fifth);
    QCOMPARE(widget->GetSourceInfoList()->get(0), first.data());
    QTRY_VERIFY(sKernel::BuilderIdle());
    // Sources 0 and 1 keep one subscriber for name and colour, while 2, 3 and 4 drop to none as
    // the builder takes their links down.
    for (ZK_NET_DATA_SCALE i = 0; i < 5; ++i) {
        QTRY_COMPARE(Subscribers(console, kNames + i), i < 2 ? 1 : 0);
        QTRY_COMPARE(Subscribers(console, kColours + i), i < 2 ? 1 : 0);
    }
    // The kept sources still follow the console.
    Publish(console, kNames + 1, Text("Radio"));
    QTRY_COMPARE(Entries(*widget), (QStringList {QStringLiteral("TV/"), QStringLiteral("Radio/")}));

    // None.
    Publish(console, 0, {0});
    QTRY_COMPARE(widget->GetSourceInfoList()->count(), 0);
    QTRY_VERIFY(sKernel::BuilderIdle());
    // The count of 0 must also withdraw the two sources that survived the shrinking.
    QTRY_COMPARE(Subscribers(console, kNames), 0);
    QTRY_COMPARE(Subscribers(console, kNames + 1), 0);
}

void tst_SourceSelector::currentSource()
{
    sKernel k;
    cUnitsConfig config;
    config.AddUnit();
    cRecordingObject console("Console Selector", kSelectorParameters);
    auto widget = MakeSelector(false, config);
    QCOMPARE(widget->GetCurrentSourceIndex(), -1);
    widget->SetOnline();
    Answer(*widget, SelectorAnswer());
    // The index is 0 as soon as the driver exists, before the console has sent a value. The -1
    // above means that there is no driver.
    QCOMPARE(widget->GetCurrentSourceIndex(), 0);
    QTRY_VERIFY(sKernel::BuilderIdle());
    QTRY_COMPARE(Subscribers(console, 1), 1);
    // The spy starts once the link stands, so the one notice expected is that of the published 2.
    QSignalSpy changed(widget.get(), &cZKNetSourceSelectorWidget::currentSourceIndexChanged);
    Publish(console, 1, {2});
    QTRY_COMPARE(changed.count(), 1);
    QCOMPARE(widget->GetCurrentSourceIndex(), 2);
    QCOMPARE(widget->property("currentSourceIndex").toInt(), 2);

    // The user's choice goes to the console, as one byte.
    widget->setProperty("currentSourceIndex", 300);
    QCOMPARE(widget->GetCurrentSourceIndex(), 44);
    QTRY_COMPARE(Received(console, 1).size(), size_t(1));
    QCOMPARE(Received(console, 1).front(), tBytes {44});
    widget->SetCurrentSourceIndex(44); // unchanged: nothing sent
    // Gives a message that should not have been sent the time to arrive before the count is
    // checked again.
    QTest::qWait(50);
    QCOMPARE(Received(console, 1).size(), size_t(1));
}

// Answers with 0 to 3 entries are good in status but too short, and each gives one error line with
// the number found. A failed status disables the widget without a line, even when all 4 entries
// are there.
void tst_SourceSelector::hostileAnswers_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("entries");
    QTest::addColumn<QString>("error"); // empty: none

    for (int entries = 0; entries < 4; ++entries)
        QTest::addRow("%d entries", entries)
            << 0 << entries
            << QStringLiteral("ERROR: Source selector 12: the answer holds %1 entries, 4 "
                              "needed; widget disabled")
                   .arg(entries);
    QTest::newRow("failed") << 1 << 4 << QString();
    QTest::newRow("failed, empty") << 255 << 0 << QString();
}

void tst_SourceSelector::hostileAnswers()
{
    QFETCH(int, status);
    QFETCH(int, entries);
    QFETCH(QString, error);

    sKernel k;
    cUnitsConfig config;
    config.AddUnit();
    cRecordingObject console("Console Selector", kSelectorParameters);
    // Both kinds share the one console object, so each round must leave it without subscribers or
    // the counts of the next round would be wrong.
    for (const bool tessel : {false, true}) {
        auto widget = MakeSelector(tessel, config);
        widget->SetOnline();
        // A good answer first: a later bad one must take everything down.
        Answer(*widget, SelectorAnswer());
        QVERIFY(ConsoleCountReaches(console, *widget, 2));
        tNamesAndParameters answer = SelectorAnswer();
        // Cuts the good answer down, so the entries that remain are valid and only their number is
        // at fault.
        answer.resize(size_t(entries));
        const QStringList trace = CaptureTraceMessages([&] { Answer(*widget, answer, status); });
        QCOMPARE(trace, error.isEmpty() ? QStringList() : QStringList {error});
        QVERIFY(widget->disabled());
        QCOMPARE(widget->GetSourceInfoList()->count(), 0);
        // Everything that came from the good answer must be gone as soon as the call returns:
        // entries, linked names and drivers. Only the console hears of it later, hence the polling
        // for its subscribers.
        QCOMPARE(widget->GetCurrentSourceIndex(), -1);
        QVERIFY(widget->GetLinkedNames().empty());
        QVERIFY(!widget->GetNumberOfSourcesDriver() && !widget->GetCurrentSourceDriver());
        QTRY_COMPARE(Subscribers(console, kNames), 0);
        // A later good answer enables it again.
        Answer(*widget, SelectorAnswer());
        QVERIFY(!widget->disabled());
        QTRY_VERIFY(sKernel::BuilderIdle());
        QTRY_COMPARE(Subscribers(console, 0), 1);
        // Destroying the widget withdraws its links too, and the next check waits until the
        // console has seen it.
        widget.reset();
        QTRY_COMPARE(Subscribers(console, 0), 0);
    }
}

// 255 is the most a one-byte count can say. Of a longer payload only the first byte is used, and
// an empty one is dropped with an error line, which leaves the list as it was.
void tst_SourceSelector::hostileCounts_data()
{
    QTest::addColumn<tBytes>("count");
    QTest::addColumn<int>("entries");
    QTest::addColumn<QString>("error"); // start of the one line, empty: none

    QTest::newRow("0") << tBytes {0} << 0 << QString();
    QTest::newRow("255") << tBytes {255} << 255 << QString();
    QTest::newRow("first byte counts") << tBytes {4, 200} << 4 << QString();
    QTest::newRow("empty payload") << tBytes {} << 0 << QStringLiteral("ERROR: Dropped");
}

void tst_SourceSelector::hostileCounts()
{
    QFETCH(tBytes, count);
    QFETCH(int, entries);
    QFETCH(QString, error);

    sKernel k;
    cUnitsConfig config;
    config.AddUnit();
    cRecordingObject console("Console Selector", kSelectorParameters);
    auto widget = MakeSelector(false, config);
    widget->SetOnline();
    Answer(*widget, SelectorAnswer());
    QTRY_VERIFY(sKernel::BuilderIdle());
    QTRY_COMPARE(Subscribers(console, 0), 1);
    QStringList trace;
    // The results are gathered while the trace is being captured and checked after the capture has
    // ended, so the checks themselves are no part of it.
    bool reported = true;
    bool counted = false;
    bool idle = false;
    {
        cTraceCapture capture;
        Publish(console, 0, count);
        // The error line is awaited; without one, the count has its time to give one.
        if (error.isEmpty())
            QTest::qWait(100);
        else
            reported = QTest::qWaitFor([&] { return !capture.Messages().isEmpty(); }, 20000);
        // Where 0 entries are expected, the list already has them and this returns at once, so it
        // is the wait before it that gives the payload time to take effect.
        counted = QTest::qWaitFor([&] { return widget->GetSourceInfoList()->count() == entries; },
                                  20000);
        idle = QTest::qWaitFor([] { return sKernel::BuilderIdle(); }, 20000);
        trace = capture.Messages();
    }
    QVERIFY(reported);
    QVERIFY(counted);
    QVERIFY(idle);
    if (error.isEmpty()) {
        QCOMPARE(trace, QStringList());
    } else {
        QCOMPARE(trace.size(), 1);
        QVERIFY2(trace.first().startsWith(error), qPrintable(trace.first()));
    }
    QVERIFY(!widget->disabled());
    // The last source shows whether the whole range was linked: with 255 entries its name is at 2
    // + 254 = 256 and its colour at 258 + 254 = 512. With none there is nothing to look at.
    if (entries > 0) {
        QTRY_COMPARE(Subscribers(console, kNames + ZK_NET_DATA_SCALE(entries) - 1), 1);
        QTRY_COMPARE(Subscribers(console, kColours + ZK_NET_DATA_SCALE(entries) - 1), 1);
        Publish(console, kNames + ZK_NET_DATA_SCALE(entries) - 1, Text("Last"));
        QTRY_COMPARE(Entries(*widget).last(), QStringLiteral("Last/"));
    }
}

// Each source takes a number from a counter that all selectors share, and its name driver and
// colour driver both carry it. The numbers are not used again after a rebuild, so a new driver
// cannot be mistaken for one still being withdrawn.
void tst_SourceSelector::driverNamesKeepCounting()
{
    sKernel k;
    cUnitsConfig config;
    config.AddUnit();
    cRecordingObject console("Console Selector", kSelectorParameters);
    auto widget = MakeSelector(false, config);
    widget->SetOnline();
    Answer(*widget, SelectorAnswer());
    QCOMPARE(QString::fromLatin1(widget->GetNumberOfSourcesDriver()->GetName()),
             QStringLiteral("zknet_source_sel number of sources12"));
    QCOMPARE(QString::fromLatin1(widget->GetCurrentSourceDriver()->GetName()),
             QStringLiteral("zknet_source_sel current source12"));
    // Other tests may have moved the counter on, so its value is read and not assumed. Reading it
    // uses up no number, as the first source still gets this one.
    const int next = cZKNetSourceSelectorWidget::GetNextSourceDriverNumber();
    QVERIFY(ConsoleCountReaches(console, *widget, 1));
    QCOMPARE(QString::fromLatin1(widget->GetSourceDrivers().front().first->GetName()),
             QStringLiteral("zknet_source_sel source name %1 12").arg(next));
    QCOMPARE(QString::fromLatin1(widget->GetSourceDrivers().front().second->GetName()),
             QStringLiteral("zknet_source_sel source colour %1 12").arg(next));
    // A second answer rebuilds with new names.
    Answer(*widget, SelectorAnswer());
    QVERIFY(ConsoleCountReaches(console, *widget, 1));
    // One source was made before, so the rebuilt one gets the next number up.
    QCOMPARE(QString::fromLatin1(widget->GetSourceDrivers().front().first->GetName()),
             QStringLiteral("zknet_source_sel source name %1 12").arg(next + 1));
}

void tst_SourceSelector::offlineWithdrawsEverything()
{
    sKernel k;
    cUnitsConfig config;
    config.AddUnit();
    cRecordingObject console("Console Selector", kSelectorParameters);
    auto widget = MakeSelector(false, config);
    widget->SetOnline();
    Answer(*widget, SelectorAnswer());
    QVERIFY(ConsoleCountReaches(console, *widget, 3));
    // The third source must be linked first, or finding no subscriber at the end would prove
    // nothing.
    QTRY_COMPARE(Subscribers(console, kNames + 2), 1);
    widget->SetOffline();
    QVERIFY(!widget->IsOnline());
    // The list and the current source are gone as soon as SetOffline returns, while the
    // subscriptions end when the builder has worked them off.
    QCOMPARE(widget->GetSourceInfoList()->count(), 0);
    QCOMPARE(widget->GetCurrentSourceIndex(), -1);
    QTRY_VERIFY(sKernel::BuilderIdle());
    for (ZK_NET_DATA_SCALE i = 0; i < 3; ++i)
        QTRY_COMPARE(Subscribers(console, kNames + i), 0);
}

// The player object takes the chosen track on parameter 0 and sends its status on 2 and the track
// list on 3. One net object, the playback selector, replaces the drivers for number of sources and
// current source.
void tst_SourceSelector::playbackTracks()
{
    sKernel k;
    cUnitsConfig config;
    config.AddUnit();
    cRecordingObject player("Console Player", 4);
    auto widget = MakeSelector(true, config);
    auto *tessel = static_cast<cZKNetSourceSelectorWidgetTessel *>(widget.get());
    ReadInto(*widget,
             Element(true,
                     QStringLiteral("selectorType=\"playback\" playlist=\"2,2,9,1\" "
                                    "playbackChannel=\"right\"")));
    // The filter keeps the order and the repeated 2 of the text, and 9 stays in it although the
    // player has no such track.
    QCOMPARE(tessel->GetTrackFilter(), (QList<int> {2, 2, 9, 1}));
    widget->SetOnline();
    Answer(*widget,
           {{"Console Player", PARAMETER_BASE},
            {"Console Player", PARAMETER_BASE + 1},
            {"Console Player", PARAMETER_BASE + 2},
            {"Console Player", PARAMETER_BASE + 3}});
    QVERIFY(!widget->disabled());
    QVERIFY(!widget->GetCurrentSourceDriver());
    cSurfexControllerPlaybackSelectorNetObject *selector = tessel->GetPlaybackSelector();
    QVERIFY(selector);
    QCOMPARE(QString::fromLatin1(selector->GetName()),
             QStringLiteral("tsl_zknet_source_sel12_playback_driver"));
    // The setting "right" gives channel 3, the number that appears again in the status and in the
    // request sent to the player.
    QCOMPARE(selector->GetChannel(), 3);
    QTRY_VERIFY(sKernel::BuilderIdle());
    QTRY_COMPARE(Subscribers(player, 3), 1);

    Publish(player, 3,
            TrackListPayload({{1, QStringLiteral("One")},
                              {2, QStringLiteral("Two")},
                              {3, QStringLiteral("Three")}}));
    // The filter sets the order, not the player: track 2 twice, then track 1. Number 9 is not in
    // the list and is passed over, and track 3 is left out because the filter does not name it.
    QTRY_COMPARE(
        Entries(*widget),
        (QStringList {QStringLiteral("Two/"), QStringLiteral("Two/"), QStringLiteral("One/")}));
    QCOMPARE(widget->GetCurrentSourceIndex(), -1);
    QSignalSpy current(widget.get(), &cZKNetSourceSelectorWidget::currentSourceIndexChanged);
    Publish(player, 2, StatusPayload(2, 3, 0, QStringLiteral("Two")));
    QTRY_VERIFY(current.count() > 0);
    // Track 2 is shown twice, and the first of its rows becomes the current one.
    QCOMPARE(widget->GetCurrentSourceIndex(), 0);
    Publish(player, 2, StatusPayload(3, 3, 0, QStringLiteral("Three"))); // not shown
    QTRY_COMPARE(widget->GetCurrentSourceIndex(), -1);

    // Choosing an entry asks the player for its track; outside the list, nothing.
    QTRY_COMPARE(Subscribers(*selector, 0), 1);
    widget->SetCurrentSourceIndex(2);
    widget->SetCurrentSourceIndex(3);
    widget->SetCurrentSourceIndex(-1);
    // Row 2 is track 1, so the request is channel 3 and then the track number as a word, high byte
    // first: 3, 0, 1. Rows 3 and -1 are outside the three entries and send nothing, which leaves
    // one message.
    QTRY_COMPARE(Received(player, 0).size(), size_t(1));
    QCOMPARE(Received(player, 0).front(), (tBytes {3, 0, 1}));

    // Without a filter, every track in the player's order.
    ReadInto(*widget, Element(true, QStringLiteral("selectorType=\"playback\" playlist=\"\"")));
    Publish(player, 3,
            TrackListPayload({{5, QStringLiteral("Five")}, {4, QStringLiteral("Four")}}));
    // The filter was cleared while online, so the next track list is taken whole, without a new
    // answer.
    QTRY_COMPARE(Entries(*widget).size(), 2);
    widget->SetOffline();
    // The playback selector is taken away with the rest, so the pointer fetched earlier in the
    // test must not be used from here on.
    QVERIFY(!tessel->GetPlaybackSelector());
    QCOMPARE(widget->GetSourceInfoList()->count(), 0);
    QTRY_COMPARE(Subscribers(player, 3), 0);
}

// Runs on a QCoreApplication, so deferred deletions and the builder's notices have an event loop
// while no display is needed.
QTEST_GUILESS_MAIN(tst_SourceSelector)
#include "tst_sourceselector.moc"

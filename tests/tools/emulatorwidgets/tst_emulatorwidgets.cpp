// The console-linked texts and the source selectors against the console
// emulator's whole-layout mode: each widget's path goes through the
// application's configuration client, the answer links its drivers to the
// emulator's objects, and the widgets follow what the console changes.

#include "ConfigClientRig.h"
#include "ConfigTestKit.h"
#include "PlaybackNetObjects.h"
#include "ZKNetRegistryRouter.h"
#include "ZKNetSourceSelectorWidgetTessel.h"
#include "ZKNetTextWidgetFamilies.h"

#include <QtCore/QXmlStreamReader>
#include <QtTest/QSignalSpy>
#include <QtTest/QtTest>

#include <memory>

namespace {

// Feeds a widget its settings the way a layout does: one Widget element is built from the widget's
// own id and type plus the test's attributes, then parsed by ReadXml. Attributes left out keep
// whatever the widget takes as default, which the "fader level off" row uses by giving no
// channelNumber.
void ReadInto(cWidget &widget, const QString &attributes)
{
    // The id goes in first; type and attributes are then put in by one two-argument call, so a
    // percent sign inside either of them is not taken for another place marker.
    QXmlStreamReader reader(
        QStringLiteral(
            "<Widget id=\"%1\" type=\"%2\" x=\"0\" y=\"0\" width=\"0.1\" height=\"0.1\" %3/>")
            .arg(widget.widgetId())
            .arg(widget.GetType(), attributes));
    // ReadXml reads from the current element, so the reader has to stand on Widget before the
    // call.
    reader.readNextStartElement();
    widget.ReadXml(reader);
}

// The parameters an object's subscribers are on, one entry per subscription.
QList<int> SubscribedParameters(cEmulatorProcess &emulator, const QString &object)
{
    QList<int> parameters;
    const QRegularExpression param(QStringLiteral(" param=(\\d+) "));
    for (const QString &line : emulator.Subscribers(object))
        parameters.append(param.match(line).captured(1).toInt());
    // Sorted so that comparisons do not depend on the order in which subscribers are listed.
    // Duplicates stay: a parameter subscribed twice appears twice and makes the comparison fail.
    std::sort(parameters.begin(), parameters.end());
    return parameters;
}

// Flattens the selector's list into "name/colour" strings in row order, so one comparison checks
// the number of entries, their order and both values. An entry without a colour ends in the slash,
// as in "Track 3/".
QStringList Entries(const cZKNetSourceSelectorWidget &widget)
{
    QStringList entries;
    for (int row = 0; row < widget.GetSourceInfoList()->count(); ++row) {
        auto *entry = static_cast<cSourceInfo *>(widget.GetSourceInfoList()->get(row));
        entries.append(entry->GetSourceName() + u'/' + entry->GetSourceColour());
    }
    return entries;
}

} // namespace

// Each test function, and each data row of one, runs between init and cleanup, so it gets its own
// kernel, emulator process and client. Values set on one emulator therefore never reach the next
// test.
class tst_EmulatorWidgets : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void textsFollowTheConsole_data();
    void textsFollowTheConsole();
    void playingTrack();
    void sourceListsGrowAndShrink();
    void repeatedAnswerKeepsTheSelectorLinked_data();
    void repeatedAnswerKeepsTheSelectorLinked();
    void roomSelector();
    void playbackSelector();

private:
    // Asks the emulator, through the client, for the widget's path.
    void Ask(cZKNetWidget *widget, const std::string &path);

    // Handed to the emulator through its options. It is not reset in cleanup but replaced by the
    // next init, so the directory outlives the process that was started with it.
    std::unique_ptr<QTemporaryDir> mDir;
    std::unique_ptr<cApplicationKernel> mKernel;
    std::unique_ptr<cEmulatorProcess> mEmulator;
    std::unique_ptr<cRunnerSurfexControllerConfigClient> mClient;
    cClientEvents *mEvents = nullptr;
    cPlainTestConfig mConfig;
    // Widgets with a request made through Ask, so that cleanup can cancel what a test has not
    // cancelled itself. A test that cancels its own request also takes the widget off this list.
    QList<cZKNetWidget *> mAsked;
};

// The emulator has to be running before the client is made, because FoundClient looks for it. A
// failed check here keeps the test function from running.
void tst_EmulatorWidgets::init()
{
    mDir = std::make_unique<QTemporaryDir>();
    mKernel = std::make_unique<cApplicationKernel>();
    mEmulator = std::make_unique<cEmulatorProcess>();
    QVERIFY2(mEmulator->Start(UsersOptions(*mDir) + QStringList {QStringLiteral("--layout")}),
             qPrintable(mEmulator->Text()));
    mClient = FoundClient(QTest::currentTestFunction(), &mEvents);
    QVERIFY(mClient);
}

// Requests are cancelled while the client still exists; then client, emulator and kernel go in the
// reverse of the order in which init made them.
void tst_EmulatorWidgets::cleanup()
{
    for (cZKNetWidget *widget : qAsConst(mAsked))
        mClient->CancelNamesAndParameters(widget);
    mAsked.clear();
    mClient.reset();
    mEmulator.reset();
    mKernel.reset();
}

void tst_EmulatorWidgets::Ask(cZKNetWidget *widget, const std::string &path)
{
    mAsked.append(widget);
    mClient->RequestNamesAndParameters(path, widget);
}

// Numbers in the attributes count from 1 and those in object names from 0: channelNumber 3 gives
// ip:2, and sceneNumber 5 gives scenename:4. In the channel rows parameter 1 carries the shown
// value and parameter 0 the colour; scene names have their text in parameter 0.
void tst_EmulatorWidgets::textsFollowTheConsole_data()
{
    QTest::addColumn<bool>("tessel");
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<QString>("object");
    QTest::addColumn<QString>("first"); // the text the console's first value gives
    QTest::addColumn<QString>("set"); // a later console change: "<param> <value>"
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("colour"); // the frame colour, empty: no channel colour

    QTest::newRow("channel name")
        << false << "function=\"channelname\" channelType=\"ip\" channelNumber=\"1\""
        << "channelname:ip:0"
        << "channelname/ip/0"
        << "1 Lead Vox"
        << "Lead Vox"
        << "red";
    // Level values are offset by 32768 and scaled by 256 per dB: (31872 - 32768) / 256 = -3.5.
    QTest::newRow("fader level")
        << false << "function=\"channellevel\" channelType=\"ip\" channelNumber=\"3\""
        << "channellevel:mainlevel:ip:2"
        << "0.0 dB"
        << "1 31872"
        << "-3.5 dB"
        << "green";
    // The lowest value, 0, is shown as "-Inf" and not as the -128.0 dB that the scale would give.
    QTest::newRow("fader level off") << false << "function=\"channellevel\" channelType=\"ip\""
                                     << "channellevel:mainlevel:ip:0"
                                     << "0.0 dB"
                                     << "1 0"
                                     << "-Inf"
                                     << "green";
    // A send is addressed by source and destination, both counted from 0 in the object name: mtx 4
    // becomes mtx:3. The value gives (33024 - 32768) / 256 = 1.0 dB.
    QTest::newRow("send level")
        << false
        << "function=\"channellevel\" levelType=\"sendlevel\" channelType=\"ip\" "
           "destChannelType=\"mtx\" destChannelNumber=\"4\""
        << "channellevel:sendlevel:ip:0:mtx:3"
        << "0.0 dB"
        << "1 33024"
        << "1.0 dB"
        << "green";
    QTest::newRow("scene name") << false << "function=\"scenename\" sceneNumber=\"5\""
                                << "scenename:4"
                                << "scenename/4"
                                << "0 Matinee"
                                << "Matinee"
                                << "";
    QTest::newRow("tessel preset") << true << "function=\"scenename\" sceneNumber=\"2\""
                                   << "scenename:1"
                                   << "scenename/1"
                                   << "0 Evening"
                                   << "Evening"
                                   << "";
}

void tst_EmulatorWidgets::textsFollowTheConsole()
{
    QFETCH(bool, tessel);
    QFETCH(QString, attributes);
    QFETCH(QString, object);
    QFETCH(QString, first);
    QFETCH(QString, set);
    QFETCH(QString, text);
    QFETCH(QString, colour);

    // Created without a parent, so the unique_ptr is the owner and the test decides when the
    // widget and its drivers go.
    std::unique_ptr<cWidget> owner(tessel ? cZKNetTextWidgetTessel::Create(5, nullptr, mConfig)
                                          : cZKNetTextWidgetKorvo::Create(5, nullptr, mConfig));
    auto *widget = static_cast<cZKNetTextWidget *>(owner.get());
    ReadInto(*widget, attributes);
    widget->SetOnline(); // no unit in the configuration: drivers only
    Ask(widget, widget->BuildParameterPath());
    // The first value needs the request, its answer and the new links to get through, hence the
    // longer limit. Later changes use the default one.
    QTRY_COMPARE_WITH_TIMEOUT(widget->text(), first, 10000);
    QVERIFY(!widget->disabled());
    if (!colour.isEmpty()) {
        QTRY_COMPARE(widget->channelColour(), colour);
        QVERIFY(widget->ShowsChannelColour());
    }
    mEmulator->Command(QStringLiteral("set %1 %2").arg(object, set));
    QTRY_COMPARE(widget->text(), text);
    if (!colour.isEmpty()) {
        // Parameter 0 of a channel object is its colour. The new value differs from the row's
        // first colour, so the match proves that the colour link follows changes as well.
        mEmulator->Command(QStringLiteral("set %1 0 4").arg(object));
        QTRY_COMPARE(widget->channelColour(), QStringLiteral("blue"));
    }
    // The links stand on the emulator's object, one per value.
    QCOMPARE(mEmulator->Subscribers(object).size(), colour.isEmpty() ? 1 : 2);
    mClient->CancelNamesAndParameters(widget);
    // The request is cancelled already, so cleanup must not cancel it again.
    mAsked.removeAll(widget);
    owner.reset();
    // The unsubscribing reaches the emulator some time after the drivers are destroyed, so the
    // count is polled.
    QTRY_COMPARE(mEmulator->Subscribers(object).size(), 0);
}

void tst_EmulatorWidgets::playingTrack()
{
    std::unique_ptr<cWidget> owner(cZKNetTextWidgetTessel::Create(6, nullptr, mConfig));
    auto *widget = static_cast<cZKNetTextWidgetTessel *>(owner.get());
    ReadInto(*widget, QStringLiteral("function=\"playback\" playbackChannel=\"left\""));
    widget->SetOnline();
    QVERIFY(widget->GetPlaybackSelector());
    Ask(widget, widget->BuildParameterPath());
    // The console's player 2 is stopped: no track name.
    QVERIFY(
        mEmulator->WaitForLine(QStringLiteral("^subscribe object=playback param=2 ")).hasMatch());
    // State 2 is the stopped player. Waiting for it first ties the empty text below to the
    // console's answer.
    QTRY_COMPARE(widget->GetPlaybackSelector()->GetState(), 2);
    QCOMPARE(widget->text(), QString());
    // The set commands for Theme here and below differ in one number, the state: with 0 the track
    // name is shown, with 2 the text is emptied again although the name is still sent.
    mEmulator->Command(QStringLiteral("set playback 2 2 2 0 Theme"));
    QTRY_COMPARE(widget->text(), QStringLiteral("Theme"));
    mEmulator->Command(QStringLiteral("set playback 2 3 3 0 Other channel"));
    mEmulator->Command(QStringLiteral("set playback 2 2 2 2 Theme"));
    QTRY_COMPARE(widget->text(), QString());
}

void tst_EmulatorWidgets::sourceListsGrowAndShrink()
{
    std::unique_ptr<cWidget> owner(cZKNetSourceSelectorWidgetKorvo::Create(8, nullptr, mConfig));
    auto *widget = static_cast<cZKNetSourceSelectorWidget *>(owner.get());
    ReadInto(*widget, QStringLiteral("sourceNumber=\"1\""));
    Ask(widget, "sourcesel/0");
    // Four sources: names from parameters 2..5, colours from 6..9.
    QTRY_COMPARE_WITH_TIMEOUT(
        Entries(*widget),
        (QStringList {QStringLiteral("Source 1/red"), QStringLiteral("Source 2/green"),
                      QStringLiteral("Source 3/yellow"), QStringLiteral("Source 4/blue")}),
        10000);
    QCOMPARE(widget->GetCurrentSourceIndex(), 0);
    // Parameter 0 is the number of sources and 1 the current source; with the names and colours
    // that makes ten links.
    QTRY_COMPARE(SubscribedParameters(*mEmulator, QStringLiteral("sourcesel:0")),
                 (QList<int> {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));

    // Two: the drivers of sources 3 and 4 go, and so do their subscriptions.
    mEmulator->Command(QStringLiteral("set sourcesel:0 0 2"));
    QTRY_COMPARE(widget->GetSourceInfoList()->count(), 2);
    // Colours keep their place when the count shrinks: sources 1 and 2 stay on 2, 3 for names and
    // 6, 7 for colours, while 4, 5, 8 and 9 are dropped.
    QTRY_COMPARE(SubscribedParameters(*mEmulator, QStringLiteral("sourcesel:0")),
                 (QList<int> {0, 1, 2, 3, 6, 7}));
    QCOMPARE(Entries(*widget).at(1), QStringLiteral("Source 2/green"));
    // Parameter 3 is the name of the second source (2 + index 1). The change shows that a link
    // kept through the shrinking still works.
    mEmulator->Command(QStringLiteral("set sourcesel:0 3 Radio"));
    QTRY_COMPARE(Entries(*widget).at(1), QStringLiteral("Radio/green"));

    // Back to four: the new entries take the console's values at once.
    mEmulator->Command(QStringLiteral("set sourcesel:0 0 4"));
    // "Radio" remains, as the console holds that name; sources 3 and 4 get theirs from newly made
    // links.
    QTRY_COMPARE(
        Entries(*widget),
        (QStringList {QStringLiteral("Source 1/red"), QStringLiteral("Radio/green"),
                      QStringLiteral("Source 3/yellow"), QStringLiteral("Source 4/blue")}));
    QTRY_COMPARE(SubscribedParameters(*mEmulator, QStringLiteral("sourcesel:0")),
                 (QList<int> {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    // None.
    mEmulator->Command(QStringLiteral("set sourcesel:0 0 0"));
    QTRY_COMPARE(widget->GetSourceInfoList()->count(), 0);
    // The links to the count and the current source must survive an empty list; without the first,
    // the widget could not learn that sources have come back.
    QTRY_COMPARE(SubscribedParameters(*mEmulator, QStringLiteral("sourcesel:0")),
                 (QList<int> {0, 1}));
    mEmulator->Command(QStringLiteral("set sourcesel:0 0 4"));
    // The list has to be full again before index 2 can be chosen.
    QTRY_COMPARE(widget->GetSourceInfoList()->count(), 4);

    // Choosing a source sends its number; the console's choice comes back.
    widget->SetCurrentSourceIndex(2);
    // The number sent counts from 0, like the index: the third source goes out as value 2.
    QVERIFY(mEmulator->WaitForLine(QStringLiteral("^change object=sourcesel:0 param=1 value=2 "))
                .hasMatch());
    // A value other than the one just sent, so an echo of the widget's own choice cannot satisfy
    // the check.
    mEmulator->Command(QStringLiteral("set sourcesel:0 1 3"));
    QTRY_COMPARE(widget->GetCurrentSourceIndex(), 3);

    // Offline: every source link is withdrawn, and the drivers of the count and
    // the current source go with their subscriptions.
    widget->SetOffline();
    QTRY_COMPARE(SubscribedParameters(*mEmulator, QStringLiteral("sourcesel:0")), QList<int>());
    mClient->CancelNamesAndParameters(widget);
    mAsked.removeAll(widget);
    owner.reset();
    QTRY_COMPARE(SubscribedParameters(*mEmulator, QStringLiteral("sourcesel:0")), QList<int>());
    // Checked last, so it covers the emulator's output for the whole run of growing, shrinking and
    // unlinking.
    QCOMPARE(mEmulator->CountLines(QStringLiteral("^error: ")), 0);
}

void tst_EmulatorWidgets::repeatedAnswerKeepsTheSelectorLinked_data()
{
    QTest::addColumn<bool>("tessel");
    QTest::newRow("zknet_source_sel") << false;
    QTest::newRow("tsl_zknet_source_sel zone") << true;
}

// A second answer (the widget set online again, or its number changed) comes
// while the links of the first are still queued: the first answer's drivers go,
// their links fail, and the widget stays enabled on the drivers of the second.
void tst_EmulatorWidgets::repeatedAnswerKeepsTheSelectorLinked()
{
    QFETCH(bool, tessel);
    std::unique_ptr<cWidget> owner(
        tessel ? cZKNetSourceSelectorWidgetTessel::Create(9, nullptr, mConfig)
               : cZKNetSourceSelectorWidgetKorvo::Create(8, nullptr, mConfig));
    auto *widget = static_cast<cZKNetSourceSelectorWidget *>(owner.get());
    ReadInto(*widget, QStringLiteral("sourceNumber=\"1\""));
    // The spy and the connection below are in place before the request, so no early failure or
    // insertion is missed.
    QSignalSpy failed(widget, &cZKNetWidget::FailedToMakeLinkSignal);
    // The second answer right after the source links of the first were queued.
    bool again = false;
    connect(widget->GetSourceInfoList(), &QAbstractItemModel::rowsInserted, widget, [&] {
        // The exchange returns the old value, so only the first insertion passes. The second
        // answer may insert rows too, and without the guard each insertion would trigger yet
        // another answer.
        if (std::exchange(again, true))
            return;
        // Run from the event loop, not from inside the model's signal, so the widget is not
        // relinked while it is still filling its list. With the widget as context, the call is
        // dropped if the widget is gone.
        QTimer::singleShot(0, widget, [widget] {
            // Held in a local of its own, so the answer stays unchanged while the widget replaces
            // its links during the call.
            const tNamesAndParameters answer = widget->GetLinkedNames();
            widget->NetObjectNamesAndParametersReceived(
                SurfexController::eRequestNameParamStatusCode(0), answer);
        });
    });
    Ask(widget, "sourcesel/0");
    QTRY_COMPARE_WITH_TIMEOUT(
        Entries(*widget),
        (QStringList {QStringLiteral("Source 1/red"), QStringLiteral("Source 2/green"),
                      QStringLiteral("Source 3/yellow"), QStringLiteral("Source 4/blue")}),
        10000);
    // Every link of the second answer made, once each; none of the first left.
    QTRY_COMPARE(SubscribedParameters(*mEmulator, QStringLiteral("sourcesel:0")),
                 (QList<int> {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    // The absence of a signal cannot be polled for, so late failures from the first answer's links
    // get some time to arrive before the count is checked.
    QTest::qWait(300);
    QCOMPARE(failed.count(), 0);
    QVERIFY(!widget->disabled());
    // Shows that the remaining links are live: parameter 2 is the first source's name, and its
    // colour is untouched.
    mEmulator->Command(QStringLiteral("set sourcesel:0 2 Radio"));
    QTRY_COMPARE(Entries(*widget).at(0), QStringLiteral("Radio/red"));

    // A link that really fails still disables the widget.
    widget->NetObjectNamesAndParametersReceived(SurfexController::eRequestNameParamStatusCode(0),
                                                {{"127.0.0.1/nosuchobject", PARAMETER_BASE},
                                                 {"127.0.0.1/nosuchobject", PARAMETER_BASE + 1},
                                                 {"127.0.0.1/nosuchobject", PARAMETER_BASE + 2},
                                                 {"127.0.0.1/nosuchobject", PARAMETER_BASE + 6}});
    // Failure is reported later, not during the call, so the widget is still enabled at this
    // point.
    QVERIFY(!widget->disabled());
    QTRY_VERIFY_WITH_TIMEOUT(widget->disabled(), 10000);
}

void tst_EmulatorWidgets::roomSelector()
{
    std::unique_ptr<cWidget> owner(cZKNetSourceSelectorWidgetTessel::Create(9, nullptr, mConfig));
    auto *widget = static_cast<cZKNetSourceSelectorWidgetTessel *>(owner.get());
    ReadInto(*widget, QStringLiteral("selectorType=\"room\" zone=\"1\" room=\"3\""));
    // The room number, counted from 0, makes the path; the zone does not appear in it. The slash
    // becomes a colon in the emulator's object name, sourceselroom:2.
    QCOMPARE(QString::fromStdString(widget->BuildQueryPath()), QStringLiteral("sourceselroom/2"));
    Ask(widget, widget->BuildQueryPath());
    QTRY_COMPARE_WITH_TIMEOUT(widget->GetSourceInfoList()->count(), 4, 10000);
    QTRY_COMPARE(Entries(*widget).at(3), QStringLiteral("Source 4/blue"));
    // Room selectors turn this on, while the playback selector below has it off.
    QVERIFY(widget->GetRevertSelectionAfterTimeout());
    widget->SetCurrentSourceIndex(1);
    QVERIFY(
        mEmulator->WaitForLine(QStringLiteral("^change object=sourceselroom:2 param=1 value=1 "))
            .hasMatch());
}

void tst_EmulatorWidgets::playbackSelector()
{
    std::unique_ptr<cWidget> owner(cZKNetSourceSelectorWidgetTessel::Create(10, nullptr, mConfig));
    auto *widget = static_cast<cZKNetSourceSelectorWidgetTessel *>(owner.get());
    // The playlist gives both the choice of tracks and their order, so track 3 is row 0 and track
    // 1 is row 1.
    ReadInto(*widget,
             QStringLiteral("selectorType=\"playback\" playlist=\"3,1\" "
                            "playbackChannel=\"left\""));
    Ask(widget, widget->BuildQueryPath());
    QTRY_COMPARE_WITH_TIMEOUT(
        Entries(*widget), (QStringList {QStringLiteral("Track 3/"), QStringLiteral("Track 1/")}),
        10000);
    QVERIFY(!widget->GetRevertSelectionAfterTimeout());
    // No playlist track is playing yet, so no entry is current.
    QCOMPARE(widget->GetCurrentSourceIndex(), -1);
    // The player plays track 1 (shown second); choosing the first entry selects track 3.
    mEmulator->Command(QStringLiteral("set playback 2 1 2 0 Track 1"));
    // The index is a row of the playlist and not a track number: track 1 is found in row 1, behind
    // track 3.
    QTRY_COMPARE(widget->GetCurrentSourceIndex(), 1);
    widget->SetCurrentSourceIndex(0);
    QVERIFY(mEmulator->WaitForLine(QStringLiteral("^change object=playback param=0 ")).hasMatch());
    // The wait above makes sure that the change has arrived; the exact count then shows that one
    // choice sends this command once. The pattern is anchored at the end, so the data must end in
    // track 3.
    QVERIFY(mEmulator->CountLines(QStringLiteral("^change object=playback param=0 .*data=020003$"))
            == 1);
    // The console's new track list replaces the entries.
    mEmulator->Command(QStringLiteral("set playback 3 1=Intro|3=Finale"));
    QTRY_COMPARE(Entries(*widget),
                 (QStringList {QStringLiteral("Finale/"), QStringLiteral("Intro/")}));
}

// Runs with a QCoreApplication: the polling checks and timers need an event loop, but the tests
// need no display.
QTEST_GUILESS_MAIN(tst_EmulatorWidgets)
#include "tst_emulatorwidgets.moc"

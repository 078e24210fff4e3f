/*
 * Checks how playback buttons and track selectors turn triggers into messages and how they react
 * to status reports and track lists. Reports are built by hand, posted through a test kernel's
 * router and judged by the object's getters and signals. In the other direction, the object
 * publishes to a subscribed console player, and the recorded payloads are compared as hex text.
 * The player must be linked before a send is expected to show up, and reading the records also
 * empties them, so each check covers what was sent since the previous one.
 */
#include "PlaybackNetObjects.h"
#include "TestKernel.h"
#include "TraceCapture.h"
#include "ZKNetMessageData.h"
#include "ZKNetRegistryRouter.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QThread>
#include <QtTest/QSignalSpy>
#include <QtTest/QtTest>

#include <atomic>

namespace {

constexpr UWORD kConsole = 4;
constexpr ZK_NET_DATA_SCALE kPlayer = 90;
// The two player methods must differ: the method number is what tells a select message from a
// transport message when the records are read back.
constexpr ZK_NET_DATA_SCALE kPlayerSelect = PARAMETER_BASE + 10;
constexpr ZK_NET_DATA_SCALE kPlayerTransport = PARAMETER_BASE + 11;

// Optional tail of a status message. With mPresent false no tail is written at all, which is a
// different case from a tail whose flags are both false.
struct sExtension
{
    bool mPresent = false;
    bool mFlagA = false;
    bool mFlagB = false;
};

// Writes track, channel, state and name in the order the receiver reads them, then the tail if
// asked for. The source is kPlayer and the destination is the handle of the object under test.
cZKNetMessage Status(const cNetObject &to, int track, int channel, int state, const QString &name,
                     sExtension extension = {})
{
    cZKNetMessage message;
    cMessageDataWriter writer(message, 256);
    writer.WriteUWORD(UWORD(track));
    writer.WriteUBYTE(UBYTE(channel));
    writer.WriteUBYTE(UBYTE(state));
    writer.WriteQString(name);
    if (extension.mPresent) {
        // No test checks these four numbers; they only keep the two flags at their place in the
        // tail. The flags are what the rows vary.
        writer.WriteUWORD(7);
        writer.WriteUBYTE(1);
        writer.WriteULONG(2);
        writer.WriteULONG(3);
        writer.WriteBool(extension.mFlagA);
        writer.WriteBool(extension.mFlagB);
    }
    message.mConnectionId = 0;
    message.mDestination = to.GetHandle();
    message.mSource = kPlayer;
    message.mMethod = PlaybackParameter::kStatus;
    return message;
}

// A negative claimedCount writes the true number of tracks. Another value is written as it stands,
// so a count of 5 in front of two entries promises more than the payload holds.
cZKNetMessage TrackList(const cNetObject &to, const QList<QPair<int, QString>> &tracks,
                        int claimedCount = -1)
{
    cZKNetMessage message;
    cMessageDataWriter writer(message, 1024);
    writer.WriteUWORD(UWORD(claimedCount < 0 ? tracks.size() : claimedCount));
    for (const auto &track : tracks) {
        writer.WriteUWORD(UWORD(track.first));
        writer.WriteQString(track.second);
        // The expected track infos name only number and title, yet the receiver has to get past
        // the artist and the three numbers to find the next entry.
        writer.WriteQString(QStringLiteral("artist"));
        writer.WriteULONG(1);
        writer.WriteULONG(2);
        writer.WriteULONG(3);
    }
    message.mConnectionId = 0;
    message.mDestination = to.GetHandle();
    message.mSource = kPlayer;
    message.mMethod = PlaybackParameter::kTrackList;
    return message;
}

// Posts the message and processes the queue before returning, so a test can check state and
// signals on the next line. It suits kernels that do not dispatch on a thread of their own.
void Deliver(cTestKernel &kernel, const cZKNetMessage &message)
{
    kernel.Router().PostLocalMessage(message);
    kernel.ProcessAll();
}

// The console's player subscribed to what the object publishes.
void LinkPlayer(cNetObject &object)
{
    // A failing QVERIFY leaves only this helper: the failure is recorded, but the calling test
    // carries on.
    QVERIFY(object.AddObjectToInformList(kConsole, kPlayer, kPlayerSelect,
                                         PlaybackParameter::kSelectAndPlay, 0, 0, false));
    QVERIFY(object.AddObjectToInformList(kConsole, kPlayer, kPlayerTransport,
                                         PlaybackParameter::kTransportState, 0, 0, false));
}

// What the console's player received: method and payload bytes.
QStringList Sent(cTestKernel &kernel)
{
    QStringList sent;
    for (const cZKNetMessage &message : kernel.Hook().StreamMessages(kConsole)) {
        const QByteArray payload(reinterpret_cast<const char *>(message.mData),
                                 int(message.mLength));
        // Whatever is not a select is labelled as state, which is enough because the player is
        // linked with just these two methods.
        const QString kind
            = message.mMethod == kPlayerSelect ? QStringLiteral("select") : QStringLiteral("state");
        sent.append(kind + u' ' + QString::fromLatin1(payload.toHex()));
    }
    // Clearing here makes each call return only what came after the previous one, so an empty
    // result means nothing was sent since then.
    kernel.Hook().ClearRecords();
    return sent;
}

} // namespace

// Each test creates its own kernel before its net objects, so no subscription or record carries
// over and local objects are destroyed while their kernel still exists.
class tst_Playback : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sentBytes();
    void trigger_data();
    void trigger();
    void statusReports_data();
    void statusReports();
    void settingsChangeStopsTheOldChannelFirst();
    void selectorFollowsTheChannel();
    void trackLists();
    void shortMessagesAreDropped_data();
    void shortMessagesAreDropped();
    void reportsCrossToTheGuiThread();
    void aDeletedObjectLeavesNoSubscriptionBehind();
};

void tst_Playback::sentBytes()
{
    cTestKernel kernel;
    // A select from the button carries channel, last constructor argument and track with the high
    // byte first: 3, 2 and 0x0102 give 03020102. A transport message carries channel and state,
    // where 0 is play, 1 pause and 2 stop.
    cSurfexControllerPlaybackNetObject button(nullptr, "zknet_button1_playback_driver", 0x0102, 3,
                                              0, 2);
    cSurfexControllerPlaybackSelectorNetObject selector(nullptr, "selector1_playback_driver", 4);
    LinkPlayer(button);
    LinkPlayer(selector);

    button.SendSelectAndPlay();
    button.Play();
    button.Pause();
    button.Stop();
    QCOMPARE(Sent(kernel),
             (QStringList {QStringLiteral("select 03020102"), QStringLiteral("state 0300"),
                           QStringLiteral("state 0301"), QStringLiteral("state 0302")}));
    // The selector's select has no byte between channel and track, so channel 4 and track 0x0A0B
    // give three bytes, 040a0b.
    selector.SendSelectAndPlay(0x0A0B);
    selector.Stop();
    QCOMPARE(Sent(kernel),
             (QStringList {QStringLiteral("select 040a0b"), QStringLiteral("state 0402")}));
}

void tst_Playback::trigger_data()
{
    QTest::addColumn<int>("controlType");
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("held");
    QTest::addColumn<QString>("sent");

    const QString select = QStringLiteral("select 02010007");
    const QString play = QStringLiteral("state 0200");
    const QString pause = QStringLiteral("state 0201");
    const QString stop = QStringLiteral("state 0202");
    // Each case runs as a short and as a held press, though holding changes the outcome only for
    // control type 0 while playing or paused: stop instead of the pause/play toggle.
    for (bool held : {false, true}) {
        const char *h = held ? "held" : "short";
        QTest::addRow("play/pause/stop, playing, %s", h) << 0 << 0 << held << (held ? stop : pause);
        QTest::addRow("play/pause/stop, paused, %s", h) << 0 << 1 << held << (held ? stop : play);
        QTest::addRow("play/pause/stop, stopped, %s", h) << 0 << 2 << held << select;
        // An empty text stands for no message at all. A state outside 0 to 2 gives this control
        // type nothing to do.
        QTest::addRow("play/pause/stop, state 5, %s", h) << 0 << 5 << held << QString();
        QTest::addRow("play, playing, %s", h) << 1 << 0 << held << select;
        QTest::addRow("play, stopped, %s", h) << 1 << 2 << held << select;
        QTest::addRow("pause channel, playing, %s", h) << 2 << 0 << held << pause;
        QTest::addRow("pause channel, paused, %s", h) << 2 << 1 << held << play;
        QTest::addRow("pause channel, stopped, %s", h) << 2 << 2 << held << QString();
        QTest::addRow("stop channel, playing, %s", h) << 3 << 0 << held << stop;
        QTest::addRow("stop channel, stopped, %s", h) << 3 << 2 << held << stop;
        // A control type outside 0 to 3 acts like stop channel.
        QTest::addRow("control type 9, %s", h) << 9 << 1 << held << stop;
    }
}

void tst_Playback::trigger()
{
    QFETCH(int, controlType);
    QFETCH(int, state);
    QFETCH(bool, held);
    QFETCH(QString, sent);

    cTestKernel kernel;
    cSurfexControllerPlaybackNetObject button(nullptr, "button_playback_driver", 7, 2, controlType,
                                              1);
    LinkPlayer(button);
    // Track 7 and channel 2 are the button's own, so the report is accepted and its state stored
    // as it came, even 5. This puts the button in the row's starting state.
    Deliver(kernel, Status(button, 7, 2, state, QStringLiteral("Intro")));
    QCOMPARE(button.GetState(), state);

    button.Trigger(held);
    // A row without a message needs an empty list; a list holding one empty text would not compare
    // equal to it.
    QCOMPARE(Sent(kernel), sent.isEmpty() ? QStringList() : QStringList {sent});
    // Sending never changes the state: only the unit's reports do.
    QCOMPARE(button.GetState(), state);
}

void tst_Playback::statusReports_data()
{
    QTest::addColumn<int>("controlType");
    QTest::addColumn<int>("objectChannel");
    QTest::addColumn<int>("track");
    QTest::addColumn<int>("channel");
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("extension");
    QTest::addColumn<bool>("flagA");
    QTest::addColumn<bool>("flagB");
    QTest::addColumn<int>("expectedState");
    QTest::addColumn<int>("expectedCurrentTrack");
    QTest::addColumn<bool>("changed");

    // The button's track is 5; it starts stopped with current track 0.
    QTest::newRow("own track playing")
        << 0 << 2 << 5 << 2 << 0 << false << false << false << 0 << 0 << true;
    // The state is 2 before and after, yet one signal is expected: a report on the button's own
    // channel is announced even when the value stays the same.
    QTest::newRow("other track playing turns it off")
        << 0 << 2 << 6 << 2 << 0 << false << false << false << 2 << 0 << true;
    QTest::newRow("play button, other track")
        << 1 << 2 << 6 << 2 << 1 << false << false << false << 2 << 0 << true;
    QTest::newRow("other channel ignored")
        << 0 << 2 << 5 << 3 << 0 << false << false << false << 2 << 0 << false;
    // Control type 2 takes the state of whatever track plays on its channel and remembers that
    // track, here 9. Control type 0 leaves the current track at 0 even for its own track.
    QTest::newRow("pause channel follows any track")
        << 2 << 3 << 9 << 3 << 1 << false << false << false << 1 << 9 << true;
    // For a button on channel 2, flag A without flag B moves the channel it listens to: a report
    // on 4 is taken and, three rows further down, one on 2 is ignored. With both flags set, or
    // without the tail, a report on 4 is ignored.
    QTest::newRow("channel 4 with extension A, not B")
        << 2 << 2 << 4 << 4 << 0 << true << true << false << 0 << 4 << true;
    QTest::newRow("channel 4 without extension")
        << 2 << 2 << 4 << 4 << 0 << false << false << false << 2 << 0 << false;
    QTest::newRow("channel 4 with extension A and B")
        << 2 << 2 << 4 << 4 << 0 << true << true << true << 2 << 0 << false;
    QTest::newRow("own channel while the extension names 4")
        << 2 << 2 << 4 << 2 << 0 << true << true << false << 2 << 0 << false;
    QTest::newRow("extension read only for channels 2 and 3")
        << 2 << 4 << 8 << 4 << 0 << true << true << false << 0 << 8 << true;
}

void tst_Playback::statusReports()
{
    QFETCH(int, controlType);
    QFETCH(int, objectChannel);
    QFETCH(int, track);
    QFETCH(int, channel);
    QFETCH(int, state);
    QFETCH(bool, extension);
    QFETCH(bool, flagA);
    QFETCH(bool, flagB);
    QFETCH(int, expectedState);
    QFETCH(int, expectedCurrentTrack);
    QFETCH(bool, changed);

    cTestKernel kernel;
    cSurfexControllerPlaybackNetObject button(nullptr, "button_playback_driver", 5, objectChannel,
                                              controlType, 0);
    QCOMPARE(button.GetState(), 2);
    QSignalSpy spy(&button, &cPlaybackNetObjectBase::PlaybackStateChanged);
    Deliver(kernel,
            Status(button, track, channel, state, QStringLiteral("Song"),
                   sExtension {extension, flagA, flagB}));
    QCOMPARE(button.GetState(), expectedState);
    QCOMPARE(button.GetCurrentTrack(), expectedCurrentTrack);
    // The signal count is needed because the button starts at 2: the state alone cannot tell an
    // ignored report from one that turned the button off.
    QCOMPARE(spy.count(), changed ? 1 : 0);
    QCOMPARE(button.IsStateBelowTwo(), expectedState < 2);
    QCOMPARE(button.IsStateOne(), expectedState == 1);
}

void tst_Playback::settingsChangeStopsTheOldChannelFirst()
{
    cTestKernel kernel;
    cSurfexControllerPlaybackNetObject button(nullptr, "button_playback_driver", 5, 2, 0, 0);
    LinkPlayer(button);
    Deliver(kernel, Status(button, 5, 2, 0, QStringLiteral("Song")));
    // The arguments are track, channel, control type and the byte sent in the select. The stop
    // must still name channel 2; sent after the switch it would go to channel 3 and leave the old
    // one playing.
    button.PlaybackSettingsChanged(8, 3, 1, 3);
    QCOMPARE(Sent(kernel), QStringList {QStringLiteral("state 0202")});
    // The button still counts as playing after sending the stop, because no report has confirmed
    // it yet.
    QCOMPARE(button.GetState(), 0);
    QCOMPARE(button.GetChannel(), 3);
    button.Trigger(false);
    QCOMPARE(Sent(kernel), QStringList {QStringLiteral("select 03030008")});

    // A stopped button changes its settings without sending anything.
    cSurfexControllerPlaybackNetObject stopped(nullptr, "stopped_playback_driver", 5, 2, 0, 0);
    LinkPlayer(stopped);
    stopped.PlaybackSettingsChanged(1, 4, 0, 0);
    QVERIFY(Sent(kernel).isEmpty());
}

void tst_Playback::selectorFollowsTheChannel()
{
    cTestKernel kernel;
    cSurfexControllerPlaybackSelectorNetObject selector(nullptr, "selector_playback_driver", 3);
    LinkPlayer(selector);
    QSignalSpy spy(&selector, &cPlaybackNetObjectBase::PlaybackStateChanged);

    // Stopped: even the current track (0) is selected and played.
    selector.SelectTrack(0);
    QCOMPARE(Sent(kernel), QStringList {QStringLiteral("select 030000")});

    Deliver(kernel, Status(selector, 12, 3, 0, QStringLiteral("Twelve")));
    QCOMPARE(selector.GetCurrentTrack(), 12);
    QCOMPARE(selector.GetTrackName(), QStringLiteral("Twelve"));
    QVERIFY(selector.IsPlaying());
    // Selecting the current track toggles between pause and play, while a different track is
    // selected afresh: 13 gives 03000d.
    selector.SelectTrack(12);
    QCOMPARE(Sent(kernel), QStringList {QStringLiteral("state 0301")});
    selector.SelectTrack(13);
    QCOMPARE(Sent(kernel), QStringList {QStringLiteral("select 03000d")});

    Deliver(kernel, Status(selector, 12, 3, 1, QStringLiteral("Twelve")));
    QVERIFY(selector.IsPaused());
    selector.SelectTrack(12);
    QCOMPARE(Sent(kernel), QStringList {QStringLiteral("state 0300")});

    Deliver(kernel, Status(selector, 12, 2, 0, QStringLiteral("Elsewhere"))); // another channel
    QCOMPARE(selector.GetCurrentTrack(), 12);

    Deliver(kernel, Status(selector, 12, 3, 2, QStringLiteral("Twelve")));
    // A stop report clears the track and its name, although the message itself carries 12 and
    // "Twelve".
    QCOMPARE(selector.GetCurrentTrack(), 0);
    QVERIFY(selector.GetTrackName().isEmpty());
    // Play, pause and stop on channel 3 signalled once each; the report for channel 2 did not.
    QCOMPARE(spy.count(), 3);

    Deliver(kernel, Status(selector, 4, 3, 0, QStringLiteral("Four")));
    // Unlike the button, a playing selector sends no stop when its channel changes. It resets
    // track and state without a signal: the fourth one comes from the report just before.
    selector.SettingsChanged(2);
    QCOMPARE(selector.GetCurrentTrack(), 0);
    QCOMPARE(selector.GetState(), 2);
    QCOMPARE(selector.GetChannel(), 2);
    QCOMPARE(spy.count(), 4);
    QVERIFY(Sent(kernel).isEmpty());
}

void tst_Playback::trackLists()
{
    cTestKernel kernel;
    cSurfexControllerPlaybackSelectorNetObject selector(nullptr, "selector_playback_driver", 2);
    QSignalSpy spy(&selector, &cSurfexControllerPlaybackSelectorNetObject::TrackListChanged);

    // The list comes out sorted by track number, and a repeated number keeps its last entry: 3, 1,
    // 3 becomes 1 "One" and 3 "Three again".
    Deliver(kernel,
            TrackList(selector,
                      {{3, QStringLiteral("Three")},
                       {1, QStringLiteral("One")},
                       {3, QStringLiteral("Three again")}}));
    QCOMPARE(spy.count(), 1);
    const QList<sPlaybackTrackInfo> expected {
        sPlaybackTrackInfo {1, QStringLiteral("One")},
        sPlaybackTrackInfo {3, QStringLiteral("Three again")}};
    QCOMPARE(selector.GetTrackList(), expected);
    QCOMPARE(spy.at(0).at(0).value<QList<sPlaybackTrackInfo>>(), expected);

    // An empty list is valid: it replaces the old one and is signalled, unlike a message that is
    // too short.
    Deliver(kernel, TrackList(selector, {}));
    QCOMPARE(spy.count(), 2);
    QVERIFY(selector.GetTrackList().isEmpty());

    // The button has no track list: the message goes to the base handling.
    cSurfexControllerPlaybackNetObject button(nullptr, "button_playback_driver", 1, 2, 0, 0);
    Deliver(kernel, TrackList(button, {{1, QStringLiteral("One")}}));
    QCOMPARE(button.GetState(), 2);
}

void tst_Playback::shortMessagesAreDropped_data()
{
    QTest::addColumn<bool>("trackList");
    QTest::addColumn<QByteArray>("cut");
    QTest::addColumn<int>("claimedCount");

    QTest::newRow("status without its name") << false << QByteArray("status") << -1;
    QTest::newRow("empty status") << false << QByteArray("empty") << -1;
    QTest::newRow("count past the payload") << true << QByteArray() << 5;
    QTest::newRow("track list cut") << true << QByteArray("cut") << -1;
}

void tst_Playback::shortMessagesAreDropped()
{
    QFETCH(bool, trackList);
    QFETCH(QByteArray, cut);
    QFETCH(int, claimedCount);

    cTestKernel kernel;
    cSurfexControllerPlaybackSelectorNetObject selector(nullptr, "selector_playback_driver", 2);
    // Valid reports come first so that a partly applied bad message would show: the bad status
    // carries state 1 against the stored 0, the bad list two tracks against one. The spies are
    // created afterwards and start at zero.
    Deliver(kernel, TrackList(selector, {{1, QStringLiteral("One")}}));
    Deliver(kernel, Status(selector, 1, 2, 0, QStringLiteral("One")));
    QSignalSpy state(&selector, &cPlaybackNetObjectBase::PlaybackStateChanged);
    QSignalSpy list(&selector, &cSurfexControllerPlaybackSelectorNetObject::TrackListChanged);

    cZKNetMessage message = trackList
        ? TrackList(selector, {{1, QStringLiteral("One")}, {2, QStringLiteral("Two")}},
                    claimedCount)
        : Status(selector, 1, 2, 1, QStringLiteral("One"));
    // Only the length shrinks; the bytes stay in the buffer, so a reader that ignored mLength
    // would still find a complete message.
    if (cut == "status")
        message.mLength = 4 + 2; // track and channel with their type bytes
    else if (cut == "empty")
        message.mLength = 0;
    else if (cut == "cut")
        message.mLength -= 3;

    const QStringList messages = CaptureTraceMessages([&] { Deliver(kernel, message); });
    QVERIFY2(!messages.isEmpty(), "a dropped message is reported");
    QVERIFY(messages.last().contains(QStringLiteral("dropped")));
    QCOMPARE(state.count(), 0);
    QCOMPARE(list.count(), 0);
    QCOMPARE(selector.GetState(), 0);
    QCOMPARE(selector.GetTrackList().size(), 1);
}

void tst_Playback::reportsCrossToTheGuiThread()
{
    cTestKernel::sOptions options;
    // Messages are now handled on the kernel's own thread, so the test posts them directly and
    // waits instead of calling Deliver.
    options.mDispatchThread = true;
    cTestKernel kernel(options);
    cSurfexControllerPlaybackSelectorNetObject selector(nullptr, "selector_playback_driver", 2);
    QThread *changedOn = nullptr;
    connect(&selector, &cPlaybackNetObjectBase::PlaybackStateChanged, this,
            [&] { changedOn = QThread::currentThread(); });
    // Both reports are posted to this thread before its event loop runs. Qt's
    // event queue hands them over under locks that ThreadSanitizer cannot see;
    // it sees the event loop's wake-up, which is written as each report is
    // posted and read before the loop delivers what it finds.
    std::atomic<int> posted {0};
    // The direct connections run this on the thread that emits the signal, hence the atomic
    // counter.
    const auto notePosted = [&posted] { posted.fetch_add(1); };
    connect(&selector, &cPlaybackNetObjectBase::PlaybackStateSignal, this, notePosted,
            Qt::DirectConnection);
    connect(&selector, &cSurfexControllerPlaybackSelectorNetObject::InternalTrackListChangedSignal,
            this, notePosted, Qt::DirectConnection);
    kernel.Router().PostLocalMessage(Status(selector, 3, 2, 0, QStringLiteral("Three")));
    kernel.Router().PostLocalMessage(TrackList(selector, {{3, QStringLiteral("Three")}}));
    QDeadlineTimer deadline(5000);
    // Sleeping does not run this thread's event loop, so both reports stay queued until the QTRY
    // checks below start it. The deadline keeps a lost report from hanging the test.
    while (posted.load() < 2 && !deadline.hasExpired())
        QThread::msleep(1);
    QCOMPARE(posted.load(), 2);
    QTRY_COMPARE(selector.GetTrackList().size(), 1);
    QTRY_COMPARE(selector.GetCurrentTrack(), 3);
    QCOMPARE(changedOn, QThread::currentThread());
    // Dispatching ends while the selector still exists, since it is destroyed before the kernel.
    kernel.StopDispatch();
}

void tst_Playback::aDeletedObjectLeavesNoSubscriptionBehind()
{
    cTestKernel kernel;
    // Allocated on the heap so that it can be deleted in mid-test, while the kernel is still there
    // to record what is sent.
    auto *selector = new cSurfexControllerPlaybackSelectorNetObject(nullptr, "selector", 2);
    // The console's player delivers status and track list over its connection.
    cZKNetMessage status = Status(*selector, 1, 2, 0, QStringLiteral("One"));
    status.mConnectionId = kConsole;
    cZKNetMessage tracks = TrackList(*selector, {{1, QStringLiteral("One")}});
    tracks.mConnectionId = kConsole;
    // A second sender shows that every source is told, not just the first. The player is not
    // linked here, so the notices follow from the delivered messages alone.
    tracks.mSource = kPlayer + 1;
    Deliver(kernel, status);
    Deliver(kernel, tracks);
    kernel.Hook().ClearRecords();

    delete selector;
    QStringList told;
    for (const cZKNetMessage &message : kernel.Hook().StreamMessages(kConsole)) {
        if (message.mMethod == M_OBJECT_DELETED)
            told.append(QString::number(message.mDestination));
    }
    // Sorting makes the check independent of the order of the notices. Comparing whole lists also
    // catches a sender that is told twice.
    told.sort();
    QCOMPARE(told, (QStringList {QString::number(kPlayer), QString::number(kPlayer + 1)}));
}

// No widgets are needed, but the threaded test needs an application object for its event loop.
QTEST_GUILESS_MAIN(tst_Playback)
#include "tst_playback.moc"

/*
 * Plays the unit's side of the protocol: it hosts a registry router with configurable objects,
 * accepts TCP connections and gives each a connection id and a controller of its own. Start builds
 * router, objects, dispatch thread, network interface and server in that order, and the destructor
 * takes them down from the outside in. Messages from the kernel come in through SendMessageTCP or
 * SendMessageUDP and go to the controller that their connection id names. Text commands enter
 * through HandleCommand, which changes objects, streams, connections, keep-alives and announcing,
 * and answers with printed lines. The controller table is guarded by mTableMutex, the held answers
 * by mHoldMutex; neither may be held when calling a method here that locks it again.
 */
#include "ConsoleEmulator.h"

#include "EmulatorPayloads.h"

#include "ZKNetFindMe.h"
#include "ZKNetRegistryRouter.h"
#include "ZKNetSyscallThread.h"
#include "ZKNetUtilityMessages.h"

#include <QtCore/QByteArray>
#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtCore/QStringList>
#include <QtCore/QTimer>

#include <QtNetwork/QTcpSocket>
#include <algorithm>
#include <cmath>

namespace {

// Has to stay well below the time after which a peer gives a silent connection up; the end-to-end
// test's manager waits 30 ticks of 200 ms, 6 s.
constexpr int kKeepAliveIntervalMs = 1000;

// Ends with a separator because the console objects append their own commands. The whole text
// serves as the error for an unknown command or one with too few words.
QString UsageText()
{
    return QStringLiteral(
               "commands: set <object> <parameter> <value> | get <object> <parameter> | "
               "subscribers <object> | players <object> | floorplan <object> <parameter> "
               "<grid>|@<file> | "
               "meter-stream <period ms> [<step dB>] | meter-stream stop | "
               "text-stream <object> <parameter> <count> <per second> <length> [<last text>] | "
               "drop [<connection id>] | abort [<connection id>] | keepalive stop|start "
               "| hold-answers | release-answers | announce stop|start | users <name[:0|1]>,... | "
               "userbytes <hex> | quit | ")
        + cEmulatorConsoleObjects::UsageText();
}

} // namespace

cConsoleEmulator::cConsoleEmulator(const sConsoleEmulatorOptions &options, QObject *parent)
    : QObject(parent)
    , mOptions(options)
{ }

// Also runs after a Start that failed halfway, hence the tests for null. The sources of new work
// stop first, then the connections close while the router still exists to be told, and the objects
// go only after the dispatch thread has stopped.
cConsoleEmulator::~cConsoleEmulator()
{
    if (mKeepAliveTimer)
        mKeepAliveTimer->stop();
    if (mMeterStreamTimer)
        mMeterStreamTimer->stop();
    if (mTextStreamTimer)
        mTextStreamTimer->stop();
    StopAnnouncing();
    SetNetworkConnectionInterface(nullptr);
    mServer.reset();
    // The ids are copied because Disconnect locks mTableMutex itself and erases from the table:
    // calling it inside the loop would deadlock and invalidate the iterator.
    std::vector<UWORD> ids;
    {
        std::lock_guard<std::mutex> lock(mTableMutex);
        for (const auto &entry : mControllers)
            ids.push_back(entry.first);
    }
    for (UWORD id : ids)
        Disconnect(id, false);
    // Stopped before the objects are destroyed, so that no message is dispatched to one that is
    // already gone.
    if (mDispatchThread)
        mDispatchThread->Stop();
    SetSystemRunning(false);
    // The hook is cleared only if it is still this emulator; one set by somebody else stays.
    if (GetNetworkHook() == this)
        SetNetworkHook(nullptr);
    mConsoleObjects.reset();
    mObjects.Clear();
    mUserListServer.reset();
    mDispatchThread.reset();
    // Last, since the objects above are registered with the router, and only if this emulator
    // created it.
    if (mKernelCreated)
        DestroyRegistryRouter();
}

// Returns false if the router cannot be created or the port cannot be opened. What was built until
// then stays in place for the destructor to remove.
bool cConsoleEmulator::Start(const std::vector<sEmulatorObjectSpec> &objects)
{
    mKernelCreated = CreateRegistryRouter();
    if (!mKernelCreated) {
        EmulatorPrint(QStringLiteral("error: the registry router could not be created"));
        return false;
    }
    SetNetworkHook(this);
    for (const sEmulatorObjectSpec &spec : objects)
        mObjects.Add(spec);
    mConsoleObjects = std::make_unique<cEmulatorConsoleObjects>(
        mOptions.mConsoleObjects, &mObjects, [this](UWORD id) -> ULONG {
            // Locks the table, so the console objects must not be made to call this from code that
            // already holds mTableMutex.
            std::lock_guard<std::mutex> lock(mTableMutex);
            const auto found = mControllers.find(id);
            // A connection that is gone takes nothing more.
            return found == mControllers.end() ? ULONG(0xFFFFFFFF)
                                               : found->second->QueuedTCPBytes();
        });
    if (mOptions.mUserListServer) {
        mUserListServer = std::make_unique<cEmulatorUserListServer>(mOptions.mUsers);
        EmulatorPrint(QStringLiteral("object name=%1 handle=%2 users=%3")
                          .arg(QString::fromLatin1(mUserListServer->GetName()))
                          .arg(mUserListServer->GetHandle())
                          .arg(mOptions.mUsers.size()));
    }
    // The objects exist before the dispatch thread starts, and the network interface is set before
    // the server listens, so the first connection finds everything it needs.
    SetSystemRunning(true);
    mDispatchThread = std::make_unique<cSyscallThread>();
    mDispatchThread->Start();

    SetNetworkConnectionInterface(this);
    mServer = std::make_unique<cZKNetTCPServer>(nullptr, mOptions.mAddress, mOptions.mPort);
    if (!mServer->isListening()) {
        EmulatorPrint(QStringLiteral("error: cannot listen on %1 port %2: %3")
                          .arg(mOptions.mAddress.toString())
                          .arg(mOptions.mPort)
                          .arg(mServer->errorString()));
        return false;
    }
    // Owned by this object as its Qt parent; the destructor only has to stop it.
    mKeepAliveTimer = new QTimer(this);
    mKeepAliveTimer->setInterval(kKeepAliveIntervalMs);
    connect(mKeepAliveTimer, &QTimer::timeout, this, &cConsoleEmulator::SendKeepAlives);
    mKeepAliveTimer->start();
    // Announced only after listening has succeeded, so nobody finds a unit that cannot be reached.
    if (mOptions.mAnnounce)
        StartAnnouncing();
    // Prints the port really in use, which differs from the option when that is 0. Programs that
    // start the emulator wait for this line to learn the port.
    EmulatorPrint(QStringLiteral("listening address=%1 port=%2")
                      .arg(mOptions.mAddress.toString())
                      .arg(mServer->serverPort()));
    return true;
}

quint16 cConsoleEmulator::ServerPort() const
{
    return mServer ? mServer->serverPort() : 0;
}

// Does nothing, and prints nothing, while announcing is already on.
void cConsoleEmulator::StartAnnouncing()
{
    if (mFindMe)
        return;
    mFindMe = new cFindMe(mOptions.mFindName, mOptions.mUnitName, mOptions.mInfo, this,
                          mOptions.mAnswerQueries);
    EmulatorPrint(
        QStringLiteral("announcing find=%1 unit=%2").arg(mOptions.mFindName, mOptions.mUnitName));
}

// Deleting the object ends the announcing. The null pointer lets StartAnnouncing create a new one
// and makes a second stop harmless.
void cConsoleEmulator::StopAnnouncing()
{
    delete mFindMe;
    mFindMe = nullptr;
}

cEmulatorObject *cConsoleEmulator::FindObject(const QString &name) const
{
    return mObjects.Find(name);
}

// Returns false only for quit; a blank line, a handled command and a wrong one all return true,
// errors being printed. The handlers are asked in turn: user list, objects and streams, the
// commands here, and last the console objects, so an earlier handler wins if two know the same
// word.
bool cConsoleEmulator::HandleCommand(const QString &line)
{
    const QString trimmed = line.trimmed();
    if (trimmed.isEmpty())
        return true;
    const QStringList words = trimmed.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QString &command = words[0];
    const auto fail = [&](const QString &why) {
        EmulatorPrint(QStringLiteral("error: %1 (%2)").arg(why, trimmed));
    };

    if (command == QLatin1String("quit")) {
        // A second quit does not emit QuitRequested again.
        if (mQuitting)
            return false;
        mQuitting = true;
        EmulatorPrint(QStringLiteral("quitting"));
        Q_EMIT QuitRequested();
        return false;
    }
    if (HandleEmulatorUserListCommand(mUserListServer.get(), trimmed))
        return true;
    // Gets the line as typed, not the trimmed one, because values are cut from it by the position
    // of a word.
    if (HandleObjectCommand(command, line))
        return true;
    // Both words take the same path; abort only has the controller skip its farewell. Without an
    // id, every connection is closed.
    if (command == QLatin1String("drop") || command == QLatin1String("abort")) {
        const bool immediate = command == QLatin1String("abort");
        std::vector<UWORD> ids;
        if (words.size() > 1) {
            bool ok = false;
            // Numbers that do not fit 16 bits are refused: 70000 leaves ok false instead of
            // wrapping round to another id.
            const UWORD id = UWORD(words[1].toUShort(&ok));
            if (!ok) {
                fail(QStringLiteral("bad connection id"));
                return true;
            }
            ids.push_back(id);
        } else {
            std::lock_guard<std::mutex> lock(mTableMutex);
            for (const auto &entry : mControllers)
                ids.push_back(entry.first);
        }
        for (UWORD id : ids) {
            // An id typed by the user may be unknown, and a listed one may have gone meanwhile.
            // The lock ends before Disconnect, which takes it again.
            bool known = false;
            {
                std::lock_guard<std::mutex> lock(mTableMutex);
                known = mControllers.count(id) != 0;
            }
            if (!known) {
                fail(QStringLiteral("no connection %1").arg(id));
                continue;
            }
            Disconnect(id, immediate);
        }
        return true;
    }
    // Stops or starts the one timer that serves all connections. Any other second word falls
    // through to the usage error at the end.
    if (command == QLatin1String("keepalive") && words.size() == 2) {
        if (words[1] == QLatin1String("stop")) {
            mKeepAliveTimer->stop();
            EmulatorPrint(QStringLiteral("keepalive stopped"));
            return true;
        }
        if (words[1] == QLatin1String("start")) {
            mKeepAliveTimer->start();
            EmulatorPrint(QStringLiteral("keepalive started"));
            return true;
        }
    }
    if (command == QLatin1String("hold-answers") && words.size() == 1) {
        {
            // From here on HoldBack keeps the answers to subscriptions until release-answers.
            std::lock_guard<std::mutex> lock(mHoldMutex);
            mHoldAnswers = true;
        }
        EmulatorPrint(QStringLiteral("answers held"));
        return true;
    }
    if (command == QLatin1String("release-answers") && words.size() == 1) {
        const size_t count = ReleaseAnswers();
        EmulatorPrint(QStringLiteral("answers released count=%1").arg(count));
        return true;
    }
    if (command == QLatin1String("announce") && words.size() == 2) {
        if (words[1] == QLatin1String("stop")) {
            StopAnnouncing();
            EmulatorPrint(QStringLiteral("announce stopped"));
            return true;
        }
        if (words[1] == QLatin1String("start")) {
            StartAnnouncing();
            return true;
        }
    }
    if (mConsoleObjects && mConsoleObjects->HandleCommand(words, trimmed))
        return true;
    fail(UsageText());
    return true;
}

// Returns true if the command belongs here, even if it failed and printed an error; false lets
// HandleCommand go on looking.
bool cConsoleEmulator::HandleObjectCommand(const QString &command, const QString &line)
{
    const QString trimmed = line.trimmed();
    const auto fail = [&](const QString &why) {
        EmulatorPrint(QStringLiteral("error: %1 (%2)").arg(why, trimmed));
    };
    if (command == QLatin1String("meter-stream")) {
        const QStringList words = trimmed.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (words.size() == 2 && words[1] == QLatin1String("stop")) {
            if (mMeterStreamTimer)
                mMeterStreamTimer->stop();
            EmulatorPrint(QStringLiteral("meter-stream stopped"));
            return true;
        }
        // The word count is checked first, so words[1] is not read when it is missing. A fourth
        // word makes ok false and the period 0, which the range check refuses as well.
        bool ok = words.size() == 2 || words.size() == 3;
        const int period = ok ? words[1].toInt(&ok) : 0;
        bool stepOk = true;
        const double step = words.size() == 3 ? words[2].toDouble(&stepOk) : 0.0;
        if (!ok || !stepOk || period < 1 || period > 60000 || !std::isfinite(step)) {
            fail(QStringLiteral("meter-stream wants <period ms 1-60000> [<step dB>] or stop"));
            return true;
        }
        // Created on first use and kept. Another meter-stream command only changes the step and
        // restarts the timer with the new period.
        if (!mMeterStreamTimer) {
            mMeterStreamTimer = new QTimer(this);
            mMeterStreamTimer->setTimerType(Qt::PreciseTimer);
            connect(mMeterStreamTimer, &QTimer::timeout, this, &cConsoleEmulator::StreamMeters);
        }
        mMeterStep = step;
        mMeterStreamTimer->start(period);
        int meters = 0;
        // The count is taken under the registry lock, as the streaming itself is.
        LockRegistryRouter();
        for (cEmulatorObject *object : mObjects.All())
            meters += object->MeterCount();
        UnlockRegistryRouter();
        EmulatorPrint(QStringLiteral("meter-stream period=%1 step=%2 meters=%3")
                          .arg(period)
                          .arg(step)
                          .arg(meters));
        return true;
    }
    if (command == QLatin1String("text-stream")) {
        std::vector<sEmulatorWord> parts;
        QString why;
        if (!SplitEmulatorCommand(line, &parts, &why)) {
            fail(why);
            return true;
        }
        bool ok = parts.size() >= 6;
        // Reads one number and clears ok at the first one that is missing, malformed or too small;
        // later calls then return 0 without touching parts. With "text-stream Fader 0 0 10 5" the
        // count 0 is below its lowest value 1, and the command is refused.
        const auto number = [&](size_t i, int lowest) {
            bool good = false;
            const int value = ok ? parts[i].mText.toInt(&good) : 0;
            ok = ok && good && value >= lowest;
            return value;
        };
        const int parameter = number(2, 0);
        const int count = number(3, 1);
        const int perSecond = number(4, 0);
        const int length = number(5, 1);
        cEmulatorObject *object = ok ? FindObject(parts[1].mText) : nullptr;
        if (!ok || !object || length > 60000) {
            fail(QStringLiteral("text-stream wants <object> <parameter> <count 1..> <per second, "
                                "0 unpaced> <length 1-60000> [<last text>]"));
            return true;
        }
        // Kept by name rather than by pointer, as StreamText looks the object up at each tick. A
        // new command overwrites a running stream, which then never prints its done line.
        mTextStream.mObject = parts[1].mText;
        mTextStream.mParameter = ZK_NET_DATA_SCALE(parameter);
        mTextStream.mCount = count;
        mTextStream.mSent = 0;
        mTextStream.mPerSecond = perSecond;
        mTextStream.mLength = length;
        // The optional last text is everything after the length word, blanks included.
        mTextStream.mLast = parts.size() > 6 ? EmulatorRestOfLine(line, parts[5]) : QString();
        mTextStream.mClock.start();
        if (!mTextStreamTimer) {
            mTextStreamTimer = new QTimer(this);
            mTextStreamTimer->setTimerType(Qt::PreciseTimer);
            connect(mTextStreamTimer, &QTimer::timeout, this, &cConsoleEmulator::StreamText);
        }
        // The interval only sets how often StreamText looks; the pace comes from the clock started
        // above.
        mTextStreamTimer->start(perSecond > 0 ? 2 : 1);
        EmulatorPrint(QStringLiteral("text-stream object=%1 param=%2 count=%3 per-second=%4 "
                                     "length=%5")
                          .arg(mTextStream.mObject)
                          .arg(parameter)
                          .arg(count)
                          .arg(perSecond)
                          .arg(length));
        return true;
    }
    if (command != QLatin1String("set") && command != QLatin1String("get")
        && command != QLatin1String("subscribers") && command != QLatin1String("players")
        && command != QLatin1String("floorplan"))
        return false;
    // Object names may hold blanks: such a name is written in double quotes.
    std::vector<sEmulatorWord> parts;
    QString why;
    if (!SplitEmulatorCommand(line, &parts, &why)) {
        fail(why);
        return true;
    }
    const bool players = command == QLatin1String("players");
    const bool listing = command == QLatin1String("subscribers") || players;
    // The two listing commands need just an object; the others need a parameter number too. A set
    // without a value gets this far, and the object decides about the empty text.
    if (parts.size() < (listing ? 2u : 3u)) {
        fail(UsageText());
        return true;
    }
    const QString &name = parts[1].mText;
    cEmulatorObject *object = FindObject(name);
    if (players) {
        if (!object) {
            fail(QStringLiteral("no object \"%1\"").arg(name));
            return true;
        }
        const QStringList lines = object->PlayerLines();
        for (const QString &entry : lines)
            EmulatorPrint(entry);
        EmulatorPrint(QStringLiteral("players object=%1 count=%2").arg(name).arg(lines.size()));
        return true;
    }
    if (listing) {
        // A name that is no plain object may still be one of the console objects, which print
        // their own list. Only if they do not know it either is it an error.
        if (object) {
            const QStringList lines = object->SubscriberLines();
            for (const QString &entry : lines)
                EmulatorPrint(entry);
            EmulatorPrint(
                QStringLiteral("subscribers object=%1 count=%2").arg(name).arg(lines.size()));
        } else if (!mConsoleObjects || !mConsoleObjects->ListSubscribers(name)) {
            fail(QStringLiteral("no object \"%1\"").arg(name));
        }
        return true;
    }
    bool ok = false;
    // Negative numbers do not convert, so "-1" is reported as a bad parameter number.
    const ZK_NET_DATA_SCALE n = parts[2].mText.toUInt(&ok);
    if (!object || !ok) {
        fail(QStringLiteral("no object \"%1\" or bad parameter number").arg(name));
        return true;
    }
    if (command == QLatin1String("get")) {
        EmulatorPrint(QStringLiteral("value object=%1 param=%2 value=%3")
                          .arg(name)
                          .arg(n)
                          .arg(object->ValueText(n)));
        return true;
    }
    // The value is the rest of the line after the parameter number (texts may hold spaces).
    const QString value = EmulatorRestOfLine(line, parts[2]);
    if (command == QLatin1String("floorplan")) {
        QString grid = value;
        // "@plan.txt" takes the grid from that file; anything else is the grid itself.
        if (grid.startsWith(QLatin1Char('@'))) {
            QFile file(grid.mid(1));
            if (!file.open(QIODevice::ReadOnly)) {
                fail(QStringLiteral("cannot read \"%1\": %2")
                         .arg(file.fileName(), file.errorString()));
                return true;
            }
            grid = QString::fromUtf8(file.readAll());
        }
        cZKNetMessage plan;
        // The payload is set only if the grid could be encoded, so a bad grid leaves the parameter
        // as it was.
        if (!EncodeFloorPlan(grid, plan, &why) || !object->SetPayload(n, plan, &why)) {
            fail(why);
            return true;
        }
        EmulatorPrint(QStringLiteral("floorplan object=%1 param=%2 len=%3 rooms=%4")
                          .arg(name)
                          .arg(n)
                          .arg(plan.mLength)
                          .arg(FloorPlanRooms(plan)));
        return true;
    }
    if (!object->SetFromText(n, value, &why)) {
        fail(why);
        return true;
    }
    // Prints the value read back from the object, which may be written differently from what was
    // typed.
    EmulatorPrint(QStringLiteral("set object=%1 param=%2 value=%3")
                      .arg(name)
                      .arg(n)
                      .arg(object->ValueText(n)));
    return true;
}

// Runs at each tick of the meter-stream timer. One hold of the registry lock spans the meters and
// the metering sources, so nothing the kernel does comes between the two.
void cConsoleEmulator::StreamMeters()
{
    LockRegistryRouter();
    for (cEmulatorObject *object : mObjects.All())
        object->PublishMeters(mMeterStep);
    // The metering sources' readings (what the meters of a layout read
    // through them) move with the meters.
    if (mConsoleObjects)
        mConsoleObjects->WalkMeteringLevels(mMeterStep);
    UnlockRegistryRouter();
}

// Runs at each timer tick, works out how many texts should have been sent by now and sets that
// many on the object. It stops its own timer when the count is reached, the object is missing or a
// text is refused.
void cConsoleEmulator::StreamText()
{
    sTextStream &stream = mTextStream;
    cEmulatorObject *object = FindObject(stream.mObject);
    // Unpaced: as fast as the connections take them, a batch whenever none
    // holds more than a megabyte unsent.
    if (stream.mPerSecond == 0) {
        // One connection over the limit makes the whole tick wait; the next tick tries again. The
        // lock must end with this block, because the sends that follow from SetFromText lock
        // mTableMutex in SendNow.
        std::lock_guard<std::mutex> lock(mTableMutex);
        for (const auto &entry : mControllers) {
            if (entry.second->QueuedTCPBytes() > 1024 * 1024)
                return;
        }
    }
    // Paced: as many as are due by now; unpaced: a batch per turn of the loop.
    const qint64 due = stream.mPerSecond > 0
        ? std::min<qint64>(stream.mCount, stream.mClock.elapsed() * stream.mPerSecond / 1000 + 1)
        : std::min<qint64>(stream.mCount, stream.mSent + 200);
    QString why;
    while (object && stream.mSent < due) {
        const int i = stream.mSent++;
        QString text;
        // The given last text goes out as it is, whatever the length asked for, so a receiver can
        // recognise the end of the stream.
        if (i + 1 == stream.mCount && !stream.mLast.isEmpty()) {
            text = stream.mLast;
        } else {
            // The change's number, then letters up to the length: every text differs.
            text = QString::number(i) + QLatin1Char(' ');
            static const QString kLetters = QStringLiteral("abcdefghijklmnopqrstuvwxyz");
            // For number 7 and length 30, "7 " and 26 letters make 28, and the next round adds
            // "ab". The number is never cut: length 1 still gives "0 " for the first text.
            while (text.size() < stream.mLength)
                text += kLetters.mid(0, stream.mLength - text.size());
        }
        if (!object->SetFromText(stream.mParameter, text, &why)) {
            EmulatorPrint(QStringLiteral("error: text-stream: %1").arg(why));
            // Ends the loop and meets the stop condition below. The refused text is already
            // counted in mSent.
            object = nullptr;
        }
    }
    if (!object || stream.mSent >= stream.mCount) {
        mTextStreamTimer->stop();
        EmulatorPrint(QStringLiteral("text-stream done object=%1 param=%2 count=%3")
                          .arg(stream.mObject)
                          .arg(stream.mParameter)
                          .arg(stream.mSent));
    }
}

// Sends one keep-alive datagram on each connection in the table. Silence makes the other side drop
// the connection, which is what keepalive stop is for.
void cConsoleEmulator::SendKeepAlives()
{
    const std::array<UBYTE, 1> keepAlive = MakeKeepAlivePayload();
    std::lock_guard<std::mutex> lock(mTableMutex);
    for (const auto &entry : mControllers) {
        entry.second->SendUtilityMessageUDP(keepAlive.data(), UWORD(keepAlive.size()));
        // The insert succeeds only the first time, so the line appears once per connection.
        // Disconnect erases the entry, and a new connection under the same id is reported again.
        if (entry.second->UsesV2Messages() && mV2Reported.insert(entry.first).second)
            EmulatorPrint(QStringLiteral("v2 conn=%1").arg(entry.first));
    }
}

// --- the connections -----------------------------------------------------------

void cConsoleEmulator::IncomingRemoteConnection(qintptr socketDescriptor)
{
    // Takes the lowest free id of the configured range: with first id 10, count 3 and ids 10 and
    // 12 in use, it is 11. If all are in use, the id stays ZK_NET_NO_CONNECTION and the caller is
    // refused.
    UWORD id = ZK_NET_NO_CONNECTION;
    {
        std::lock_guard<std::mutex> lock(mTableMutex);
        for (UWORD candidate = mOptions.mFirstConnectionId;
             candidate < mOptions.mFirstConnectionId + mOptions.mConnectionIdCount; ++candidate) {
            if (!mControllers.count(candidate)) {
                id = candidate;
                break;
            }
        }
    }
    if (id == ZK_NET_NO_CONNECTION) {
        EmulatorPrint(QStringLiteral("error: no free connection id, connection refused"));
        // Nobody owns the descriptor yet, so a temporary socket adopts it just to close it;
        // otherwise the other side would be left with an open connection.
        QTcpSocket refused;
        if (refused.setSocketDescriptor(socketDescriptor))
            refused.abort();
        return;
    }
    auto controller = std::make_shared<cServerConnectionThreadController>(id, socketDescriptor);
    // The end is handled from the event loop, and only for this connection: by
    // then the id may have been dropped by a command and given to a new one.
    const quint64 serial = ++mLastSerial;
    connect(
        controller.get(), &cConnectionThreadControllerBase::ConnectionThreadDisconnected, this,
        [this, serial](UWORD ConnectionID) {
            // Suppose id 5 had serial 1, was dropped and now belongs to serial 2: the late signal
            // of the first connection finds 2 and leaves the new one alone.
            const auto found = mSerials.find(ConnectionID);
            if (found != mSerials.end() && found->second == serial)
                Disconnect(ConnectionID, false);
        },
        Qt::QueuedConnection);
    mSerials[id] = serial;
    {
        std::lock_guard<std::mutex> lock(mTableMutex);
        mControllers[id] = controller;
    }
    // Started only after the serial and the table entry are in place, so that a message or an
    // early end finds its connection.
    controller->StartConnectionThread();
    EmulatorPrint(QStringLiteral("accepted conn=%1").arg(id));
}

// Closes one connection, whether by command, by the other side or by the destructor. An id no
// longer in the table returns at once, so a second call neither tells the router nor prints again.
void cConsoleEmulator::Disconnect(UWORD id, bool immediate)
{
    std::shared_ptr<cServerConnectionThreadController> controller;
    {
        std::lock_guard<std::mutex> lock(mTableMutex);
        const auto found = mControllers.find(id);
        if (found == mControllers.end())
            return;
        // The local pointer keeps the controller alive past the erase, so it can be destroyed
        // outside the lock. Waiting for its thread with mTableMutex held would block everything
        // else that uses the table. Senders use a controller only under that lock, so none can
        // still be using it once the entry is gone.
        controller = found->second;
        mControllers.erase(found);
    }
    mV2Reported.erase(id);
    mSerials.erase(id);
    if (immediate)
        controller->SetDisconnectImmediately(true);
    // The thread's end must not queue another Disconnect for this id.
    controller->disconnect(this);
    controller.reset(); // says farewell unless immediate, stops the thread and waits for it
    // Told only after the thread has ended, so that nothing more arrives from this connection once
    // the router has cleaned up after it.
    if (cRegistryRouter *router = GetRegistryRouter())
        router->ConnectionClosed(id, false);
    EmulatorPrint(QStringLiteral("closed conn=%1").arg(id));
}

void cConsoleEmulator::NotifyNewUDPConnection(UWORD connectionId)
{
    EmulatorPrint(QStringLiteral("udp conn=%1").arg(connectionId));
}

void cConsoleEmulator::UtilityMessageReceived(UBYTE *data, int length, UWORD connectionId)
{
    // The length is given explicitly because the data may contain zero bytes. It is printed as
    // hex: bytes 1 and 255 appear as 01ff.
    const QByteArray bytes(reinterpret_cast<const char *>(data), length);
    EmulatorPrint(QStringLiteral("utility conn=%1 data=%2")
                      .arg(connectionId)
                      .arg(QString::fromLatin1(bytes.toHex())));
}

// --- the kernel's way out --------------------------------------------------------

bool cConsoleEmulator::IsConnectedToHost(const char *)
{
    return false; // a unit only accepts connections
}

// Every request is refused with ZK_NET_NO_CONNECTION; the printed line shows which host the kernel
// wanted, usually a sign of a path naming another unit.
UWORD cConsoleEmulator::ConnectToHost(const char *host, ULONG)
{
    EmulatorPrint(QStringLiteral("error: the emulator opens no connections (asked for \"%1\")")
                      .arg(QString::fromUtf8(host)));
    return ZK_NET_NO_CONNECTION;
}

// An unknown id gives an empty string.
std::string cConsoleEmulator::GetHostName(UWORD connectionId)
{
    std::lock_guard<std::mutex> lock(mTableMutex);
    const auto found = mControllers.find(connectionId);
    return found == mControllers.end() ? std::string() : found->second->GetHostName();
}

UBYTE cConsoleEmulator::GetNumberOfConnections()
{
    std::lock_guard<std::mutex> lock(mTableMutex);
    return UBYTE(mControllers.size());
}

// True for a held message means that it was taken over, not sent. If its connection is gone by the
// time it is released, the sender does not learn of it; only the error line shows it.
bool cConsoleEmulator::SendMessageTCP(const cZKNetMessage &message)
{
    if (HoldBack(message))
        return true;
    return SendNow(message);
}

// Decides whether a message waits. While holding is on, an answer to a subscription is kept, and
// from then on so is everything else for the same subscriber; otherwise a later change would
// overtake the held first value. Messages to other subscribers pass.
bool cConsoleEmulator::HoldBack(const cZKNetMessage &message)
{
    std::lock_guard<std::mutex> lock(mHoldMutex);
    if (!mHoldAnswers)
        return false;
    // A handle is unique only within its connection, so the subscriber is the pair of both.
    const std::pair<UWORD, ZK_NET_DATA_SCALE> subscriber {message.mConnectionId,
                                                          message.mDestination};
    if (!EmulatorAnsweringSubscription() && mHeldFor.count(subscriber) == 0)
        return false;
    mHeldFor.insert(subscriber);
    mHeld.push_back(message);
    if (!mOptions.mQuietSends)
        EmulatorPrint(QStringLiteral("held %1").arg(EmulatorMessageText(message)));
    return true;
}

size_t cConsoleEmulator::ReleaseAnswers()
{
    // Under the registry lock: nothing the kernel sends meanwhile comes
    // between the held messages.
    LockRegistryRouter();
    // The messages are swapped out under mHoldMutex and sent after it is released. The registry
    // lock is taken before mHoldMutex; code that needs both has to keep to that order.
    std::vector<cZKNetMessage> held;
    {
        std::lock_guard<std::mutex> lock(mHoldMutex);
        mHoldAnswers = false;
        held.swap(mHeld);
        mHeldFor.clear();
    }
    for (const cZKNetMessage &message : held)
        SendNow(message);
    UnlockRegistryRouter();
    // Counts the messages that were held, including those dropped because their connection had
    // closed.
    return held.size();
}

// The send line is printed before the connection is looked up, so a dropped message shows both
// that line and the error.
bool cConsoleEmulator::SendNow(const cZKNetMessage &message)
{
    if (!mOptions.mQuietSends) {
        // Some sources have payloads that must not appear in the output; for these only the length
        // is shown.
        if (mConsoleObjects && mConsoleObjects->HidesPayloadOf(message.mSource))
            EmulatorPrint(QStringLiteral("send %1 (payload of %2 bytes not shown)")
                              .arg(EmulatorMessageText(message, false))
                              .arg(message.mLength));
        else
            EmulatorPrint(QStringLiteral("send %1").arg(EmulatorMessageText(message)));
    }
    // Held during the send as well, which keeps Disconnect from destroying the controller in the
    // middle of it.
    std::lock_guard<std::mutex> lock(mTableMutex);
    const auto found = mControllers.find(message.mConnectionId);
    if (found == mControllers.end()) {
        EmulatorPrint(
            QStringLiteral("error: no connection %1, message dropped").arg(message.mConnectionId));
        return false;
    }
    return found->second->SendMessageTCP(message);
}

// Datagrams bypass HoldBack: hold-answers delays only what goes over TCP.
bool cConsoleEmulator::SendMessageUDP(const cZKNetMessage &message)
{
    if (!mOptions.mQuietSends)
        EmulatorPrint(QStringLiteral("senddatagram %1").arg(EmulatorMessageText(message)));
    std::lock_guard<std::mutex> lock(mTableMutex);
    const auto found = mControllers.find(message.mConnectionId);
    if (found == mControllers.end()) {
        EmulatorPrint(
            QStringLiteral("error: no connection %1, datagram dropped").arg(message.mConnectionId));
        return false;
    }
    return found->second->SendMessageUDP(message);
}

// False for an unknown id too, so the caller cannot tell a closed connection from one without V2
// messages.
bool cConsoleEmulator::ConnectionUsesV2Messages(UWORD connectionId)
{
    std::lock_guard<std::mutex> lock(mTableMutex);
    const auto found = mControllers.find(connectionId);
    return found != mControllers.end() && found->second->UsesV2Messages();
}

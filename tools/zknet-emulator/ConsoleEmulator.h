#pragma once

#include "EmulatorConsoleObjects.h"
#include "EmulatorObjects.h"
#include "EmulatorUserList.h"
#include "ZKNetNetworkConnectionInterface.h"
#include "ZKNetNetworkHooks.h"
#include "ZKNetServerSide.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtNetwork/QHostAddress>

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

class QTimer;
class cFindMe;
class cSyscallThread;

struct sConsoleEmulatorOptions
{
    QHostAddress mAddress = QHostAddress(QHostAddress::LocalHost);
    quint16 mPort = ZKNET_TCP_PORT;
    QString mFindName = QStringLiteral("Vireo Find");
    QString mUnitName = QStringLiteral("Emulator");
    QString mInfo;
    bool mAnswerQueries = true;
    bool mAnnounce = true;
    // No "send"/"senddatagram" line per message (a stream of many meters).
    bool mQuietSends = false;
    // Accepted connections get ids from here on; the UDP companion of id n is
    // bound to 51324 + n, so emulators side by side need ranges of their own.
    UWORD mFirstConnectionId = 1;
    UWORD mConnectionIdCount = 16;
    // The configuration manager, manager-version and metering-sources objects.
    sConsoleObjectsOptions mConsoleObjects;
    // Hosts the user-list server with these users.
    bool mUserListServer = false;
    std::vector<sEmulatorUser> mUsers;
};

// Stands in for a console unit: a kernel with hosted net objects, the accepting
// side of ZKNet with a minimal connection manager, keep-alives once a second to
// every connection and the unit announcer. Lives on the main thread; the
// kernel's dispatch thread and the connection threads report to it.
class cConsoleEmulator : public QObject, public cNetworkHook, public cNetworkConnectionInterface
{
    Q_OBJECT

public:
    explicit cConsoleEmulator(const sConsoleEmulatorOptions &options, QObject *parent = nullptr);
    ~cConsoleEmulator() override;

    // Starts the kernel, hosts the objects, listens and announces; false (with
    // an error line) when listening failed.
    bool Start(const std::vector<sEmulatorObjectSpec> &objects);
    quint16 ServerPort() const;

    // One command line from standard input; false once it asked to quit.
    bool HandleCommand(const QString &line);

    // cNetworkHook: the kernel's sends, by connection id.
    bool IsConnectedToHost(const char *host) override;
    UWORD ConnectToHost(const char *host, ULONG deadlineMs) override;
    std::string GetHostName(UWORD connectionId) override;
    UBYTE GetNumberOfConnections() override;
    bool SendMessageTCP(const cZKNetMessage &message) override;
    bool SendMessageUDP(const cZKNetMessage &message) override;
    bool ConnectionUsesV2Messages(UWORD connectionId) override;

    // cNetworkConnectionInterface: what the connections report.
    void NotifyNewUDPConnection(UWORD connectionId) override;
    void UtilityMessageReceived(UBYTE *data, int length, UWORD connectionId) override;
    void IncomingRemoteConnection(qintptr socketDescriptor) override;

Q_SIGNALS:
    void QuitRequested();

private Q_SLOTS:
    void SendKeepAlives();
    void StreamMeters();
    void StreamText();

private:
    void Disconnect(UWORD id, bool immediate);
    void StartAnnouncing();
    void StopAnnouncing();
    cEmulatorObject *FindObject(const QString &name) const;
    // The stream send itself, past the hold.
    bool SendNow(const cZKNetMessage &message);
    // Whether the message waits with the held answers (and keeps it there).
    bool HoldBack(const cZKNetMessage &message);
    // Sends what was held, in order, and holds no more; how many.
    size_t ReleaseAnswers();
    bool HandleObjectCommand(const QString &command, const QString &line);

    const sConsoleEmulatorOptions mOptions;
    bool mKernelCreated = false;
    bool mQuitting = false;
    std::unique_ptr<cSyscallThread> mDispatchThread;
    cEmulatorObjectStore mObjects;
    QTimer *mMeterStreamTimer = nullptr;
    double mMeterStep = 0.0;
    // A text stream ("text-stream"): the object and parameter it sets, how
    // many texts it sets in all and how many so far, at what rate (0: as fast
    // as the event loop runs) and since when, the texts' length and the last.
    struct sTextStream
    {
        QString mObject;
        ZK_NET_DATA_SCALE mParameter = 0;
        int mCount = 0;
        int mSent = 0;
        int mPerSecond = 0;
        int mLength = 0;
        QString mLast;
        QElapsedTimer mClock;
    };
    QTimer *mTextStreamTimer = nullptr;
    sTextStream mTextStream;
    std::unique_ptr<cEmulatorConsoleObjects> mConsoleObjects;
    std::unique_ptr<cEmulatorUserListServer> mUserListServer;
    std::unique_ptr<cZKNetTCPServer> mServer;
    cFindMe *mFindMe = nullptr;
    QTimer *mKeepAliveTimer = nullptr;

    // Connection table: read by the kernel's sends on the dispatch thread,
    // changed on the main thread.
    mutable std::mutex mTableMutex;
    std::map<UWORD, std::shared_ptr<cServerConnectionThreadController>> mControllers;
    // Answers to subscriptions held back ("hold-answers"), and behind them
    // every later stream message to the same subscriber, so that nothing
    // overtakes its answer.
    std::mutex mHoldMutex;
    bool mHoldAnswers = false;
    std::vector<cZKNetMessage> mHeld;
    std::set<std::pair<UWORD, ZK_NET_DATA_SCALE>> mHeldFor;

    // Main thread only.
    std::set<UWORD> mV2Reported;
    std::map<UWORD, quint64> mSerials; // which accepted connection holds an id
    quint64 mLastSerial = 0;
};

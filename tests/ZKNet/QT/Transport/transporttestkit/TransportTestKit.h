#pragma once

#include "TestKernel.h"
#include "ZKNetConnectionThread.h"
#include "ZKNetMessage.h"
#include "ZKNetNetObject.h"
#include "ZKNetNetworkConnectionInterface.h"
#include "ZKNetServerSide.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

// The kernel of a test is the test kit's cTestKernel; these tests build it
// with cTestKernel::Bare(), so that the network hook stays the manager's.

// A net object that keeps a copy of every message delivered to it. The test
// thread delivers: Messages() and Count() first run the router's buffer.
class cMessageRecorder : public cNetObject
{
public:
    explicit cMessageRecorder(const char *name);
    ~cMessageRecorder() override;

    void EntrypointMessage(cZKNetMessage &message) override;

    std::vector<cZKNetMessage> Messages();
    int Count();
    void Clear();

private:
    std::mutex mMutex;
    std::vector<cZKNetMessage> mMessages;
};

// Delivers what the router's buffer holds, on the calling thread.
void PumpRouter();

// Two connected TCP sockets on loopback, both on the calling thread: mLocal is
// the side the code under test uses, mPeer the side the test speaks bytes on.
class cLoopbackPair
{
public:
    cLoopbackPair();
    ~cLoopbackPair();
    bool IsConnected() const { return mLocal && mPeer; }

    QTcpSocket *mLocal = nullptr;
    std::unique_ptr<QTcpSocket> mPeer;

private:
    QTcpServer mServer;
};

// Frames and messages for tests.
cZKNetMessage MakeMessage(UWORD connectionId, ZK_NET_DATA_SCALE destination,
                          ZK_NET_DATA_SCALE source, ZK_NET_DATA_SCALE method,
                          const QByteArray &payload);
QByteArray FrameV1(const cZKNetMessage &message);
QByteArray FrameV2(const cZKNetMessage &message);
QByteArray UtilityFrame(const QByteArray &payload);
QByteArray Payload(const cZKNetMessage &message);

// Reads from socket, with the event loop running, until it has count bytes or
// timeoutMs passed; returns what it read.
QByteArray ReadBytes(QTcpSocket &socket, int count, int timeoutMs = 5000);
// Reads whatever arrives within timeoutMs (for "nothing arrives" checks).
QByteArray ReadFor(QTcpSocket &socket, int timeoutMs);

// A small network connection manager for tests: hands out connection ids from
// its own range (so that tests running side by side bind different UDP ports
// on the accepting side), runs accepted connections on server connection
// threads and outgoing ones on client connection threads, and tears a
// connection down when its thread reports its end. It records what the
// connections report. Lives on the test's main thread.
class cTestNetworkManager : public QObject, public cNetworkConnectionInterface
{
    Q_OBJECT

public:
    cTestNetworkManager(UWORD firstId, UWORD idCount);
    ~cTestNetworkManager() override;

    // Listens on 127.0.0.1, on a free port.
    bool Listen();
    quint16 ServerPort() const;

    // Opens an outgoing connection to host on the port (blocks until the attempt
    // is over); the id, or ZK_NET_NO_CONNECTION when it failed. The failed
    // attempt's controller is kept for inspection until the next Connect.
    UWORD Connect(const std::string &host, quint16 port);
    cClientConnectionThreadController *FailedAttempt() const { return mFailedAttempt.get(); }

    cConnectionThreadControllerBase *Controller(UWORD id) const;
    // Ids of accepted (server side) connections, in order of acceptance.
    QList<UWORD> AcceptedIds() const;
    // Tears the connection down (farewell unless immediate).
    void Disconnect(UWORD id, bool immediate = false);
    int ConnectionCount() const { return int(mControllers.size()); }

    // What the connections reported (thread-safe).
    QList<UWORD> NewUDPConnections() const;
    QList<QByteArray> UtilityMessages(UWORD id) const;
    // Ids whose connection thread reported its end, in order.
    QList<UWORD> EndedConnections() const;

    // cNetworkConnectionInterface
    void NotifyNewUDPConnection(UWORD connectionId) override;
    void UtilityMessageReceived(UBYTE *data, int length, UWORD connectionId) override;
    void IncomingRemoteConnection(qintptr socketDescriptor) override;

private Q_SLOTS:
    void ConnectionThreadHasDisconnected(UWORD ConnectionID);

private:
    UWORD AcquireId();
    void ReleaseId(UWORD id);

    const UWORD mFirstId;
    const UWORD mIdCount;
    std::set<UWORD> mIdsInUse;
    std::map<UWORD, std::unique_ptr<cConnectionThreadControllerBase>> mControllers;
    QList<UWORD> mAccepted;
    std::unique_ptr<cClientConnectionThreadController> mFailedAttempt;
    std::unique_ptr<cZKNetTCPServer> mServer;

    mutable std::mutex mRecordMutex;
    QList<UWORD> mNewUDPConnections;
    std::map<UWORD, QList<QByteArray>> mUtilityMessages;
    QList<UWORD> mEnded;
};

// Runs the event loop until condition holds or timeoutMs passed; whether it holds.
// (Unlike QTRY_*, usable inside a trace capture.)
bool WaitFor(const std::function<bool()> &condition, int timeoutMs = 5000);

// Number of threads of this process (from /proc).
int ProcessThreadCount();

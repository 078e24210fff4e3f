#pragma once

#include "ZKNetUtilityMessages.h"

#include <QtCore/QObject>
#include <QtCore/QThread>

#include <condition_variable>
#include <mutex>
#include <string>

class QTcpSocket;
class cTestDottedIPAddress;

// Longest a reachability test waits for the connection.
constexpr int ZKNET_TCP_PING_TIMEOUT_MS = 4000;

// Runs one reachability test on the test's thread.
class cTestDottedIPAddressWorker : public QObject
{
    Q_OBJECT

public:
    cTestDottedIPAddressWorker(cTestDottedIPAddress *owner, const std::string &address,
                               quint16 port = ZKNET_TCP_PORT);
    ~cTestDottedIPAddressWorker() override;

Q_SIGNALS:
    void StartSignal();

public Q_SLOTS:
    void Start();
    void AbortTcpPing();
    void TcpPingTimedOut();
    void TcpPingConnected();
    void TcpPingDisconnected();

private:
    cTestDottedIPAddress *mOwner;
    QTcpSocket *mSocket = nullptr;
    std::string mAddress;
    const quint16 mPort;
};

// Checks on a thread of its own that something accepts TCP connections on the
// ZKNet port of an address: reachable (1) when a connection was made (it is
// closed again at once after a farewell), not reachable (2) on a socket error
// or when no connection was made within ZKNET_TCP_PING_TIMEOUT_MS. The result
// comes through FinishedSignal, once per test; GetFailure then tells why a
// test failed.
class cTestDottedIPAddress : public QObject
{
    Q_OBJECT

public:
    enum eResult { NoResult = 0, Reachable = 1, NotReachable = 2 };
    // Why a test found the address not reachable: the connection was refused
    // (nothing listens there), no connection was made in time, or another
    // socket error (no route, network down).
    enum eFailure { NoFailure = 0, Refused = 1, TimedOut = 2, OtherError = 3 };

    cTestDottedIPAddress(QObject *parent, const std::string &address,
                         quint16 port = ZKNET_TCP_PORT);
    ~cTestDottedIPAddress() override;

    void Start();
    int GetResult();
    int GetFailure();
    // The test's thread stores the result (and the failure).
    void SetResult(int result, int failure = NoFailure);
    // Blocks until there is a result; never call it on the test's thread.
    void WaitForResult();

Q_SIGNALS:
    void FinishedSignal();

private:
    cTestDottedIPAddressWorker *mWorker;
    QThread mThread;
    int mResult = NoResult;
    int mFailure = NoFailure;
    std::mutex mMutex;
    std::condition_variable mCondition;
    bool mStarted = false;
};

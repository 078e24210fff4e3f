/*
 * Tests whether an address accepts a TCP connection, using a worker on a separate thread. Start on
 * the owner launches the thread and signals the worker, whose test ends with a disconnect after a
 * successful connect, a socket error, or the timer. Whichever comes first clears mSocket and calls
 * SetResult on the owner; the others then find mSocket null and do nothing.
 */
#include "ZKNetTestDottedIPAddress.h"

#include <QtCore/QTimer>
#include <QtNetwork/QNetworkProxy>
#include <QtNetwork/QTcpSocket>

cTestDottedIPAddressWorker::cTestDottedIPAddressWorker(cTestDottedIPAddress *owner,
                                                       const std::string &address, quint16 port)
    : QObject(nullptr)
    , mOwner(owner)
    , mAddress(address)
    , mPort(port)
{
    // The owner emits this signal from its caller's thread while the worker lives on the test's
    // thread, so the automatic connection queues Start there, and the socket is created on the
    // thread that uses it.
    connect(this, &cTestDottedIPAddressWorker::StartSignal, this,
            &cTestDottedIPAddressWorker::Start);
}

cTestDottedIPAddressWorker::~cTestDottedIPAddressWorker() = default;

void cTestDottedIPAddressWorker::Start()
{
    if (mSocket)
        return;
    mSocket = new QTcpSocket(this);
    mSocket->setProxy(QNetworkProxy::NoProxy);
    connect(mSocket, &QTcpSocket::connected, this, &cTestDottedIPAddressWorker::TcpPingConnected);
    connect(mSocket, &QTcpSocket::disconnected, this,
            &cTestDottedIPAddressWorker::TcpPingDisconnected);
    connect(mSocket, &QTcpSocket::errorOccurred, this, &cTestDottedIPAddressWorker::AbortTcpPing);
    mSocket->connectToHost(QString::fromUtf8(mAddress.c_str()), mPort, QIODevice::ReadWrite,
                           QAbstractSocket::AnyIPProtocol);
    QTimer::singleShot(ZKNET_TCP_PING_TIMEOUT_MS, Qt::CoarseTimer, this,
                       &cTestDottedIPAddressWorker::TcpPingTimedOut);
}

void cTestDottedIPAddressWorker::TcpPingConnected()
{
    if (!mSocket)
        return;
    // Single characters, not a string literal, so sizeof gives exactly the 7 bytes to send.
    static const char farewell[] = {'\xE0', '\x00', '\x03', 'B', 'Y', 'E', '\xE7'};
    mSocket->write(farewell, sizeof farewell);
    // Closes only after the farewell is written; the disconnected signal that follows is what
    // reports Reachable.
    mSocket->disconnectFromHost();
}

void cTestDottedIPAddressWorker::TcpPingDisconnected()
{
    if (!mSocket)
        return;
    mSocket = nullptr; // stays a child of the worker, deleted with it
    mOwner->SetResult(cTestDottedIPAddress::Reachable);
}

void cTestDottedIPAddressWorker::AbortTcpPing()
{
    if (!mSocket)
        return;
    // A refused connection gives Refused (1), an unknown host OtherError (3).
    const QAbstractSocket::SocketError error = mSocket->error();
    mSocket = nullptr;
    mOwner->SetResult(
        cTestDottedIPAddress::NotReachable,
        error == QAbstractSocket::ConnectionRefusedError   ? cTestDottedIPAddress::Refused
            : error == QAbstractSocket::SocketTimeoutError ? cTestDottedIPAddress::TimedOut
                                                           : cTestDottedIPAddress::OtherError);
}

void cTestDottedIPAddressWorker::TcpPingTimedOut()
{
    if (!mSocket)
        return;
    mSocket = nullptr;
    mOwner->SetResult(cTestDottedIPAddress::NotReachable, cTestDottedIPAddress::TimedOut);
}

cTestDottedIPAddress::cTestDottedIPAddress(QObject *parent, const std::string &address,
                                           quint16 port)
    : QObject(parent)
    , mWorker(new cTestDottedIPAddressWorker(this, address, port))
    , mThread(nullptr)
{
    // Needs a worker without a parent: Qt does not move an object that has one.
    mWorker->moveToThread(&mThread);
    connect(&mThread, &QThread::finished, mWorker, &QObject::deleteLater);
}

cTestDottedIPAddress::~cTestDottedIPAddress()
{
    mThread.quit();
    // After this wait the worker can no longer call SetResult on an owner being destroyed.
    mThread.wait();
    if (!mStarted)
        delete mWorker; // its thread never ran
}

void cTestDottedIPAddress::Start()
{
    if (mStarted)
        return; // one test per object
    mStarted = true;
    mThread.start(QThread::InheritPriority);
    Q_EMIT mWorker->StartSignal();
}

int cTestDottedIPAddress::GetResult()
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mResult;
}

int cTestDottedIPAddress::GetFailure()
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mFailure;
}

void cTestDottedIPAddress::SetResult(int result, int failure)
{
    {
        // Both values change under one lock, so a caller that has seen a result also gets the
        // matching failure.
        std::lock_guard<std::mutex> lock(mMutex);
        mResult = result;
        mFailure = failure;
        mCondition.notify_all();
    }
    // Outside the mutex: a slot connected directly may read the result.
    Q_EMIT FinishedSignal();
}

void cTestDottedIPAddress::WaitForResult()
{
    std::unique_lock<std::mutex> lock(mMutex);
    // Returns at once if the result is already there. It can also return before FinishedSignal is
    // emitted, since SetResult emits after unlocking.
    mCondition.wait(lock, [this] { return mResult != NoResult; });
}

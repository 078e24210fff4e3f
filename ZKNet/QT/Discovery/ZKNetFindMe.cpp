/*
 * Announces a unit by timer and, when asked to, answers bare queries for it. Both the announcement
 * and the query answer are built whenever the reply is set, so the timer and the read slot only
 * send ready bytes. The sockets and the timer are children of the object and are deleted with it.
 */
#include "ZKNetFindMe.h"

#include "ZKNetDiscoveryMessages.h"
#include "ZKNetTrace.h"

#include <QtCore/QTimer>
#include <QtNetwork/QNetworkDatagram>
#include <QtNetwork/QNetworkProxy>
#include <QtNetwork/QUdpSocket>

cFindMe::cFindMe(const QString &findName, const QString &reply, const QString &info,
                 QObject *parent, bool answerQueries, int announceIntervalMs)
    : QObject(parent)
    , mFindName(findName)
    , mFindNameBytes(findName.toUtf8())
    , mInfo(info)
    , mAnswerQueries(answerQueries)
{
    // Needs the find name and the information text already set, as the announcement is built from
    // them.
    SetReply(reply);

    if (mAnswerQueries) {
        mAnswerSocket = new QUdpSocket(this);
        mAnswerSocket->setProxy(QNetworkProxy::NoProxy); // the local network only
        connect(mAnswerSocket, &QUdpSocket::readyRead, this, &cFindMe::UDPRead);
        // IPv4 only: the query's sender is then a plain IPv4 address to answer to.
        if (!mAnswerSocket->bind(QHostAddress(QHostAddress::AnyIPv4), kDiscoveryQueryPort))
            ZKNET_DEBUG("cFindMe - cannot listen for queries on port %u: %s",
                        unsigned(kDiscoveryQueryPort),
                        mAnswerSocket->errorString().toUtf8().constData());
    }

    mTimer = new QTimer(this);
    connect(mTimer, &QTimer::timeout, this, &cFindMe::TimerFired);
    // The first timeout comes through the event loop, after the constructor has made the
    // announcing socket.
    mTimer->start(announceIntervalMs);

    mAnnounceSocket = new QUdpSocket(this);
    mAnnounceSocket->setProxy(QNetworkProxy::NoProxy);
}

cFindMe::~cFindMe() = default;

void cFindMe::SetReply(const QString &reply)
{
    if (!IsAcceptableUnitName(reply))
        ZKNET_ERROR("The unit name \"%s\" holds a zero or control character: discovering "
                    "hosts will ignore this unit",
                    EscapeUnitNameForTrace(reply).constData());
    // Text, answer bytes and announcement change together, so both ways of discovery give the same
    // name.
    mReply = reply;
    mReplyBytes = reply.toUtf8();
    mReplyBytes.append('\0');
    BuildAnnouncement();
}

void cFindMe::BuildAnnouncement()
{
    mAnnouncement = BuildTaggedAnswer(mFindName, mReply, mInfo);
}

bool cFindMe::IsAnsweringQueries() const
{
    // The socket is null when queries were not asked for, and stays unbound when the bind failed.
    return mAnswerSocket && mAnswerSocket->state() == QAbstractSocket::BoundState;
}

void cFindMe::TimerFired()
{
    // Read afresh on every tick, so addresses that come or go are followed without a restart.
    const QList<QNetworkAddressEntry> entries = UsableDiscoveryAddressEntries();
    for (const QNetworkAddressEntry &entry : entries) {
        // An entry without a broadcast address gives a send that fails quietly.
        mBroadcastTarget = entry.broadcast();
        mAnnounceSocket->writeDatagram(mAnnouncement, mBroadcastTarget, kDiscoveryAnswerPort);
    }
}

void cFindMe::UDPRead()
{
    if (!IsAnsweringQueries())
        return;
    // Empties the queue, because readyRead is not emitted again for datagrams left unread.
    while (mAnswerSocket->hasPendingDatagrams()) {
        const QNetworkDatagram query = mAnswerSocket->receiveDatagram();
        if (!query.isValid())
            break;
        // Only the bare query, exactly the find name: a tagged query is longer.
        if (query.data() != mFindNameBytes)
            continue;
        mAnswerSocket->writeDatagram(mReplyBytes, query.senderAddress(), query.senderPort());
    }
}

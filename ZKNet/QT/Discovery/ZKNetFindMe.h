#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtNetwork/QHostAddress>

class QTimer;
class QUdpSocket;

// Makes this host discoverable as a unit under a find name.
//
// Every announce interval (1000 ms, the first after one interval) it sends a
// tagged answer (tag, find name, reply as the unit name, information text) for
// every local IPv4 address but 127.0.0.1, to that address's broadcast address,
// UDP port 51319. With answerQueries it also listens on UDP port 51320 and answers
// a bare query for its find name with the reply and one zero byte, sent back to
// the querying socket. Every text travels as UTF-8.
class cFindMe : public QObject
{
    Q_OBJECT

public:
    static constexpr int kAnnounceIntervalMs = 1000;

    cFindMe(const QString &findName, const QString &reply, const QString &info,
            QObject *parent = nullptr, bool answerQueries = false,
            int announceIntervalMs = kAnnounceIntervalMs);
    ~cFindMe() override;

    cFindMe(const cFindMe &) = delete;
    cFindMe &operator=(const cFindMe &) = delete;

    // A new unit name for the answers and the announcements that follow. A name
    // that discovering hosts would ignore (zero or control characters) is
    // reported, and used all the same.
    void SetReply(const QString &reply);
    QString GetReply() const { return mReply; }
    QString GetFindName() const { return mFindName; }
    // True while bare queries are answered: asked for, and the query port was bound.
    bool IsAnsweringQueries() const;

public Q_SLOTS:
    // Answers the bare queries waiting on the query port.
    void UDPRead();
    // Sends the announcement once to every local IPv4 broadcast address.
    void TimerFired();

private:
    void BuildAnnouncement();

    QString mFindName;
    QString mReply;
    QByteArray mReplyBytes; // the answer to a bare query: the reply in UTF-8 and a zero byte
    QByteArray mFindNameBytes;
    QString mInfo;
    QUdpSocket *mAnswerSocket = nullptr;
    QUdpSocket *mAnnounceSocket = nullptr;
    QHostAddress mBroadcastTarget;
    QTimer *mTimer = nullptr;
    QByteArray mAnnouncement;
    bool mAnswerQueries = false;
};

/*
 * Feeds hand-made byte streams to the frame receiver of cConnectionBase and checks the frames
 * written by its two writers. A recording subclass turns each delivery into a line of text, and
 * Receive joins those lines with the captured error lines and a final line of counters, so one
 * list comparison covers a whole run. The same stream is then cut at other places and must give
 * the same list, because a connection keeps a half-read frame between calls. The writers are first
 * compared with fixed bytes, and the round trip then joins them to the receiver.
 */
#include "TraceCapture.h"
#include "ZKNetConnectionBase.h"
#include "ZKNetTrace.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QRandomGenerator>
#include <QtTest/QtTest>

#include <algorithm>
#include <vector>

namespace {

// ---- Frame bytes, built by hand so the receiver is not checked against the writers.

void AppendBigEndian(QByteArray &out, quint32 value, int width)
{
    // Starts at the highest byte kept: for value 0x1234 and width 2 the shifts are 8 and 0, which
    // append 12 and then 34. Bits above the width are dropped silently, so 0x12345 with width 2
    // becomes 23 45.
    for (int shift = 8 * (width - 1); shift >= 0; shift -= 8)
        out.append(char((value >> shift) & 0xFF));
}

QByteArray Hex(const char *hex)
{
    // fromHex skips characters that are not hex digits, which is why the literals can separate
    // their bytes with spaces.
    return QByteArray::fromHex(hex);
}

// lengthField < 0: the payload's own length.
QByteArray V1Frame(quint16 id, quint16 destination, quint16 source, quint16 method,
                   const QByteArray &payload, char end = '\xF7', int lengthField = -1)
{
    // A version-1 frame is the start byte, five 16-bit fields, the payload and the terminator, so
    // it is 12 bytes longer than its payload.
    QByteArray out(1, '\xF0');
    AppendBigEndian(out, id, 2);
    AppendBigEndian(out, destination, 2);
    AppendBigEndian(out, source, 2);
    AppendBigEndian(out, method, 2);
    // A length that differs from the payload moves the place where the receiver looks for the
    // terminator. With payload AA and length 2 it takes AA F7 as the payload and expects the
    // terminator in the first byte of whatever follows.
    AppendBigEndian(out, quint32(lengthField < 0 ? payload.size() : lengthField), 2);
    return out + payload + end;
}

// The start byte and the header of a version-2 frame, without payload and terminator.
QByteArray V2Header(quint16 id, quint32 destination, quint32 source, quint32 method, quint32 length)
{
    // The header takes 19 bytes: the start byte, a 16-bit id and four 32-bit fields. The length is
    // written as given, so a test can announce a huge payload without having to build one.
    QByteArray out(1, '\xF1');
    AppendBigEndian(out, id, 2);
    AppendBigEndian(out, destination, 4);
    AppendBigEndian(out, source, 4);
    AppendBigEndian(out, method, 4);
    AppendBigEndian(out, length, 4);
    return out;
}

QByteArray V2Frame(quint16 id, quint32 destination, quint32 source, quint32 method,
                   const QByteArray &payload, char end = '\xF8')
{
    return V2Header(id, destination, source, method, quint32(payload.size())) + payload + end;
}

QByteArray UtilFrame(const QByteArray &payload, char end = '\xE7')
{
    QByteArray out(1, '\xE0');
    // The length field has 16 bits while the payload is appended whole, so payloads must stay
    // within 65535 bytes for the two to agree.
    AppendBigEndian(out, quint32(payload.size()), 2);
    return out + payload + end;
}

QByteArray RandomBytes(QRandomGenerator &random, int size)
{
    // The bytes may start uninitialized because the loop below writes every one of them; size 0
    // gives an empty array.
    QByteArray bytes(size, Qt::Uninitialized);
    for (char &byte : bytes)
        byte = char(random.bounded(256));
    return bytes;
}

// ---- How received things are written down.

QString PayloadText(const QByteArray &payload)
{
    // Short payloads stay readable in a failure message. Longer ones are reduced to size and hash,
    // which still tells two different payloads apart without printing up to megabytes of hex.
    if (payload.size() <= 32)
        return QString::fromLatin1(payload.toHex(' '));
    return QStringLiteral("%1 bytes, sha1 %2")
        .arg(payload.size())
        .arg(QString::fromLatin1(
            QCryptographicHash::hash(payload, QCryptographicHash::Sha1).toHex()));
}

QString Msg(quint16 id, quint32 destination, quint32 source, quint32 method,
            const QByteArray &payload)
{
    // The id is written in decimal, the handles and the method in hex. Expected and received
    // messages both pass through here, so changing the format cannot make them disagree.
    return QStringLiteral("message id=%1 dst=%2 src=%3 method=%4 payload=[%5]")
        .arg(id)
        .arg(destination, 0, 16)
        .arg(source, 0, 16)
        .arg(method, 0, 16)
        .arg(PayloadText(payload));
}

QString Util(const QByteArray &payload)
{
    return QStringLiteral("utility payload=[%1]").arg(PayloadText(payload));
}

QString FrameError(int connectionId)
{
    // Must match the receiver's trace line character for character. The text has no comma before
    // mConnectionId, unlike the utility variant below, and the id is decimal, so 0xFFFF appears as
    // 65535.
    return QStringLiteral("ERROR: ERROR - Invalid ZKNetMessage Data Packet! - No message "
                          "delimiter mConnectionId = %1")
        .arg(connectionId);
}

QString UtilError(int connectionId)
{
    return QStringLiteral("ERROR: ERROR - Invalid Util Data Packet! - No message delimiter, "
                          "mConnectionId = %1")
        .arg(connectionId);
}

QString Counters(int discarded, int frames, int state)
{
    // The state is the raw number of mReceivingMessageType. The tables below expect 0 once no
    // frame is pending, 2 inside a utility frame and 3 inside a version-2 frame.
    return QStringLiteral("discarded=%1 frames=%2 state=%3").arg(discarded).arg(frames).arg(state);
}

QByteArray Bytes(const UBYTE *data, ULONG length)
{
    // Copies the bytes, so the result does not depend on the receiver's buffer, which later frames
    // overwrite.
    return QByteArray(reinterpret_cast<const char *>(data), int(length));
}

// A connection that writes down everything the frame receiver hands it.
class cRecordingConnection : public cConnectionBase
{
public:
    void Feed(const QByteArray &bytes)
    {
        MessageReceived(reinterpret_cast<const UBYTE *>(bytes.constData()), ULONG(bytes.size()));
    }

    QString CountersText() const
    {
        // Reads the members of the connection itself, so it shows the state after the last chunk
        // that was fed.
        return Counters(int(mDiscardedBytes), int(mFramesReceived), mReceivingMessageType);
    }

    // Deliveries in the order they arrived, messages and utility frames mixed, so a swapped order
    // fails the comparison.
    QStringList mEvents;
    // Per delivered message: where its payload lay and the buffer's capacity.
    std::vector<const UBYTE *> mMessageBuffers;
    std::vector<ULONG> mMessageCapacities;
    // Per stored utility frame: where its payload lay.
    std::vector<const UBYTE *> mUtilBuffers;

protected:
    void ZKNetMessageReceived(cZKNetMessage &message) override
    {
        // The message is turned into text at once, because its buffer is filled again by the next
        // frame.
        mEvents.append(Msg(message.mConnectionId, message.mDestination, message.mSource,
                           message.mMethod, Bytes(message.mData, message.mLength)));
        // Kept only to compare addresses later; the pointer must not be read through once another
        // frame has arrived.
        mMessageBuffers.push_back(message.mData);
        mMessageCapacities.push_back(message.mCapacity);
    }
    // Its events carry the prefix "owner", which no expected list contains, so a call from the
    // receiver would fail the test.
    void UtilMessageReceived(UBYTE *data, UWORD length) override
    {
        // The frame receiver itself never hands payloads to the owner.
        mEvents.append(QStringLiteral("owner ") + Util(Bytes(data, length)));
    }
    void UtilMessageStored(UBYTE *data, UWORD length) override
    {
        mEvents.append(Util(Bytes(data, length)));
        mUtilBuffers.push_back(data);
    }
};

// Feeds stream cut at the given offsets (ascending) into a new connection and
// returns what it delivered, the error lines and its counters.
QStringList Receive(const QByteArray &stream, const QList<int> &cuts,
                    int connectionId = ZK_NET_NO_CONNECTION,
                    std::vector<ULONG> *capacities = nullptr)
{
    // A new connection starts with zero counters and no pending frame, so runs do not influence
    // each other.
    cRecordingConnection connection;
    connection.mConnectionId = UWORD(connectionId);
    // Each run is a new connection, with its own allowance of error lines.
    ResetPeerErrorLines(UWORD(connectionId));
    const UBYTE *data = reinterpret_cast<const UBYTE *>(stream.constData());
    // Errors are collected separately and come after all events in the result. The order of errors
    // among themselves is checked, but not their place between deliveries.
    const QStringList errors = CaptureTraceMessages([&] {
        int from = 0;
        // Each cut ends one chunk. A cut at 0, at the end of the stream or equal to the one before
        // makes a call with length 0, which the receiver has to take without any effect.
        for (int cut : cuts) {
            connection.MessageReceived(data + from, ULONG(cut - from));
            from = cut;
        }
        // Sends what follows the last cut; with no cuts this single call carries the whole stream.
        connection.MessageReceived(data + from, ULONG(stream.size() - from));
    });
    if (capacities)
        *capacities = connection.mMessageCapacities;
    return connection.mEvents + errors + QStringList {connection.CountersText()};
}

QList<int> OneBytePerCall(const QByteArray &stream)
{
    // A stream of 3 bytes gives the cuts 1 and 2, hence three calls of one byte. Streams of 0 or 1
    // byte need no cut.
    QList<int> cuts;
    for (int i = 1; i < stream.size(); ++i)
        cuts.append(i);
    return cuts;
}

QList<int> RandomCuts(QRandomGenerator &random, int size, int count)
{
    QList<int> cuts;
    // The upper bound of bounded is exclusive, so size + 1 lets a cut fall at the very end.
    // Repeated values are kept and produce empty chunks.
    for (int i = 0; i < count; ++i)
        cuts.append(random.bounded(size + 1));
    // Receive subtracts the previous cut from the next one and converts to an unsigned length, so
    // a descending pair would become a huge chunk.
    std::sort(cuts.begin(), cuts.end());
    return cuts;
}

cZKNetMessage MakeMessage(quint16 id, quint32 destination, quint32 source, quint32 method,
                          const QByteArray &payload)
{
    cZKNetMessage message(ULONG(payload.size()));
    // memcpy must not be given a null pointer even for zero bytes, and an empty message may have
    // no buffer.
    if (!payload.isEmpty())
        std::memcpy(message.mData, payload.constData(), size_t(payload.size()));
    message.mConnectionId = id;
    message.mDestination = destination;
    message.mSource = source;
    message.mMethod = method;
    return message;
}

// Typed constants, because a value streamed into a test row must have exactly the type of its
// column: int for connection ids, quint32 for handles.
constexpr int kNoConnection = ZK_NET_NO_CONNECTION;
constexpr quint32 kNoHandle = ZK_NET_NO_HANDLE;

} // namespace

// Qt Test runs each private slot as a test. A slot named with the suffix _data is not a test
// itself: it fills the table, and the slot without the suffix runs once per row.
class tst_FrameCodec : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void receive_data();
    void receive();
    void chunkBoundaries();
    void v2PayloadCap_data();
    void v2PayloadCap();
    void receiveMessageKeepsItsBuffer();
    void utilityBufferOnlyGrows();
    void invalidStateSkipsBytes();
    void write_data();
    void write();
    void roundTrip_data();
    void roundTrip();
};

// Each row holds a stream and everything it must cause. The values must be streamed in the order
// in which the columns are added.
void tst_FrameCodec::receive_data()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<int>("connectionId");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QStringList>("errors");
    QTest::addColumn<int>("discarded");
    QTest::addColumn<int>("frames");
    QTest::addColumn<int>("state");

    // Reads as start F0, id 0001, destination 0005, source 0000, method 1000, length 0002, payload
    // AA BB, terminator F7.
    const QByteArray v1 = Hex("F0 00 01 00 05 00 00 10 00 00 02 AA BB F7");
    const QString v1Message = Msg(1, 5, 0, 0x1000, Hex("AA BB"));

    QTest::newRow("v1 frame") << v1 << kNoConnection << QStringList {v1Message} << QStringList()
                              << 0 << 1 << 0;
    QTest::newRow("noise before a v1 frame")
        << Hex("12 34") + v1 << kNoConnection << QStringList {v1Message} << QStringList() << 2 << 1
        << 0;
    QTest::newRow("two frames in one chunk, in order")
        << V1Frame(1, 2, 3, 4, Hex("01")) + V1Frame(9, 8, 7, 6, QByteArray()) << kNoConnection
        << QStringList {Msg(1, 2, 3, 4, Hex("01")), Msg(9, 8, 7, 6, QByteArray())} << QStringList()
        << 0 << 2 << 0;
    // The byte at the terminator's place is the F0 of the second frame. It causes the error but is
    // then used as a start byte, so the second frame arrives and nothing counts as discarded.
    QTest::newRow("v1 terminator replaced by a start byte")
        << V1Frame(1, 5, 0, 0x1000, QByteArray()).chopped(1) + V1Frame(2, 6, 0, 0x1000, Hex("33"))
        << kNoConnection << QStringList {Msg(2, 6, 0, 0x1000, Hex("33"))}
        << QStringList {FrameError(0xFFFF)} << 0 << 1 << 0;
    // 0x55 starts no frame, so after the error it is skipped while hunting and counts as the one
    // discarded byte.
    QTest::newRow("v1 wrong terminator is hunted over")
        << V1Frame(1, 5, 0, 0x1000, Hex("AA"), '\x55') + V1Frame(3, 4, 5, 6, Hex("BB")) << 7
        << QStringList {Msg(3, 4, 5, 6, Hex("BB"))} << QStringList {FrameError(7)} << 1 << 1 << 0;
    // Length 2 makes the receiver take AA F7 as the payload, so it finds the F0 of the next frame
    // where the terminator should be. That frame is still read in full, which leaves discarded at
    // 0.
    QTest::newRow("v1 damaged length noticed at the terminator")
        << V1Frame(1, 5, 0, 0x1000, Hex("AA"), '\xF7', 2) + V1Frame(4, 5, 6, 7, Hex("BB")) << 3
        << QStringList {Msg(4, 5, 6, 7, Hex("BB"))} << QStringList {FrameError(3)} << 0 << 1 << 0;
    // Destination and source are widened from 0xFFFF to the 32-bit no-handle value; the method
    // 0xFFFF is passed on unchanged.
    QTest::newRow("v1 0xFFFF handles mean no handle")
        << V1Frame(1, 0xFFFF, 0xFFFF, 0xFFFF, QByteArray()) << kNoConnection
        << QStringList {Msg(1, kNoHandle, kNoHandle, 0xFFFF, QByteArray())} << QStringList() << 0
        << 1 << 0;
    QTest::newRow("v1 handles below 0xFFFF stay")
        << V1Frame(0xFFFF, 0xFFFE, 0, 0xFFFE, Hex("00")) << kNoConnection
        << QStringList {Msg(0xFFFF, 0xFFFE, 0, 0xFFFE, Hex("00"))} << QStringList() << 0 << 1 << 0;
    QTest::newRow("v2 frame") << Hex("F1 00 02 00 00 00 07 00 00 00 03 00 00 10 01 00 00 00 00 F8")
                              << kNoConnection << QStringList {Msg(2, 7, 3, 0x1001, QByteArray())}
                              << QStringList() << 0 << 1 << 0;
    // F7 ends only version-1 frames. Here it is a wrong terminator and, being no start byte, is
    // also discarded.
    QTest::newRow("v2 frame ending in F7")
        << Hex("F1 00 02 00 00 00 07 00 00 00 03 00 00 10 01 00 00 00 00 F7") << 7 << QStringList()
        << QStringList {FrameError(7)} << 1 << 0 << 0;
    QTest::newRow("v2 32-bit fields")
        << V2Frame(0xABCD, 0x12345678, kNoHandle, 0x00011000, Hex("C0 FF EE")) << kNoConnection
        << QStringList {Msg(0xABCD, 0x12345678, kNoHandle, 0x00011000, Hex("C0 FF EE"))}
        << QStringList() << 0 << 1 << 0;
    // Version 2 has room for the full 32-bit no-handle value, so 0xFFFF is an ordinary handle here
    // and must not be widened.
    QTest::newRow("v2 0xFFFF handles stay")
        << V2Frame(1, 0xFFFF, 0xFFFF, 0, QByteArray()) << kNoConnection
        << QStringList {Msg(1, 0xFFFF, 0xFFFF, 0, QByteArray())} << QStringList() << 0 << 1 << 0;
    // The frame counter stays at 0 because it counts messages only, not utility frames.
    QTest::newRow("utility frame")
        << Hex("E0 00 03 42 59 45 E7") << kNoConnection << QStringList {Util(Hex("42 59 45"))}
        << QStringList() << 0 << 0 << 0;
    QTest::newRow("empty utility frame")
        << Hex("E0 00 00 E7") << kNoConnection << QStringList {Util(QByteArray())} << QStringList()
        << 0 << 0 << 0;
    QTest::newRow("utility wrong terminator")
        << Hex("E0 00 01 42 F7") << 7 << QStringList() << QStringList {UtilError(7)} << 1 << 0 << 0;
    QTest::newRow("utility terminator replaced by a start byte")
        << Hex("E0 00 00 E0 00 01 42 E7") << kNoConnection << QStringList {Util(Hex("42"))}
        << QStringList {UtilError(0xFFFF)} << 0 << 0 << 0;
    // Terminators outside a frame are noise like any other byte, so all six are discarded without
    // an error line.
    QTest::newRow("noise only") << Hex("00 F7 F8 E7 FF 7F") << kNoConnection << QStringList()
                                << QStringList() << 6 << 0 << 0;
    // Bytes of a pending frame are neither discarded nor reported; the connection stays in state 3
    // until more arrive.
    QTest::newRow("unfinished v2 frame waits")
        << Hex("F1 00 02 00") << kNoConnection << QStringList() << QStringList() << 0 << 0 << 3;
    QTest::newRow("unfinished utility frame waits")
        << Hex("E0 00 05 01") << kNoConnection << QStringList() << QStringList() << 0 << 0 << 2;
    // 300 is 0x012C and 258 is 0x0102, so both length bytes are nonzero and unequal. Dropping the
    // high byte or swapping the two would give a wrong length.
    const QByteArray long1(300, '\x3C');
    const QByteArray long2(258, '\xC3');
    QTest::newRow("payloads longer than 255 bytes")
        << V1Frame(1, 2, 3, 4, long1) + UtilFrame(long2) << kNoConnection
        << QStringList {Msg(1, 2, 3, 4, long1), Util(long2)} << QStringList() << 0 << 1 << 0;
    // The payload is taken by its length, not by searching for a terminator, so start and end
    // bytes within it have no meaning.
    QTest::newRow("frame bytes inside payloads")
        << V1Frame(1, 2, 3, 4, Hex("F0 F1 E0 F7 F8 E7")) + UtilFrame(Hex("E7 F0 E0"))
            + V2Frame(5, 6, 7, 8, Hex("F8 F1 F7"))
        << kNoConnection
        << QStringList {Msg(1, 2, 3, 4, Hex("F0 F1 E0 F7 F8 E7")), Util(Hex("E7 F0 E0")),
                        Msg(5, 6, 7, 8, Hex("F8 F1 F7"))}
        << QStringList() << 0 << 2 << 0;
    // The noise adds up to 1 + 2 + 1 = 4 discarded bytes, and of the three frames only the two
    // messages are counted.
    QTest::newRow("all kinds with noise between")
        << Hex("00") + V1Frame(1, 2, 3, 4, Hex("05")) + Hex("11 22") + UtilFrame(Hex("06"))
            + V2Frame(7, 8, 9, 10, Hex("0B 0C")) + Hex("33")
        << kNoConnection
        << QStringList {Msg(1, 2, 3, 4, Hex("05")), Util(Hex("06")), Msg(7, 8, 9, 10, Hex("0B 0C"))}
        << QStringList() << 4 << 2 << 0;
}

void tst_FrameCodec::receive()
{
    QFETCH(QByteArray, stream);
    QFETCH(int, connectionId);
    QFETCH(QStringList, events);
    QFETCH(QStringList, errors);
    QFETCH(int, discarded);
    QFETCH(int, frames);
    QFETCH(int, state);

    // Joined in the order Receive uses: events, errors, counters.
    const QStringList expected = events + errors + QStringList {Counters(discarded, frames, state)};
    QCOMPARE(Receive(stream, {}, connectionId), expected);
    QCOMPARE(Receive(stream, OneBytePerCall(stream), connectionId), expected);
    // Includes 0 and the full size, where one of the two chunks is empty.
    for (int cut = 0; cut <= stream.size(); ++cut) {
        const QStringList got = Receive(stream, {cut}, connectionId);
        // Compared by hand first so that the cut is printed only on failure; QCOMPARE then reports
        // the difference and leaves the test.
        if (got != expected) {
            qInfo("chunks split after byte %d", cut);
            QCOMPARE(got, expected);
        }
    }
}

// A long stream of every kind of frame, damaged ones included: the receiver
// must deliver the same whatever the chunk boundaries.
void tst_FrameCodec::chunkBoundaries()
{
    // The fixed seed gives the same payload and the same cuts in every run, so a failure can be
    // repeated.
    QRandomGenerator random(0xF1F0E0);
    const QByteArray bigPayload = RandomBytes(random, 300);
    const QByteArray stream = Hex("12 34") + V1Frame(1, 5, 0, 0x1000, Hex("AA BB"))
        + UtilFrame(Hex("42 59 45")) + V2Frame(2, 7, 3, 0x1001, QByteArray())
        + V1Frame(3, 0xFFFF, 1, 2, Hex("01"), '\x55')
        + V2Frame(4, 0x12345678, kNoHandle, 0x11000, Hex("C0 FF EE"), '\xF7')
        + UtilFrame(Hex("01 02"), '\xF8')
        // Too long for a version-2 frame; its header holds a utility frame that
        // must not be found, because hunting resumes after the length field.
        + V2Header(9, 0xE00000E7, 0, 0, ZKNET_FRAME_V2_MAX_PAYLOAD + 1)
        + V1Frame(0xFFFF, 0xFFFE, 0xFFFF, 0xFFFF, Hex("F0 F7 E0 F1 F8 E7 00 01"))
        + V1Frame(5, 1, 1, 1, QByteArray()).chopped(1) + V1Frame(6, 1, 1, 1, Hex("66"))
        + V2Frame(7, 0xF0F1E0E7, 0xF7F8, 0xE0, bigPayload) + UtilFrame(QByteArray()) + Hex("F1 00");

    // The frames with ids 3, 4, 5 and 9 and the utility frame with payload 01 02 are damaged, so
    // they are missing here. The source 0xFFFF of the fourth entry arrives as no handle because
    // that frame is version 1.
    const QStringList events {
        Msg(1, 5, 0, 0x1000, Hex("AA BB")),
        Util(Hex("42 59 45")),
        Msg(2, 7, 3, 0x1001, QByteArray()),
        Msg(0xFFFF, 0xFFFE, kNoHandle, 0xFFFF, Hex("F0 F7 E0 F1 F8 E7 00 01")),
        Msg(6, 1, 1, 1, Hex("66")),
        Msg(7, 0xF0F1E0E7, 0xF7F8, 0xE0, bigPayload),
        Util(QByteArray()),
    };
    // The result for the uncut stream is checked in detail first and then serves as the reference
    // for all other cuts.
    const QStringList whole = Receive(stream, {});
    QCOMPARE(whole.mid(0, events.size()), events);
    // Cuts out the part between the events and the counters line: with 7 events and 5 errors the
    // list has 13 entries, and this is mid(7, 5).
    const QStringList errors = whole.mid(events.size(), whole.size() - events.size() - 1);
    QCOMPARE(errors.size(), 5);
    QCOMPARE(errors.mid(0, 3),
             QStringList({FrameError(0xFFFF), FrameError(0xFFFF), UtilError(0xFFFF)}));
    // The fourth error belongs to the header with the excessive length; only its prefix is
    // checked, not its wording.
    QVERIFY2(errors.at(3).startsWith(QLatin1String("ERROR: ")), qPrintable(errors.at(3)));
    QCOMPARE(errors.at(4), FrameError(0xFFFF));
    // The three wrong terminators are hunted over; the unfinished frame waits.
    QCOMPARE(whole.last(), Counters(5, 5, 3));

    QCOMPARE(Receive(stream, OneBytePerCall(stream)), whole);
    for (int cut = 0; cut <= stream.size(); ++cut) {
        const QStringList got = Receive(stream, {cut});
        if (got != whole) {
            qInfo("chunks split after byte %d", cut);
            QCOMPARE(got, whole);
        }
    }
    // Each round uses 2 to 39 cuts, which also covers frames spread over several chunks, something
    // a single cut cannot do.
    for (int round = 0; round < 300; ++round) {
        const QList<int> cuts = RandomCuts(random, int(stream.size()), random.bounded(2, 40));
        const QStringList got = Receive(stream, cuts);
        if (got != whole) {
            qInfo() << "chunks split at" << cuts;
            QCOMPARE(got, whole);
        }
    }
}

void tst_FrameCodec::v2PayloadCap_data()
{
    QTest::addColumn<quint32>("length");
    QTest::addColumn<bool>("accepted");

    // The smallest length that does not fit in 16 bits; a receiver that kept only the low half
    // would see 0.
    QTest::newRow("above 16 bits") << quint32(0x10000) << true;
    QTest::newRow("at the limit") << quint32(ZKNET_FRAME_V2_MAX_PAYLOAD) << true;
    QTest::newRow("one above the limit") << quint32(ZKNET_FRAME_V2_MAX_PAYLOAD + 1) << false;
    // As a signed 32-bit number this would be -1, so a signed comparison with the limit would
    // wrongly let it pass.
    QTest::newRow("largest length field") << quint32(0xFFFFFFFF) << false;
}

void tst_FrameCodec::v2PayloadCap()
{
    QFETCH(quint32, length);
    QFETCH(bool, accepted);

    // The header holds a whole utility frame (E0 00 00 E7 as the destination):
    // a receiver that hunted again inside the header would find it.
    const QByteArray header = V2Header(2, 0xE00000E7, 0, 0, length);
    const QByteArray next = V1Frame(1, 5, 0, 0x1000, Hex("AA BB"));
    QRandomGenerator random(length);
    // Built only for accepted lengths; the largest row would otherwise ask for almost 4 GiB.
    const QByteArray payload = accepted ? RandomBytes(random, int(length)) : QByteArray();
    // A refused frame is only its header, followed directly by the next frame. If the receiver
    // waited for the announced payload, it would swallow that frame.
    const QByteArray stream = header + (accepted ? payload + '\xF8' : QByteArray()) + next;

    // Only the two extremes are run, since trying every cut of a stream this long would take far
    // too many passes.
    const QList<QList<int>> plans {{}, OneBytePerCall(stream)};
    for (const QList<int> &cuts : plans) {
        std::vector<ULONG> capacities;
        const QStringList got = Receive(stream, cuts, 4, &capacities);
        if (accepted) {
            QCOMPARE(got,
                     QStringList({Msg(2, 0xE00000E7, 0, 0, payload),
                                  Msg(1, 5, 0, 0x1000, Hex("AA BB")), Counters(0, 2, 0)}));
        } else {
            // One error line, the frame dropped, the next frame found at once.
            QCOMPARE(got.size(), 3);
            // Also shows that the utility frame hidden in the destination was not found, since it
            // would have been an extra event.
            QCOMPARE(got.at(0), Msg(1, 5, 0, 0x1000, Hex("AA BB")));
            QVERIFY2(got.at(1).startsWith(QLatin1String("ERROR: ")), qPrintable(got.at(1)));
            QCOMPARE(got.at(2), Counters(0, 1, 0));
        }
        // The receiver keeps its message buffer between frames, so a buffer enlarged for a refused
        // length would show up in the capacity of the next message.
        for (ULONG capacity : capacities)
            QVERIFY2(capacity <= ZKNET_FRAME_V2_MAX_PAYLOAD, qPrintable(QString::number(capacity)));
    }
}

void tst_FrameCodec::receiveMessageKeepsItsBuffer()
{
    cRecordingConnection connection;
    // The largest payload comes first, so the later frames of 2, 1 and 0 bytes fit into the buffer
    // it needed. The version-2 frame shows that both versions share that buffer.
    connection.Feed(V1Frame(1, 2, 3, 4, QByteArray(100, 'x')) + V1Frame(1, 2, 3, 4, Hex("01 02"))
                    + V2Frame(5, 6, 7, 8, Hex("03")) + V1Frame(1, 2, 3, 4, QByteArray()));
    QCOMPARE(connection.mEvents,
             QStringList({Msg(1, 2, 3, 4, QByteArray(100, 'x')), Msg(1, 2, 3, 4, Hex("01 02")),
                          Msg(5, 6, 7, 8, Hex("03")), Msg(1, 2, 3, 4, QByteArray())}));
    // Checked before the loop, which indexes four entries.
    QCOMPARE(connection.mMessageBuffers.size(), size_t(4));
    for (size_t i = 1; i < 4; ++i) {
        QCOMPARE(connection.mMessageBuffers[i], connection.mMessageBuffers[0]);
        // The capacity stays at 100 although the payloads are shorter: it describes the buffer,
        // not the message.
        QCOMPARE(connection.mMessageCapacities[i], ULONG(100));
    }
}

void tst_FrameCodec::utilityBufferOnlyGrows()
{
    cRecordingConnection connection;
    // The sizes 100, 10, 0, 200, 150 make the buffer grow at the first and fourth frame only. The
    // addresses before and after the second growth are not compared, as a new allocation may lie
    // anywhere.
    connection.Feed(UtilFrame(QByteArray(100, 'a')));
    connection.Feed(UtilFrame(QByteArray(10, 'b')));
    connection.Feed(UtilFrame(QByteArray()));
    connection.Feed(UtilFrame(QByteArray(200, 'c')));
    connection.Feed(UtilFrame(QByteArray(150, 'd')));
    QCOMPARE(connection.mEvents,
             QStringList({Util(QByteArray(100, 'a')), Util(QByteArray(10, 'b')), Util(QByteArray()),
                          Util(QByteArray(200, 'c')), Util(QByteArray(150, 'd'))}));
    QCOMPARE(connection.mUtilBuffers.size(), size_t(5));
    // The 100-byte buffer serves the smaller frames; the 200-byte one the last.
    QCOMPARE(connection.mUtilBuffers[1], connection.mUtilBuffers[0]);
    QCOMPARE(connection.mUtilBuffers[2], connection.mUtilBuffers[0]);
    QCOMPARE(connection.mUtilBuffers[4], connection.mUtilBuffers[3]);
    QCOMPARE(connection.mFramesReceived, ULONG(0));
}

void tst_FrameCodec::invalidStateSkipsBytes()
{
    cRecordingConnection connection;
    // A number the receiver has no case for, set directly in the member because no input leads
    // there.
    connection.mReceivingMessageType = 9;
    const QStringList errors = CaptureTraceMessages([&] { connection.Feed(Hex("F0 00 01")); });
    // One error per byte fed: three bytes, three lines. The F0 is not taken as a start byte in
    // this state.
    QCOMPARE(errors, QStringList(3, QStringLiteral("ERROR: Invalid mReceivingMessageType")));
    // The receiver does not leave the invalid state by itself, and the bytes it passes over are
    // not counted as discarded.
    QCOMPARE(connection.mReceivingMessageType, 9);
    QCOMPARE(connection.mDiscardedBytes, ULONG(0));
    QVERIFY(connection.mEvents.isEmpty());

    // Once the state is set back to hunting, the same connection reads frames again.
    connection.mReceivingMessageType = cConnectionBase::eReceiveHunting;
    connection.Feed(V1Frame(1, 2, 3, 4, Hex("05")));
    QCOMPARE(connection.mEvents, QStringList {Msg(1, 2, 3, 4, Hex("05"))});
}

void tst_FrameCodec::write_data()
{
    QTest::addColumn<quint16>("id");
    QTest::addColumn<quint32>("destination");
    QTest::addColumn<quint32>("source");
    QTest::addColumn<quint32>("method");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QByteArray>("v1"); // empty: refused
    QTest::addColumn<QByteArray>("v2");

    // The 32-bit no-handle value is shortened to FF FF in version 1 and written in full in version
    // 2.
    QTest::newRow("no-handle destination")
        << quint16(1) << kNoHandle << quint32(2) << quint32(4096) << Hex("01")
        << Hex("F0 00 01 FF FF 00 02 10 00 00 01 01 F7")
        << Hex("F1 00 01 FF FF FF FF 00 00 00 02 00 00 10 00 00 00 00 01 01 F8");
    // With no payload, only the overhead is left: 12 bytes for version 1 and 20 for version 2.
    QTest::newRow("empty message without buffer")
        << quint16(0) << quint32(0) << quint32(0) << quint32(0) << QByteArray()
        << Hex("F0 00 00 00 00 00 00 00 00 00 00 F7")
        << Hex("F1 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 F8");
    // In version 1 the handle 0xFFFF gives the same bytes as no handle, so the two cannot be told
    // apart when read back; version 2 writes 00 00 FF FF.
    QTest::newRow("16-bit maxima")
        << quint16(0xFFFF) << quint32(0xFFFF) << quint32(0xFFFE) << quint32(0xFFFF) << Hex("AA BB")
        << Hex("F0 FF FF FF FF FF FE FF FF 00 02 AA BB F7")
        << Hex("F1 FF FF 00 00 FF FF 00 00 FF FE 00 00 FF FF 00 00 00 02 AA BB F8");
    QTest::newRow("no-handle source")
        << quint16(0x1234) << quint32(3) << kNoHandle << quint32(0x1234) << Hex("00")
        << V1Frame(0x1234, 3, 0xFFFF, 0x1234, Hex("00"))
        << V2Frame(0x1234, 3, kNoHandle, 0x1234, Hex("00"));
    // 0x10000 is the first value that version 1 cannot hold. It must be refused, since cutting it
    // to 16 bits would address handle 0.
    QTest::newRow("destination above 16 bits")
        << quint16(1) << quint32(0x10000) << quint32(2) << quint32(3) << Hex("01") << QByteArray()
        << V2Frame(1, 0x10000, 2, 3, Hex("01"));
    QTest::newRow("source above 16 bits")
        << quint16(1) << quint32(2) << quint32(0x12345678) << quint32(3) << Hex("01")
        << QByteArray() << V2Frame(1, 2, 0x12345678, 3, Hex("01"));
    // Only the exact no-handle value has a short form; the value just below it is refused like any
    // other large handle.
    QTest::newRow("source 0xFFFFFFFE")
        << quint16(1) << quint32(2) << quint32(0xFFFFFFFE) << quint32(3) << QByteArray()
        << QByteArray() << V2Frame(1, 2, 0xFFFFFFFE, 3, QByteArray());
    QTest::newRow("method above 16 bits")
        << quint16(1) << quint32(2) << quint32(3) << quint32(0x10000) << Hex("01") << QByteArray()
        << V2Frame(1, 2, 3, 0x10000, Hex("01"));
    // The short form applies to handles only, so the same bit pattern in the method makes version
    // 1 refuse the message.
    QTest::newRow("method 0xFFFFFFFF is not a handle")
        << quint16(1) << quint32(2) << quint32(3) << quint32(0xFFFFFFFF) << Hex("01")
        << QByteArray() << V2Frame(1, 2, 3, 0xFFFFFFFF, Hex("01"));
    const QByteArray largest(int(ZKNET_FRAME_V1_MAX_PAYLOAD), '\x5A');
    QTest::newRow("largest v1 payload")
        << quint16(1) << quint32(2) << quint32(3) << quint32(4) << largest
        << V1Frame(1, 2, 3, 4, largest) << V2Frame(1, 2, 3, 4, largest);
    const QByteArray tooLarge(int(ZKNET_FRAME_V1_MAX_PAYLOAD) + 1, '\x5A');
    QTest::newRow("payload above 65535 bytes")
        << quint16(1) << quint32(2) << quint32(3) << quint32(4) << tooLarge << QByteArray()
        << V2Frame(1, 2, 3, 4, tooLarge);
}

void tst_FrameCodec::write()
{
    QFETCH(quint16, id);
    QFETCH(quint32, destination);
    QFETCH(quint32, source);
    QFETCH(quint32, method);
    QFETCH(QByteArray, payload);
    QFETCH(QByteArray, v1);
    QFETCH(QByteArray, v2);

    const cZKNetMessage message = MakeMessage(id, destination, source, method, payload);
    // Guard bytes after the frame show a writer that goes beyond it.
    constexpr int kGuard = 16;
    // Fills the whole buffer in advance, so untouched bytes can be recognized both after the frame
    // and after a refusal.
    const char kFill = '\xA5';

    QByteArray out(payload.size() + int(ZKNET_FRAME_V1_OVERHEAD) + kGuard, kFill);
    bool written = false;
    const QStringList errors = CaptureTraceMessages([&] {
        written
            = cConnectionBase::BuildZKNetMessageV1(message, reinterpret_cast<UBYTE *>(out.data()));
    });
    // An empty entry can stand for a refusal because a real version-1 frame has at least 12 bytes.
    if (v1.isEmpty()) {
        QVERIFY(!written);
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors.at(0).startsWith(QLatin1String("ERROR: ")), qPrintable(errors.at(0)));
        QVERIFY(out == QByteArray(out.size(), kFill)); // nothing written
    } else {
        QVERIFY(written);
        QCOMPARE(errors, QStringList());
        // Compares the size computed from the overhead constant with the real frame, so the
        // constant is checked along with the writer.
        QCOMPARE(out.size() - kGuard, v1.size());
        QVERIFY(out.left(v1.size()) == v1);
        QCOMPARE(out.mid(v1.size()), QByteArray(kGuard, kFill));
    }

    // A freshly filled buffer, so nothing left by the version-1 writer can pass as output. The
    // version-2 writer reports no result and has to handle every row.
    out = QByteArray(payload.size() + int(ZKNET_FRAME_V2_OVERHEAD) + kGuard, kFill);
    const QStringList v2Errors = CaptureTraceMessages([&] {
        cConnectionBase::BuildZKNetMessageV2(message, reinterpret_cast<UBYTE *>(out.data()));
    });
    QCOMPARE(v2Errors, QStringList());
    QCOMPARE(out.size() - kGuard, v2.size());
    QVERIFY(out.left(v2.size()) == v2);
    QCOMPARE(out.mid(v2.size()), QByteArray(kGuard, kFill));
}

void tst_FrameCodec::roundTrip_data()
{
    QTest::addColumn<int>("version");
    QTest::newRow("version 1") << 1;
    QTest::newRow("version 2") << 2;
}

// Random messages written by the writers, with utility frames between them, and
// read back in random chunks.
void tst_FrameCodec::roundTrip()
{
    QFETCH(int, version);

    QRandomGenerator random(20260417 + version);
    // One draw in eight gives no handle and one gives an edge value: 0xFFFF for version 1, any
    // 32-bit number for version 2. The rest stay below 0xFFFF or 0x20000, so version 1 never gets
    // a handle it would refuse.
    const auto handle = [&]() -> quint32 {
        switch (random.bounded(8)) {
        case 0:
            return kNoHandle;
        case 1:
            return version == 1 ? 0xFFFF : random.generate();
        default:
            return random.bounded(version == 1 ? 0xFFFF : 0x20000);
        }
    };
    // On a version-1 connection 0xFFFF and 0xFFFFFFFF both mean "no handle".
    const auto received
        = [&](quint32 value) { return version == 1 && value == 0xFFFF ? kNoHandle : value; };

    QByteArray stream;
    QStringList expected;
    int messages = 0;
    for (int i = 0; i < 400; ++i) {
        if (random.bounded(6) == 0) {
            const QByteArray payload = RandomBytes(random, random.bounded(40));
            stream += UtilFrame(payload);
            expected += Util(payload);
        }
        int size = random.bounded(24);
        // Mostly payloads have 0 to 23 bytes; i = 7, 57, 107 and so on up to 357 get 64 to 4999
        // bytes.
        if (i % 50 == 7)
            size = random.bounded(64, 5000);
        // One message has the largest version-1 payload or, for version 2, a length that needs
        // more than 16 bits.
        if (i == 200)
            size = version == 1 ? int(ZKNET_FRAME_V1_MAX_PAYLOAD) : 300000;
        const QByteArray payload = RandomBytes(random, size);
        const quint16 id = quint16(random.bounded(0x10000));
        const quint32 destination = handle();
        const quint32 source = handle();
        // Version-1 methods are limited to 16 bits because the writer would refuse larger ones.
        const quint32 method = version == 1 ? random.bounded(0x10000) : random.generate();
        const cZKNetMessage message = MakeMessage(id, destination, source, method, payload);

        // Exactly as long as the frame has to be. If the writer produced fewer bytes, the leftover
        // ones would enter the stream and upset the expected events or counters.
        QByteArray frame(
            size + int(version == 1 ? ZKNET_FRAME_V1_OVERHEAD : ZKNET_FRAME_V2_OVERHEAD),
            Qt::Uninitialized);
        UBYTE *out = reinterpret_cast<UBYTE *>(frame.data());
        if (version == 1)
            QVERIFY(cConnectionBase::BuildZKNetMessageV1(message, out));
        else
            cConnectionBase::BuildZKNetMessageV2(message, out);
        stream += frame;
        // The expectation holds the handles as the receiver reports them, not as they were given
        // to the writer.
        expected += Msg(id, received(destination), received(source), method, payload);
        ++messages;
    }

    // Only messages are counted, not the utility frames between them, and no byte may be
    // discarded.
    expected += Counters(0, messages, 0);
    QCOMPARE(Receive(stream, {}), expected);
    for (int round = 0; round < 5; ++round) {
        QList<int> cuts;
        // Steps of 1 to 1499 bytes keep the cuts ascending without sorting, and no chunk is empty.
        for (int at = random.bounded(1, 1500); at < stream.size(); at += random.bounded(1, 1500))
            cuts.append(at);
        QCOMPARE(Receive(stream, cuts), expected);
    }
}

// Creates a main function without an application object, which these tests do not need. The moc
// output is included below because the Q_OBJECT class is defined in a source file, not in a
// header.
QTEST_APPLESS_MAIN(tst_FrameCodec)
#include "tst_framecodec.moc"

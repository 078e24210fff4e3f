/*
 * Checks how cZKNetMessage manages its buffer and reads and writes values in it. The tests create
 * their own messages and look straight at mData, mLength and mCapacity, so they pin down when a
 * buffer is kept, when it is replaced and how large the new one is. Two table-driven tests cover
 * the growth rule and assignment; the rest walk through one sequence of calls. The last two fix
 * the byte layout of numbers and texts, comparing raw bytes as well as values read back.
 */
#include "ZKNetMessage.h"

#include <QtTest/QtTest>

#include <vector>

namespace {

// Returns a copy, so the result stays valid after the message reallocates or changes its buffer.
// Nothing is checked here: from + count must lie within the allocated bytes.
QByteArray Bytes(const cZKNetMessage &message, ULONG from, ULONG count)
{
    return QByteArray(reinterpret_cast<const char *>(message.mData + from), int(count));
}

// Writes rising values over the current length, so a lost or shifted byte shows up in a
// comparison. The cast wraps after 255, and a message of length 0, which may have no buffer, is
// left untouched.
void Fill(cZKNetMessage &message, UBYTE first)
{
    for (ULONG i = 0; i < message.mLength; ++i)
        message.mData[i] = UBYTE(first + i);
}

} // namespace

class tst_ZKNetMessage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void defaults();
    void sizedConstructor();
    void setLengthReplacesOrReuses();
    void growthRule_data();
    void growthRule();
    void growingOperationsKeepContents();
    void growthSequence();
    void assignment_data();
    void assignment();
    void copyIsDeep();
    void adoptBuffer();
    void byteAccessors();
    void texts();
};

void tst_ZKNetMessage::defaults()
{
    const cZKNetMessage message;
    QCOMPARE(message.mLength, 0u);
    QCOMPARE(message.mCapacity, 0u);
    QVERIFY(message.mData == nullptr);
    QCOMPARE(message.mConnectionId, UWORD(0xFFFF));
    QCOMPARE(message.mDestination, 0xFFFFFFFFu);
    QCOMPARE(message.mSource, 0xFFFFFFFFu);
    QCOMPARE(message.mMethod, 0u);
}

void tst_ZKNetMessage::sizedConstructor()
{
    // A size of 0 allocates nothing and gives the same state as the default constructor.
    const cZKNetMessage empty(0);
    QVERIFY(empty.mData == nullptr);
    QCOMPARE(empty.mCapacity, 0u);
    QCOMPARE(empty.mConnectionId, UWORD(0xFFFF));

    const cZKNetMessage sized(40);
    QVERIFY(sized.mData != nullptr);
    QCOMPARE(sized.mLength, 40u);
    QCOMPARE(sized.mCapacity, 40u);
    QCOMPARE(sized.mDestination, 0xFFFFFFFFu);
}

void tst_ZKNetMessage::setLengthReplacesOrReuses()
{
    cZKNetMessage message(8);
    Fill(message, 1);
    const UBYTE *buffer = message.mData;

    // Smaller or equal: the buffer and its bytes stay.
    QCOMPARE(message.SetLength(0), 0u);
    QVERIFY(message.mData == buffer);
    QCOMPARE(message.mCapacity, 8u);
    // Going back up to the old capacity of 8 still needs no new buffer, so the bytes written
    // before SetLength(0) are visible again.
    QCOMPARE(message.SetLength(8), 8u);
    QCOMPARE(Bytes(message, 0, 8), QByteArray("\x01\x02\x03\x04\x05\x06\x07\x08"));

    // Larger: exactly the asked size, old bytes not kept.
    QCOMPARE(message.SetLength(100), 100u);
    QCOMPARE(message.mCapacity, 100u);
    QCOMPARE(message.mLength, 100u);
}

// When more room is needed, the new capacity is the larger of the request and the old capacity
// plus a step. The step is 16 below 64 and a quarter of the capacity from 64 on. Rows need
// required >= capacity, because growthRule subtracts the two as unsigned numbers.
void tst_ZKNetMessage::growthRule_data()
{
    QTest::addColumn<ULONG>("capacity");
    QTest::addColumn<ULONG>("required");
    QTest::addColumn<ULONG>("expected");

    QTest::newRow("from 0 adds 16") << 0u << 1u << 16u;
    QTest::newRow("from 63 adds 16") << 63u << 64u << 79u;
    QTest::newRow("from 64 adds a quarter") << 64u << 65u << 80u;
    QTest::newRow("from 100 adds 25") << 100u << 101u << 125u;
    QTest::newRow("large request is exact") << 10u << 200u << 200u;
    // The step from 100 would give 125, one less than asked, so the request itself wins.
    QTest::newRow("just above the step is exact") << 100u << 126u << 126u;
    QTest::newRow("enough already") << 100u << 100u << 100u;
}

// Runs the same row through Reserve, Extend, ReserveExtra and Resize, which must all arrive at the
// same capacity. The sized constructor sets length and capacity alike, so required - capacity is
// also the number of bytes beyond the length.
void tst_ZKNetMessage::growthRule()
{
    QFETCH(ULONG, capacity);
    QFETCH(ULONG, required);
    QFETCH(ULONG, expected);

    cZKNetMessage message(capacity);
    message.Reserve(required);
    QCOMPARE(message.mCapacity, expected);
    QCOMPARE(message.mLength, capacity); // Reserve leaves the length alone

    cZKNetMessage extended(capacity);
    extended.Extend(required - capacity);
    QCOMPARE(extended.mCapacity, expected);
    QCOMPARE(extended.mLength, required);

    cZKNetMessage extra(capacity);
    QVERIFY(extra.ReserveExtra(required - capacity));
    QCOMPARE(extra.mCapacity, expected);

    cZKNetMessage resized(capacity);
    resized.Resize(required);
    QCOMPARE(resized.mCapacity, expected);
    QCOMPARE(resized.mLength, required);
    // Spare room is capacity minus length: growing from 100 to 101 gives 125 - 101 = 24.
    QCOMPARE(resized.GetSpareCapacity(), expected - required);
}

void tst_ZKNetMessage::growingOperationsKeepContents()
{
    cZKNetMessage message(10);
    Fill(message, 0x20);
    // Taken as a copy before the first growth, since the operations below may move the buffer.
    const QByteArray before = Bytes(message, 0, 10);

    message.Extend(5);
    QCOMPARE(Bytes(message, 0, 10), before);
    message.Reserve(300);
    QCOMPARE(Bytes(message, 0, 10), before);
    // Extra room counts from the length of 15, so at least 1015 bytes are needed and the 300
    // reserved do not suffice.
    message.ReserveExtra(1000);
    QCOMPARE(message.mLength, 15u);
    QCOMPARE(Bytes(message, 0, 10), before);

    message.Resize(4); // shrinking keeps the first bytes
    QCOMPARE(Bytes(message, 0, 4), before.left(4));
    message.Resize(2000);
    QCOMPARE(Bytes(message, 0, 4), before.left(4));
}

void tst_ZKNetMessage::growthSequence()
{
    cZKNetMessage message;
    std::vector<ULONG> capacities;
    for (int i = 0; i < 125; ++i) {
        message.Extend(1);
        if (capacities.empty() || capacities.back() != message.mCapacity)
            capacities.push_back(message.mCapacity);
    }
    // Steps of 16 lead up to 64, then quarters follow: 64 + 16 = 80, 80 + 20 = 100, 100 + 25 =
    // 125. The 125th byte just fits, so no eighth capacity appears.
    QCOMPARE(capacities, (std::vector<ULONG> {16, 32, 48, 64, 80, 100, 125}));
}

void tst_ZKNetMessage::assignment_data()
{
    QTest::addColumn<ULONG>("targetCapacity");
    QTest::addColumn<ULONG>("sourceLength");
    QTest::addColumn<ULONG>("expectedCapacity");

    QTest::newRow("small into large keeps capacity") << 100u << 5u << 100u;
    QTest::newRow("large into small reallocates exactly") << 100u << 200u << 200u;
    // Assignment does not use the growth rule, which would give 16 here instead of 7.
    QTest::newRow("into an empty message") << 0u << 7u << 7u;
    QTest::newRow("empty source") << 30u << 0u << 30u;
}

void tst_ZKNetMessage::assignment()
{
    QFETCH(ULONG, targetCapacity);
    QFETCH(ULONG, sourceLength);
    QFETCH(ULONG, expectedCapacity);

    cZKNetMessage source(sourceLength);
    Fill(source, 0x41);
    // These four values differ from the defaults, so the target can only show them if assignment
    // copies them along with the bytes.
    source.mConnectionId = 3;
    source.mDestination = 44;
    source.mSource = 55;
    source.mMethod = PARAMETER_BASE + 2;

    cZKNetMessage target(targetCapacity);
    target = source;
    QCOMPARE(target.mCapacity, expectedCapacity);
    QCOMPARE(target.mLength, sourceLength);
    QCOMPARE(target.mConnectionId, UWORD(3));
    QCOMPARE(target.mDestination, 44u);
    QCOMPARE(target.mSource, 55u);
    QCOMPARE(target.mMethod, PARAMETER_BASE + 2);
    if (sourceLength)
        QCOMPARE(Bytes(target, 0, sourceLength), Bytes(source, 0, sourceLength));

    // The reference makes this a real self-assignment without the compiler warning that target =
    // target can bring.
    const cZKNetMessage &same = target;
    target = same; // self-assignment keeps everything
    QCOMPARE(target.mLength, sourceLength);
    if (sourceLength)
        QCOMPARE(Bytes(target, 0, sourceLength), Bytes(source, 0, sourceLength));
}

void tst_ZKNetMessage::copyIsDeep()
{
    cZKNetMessage source(6);
    Fill(source, 9);
    source.mMethod = 300;
    // Raises the capacity to 64 while the length stays 6, so the copy below can show which of the
    // two it follows.
    source.Reserve(64);

    cZKNetMessage copy(source);
    QCOMPARE(copy.mCapacity, 6u); // exactly the length, not the source's capacity
    QVERIFY(copy.mData != source.mData);
    QCOMPARE(Bytes(copy, 0, 6), Bytes(source, 0, 6));
    QCOMPARE(copy.mMethod, 300u);
    source.mData[0] = 0xEE;
    QCOMPARE(copy.mData[0], UBYTE(9));

    const cZKNetMessage emptyCopy {cZKNetMessage()};
    QVERIFY(emptyCopy.mData == nullptr);
}

void tst_ZKNetMessage::adoptBuffer()
{
    cZKNetMessage message(4);
    UBYTE *data = new UBYTE[3] {7, 8, 9};
    // The message takes over the array itself in place of its 4-byte buffer, and both length and
    // capacity become 3.
    message.AdoptBuffer(data, 3, true);
    QVERIFY(message.mData == data);
    QCOMPARE(message.mLength, 3u);
    QCOMPARE(message.mCapacity, 3u);
    QCOMPARE(message.GetUBYTE(2), UBYTE(9));
}

// Numbers are stored with the high byte first. The Put methods take the value first and the offset
// second.
void tst_ZKNetMessage::byteAccessors()
{
    cZKNetMessage message(16);
    message.PutUWORD(0x1234, 0);
    QCOMPARE(Bytes(message, 0, 2), QByteArray("\x12\x34"));
    QCOMPARE(message.GetUWORD(0), UWORD(0x1234));

    message.PutULONG(1, 4);
    // The explicit length is needed because the literal starts with a zero byte, where QByteArray
    // would otherwise stop.
    QCOMPARE(Bytes(message, 4, 4), QByteArray("\x00\x00\x00\x01", 4));
    QCOMPARE(message.GetULONG(4), 1u);

    message.PutUBYTE(0xFF, 8);
    message.PutUBYTE(0xFE, 9);
    // The bytes FF FE form 0xFFFE, which is -2 as a signed word, while FF alone is -1 as a signed
    // byte.
    QCOMPARE(message.GetSWORD(8), SWORD(-2));
    QCOMPARE(message.GetSBYTE(8), SBYTE(-1));
    QCOMPARE(message.GetUBYTE(9), UBYTE(0xFE));

    message.PutSLONG(-2, 10); // unaligned
    QCOMPARE(Bytes(message, 10, 4), QByteArray("\xFF\xFF\xFF\xFE"));
    QCOMPARE(message.GetSLONG(10), SLONG(-2));
    QCOMPARE(message.GetULONG(10), 0xFFFFFFFEu);

    // The word fills bytes 14 and 15, the last two of the 16.
    message.PutSWORD(-300, 14);
    QCOMPARE(message.GetSWORD(14), SWORD(-300));
    message.PutSBYTE(-128, 15);
    QCOMPARE(message.GetSBYTE(15), SBYTE(-128));
}

void tst_ZKNetMessage::texts()
{
    const QString eAcute = QString(QChar(0x00E9));
    // The size counts UTF-8 bytes plus the closing zero: C3 A9 and 00 make 3, and a null string
    // still needs 1.
    QCOMPARE(cZKNetMessage::GetQStringSize(eAcute), 3u);
    QCOMPARE(cZKNetMessage::GetQStringSize(QString()), 1u);

    cZKNetMessage message(32);
    message.PutString("Mixer", 1);
    QCOMPARE(QByteArray(message.GetString(1)), QByteArray("Mixer"));
    // Five letters from offset 1 fill bytes 1 to 5, so the closing zero is at 6.
    QCOMPARE(message.GetUBYTE(6), UBYTE(0));

    const QString text = QStringLiteral("H") + eAcute;
    message.PutQString(text, 10);
    QCOMPARE(Bytes(message, 10, 4), QByteArray("H\xC3\xA9\x00", 4));
    QCOMPARE(QString::fromUtf8(message.GetString(10)), text);
}

QTEST_APPLESS_MAIN(tst_ZKNetMessage)
#include "tst_zknetmessage.moc"

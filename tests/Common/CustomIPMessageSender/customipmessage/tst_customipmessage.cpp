/*
 * Checks how a custom IP record is written to and read from a message. On the wire it is a
 * protocol byte, 16 address bytes and a port with the high byte first, 19 bytes in all, then a
 * length and the data. Version 1 has a one-byte length and version 2 a two-byte one; writing uses
 * the two-byte form. The helpers build such bytes by hand, so the expected layout does not depend
 * on the code under test. Both directions take a position that they move forward as they go.
 */
#include "CustomIPMessage.h"
#include "TraceCapture.h"

#include <QtTest/QtTest>

#include <cstring>

namespace {

cZKNetMessage MessageOf(const QByteArray &bytes)
{
    cZKNetMessage message;
    message.SetLength(ULONG(bytes.size()));
    if (!bytes.isEmpty())
        std::memcpy(message.mData, bytes.constData(), size_t(bytes.size()));
    return message;
}

// Copies the bytes out, so the result stays valid after the message is gone.
QByteArray BytesOf(const cZKNetMessage &message)
{
    return QByteArray(reinterpret_cast<const char *>(message.mData), int(message.mLength));
}

// Builds the 19 bytes shared by both forms. The address must not exceed 16 characters, since it is
// copied into the field without a check; the rest of the field stays zero. Port 5000 = 0x1388
// becomes 0x13, 0x88.
QByteArray Header(UBYTE protocol, const char *address, UWORD port)
{
    QByteArray bytes(1, char(protocol));
    QByteArray field(16, '\0');
    std::memcpy(field.data(), address, std::strlen(address));
    bytes += field;
    bytes += char(port >> 8);
    bytes += char(port & 0xFF);
    return bytes;
}

} // namespace

class tst_CustomIPMessage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void longFormBytes();
    void roundTripThroughBothForms_data();
    void roundTripThroughBothForms();
    void refusedRecords_data();
    void refusedRecords();
    void writingNeedsRoom();
};

void tst_CustomIPMessage::longFormBytes()
{
    sCustomIPMessageLong record;
    std::strcpy(record.mAddress, "192.0.2.20");
    record.mPort = 5000;
    record.mProtocol = sCustomIPMessageLong::kProtocolUDP;
    record.mLength = 2;
    record.mData[0] = 0x41;
    record.mData[1] = 0x42;

    cZKNetMessage message;
    // Three bytes that belong to something else, then the record: 19 header bytes, 2 for the
    // length and 2 of data make 23.
    message.SetLength(3 + 23);
    std::memset(message.mData, 0xEE, message.mLength);
    int position = 3;
    QVERIFY(record.ToMessage(message, position));
    QCOMPARE(position, 3 + 23);
    QCOMPARE(BytesOf(message).mid(3),
             Header(1, "192.0.2.20", 5000) + QByteArray::fromHex("0002") + "AB");
    // The filler ahead of the start position must survive, which shows that writing begins at the
    // position and not at the start of the message.
    QCOMPARE(BytesOf(message).left(3), QByteArray(3, '\xEE'));
}

void tst_CustomIPMessage::roundTripThroughBothForms_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<QByteArray>("wire");
    QTest::addColumn<QByteArray>("data");

    QTest::newRow("long form") << 2
                               << Header(0, "127.0.0.1", 80) + QByteArray::fromHex("0003") + "xyz"
                               << QByteArray("xyz");
    QTest::newRow("long form, empty")
        << 2 << Header(1, "127.0.0.2", 1) + QByteArray::fromHex("0000") << QByteArray();
    QTest::newRow("short form") << 1
                                << Header(1, "127.0.0.1", 9) + QByteArray::fromHex("04") + "midi"
                                << QByteArray("midi");
    // 0x03E8 is 1000, the largest length the long form accepts.
    QTest::newRow("long form, 1000 bytes")
        << 2 << Header(0, "127.0.0.1", 7) + QByteArray::fromHex("03E8") + QByteArray(1000, 'q')
        << QByteArray(1000, 'q');
}

void tst_CustomIPMessage::roundTripThroughBothForms()
{
    QFETCH(int, version);
    QFETCH(QByteArray, wire);
    QFETCH(QByteArray, data);

    // One byte ahead of the record makes reading start at position 1, so an offset counted from
    // the start of the message would show up.
    const cZKNetMessage message = MessageOf(QByteArray("\x02", 1) + wire);
    sCustomIPMessageLong record;
    int position = 1;
    QVERIFY(record.FromMessage(message, position, UBYTE(version)));
    // Reading has to stop exactly at the end of the record, which here is also the end of the
    // message.
    QCOMPARE(position, message.mLength);
    QCOMPARE(int(record.mLength), data.size());
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(record.mData), record.mLength), data);

    // Written back, the record takes the long form.
    cZKNetMessage written;
    written.SetLength(record.WireSize());
    int writePosition = 0;
    QVERIFY(record.ToMessage(written, writePosition));
    // Only the first 19 bytes are laid out alike in both forms. The data is compared from 21,
    // after the two length bytes, because a short-form original has just one there.
    QCOMPARE(BytesOf(written).left(19), wire.left(19));
    QCOMPARE(BytesOf(written).mid(21), data);
}

// The end position shows how far reading came before the refusal: 0 when the header is incomplete,
// 19 when the version is unknown or the length is cut off, and 20 or 21 once a one-byte or
// two-byte length has been read.
void tst_CustomIPMessage::refusedRecords_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<QByteArray>("wire");
    QTest::addColumn<QString>("report");
    QTest::addColumn<int>("endPosition");

    // 0x33 is 51, one above the short form's limit. All 51 bytes are present, so the refusal comes
    // from the limit and not from a message that is too short.
    QTest::newRow("short form above 50")
        << 1 << Header(0, "127.0.0.1", 1) + QByteArray::fromHex("33") + QByteArray(51, 'x')
        << QStringLiteral("ERROR: Length 51 greater max allowed string length") << 20;
    QTest::newRow("long form above 1000")
        << 2 << Header(0, "127.0.0.1", 1) + QByteArray::fromHex("03E9") + QByteArray(1001, 'x')
        << QStringLiteral("ERROR: Length 1001 greater max allowed string length") << 21;
    QTest::newRow("version 3") << 3 << Header(0, "127.0.0.1", 1) + QByteArray::fromHex("0001") + "x"
                               << QStringLiteral("ERROR: Invalid Version") << 19;
    // The length 0x0010 announces 16 bytes, but only 3 follow.
    QTest::newRow("bytes past the end")
        << 2 << Header(0, "127.0.0.1", 1) + QByteArray::fromHex("0010") + "abc"
        << QStringLiteral("ERROR: Custom IP message of 16 bytes runs past the message") << 21;
    QTest::newRow("header past the end")
        << 2 << Header(0, "127.0.0.1", 1).left(10)
        << QStringLiteral("ERROR: Custom IP message shorter than its header") << 0;
    QTest::newRow("length past the end")
        << 2 << Header(0, "127.0.0.1", 1) + QByteArray::fromHex("00")
        << QStringLiteral("ERROR: Custom IP message shorter than its header") << 19;
}

void tst_CustomIPMessage::refusedRecords()
{
    QFETCH(int, version);
    QFETCH(QByteArray, wire);
    QFETCH(QString, report);
    QFETCH(int, endPosition);

    const cZKNetMessage message = MessageOf(wire);
    sCustomIPMessageLong record;
    record.mLength = 7; // left over from an earlier message
    int position = 0;
    // Starts as true, so the false checked below can only come from the call.
    bool accepted = true;
    const QStringList messages = CaptureTraceMessages(
        [&] { accepted = record.FromMessage(message, position, UBYTE(version)); });
    QVERIFY(!accepted);
    QCOMPARE(messages, QStringList {report});
    QCOMPARE(position, endPosition);
    // A refused record carries no bytes, so writing it cannot overrun anything.
    QCOMPARE(int(record.mLength), 0);
    // Header and length field alone: 19 + 2 + 0.
    QCOMPARE(record.WireSize(), ULONG(21));
}

// The record needs 21 + 10 = 31 bytes from position 1, but the message holds 30. Writing must fail
// with one trace message and leave the position where it was, so the caller does not skip bytes
// that were never written.
void tst_CustomIPMessage::writingNeedsRoom()
{
    sCustomIPMessageLong record;
    record.mLength = 10;
    cZKNetMessage message;
    message.SetLength(30);
    int position = 1;
    bool written = true;
    const QStringList messages
        = CaptureTraceMessages([&] { written = record.ToMessage(message, position); });
    QVERIFY(!written);
    QCOMPARE(position, 1);
    QCOMPARE(messages.size(), 1);
}

QTEST_APPLESS_MAIN(tst_CustomIPMessage)
#include "tst_customipmessage.moc"

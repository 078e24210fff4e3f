/*
 * Checks the bytes that cCustomIPNetObject hands to a linked console for one custom IP message,
 * and the inputs it turns down. A test creates a cTestKernel first, then the object, links a
 * console with AddObjectToInformList where delivery matters, calls SendMessage and reads what the
 * kernel's hook recorded. The expected payload is a 22-byte header (a byte 02, a protocol byte, a
 * 16-byte address field, then port and length with the high byte first) followed by the data.
 * Declaring the kernel before the object makes it outlive the object.
 */
#include "CustomIPNetObject.h"
#include "TestKernel.h"
#include "TraceCapture.h"

#include <QtTest/QtTest>

#include <cstring>

namespace {

constexpr UWORD kConsoleConnection = 3;
constexpr ZK_NET_DATA_SCALE kConsoleSender = 41;
constexpr ZK_NET_DATA_SCALE kConsoleMethod = PARAMETER_BASE + 2;

QByteArray Payload(const cZKNetMessage &message)
{
    // The explicit length keeps zero bytes, which the padded address field contains, from ending
    // the copy.
    return QByteArray(reinterpret_cast<const char *>(message.mData), int(message.mLength));
}

QByteArray AddressField(const char *address)
{
    QByteArray field(16, '\0');
    std::memcpy(field.data(), address, std::strlen(address));
    return field;
}

} // namespace

class tst_CustomIPNetObject : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sentBytes_data();
    void sentBytes();
    void refusedSends_data();
    void refusedSends();
    void nothingLinkedSendsNothing();
};

void tst_CustomIPNetObject::sentBytes_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("port");
    QTest::addColumn<bool>("tcp");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("payload");

    // After the address come port 5000 as 1388, length 2 as 0002, and the data 41 42. The second
    // header byte is 00 here for TCP and 01 in the UDP row.
    QTest::newRow("TCP, two bytes")
        << QStringLiteral("192.0.2.20") << 5000 << true << QByteArray("AB")
        << QByteArray::fromHex("0200") + AddressField("192.0.2.20")
            + QByteArray::fromHex("138800024142");
    QTest::newRow("UDP") << QStringLiteral("127.0.0.1") << 9 << false << QByteArray("Z")
                         << QByteArray::fromHex("0201") + AddressField("127.0.0.1")
            + QByteArray::fromHex("000900015A");
    QTest::newRow("empty") << QStringLiteral("255.255.255.255") << 65535 << true << QByteArray()
                           << QByteArray::fromHex("0200") + AddressField("255.255.255.255")
            + QByteArray::fromHex("FFFF0000");
    QTest::newRow("1000 bytes") << QStringLiteral("0.0.0.0") << 1 << true << QByteArray(1000, 'm')
                                << QByteArray::fromHex("0200") + AddressField("0.0.0.0")
            + QByteArray::fromHex("000103E8") + QByteArray(1000, 'm');
}

void tst_CustomIPNetObject::sentBytes()
{
    QFETCH(QString, address);
    QFETCH(int, port);
    QFETCH(bool, tcp);
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, payload);

    cTestKernel kernel;
    cCustomIPNetObject object("CustomIP 1");
    QVERIFY(object.IsRegistered());
    QVERIFY(object.AddObjectToInformList(kConsoleConnection, kConsoleSender, kConsoleMethod,
                                         PARAMETER_BASE, 0, 0, false));

    const std::vector<UBYTE> data(bytes.begin(), bytes.end());
    QVERIFY(object.SendMessage(address, UWORD(port), tcp, data));

    const std::vector<cZKNetMessage> sent = kernel.Hook().StreamMessages(kConsoleConnection);
    // Must hold before sent[0] is read; QCOMPARE leaves the test function on a mismatch.
    QCOMPARE(sent.size(), size_t(1));
    QCOMPARE(sent[0].mDestination, kConsoleSender);
    QCOMPARE(sent[0].mMethod, kConsoleMethod);
    QCOMPARE(sent[0].mSource, object.GetHandle());
    QCOMPARE(Payload(sent[0]).size(), 22 + bytes.size());
    QCOMPARE(Payload(sent[0]), payload);
}

void tst_CustomIPNetObject::refusedSends_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("size");

    QTest::newRow("too long for the field") << QStringLiteral("127.0.0.1.127.0.0.1") << 2;
    QTest::newRow("address inside a text") << QStringLiteral("x127.0.0.1") << 2;
    QTest::newRow("trailing text") << QStringLiteral("127.0.0.1 ") << 2;
    QTest::newRow("octet above 255") << QStringLiteral("127.0.0.256") << 2;
    QTest::newRow("three octets") << QStringLiteral("127.0.1") << 2;
    QTest::newRow("a name") << QStringLiteral("console") << 2;
    QTest::newRow("empty") << QString() << 2;
    // The address is valid here, so the size alone causes the refusal; 1000 bytes still pass in
    // sentBytes.
    QTest::newRow("1001 bytes") << QStringLiteral("127.0.0.1") << 1001;
}

void tst_CustomIPNetObject::refusedSends()
{
    QFETCH(QString, address);
    QFETCH(int, size);

    cTestKernel kernel;
    cCustomIPNetObject object("CustomIP 2");
    QVERIFY(object.AddObjectToInformList(kConsoleConnection, kConsoleSender, kConsoleMethod,
                                         PARAMETER_BASE, 0, 0, false));
    // Starts as true, so the check below fails if the call does not assign it.
    bool sent = true;
    const QStringList messages = CaptureTraceMessages([&] {
        sent = object.SendMessage(address, 80, true, std::vector<UBYTE>(size_t(size), 0x31));
    });
    QVERIFY(!sent);
    QCOMPARE(messages.size(), 1);
    QVERIFY(messages.first().startsWith(QStringLiteral("ERROR: Custom IP message not sent")));
    QVERIFY(kernel.Hook().AllSent().empty());
}

void tst_CustomIPNetObject::nothingLinkedSendsNothing()
{
    cTestKernel kernel;
    cCustomIPNetObject object("CustomIP 3");
    // With no console linked a valid message is still accepted: true says the input passed, not
    // that anything was delivered.
    QVERIFY(object.SendMessage(QStringLiteral("127.0.0.1"), 80, true, {1, 2, 3}));
    kernel.ProcessAll();
    QVERIFY(kernel.Hook().AllSent().empty());
}

QTEST_GUILESS_MAIN(tst_CustomIPNetObject)
#include "tst_customipnetobject.moc"

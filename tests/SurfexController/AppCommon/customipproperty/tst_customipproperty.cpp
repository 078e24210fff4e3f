/*
 * Tests cCustomIPProperty, which holds a custom message as text, either in a network form
 * (address:port:protocol:hex bytes) or in a MIDI form of hex bytes alone. The tables feed texts to
 * setValue or to the static converters and checks, and compare the parsed parts, byte lists,
 * display texts and error positions. The last test carries a network value through
 * SendMessageThrough to a cCustomIPNetObject and reads the result from the test kernel's hook.
 * Malformed text does not stop the parsing: defaults or an empty message take its place, and
 * IsMessageValid tells whether the hex part could be read.
 */
#include "CustomIPNetObject.h"
#include "CustomIPProperty.h"
#include "TestKernel.h"
#include "TraceCapture.h"

#include <QtTest/QSignalSpy>
#include <QtTest/QtTest>

using Bytes = std::vector<UBYTE>;
// Lets the byte vector serve as a column type in the test tables. The macro has to stay outside
// any namespace.
Q_DECLARE_METATYPE(Bytes)

namespace {

// Takes ints so that hex numbers and character literals can be mixed in one list; each value is
// narrowed to a byte.
Bytes B(std::initializer_list<int> values)
{
    Bytes bytes;
    for (int v : values)
        bytes.push_back(UBYTE(v));
    return bytes;
}

// Joins the tokens without a trailing comma, so the text has 3 * count - 1 characters: 1200 tokens
// give 3599.
QString RepeatedHex(int count)
{
    QStringList tokens;
    for (int i = 0; i < count; ++i)
        tokens.append(QStringLiteral("7E"));
    return tokens.join(u',');
}

} // namespace

class tst_CustomIPProperty : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void networkValues_data();
    void networkValues();
    void midiValues_data();
    void midiValues();
    void everySetAnnouncesItsChange();
    void escapedTextSetsTheMessage();
    void textToBytes_data();
    void textToBytes();
    void bytesToText();
    void escapedText_data();
    void escapedText();
    void checks_data();
    void checks();
    void addressesAndPorts_data();
    void addressesAndPorts();
    void conversionsBetweenNotations();
    void sendingThroughTheNetObject();
};

void tst_CustomIPProperty::networkValues_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("port");
    QTest::addColumn<bool>("tcp");
    QTest::addColumn<QString>("hex");
    QTest::addColumn<Bytes>("bytes");
    QTest::addColumn<QString>("display");
    QTest::addColumn<bool>("valid");

    QTest::newRow("tcp") << QStringLiteral("192.0.2.20:5000:1:0A,0D")
                         << QStringLiteral("192.0.2.20") << 5000 << true << QStringLiteral("0A,0D")
                         << B({0x0A, 0x0D}) << QStringLiteral("192.0.2.20 (Port 5000, TCP)")
                         << true;
    // The hex part is stored as typed, with its space, and not rewritten with commas.
    QTest::newRow("udp, spacing kept")
        << QStringLiteral("127.0.0.1:80:0:41 42") << QStringLiteral("127.0.0.1") << 80 << false
        << QStringLiteral("41 42") << B({0x41, 0x42}) << QStringLiteral("127.0.0.1 (Port 80, UDP)")
        << true;
    // Without a colon nothing is taken over, not even as an address. The result is the default
    // state: port 0, TCP, no message, and still valid because an empty message is no error.
    QTest::newRow("no colon") << QStringLiteral("nothing here") << QString() << 0 << true
                              << QString() << Bytes() << QString() << true;
    // One bad token discards the whole message, including the good 0A before it, while address,
    // port and protocol are kept. Only the valid flag tells this state from a message that was
    // left empty.
    QTest::newRow("invalid hex") << QStringLiteral("127.0.0.1:80:1:0A,ZZ")
                                 << QStringLiteral("127.0.0.1") << 80 << true << QString()
                                 << Bytes() << QStringLiteral("127.0.0.1 (Port 80, TCP)") << false;
    QTest::newRow("port not a number")
        << QStringLiteral("127.0.0.1:http:1:01") << QStringLiteral("127.0.0.1") << 0 << true
        << QStringLiteral("01") << B({1}) << QStringLiteral("127.0.0.1 (Port 0, TCP)") << true;
    // A protocol text that is present but not a number reads as UDP, whereas a missing one, as in
    // the next two rows, leaves TCP.
    QTest::newRow("protocol not a number")
        << QStringLiteral("127.0.0.1:7:x:01") << QStringLiteral("127.0.0.1") << 7 << false
        << QStringLiteral("01") << B({1}) << QStringLiteral("127.0.0.1 (Port 7, UDP)") << true;
    // With a single colon the address is taken but the 80 after it is not: the port stays 0. A
    // second colon, as in the next row, is needed for the port to count.
    QTest::newRow("one colon") << QStringLiteral("127.0.0.1:80") << QStringLiteral("127.0.0.1") << 0
                               << true << QString() << Bytes()
                               << QStringLiteral("127.0.0.1 (Port 0, TCP)") << true;
    QTest::newRow("two colons") << QStringLiteral("127.0.0.1:80:") << QStringLiteral("127.0.0.1")
                                << 80 << true << QString() << Bytes()
                                << QStringLiteral("127.0.0.1 (Port 80, TCP)") << true;
    // Network messages are cut to 1000 bytes without becoming invalid. The stored hex text is
    // shortened as well, so text and bytes stay in step.
    QTest::newRow("1001 bytes cut to 1000")
        << QStringLiteral("127.0.0.1:9:1:") + RepeatedHex(1001) << QStringLiteral("127.0.0.1") << 9
        << true << RepeatedHex(1000) << Bytes(1000, 0x7E)
        << QStringLiteral("127.0.0.1 (Port 9, TCP)") << true;
}

void tst_CustomIPProperty::networkValues()
{
    QFETCH(QString, value);
    QFETCH(QString, address);
    QFETCH(int, port);
    QFETCH(bool, tcp);
    QFETCH(QString, hex);
    QFETCH(Bytes, bytes);
    QFETCH(QString, display);
    QFETCH(bool, valid);

    // The fifth argument decides the form: false gives the type CustomIP here, true gives
    // CustomMIDI in midiValues.
    cCustomIPProperty property(QStringLiteral("Press"), QString(), 0, true, false, nullptr, true);
    QCOMPARE(property.type(), cPropertyBase::ePropertyType::CustomIP);
    property.setValue(value);
    QCOMPARE(property.addressValue(), address);
    QCOMPARE(property.portValue(), port);
    QCOMPARE(property.isTCPValue(), tcp);
    QCOMPARE(property.hexMessageValue(), hex);
    QCOMPARE(property.GetMessageBytes(), bytes);
    QCOMPARE(property.stringValue(), display);
    QCOMPARE(property.IsMessageValid(), valid);
    // The stored value is rebuilt from the parsed parts, so it can differ from the text that was
    // set: an unreadable port comes back as 0 and invalid hex as nothing.
    QCOMPARE(property.value().toString(), cCustomIPProperty::FormatValue(address, port, tcp, hex));
}

void tst_CustomIPProperty::midiValues_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<Bytes>("bytes");
    QTest::addColumn<QString>("display");
    QTest::addColumn<bool>("valid");

    QTest::newRow("note on") << QStringLiteral("90,40,7F") << B({0x90, 0x40, 0x7F})
                             << QStringLiteral("Hex: 90,40,7F") << true;
    QTest::newRow("empty") << QString() << Bytes() << QString() << true;
    // Ten two-digit tokens and nine commas make 29 characters, the longest text that is displayed
    // whole.
    QTest::newRow("29 characters")
        << QStringLiteral("00,01,02,03,04,05,06,07,08,09") << B({0, 1, 2, 3, 4, 5, 6, 7, 8, 9})
        << QStringLiteral("Hex: 00,01,02,03,04,05,06,07,08,09") << true;
    // From 30 characters on, the display is the first 30 and an ellipsis. At exactly 30 the
    // ellipsis appears although nothing was cut off. The trailing comma adds no byte.
    QTest::newRow("30 characters")
        << QStringLiteral("00,01,02,03,04,05,06,07,08,09,") << B({0, 1, 2, 3, 4, 5, 6, 7, 8, 9})
        << QStringLiteral("Hex: 00,01,02,03,04,05,06,07,08,09,...") << true;
    QTest::newRow("28 characters")
        << QStringLiteral("00,01,02,03,04,05,06,07,08,9") << B({0, 1, 2, 3, 4, 5, 6, 7, 8, 9})
        << QStringLiteral("Hex: 00,01,02,03,04,05,06,07,08,9") << true;
    // Unlike the network form, an invalid MIDI text stays stored and displayed as typed; just the
    // byte list is emptied and the valid flag cleared.
    QTest::newRow("invalid token")
        << QStringLiteral("90,zz") << Bytes() << QStringLiteral("Hex: 90,zz") << false;
    QTest::newRow("token above a byte")
        << QStringLiteral("90,1FF") << Bytes() << QStringLiteral("Hex: 90,1FF") << false;
    // The 1000-byte limit of the network form does not apply to MIDI: all 1200 bytes are kept and
    // only the display is shortened.
    QTest::newRow("no length limit")
        << RepeatedHex(1200) << Bytes(1200, 0x7E)
        << QStringLiteral("Hex: ") + RepeatedHex(1200).left(30) + QStringLiteral("...") << true;
}

void tst_CustomIPProperty::midiValues()
{
    QFETCH(QString, value);
    QFETCH(Bytes, bytes);
    QFETCH(QString, display);
    QFETCH(bool, valid);

    cCustomIPProperty property(QStringLiteral("MIDI"), QString(), 0, true, true, nullptr, true);
    QCOMPARE(property.type(), cPropertyBase::ePropertyType::CustomMIDI);
    QVERIFY(property.isMIDI());
    property.setValue(value);
    // The text is stored unchanged and not split at colons, so value and hex message are the same
    // string.
    QCOMPARE(property.value().toString(), value);
    QCOMPARE(property.hexMessageValue(), value);
    QCOMPARE(property.GetMessageBytes(), bytes);
    QCOMPARE(property.stringValue(), display);
    QCOMPARE(property.IsMessageValid(), valid);
    QVERIFY(property.addressValue().isEmpty());
}

void tst_CustomIPProperty::everySetAnnouncesItsChange()
{
    cCustomIPProperty property(QStringLiteral("Press"), QString(), 0, true, false, nullptr, true);
    QSignalSpy before(&property, &cProperty::ValueAboutToChange);
    QSignalSpy after(&property, &cProperty::valueChanged);
    property.setValue(QStringLiteral("127.0.0.1:1:1:01"));
    // Setting an equal value is announced again, so listeners cannot take the signals as proof of
    // a difference.
    property.setValue(QStringLiteral("127.0.0.1:1:1:01"));
    QCOMPARE(before.count(), 2);
    QCOMPARE(after.count(), 2);
}

void tst_CustomIPProperty::escapedTextSetsTheMessage()
{
    // Starts with an address, port 5 and no TCP so that the checks below can show these being
    // reset to empty, 0 and TCP.
    cCustomIPProperty property(QStringLiteral("MIDI"), QStringLiteral("127.0.0.1"), 5, false, true,
                               nullptr, true);
    QSignalSpy before(&property, &cProperty::ValueAboutToChange);
    QSignalSpy after(&property, &cProperty::valueChanged);
    property.SetMessageFromEscapedText(QStringLiteral("ok\\r\\n"));
    QCOMPARE(property.GetMessageBytes(), B({'o', 'k', 0x0D, 0x0A}));
    QCOMPARE(property.hexMessageValue(), QStringLiteral("6F,6B,0D,0A"));
    QVERIFY(property.addressValue().isEmpty());
    QCOMPARE(property.portValue(), 0);
    QVERIFY(property.isTCPValue());
    // This path emits valueChanged alone, while setValue emits ValueAboutToChange as well. Code
    // that relies on the earlier signal does not hear of this change.
    QCOMPARE(before.count(), 0);
    QCOMPARE(after.count(), 1);
}

void tst_CustomIPProperty::textToBytes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("base");
    QTest::addColumn<Bytes>("bytes");
    QTest::addColumn<int>("errorIndex");

    // Bad tokens still yield a byte, so the result keeps its token count: 1FF keeps its low byte
    // FF, and zz gives 0. The error index is overwritten by later errors. It points at the
    // separator that ends the token, or at the last character if the text ends there: 1FF would
    // give 6, zz then gives 8.
    QTest::newRow("last invalid token wins")
        << QStringLiteral("0A,1FF,zz") << 16 << B({0x0A, 0xFF, 0x00}) << 8;
    // Empty tokens between separators are skipped and do not become zero bytes; lower-case digits
    // are accepted.
    QTest::newRow("spaces and empty tokens")
        << QStringLiteral("  0a  ,, 0B ,7f") << 16 << B({0x0A, 0x0B, 0x7F}) << -1;
    QTest::newRow("space separated") << QStringLiteral("41 42\t") << 16 << B({0x41, 0x42}) << -1;
    QTest::newRow("decimal") << QStringLiteral("05,10,255") << 10 << B({5, 10, 255}) << -1;
    QTest::newRow("decimal above a byte") << QStringLiteral("1,256") << 10 << B({1, 0}) << 4;
    // The value -1 wraps to FF but counts as an error. Its token covers characters 0 and 1, so the
    // index is that of the comma, 2.
    QTest::newRow("negative") << QStringLiteral("-1,2") << 10 << B({0xFF, 2}) << 2;
    // The number does not fit an int, so the byte is 0. The text has 11 characters and the token
    // runs to the end, which gives index 10.
    QTest::newRow("beyond an int") << QStringLiteral("99999999999") << 10 << B({0}) << 10;
    // A character outside Latin-1 spoils its own token only: 0 stands in for it and the 02 after
    // it is still read.
    QTest::newRow("beyond Latin-1") << QStringLiteral("01,0\u20AC,02") << 16 << B({1, 0, 2}) << 5;
    QTest::newRow("empty") << QString() << 16 << Bytes() << -1;
    QTest::newRow("only separators") << QStringLiteral(" , ,, ") << 16 << Bytes() << -1;
}

void tst_CustomIPProperty::textToBytes()
{
    QFETCH(QString, text);
    QFETCH(int, base);
    QFETCH(Bytes, bytes);
    QFETCH(int, errorIndex);

    int index = -1;
    QCOMPARE(cCustomIPProperty::TextToBytes(text, index, base), bytes);
    QCOMPARE(index, errorIndex);
}

void tst_CustomIPProperty::bytesToText()
{
    const Bytes bytes = B({0x05, 0x0A, 0xFF, 0x00});
    QCOMPARE(cCustomIPProperty::BytesToHexText(bytes), QStringLiteral("05,0A,FF,00"));
    // Decimal numbers are padded to at least two digits, so 5 becomes 05 and 0 becomes 00, while
    // 255 keeps its three.
    QCOMPARE(cCustomIPProperty::BytesToDecimalText(bytes), QStringLiteral("05,10,255,00"));
    QCOMPARE(cCustomIPProperty::BytesToHexText(Bytes()), QString());
    int index = -1;
    // Writing bytes and reading them back has to give the same list in both notations, without an
    // error index being set.
    QCOMPARE(cCustomIPProperty::HexTextToBytes(cCustomIPProperty::BytesToHexText(bytes), index),
             bytes);
    QCOMPARE(
        cCustomIPProperty::DecimalTextToBytes(cCustomIPProperty::BytesToDecimalText(bytes), index),
        bytes);
    QCOMPARE(index, -1);
}

void tst_CustomIPProperty::escapedText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<Bytes>("bytes");

    // An escape that is not known keeps its backslash, so \x becomes the two bytes 5C 78.
    QTest::newRow("escape, unknown escape")
        << QStringLiteral("a\\n\\x") << B({0x61, 0x0A, 0x5C, 0x78});
    // A lone backslash at the end has nothing to escape and yields no byte.
    QTest::newRow("trailing backslash dropped") << QStringLiteral("ab\\") << B({'a', 'b'});
    QTest::newRow("every escape") << QStringLiteral("\\0\\a\\b\\t\\n\\v\\f\\r\\\\")
                                  << B({0x00, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x5C});
    QTest::newRow("latin-1") << QStringLiteral("\u00E9") << B({0xE9});
    // A character that does not fit one byte is replaced by a question mark, so the original text
    // cannot be recovered from the bytes.
    QTest::newRow("beyond latin-1") << QStringLiteral("\u20AC") << B({'?'});
}

void tst_CustomIPProperty::escapedText()
{
    QFETCH(QString, text);
    QFETCH(Bytes, bytes);

    QCOMPARE(cCustomIPProperty::EscapedTextToBytes(text), bytes);
    // Written back and read again, the bytes are unchanged.
    QCOMPARE(cCustomIPProperty::EscapedTextToBytes(cCustomIPProperty::BytesToEscapedText(bytes)),
             bytes);
}

void tst_CustomIPProperty::checks_data()
{
    QTest::addColumn<QString>("hexResult");
    QTest::addColumn<QString>("expected");

    // The checks run while the table is being built and the rows carry their results, for hex,
    // decimal and length checks alike. An empty string means the text was accepted.
    QTest::newRow("valid hex") << cCustomIPProperty::CheckHexText(QStringLiteral("0A,FF"))
                               << QString();
    // The position is the zero-based index from the byte conversion: the text has five characters
    // and the bad token ends it, hence 4.
    QTest::newRow("invalid hex") << cCustomIPProperty::CheckHexText(QStringLiteral("0A,ZZ"))
                                 << QStringLiteral("Error at character 4");
    // The tokens are all valid, so this row reaches the length message. The limit is inclusive, as
    // the row with 1000 bytes shows.
    QTest::newRow("long hex") << cCustomIPProperty::CheckHexText(RepeatedHex(1001))
                              << QStringLiteral("Message length exceeds maximum of 1000");
    QTest::newRow("1000 bytes") << cCustomIPProperty::CheckHexText(RepeatedHex(1000)) << QString();
    QTest::newRow("invalid decimal")
        << cCustomIPProperty::CheckDecimalText(QStringLiteral("1,2,300"))
        << QStringLiteral("Error at character 6");
    // The A is no decimal digit, so the same text that passes as hex fails here, at the last index
    // of its two characters.
    QTest::newRow("hex is not decimal") << cCustomIPProperty::CheckDecimalText(QStringLiteral("0A"))
                                        << QStringLiteral("Error at character 1");
    QTest::newRow("length 1001") << cCustomIPProperty::CheckMessageLength(QByteArray(1001, 'x'))
                                 << QStringLiteral("Message length exceeds maximum of 1000");
    QTest::newRow("length 1000") << cCustomIPProperty::CheckMessageLength(QByteArray(1000, 'x'))
                                 << QString();
}

void tst_CustomIPProperty::checks()
{
    QFETCH(QString, hexResult);
    QFETCH(QString, expected);
    QCOMPARE(hexResult, expected);
}

void tst_CustomIPProperty::addressesAndPorts_data()
{
    // Each text goes through both validators, so a row also shows that an address is not taken for
    // a port and the reverse.
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("address");
    QTest::addColumn<bool>("port");

    QTest::newRow("address") << QStringLiteral("127.0.0.1") << true << false;
    QTest::newRow("last octet 255") << QStringLiteral("198.51.100.255") << true << false;
    QTest::newRow("octet 256") << QStringLiteral("198.51.100.256") << false << false;
    QTest::newRow("inside a text") << QStringLiteral("host 127.0.0.1") << false << false;
    // The first four groups alone would be a valid address, so the validator has to match the
    // whole text and not a part of it.
    QTest::newRow("too long") << QStringLiteral("127.0.0.1.5") << false << false;
    QTest::newRow("port 65535") << QStringLiteral("65535") << false << true;
    // Port 0 counts as valid; the accepted range is 0 to 65535 with both ends included.
    QTest::newRow("port 0") << QStringLiteral("0") << false << true;
    QTest::newRow("port 65536") << QStringLiteral("65536") << false << false;
    QTest::newRow("port -1") << QStringLiteral("-1") << false << false;
    QTest::newRow("port text") << QStringLiteral("http") << false << false;
}

void tst_CustomIPProperty::addressesAndPorts()
{
    QFETCH(QString, text);
    QFETCH(bool, address);
    QFETCH(bool, port);
    QCOMPARE(cCustomIPProperty::IsValidAddress(text), address);
    QCOMPARE(cCustomIPProperty::IsValidPort(text), port);
}

void tst_CustomIPProperty::conversionsBetweenNotations()
{
    QCOMPARE(cCustomIPProperty::HexTextToDecimalText(QStringLiteral("0A,FF")),
             QStringLiteral("10,255"));
    // Input may be separated by spaces, but the output is written with commas.
    QCOMPARE(cCustomIPProperty::DecimalTextToHexText(QStringLiteral("10 255")),
             QStringLiteral("0A,FF"));
    // 61 is a plain letter, 0D has a named escape, and the backslash 5C has to be doubled so that
    // it reads back as one byte.
    QCOMPARE(cCustomIPProperty::HexTextToEscapedText(QStringLiteral("61,0D,5C")),
             QStringLiteral("a\\r\\\\"));
    QCOMPARE(cCustomIPProperty::DecimalTextToEscapedText(QStringLiteral("97,9")),
             QStringLiteral("a\\t"));
    // The zero byte is carried through as 00 and does not end the text.
    QCOMPARE(cCustomIPProperty::EscapedTextToHexText(QStringLiteral("a\\0")),
             QStringLiteral("61,00"));
    QCOMPARE(cCustomIPProperty::EscapedTextToDecimalText(QStringLiteral("a\\n")),
             QStringLiteral("97,10"));
}

void tst_CustomIPProperty::sendingThroughTheNetObject()
{
    cTestKernel kernel;
    cCustomIPNetObject object("Button 1 custom IP");
    constexpr UWORD kConsole = 2;
    QVERIFY(object.AddObjectToInformList(kConsole, 17, PARAMETER_BASE + 1, PARAMETER_BASE, 0, 0,
                                         false));

    cCustomIPProperty press(QStringLiteral("Press"), QString(), 0, true, false, nullptr, true);
    // The protocol field 0 means UDP in the property text, yet the sent message marks UDP with 1,
    // so the two encodings are opposite.
    press.setValue(QStringLiteral("127.0.0.1:7000:0:01,02"));
    QVERIFY(press.SendMessageThrough(object));
    std::vector<cZKNetMessage> sent = kernel.Hook().StreamMessages(kConsole);
    QCOMPARE(sent.size(), size_t(1));
    // A 22-byte header and two data bytes. The port sits at offset 18, behind two single bytes and
    // the 16-byte address field, and the data starts at 22.
    QCOMPARE(sent[0].mLength, ULONG(24));
    QCOMPARE(sent[0].GetUBYTE(1), UBYTE(1)); // UDP
    QCOMPARE(sent[0].GetUWORD(18), UWORD(7000));
    QCOMPARE(sent[0].GetUBYTE(22), UBYTE(1));
    QCOMPARE(sent[0].GetUBYTE(23), UBYTE(2));

    // Refused: an invalid token, a wrong address, a MIDI message.
    cCustomIPProperty invalid(QStringLiteral("Release"), QString(), 0, true, false, nullptr, true);
    // The bad token leaves an empty byte list, which the net object itself would accept. The
    // refusal therefore depends on the valid flag being looked at and not on the message being
    // empty.
    invalid.setValue(QStringLiteral("127.0.0.1:7000:1:01,zz"));
    cCustomIPProperty wrongAddress(QStringLiteral("On"), QString(), 0, true, false, nullptr, true);
    wrongAddress.setValue(QStringLiteral("127.0.0.300:7000:1:01"));
    cCustomIPProperty midi(QStringLiteral("MIDI"), QString(), 0, true, true, nullptr, true);
    midi.setValue(QStringLiteral("90,40,7F"));
    for (cCustomIPProperty *property : {&invalid, &wrongAddress, &midi}) {
        // Preset to true for each property, so the check fails if the send does not report a
        // refusal.
        bool accepted = true;
        const QStringList messages
            = CaptureTraceMessages([&] { accepted = property->SendMessageThrough(object); });
        QVERIFY(!accepted);
        QCOMPARE(messages.size(), 1);
    }
    // The one message is still the first, accepted one: the hook keeps what it recorded, and the
    // three refused sends added nothing.
    QCOMPARE(kernel.Hook().StreamMessages(kConsole).size(), size_t(1));
}

// Runs the tests with a QCoreApplication and no GUI. The moc include below is needed because the
// Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(tst_CustomIPProperty)
#include "tst_customipproperty.moc"

/*
 * Pins the byte format of typed message payloads from both sides: writer output is compared with
 * hand-built bytes, and readers are fed hand-built or freshly written bytes. A test with a _data
 * partner runs once for each row of its table. Type bytes are masked in the payload, so expected
 * bytes are built with the T helper instead of raw codes. The report of a type mismatch is a
 * process-wide one-time switch, and init rearms it before each test so that the tests that capture
 * trace output do not depend on their order.
 */
#include "TraceCapture.h"
#include "ZKNetMessageData.h"

#include <QtCore/QRandomGenerator>
#include <QtTest/QtTest>

#include <functional>
#include <variant>
#include <vector>

using Program = std::function<void(cMessageDataWriter &)>;
// Lets a std::function travel through a QTest data table, so that a row can carry the writer calls
// it checks.
Q_DECLARE_METATYPE(Program)

namespace {

// A type byte as it stands in the payload.
char T(int code)
{
    // XOR undoes itself, so the same operation masks a code and recovers it. Masking on UBYTE
    // before the cast to char keeps codes above 0x7F free of sign extension.
    return char(UBYTE(code) ^ kMessageDataTypeMask);
}

// Copies just the mLength bytes in use. mCapacity may be larger, and comparing the spare bytes
// would make results depend on how the buffer grew.
QByteArray Payload(const cZKNetMessage &message)
{
    return QByteArray(reinterpret_cast<const char *>(message.mData), int(message.mLength));
}

// Builds a message whose length is exactly the payload size, which is the limit the reader tests
// rely on when they cut a payload short.
cZKNetMessage MessageWith(const QByteArray &payload)
{
    cZKNetMessage message(ULONG(payload.size()));
    // An empty payload may come with a null buffer, and memcpy needs valid pointers even for zero
    // bytes.
    if (!payload.isEmpty())
        std::memcpy(message.mData, payload.constData(), size_t(payload.size()));
    return message;
}

// Carries its size explicitly, so the result may hold any byte value, including zero, when it is
// joined to an expected payload.
QByteArray Repeat(char byte, int count)
{
    return QByteArray(count, byte);
}

} // namespace

// Qt Test calls the private slots by name: init before each test function and data row, and a
// _data slot to fill the table for the slot it is named after. Renaming one of such a pair breaks
// the link without a compile error.
class tst_MessageData : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Without this, a mismatch reported by an earlier test would silence the message that a later
    // test expects to capture.
    void init() { ResetTypeByteReport(); }

    void writer_data();
    void writer();
    void writerKeepsHeaderAndResets();
    void varLength_data();
    void varLength();
    void malformedVarLength_data();
    void malformedVarLength();
    void typeNames_data();
    void typeNames();
    void readBoolGroups();
    void readQStringUtf8();
    void roundTripRandom();
    void boundedReads_data();
    void boundedReads();
    void vectorCountCheckedBeforeReserve();
    void typeMismatchReadsAsExpectedAndReportsOnce();
    void mismatchInsideBoolGroup();
    void boolAcceptsAnyBoolCode();
    void textWritersRefuseOversizedValues();
};

// Each row pairs a sequence of writer calls with the exact bytes they must give. The rows fix the
// format: a masked type byte before each value, numbers with the high byte first, and runs of
// booleans packed into groups.
void tst_MessageData::writer_data()
{
    QTest::addColumn<Program>("program");
    QTest::addColumn<QByteArray>("expected");

    // The leading QByteArray() matters: it turns every + into an append. A char added straight to
    // a string literal would be pointer arithmetic instead.
    QTest::newRow("UWORD") << Program([](cMessageDataWriter &w) { w.WriteUWORD(0x1234); })
                           << QByteArray() + T(0x02) + "\x12\x34";
    // Negative values are stored in two's complement, so -2 becomes FF FF FF FE.
    QTest::newRow("SLONG -2") << Program([](cMessageDataWriter &w) { w.WriteSLONG(-2); })
                              << QByteArray() + T(0x05) + "\xFF\xFF\xFF\xFE";
    QTest::newRow("UBYTE SBYTE SWORD ULONG") << Program([](cMessageDataWriter &w) {
        w.WriteUBYTE(0xAB);
        w.WriteSBYTE(-1);
        w.WriteSWORD(-2);
        w.WriteULONG(0x01020304);
    })
                                             << QByteArray() + T(0) + "\xAB" + T(1) + "\xFF" + T(3)
            + "\xFF\xFE" + T(4) + "\x01\x02\x03\x04";
    // In a group's type byte, 0x40 marks bool, bit 7 holds the first value and the low six bits
    // count the values that follow. Here that is 0x80 + 0x40 + 2 = 0xC2. The followers false and
    // true fill the packed byte from bit 0 upward, giving 0x02.
    QTest::newRow("bools true false true") << Program([](cMessageDataWriter &w) {
        w.WriteBool(true);
        w.WriteBool(false);
        w.WriteBool(true);
    }) << QByteArray() + T(0xC2) + "\x02";
    // A lone boolean needs no packed byte, as its value sits in bit 7 of the type byte: 0x40 for
    // false, 0xC0 for true.
    QTest::newRow("single false") << Program([](cMessageDataWriter &w) { w.WriteBool(false); })
                                  << QByteArray() + T(0x40);
    // Eight followers exactly fill one packed byte: 0xC0 + 8 = 0xC8, then FF.
    QTest::newRow("nine trues") << Program([](cMessageDataWriter &w) {
        for (int i = 0; i < 9; ++i)
            w.WriteBool(true);
    }) << QByteArray() + T(0xC8) + "\xFF";
    // The ninth follower opens a second packed byte and takes its bit 0, hence FF 01.
    QTest::newRow("ten trues") << Program([](cMessageDataWriter &w) {
        for (int i = 0; i < 10; ++i)
            w.WriteBool(true);
    }) << QByteArray() + T(0xC9) + "\xFF\x01";
    // Six count bits allow at most 63 followers, so 64 values is the largest group. 63 bits fill
    // seven bytes and leave the top bit of the eighth clear, which makes it 7F.
    QTest::newRow("64 trues are one group") << Program([](cMessageDataWriter &w) {
        for (int i = 0; i < 64; ++i)
            w.WriteBool(true);
    }) << QByteArray() + T(0xFF) + Repeat('\xFF', 7) + "\x7F";
    // The last value is false so that its new group shows up as a plain 0x40, clearly apart from
    // the full group before it.
    QTest::newRow("65th starts a group") << Program([](cMessageDataWriter &w) {
        for (int i = 0; i < 65; ++i)
            w.WriteBool(i != 64);
    }) << QByteArray() + T(0xFF) + Repeat('\xFF', 7) + "\x7F" + T(0x40);
    // Values keep their written order, so a boolean after another value can't join the earlier
    // group, whose bytes already lie in front of that value.
    QTest::newRow("other value closes group") << Program([](cMessageDataWriter &w) {
        w.WriteBool(true);
        w.WriteUBYTE(5);
        w.WriteBool(true);
    }) << QByteArray() + T(0xC0) + T(0x00) + "\x05" + T(0xC0);
    // Splits a run by hand: false and true form the group 0x41 with packed byte 01, and the third
    // value starts its own group even though the first had room left.
    QTest::newRow("StopBoolPacking") << Program([](cMessageDataWriter &w) {
        w.WriteBool(false);
        w.WriteBool(true);
        w.StopBoolPacking();
        w.WriteBool(true);
    }) << QByteArray() + T(0x41) + "\x01" + T(0xC0);
    // An empty vector still writes its count. The zero byte is given as QByteArray(1, '\0')
    // because appending a string literal would stop at the NUL.
    QTest::newRow("empty UBYTE vector")
        << Program([](cMessageDataWriter &w) { w.WriteUBYTEVector(QByteArray()); })
        << QByteArray() + T(0x80) + QByteArray(1, '\0');
    // The count has variable length, seven bits per byte with the lowest first. 300 is 2 * 128 +
    // 44, so the first byte is 44 with the continuation bit set (0xAC) and the second is 2.
    QTest::newRow("UBYTE vector of 300")
        << Program([](cMessageDataWriter &w) { w.WriteUBYTEVector(QList<UBYTE>(300, 7)); })
        << QByteArray() + T(0x80) + "\xAC\x02" + Repeat('\x07', 300);
    // The elements share one type byte and one count, then follow with the high byte first and no
    // type bytes of their own.
    QTest::newRow("UWORD vector") << Program([](cMessageDataWriter &w) {
        w.WriteUWORDVector({1, 0xABCD});
    }) << QByteArray() + T(0x82) + "\x02" + QByteArray("\x00\x01\xAB\xCD", 4);
    // Text is stored with its closing NUL and no length, hence the explicit size 3. A failing
    // QVERIFY here leaves only the lambda, so the comparison in writer() is still reached.
    QTest::newRow("char string") << Program([](cMessageDataWriter &w) {
        QVERIFY(w.WriteCharString("ab"));
    }) << QByteArray() + T(0x06) + QByteArray("ab\0", 3);
    // The text is converted to UTF-8 before writing: U+00E9 takes the two bytes C3 A9, so two
    // characters give three bytes and a NUL.
    QTest::newRow("QString UTF-8") << Program([](cMessageDataWriter &w) {
        QVERIFY(w.WriteQString(QStringLiteral("H") + QChar(0xE9)));
    }) << QByteArray() + T(0x07) + QByteArray("H\xC3\xA9\0", 4);
    QTest::newRow("empty QString")
        << Program([](cMessageDataWriter &w) { QVERIFY(w.WriteQString(QString())); })
        << QByteArray() + T(0x07) + QByteArray(1, '\0');
}

void tst_MessageData::writer()
{
    QFETCH(Program, program);
    QFETCH(QByteArray, expected);

    cZKNetMessage message;
    // The small starting capacity of 4 makes the longer rows grow the buffer in the middle of
    // writing, so growth must keep the bytes already written.
    cMessageDataWriter writer(message, 4);
    program(writer);
    QCOMPARE(Payload(message), expected);
}

// Attaching a writer drops the old payload length of 10 and secures the requested capacity, but
// leaves the addressing fields alone. Callers may therefore fill in the header before they create
// the writer.
void tst_MessageData::writerKeepsHeaderAndResets()
{
    cZKNetMessage message(10);
    message.mDestination = 12;
    message.mMethod = PARAMETER_BASE;
    cMessageDataWriter writer(message, 64);
    QCOMPARE(message.mLength, 0u);
    QVERIFY(message.mCapacity >= 64u);
    QCOMPARE(message.mDestination, 12u);
    QCOMPARE(message.mMethod, PARAMETER_BASE);

    writer.WriteBool(true);
    writer.Reset(8);
    writer.WriteBool(true); // a new group: the reset closed the old one
    QCOMPARE(Payload(message), QByteArray() + T(0xC0));
}

// The rows sit on the edges of the encoding: 127 is the last one-byte count, 128 the first with
// two bytes and 16384 the first with three. The largest 32-bit value needs five, the last of which
// holds only its top four bits (0x0F).
void tst_MessageData::varLength_data()
{
    QTest::addColumn<ULONG>("count");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("0") << 0u << QByteArray(1, '\0');
    QTest::newRow("127") << 127u << QByteArray("\x7F");
    QTest::newRow("128") << 128u << QByteArray("\x80\x01");
    QTest::newRow("300") << 300u << QByteArray("\xAC\x02");
    QTest::newRow("16384") << 16384u << QByteArray("\x80\x80\x01");
    QTest::newRow("max") << 0xFFFFFFFFu << QByteArray("\xFF\xFF\xFF\xFF\x0F");
}

void tst_MessageData::varLength()
{
    QFETCH(ULONG, count);
    QFETCH(QByteArray, bytes);

    UBYTE out[kMaxVarLengthBytes] = {};
    QCOMPARE(WriteVarLength(count, out), ULONG(bytes.size()));
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(out), bytes.size()), bytes);

    // Starts from a value that no row uses, so a read that leaves its output untouched can't pass.
    ULONG read = 12345;
    const auto *in = reinterpret_cast<const UBYTE *>(bytes.constData());
    QCOMPARE(ReadVarLength(&read, in), ULONG(bytes.size()));
    QCOMPARE(read, count);
    // The limited overload gets exactly the bytes the count occupies, so it must accept a count
    // that ends on the last available byte.
    QCOMPARE(ReadVarLength(&read, in, ULONG(bytes.size())), ULONG(bytes.size()));
    QCOMPARE(read, count);
}

// Three ways a count can fail: a fifth byte that still asks for more, although five bytes already
// cover 32 bits; input that ends while the continuation bit is set; and no input at all.
void tst_MessageData::malformedVarLength_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<ULONG>("available");

    QTest::newRow("fifth byte continues") << QByteArray("\x80\x80\x80\x80\x80\x01") << 6u;
    QTest::newRow("runs out of bytes") << QByteArray("\x80\x80") << 2u;
    QTest::newRow("nothing available") << QByteArray("\x01") << 0u;
}

void tst_MessageData::malformedVarLength()
{
    QFETCH(QByteArray, bytes);
    QFETCH(ULONG, available);

    // A failed read returns 0 bytes used, which no valid count does, and also clears the output.
    // The start value of 99 shows that the clearing really happens.
    ULONG count = 99;
    QCOMPARE(ReadVarLength(&count, reinterpret_cast<const UBYTE *>(bytes.constData()), available),
             0u);
    QCOMPARE(count, 0u);
}

// Bit 6 decides first: with it set the name is "bool" whatever the other bits hold. Otherwise bit
// 7 means a vector of the type in the low bits, and element codes above 7 are unknown with or
// without it.
void tst_MessageData::typeNames_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("name");

    QTest::newRow("UBYTE") << 0x00 << QByteArray("UBYTE");
    QTest::newRow("SWORD") << 0x03 << QByteArray("SWORD");
    QTest::newRow("char string") << 0x06 << QByteArray("char string");
    QTest::newRow("QString") << 0x07 << QByteArray("QString");
    QTest::newRow("above 7") << 0x08 << QByteArray("Unknown");
    QTest::newRow("UBYTE Vector") << 0x80 << QByteArray("UBYTE Vector");
    QTest::newRow("SLONG Vector") << 0x85 << QByteArray("SLONG Vector");
    QTest::newRow("QString Vector") << 0x87 << QByteArray("QString Vector");
    QTest::newRow("vector of unknown") << 0x88 << QByteArray("Unknown");
    QTest::newRow("bool") << 0x40 << QByteArray("bool");
    QTest::newRow("bool with bit 7") << 0xC3 << QByteArray("bool");
}

void tst_MessageData::typeNames()
{
    QFETCH(int, code);
    QFETCH(QByteArray, name);
    QCOMPARE(QByteArray(GetTypeName(UBYTE(code))), name);
}

// The three values occupy two bytes, which the reader has used up before it has handed out all of
// them. HasMoreData must therefore look at the open group as well as the position, or a loop over
// it would lose the last booleans.
void tst_MessageData::readBoolGroups()
{
    cZKNetMessage message;
    cMessageDataWriter writer(message, 0);
    writer.WriteBool(true);
    writer.WriteBool(false);
    writer.WriteBool(true);

    cMessageDataReader reader(message);
    QCOMPARE(reader.ReadBool(), true);
    QVERIFY(reader.HasMoreData());
    QCOMPARE(reader.ReadBool(), false);
    QVERIFY(reader.HasMoreData()); // the payload is consumed, the group is not
    QCOMPARE(reader.ReadBool(), true);
    QVERIFY(!reader.HasMoreData());
    QVERIFY(!reader.HasError());
    QCOMPARE(reader.GetPosition(), 2u);
}

void tst_MessageData::readQStringUtf8()
{
    cZKNetMessage message = MessageWith(QByteArray() + T(0x07) + QByteArray("H\xC3\xA9\0", 4));
    cMessageDataReader reader(message);
    QCOMPARE(reader.ReadQString(), QStringLiteral("H") + QChar(0xE9));
    QCOMPARE(reader.GetPosition(), 5u);
    QVERIFY(!reader.HasError());
}

// Writes random sequences of every kind of value and reads them back.
void tst_MessageData::roundTripRandom()
{
    using Value = std::variant<UBYTE, SBYTE, UWORD, SWORD, ULONG, SLONG, bool, QByteArray, QString,
                               QList<UBYTE>, QList<UWORD>>;
    // The fixed seed makes each run produce the same sequences, so a failing round and value
    // number can be reproduced.
    QRandomGenerator random(20261221);
    for (int round = 0; round < 300; ++round) {
        std::vector<Value> values;
        const int count = random.bounded(1, 120);
        for (int i = 0; i < count; ++i) {
            const quint32 bits = random.generate();
            switch (random.bounded(12)) {
            case 0:
                values.emplace_back(UBYTE(bits));
                break;
            case 1:
                values.emplace_back(SBYTE(bits));
                break;
            case 2:
                values.emplace_back(UWORD(bits));
                break;
            case 3:
                values.emplace_back(SWORD(bits));
                break;
            case 4:
                values.emplace_back(ULONG(bits));
                break;
            case 5:
                values.emplace_back(SLONG(bits));
                break;
            case 6:
            case 7:
                values.emplace_back(bool(bits & 1));
                break; // runs of booleans are common
            case 8:
                // The fill character is a letter, so the text holds no NUL that would cut it short
                // on the way back. A length of zero is possible and covers empty text.
                values.emplace_back(QByteArray(random.bounded(40), 'a' + char(bits % 26)));
                break;
            case 9:
                // The characters run from U+0020 to U+301F: no NUL and no surrogates, yet one, two
                // and three-byte UTF-8 forms all occur.
                values.emplace_back(QString(random.bounded(20), QChar(0x20 + bits % 0x3000)));
                break;
            case 10: {
                QList<UBYTE> list;
                // Up to 199 elements, so that counts beyond 127 exercise the two-byte form of the
                // length.
                for (int n = random.bounded(200); n > 0; --n)
                    list.append(UBYTE(random.generate()));
                values.emplace_back(list);
                break;
            }
            default: {
                QList<UWORD> list;
                for (int n = random.bounded(150); n > 0; --n)
                    list.append(UWORD(random.generate()));
                values.emplace_back(list);
                break;
            }
            }
        }

        cZKNetMessage message;
        // A starting capacity from 0 to 63 puts the buffer growth at different points of the
        // sequence in different rounds.
        cMessageDataWriter writer(message, ULONG(random.bounded(64)));
        for (const Value &value : values) {
            std::visit(
                [&writer](const auto &v) {
                    using V = std::decay_t<decltype(v)>;
                    // The stored type alone picks the write call. The same ladder stands in the
                    // reading visitor, and both must cover a new type added to Value, or it falls
                    // into the final UWORD vector branch.
                    if constexpr (std::is_same_v<V, UBYTE>)
                        writer.WriteUBYTE(v);
                    else if constexpr (std::is_same_v<V, SBYTE>)
                        writer.WriteSBYTE(v);
                    else if constexpr (std::is_same_v<V, UWORD>)
                        writer.WriteUWORD(v);
                    else if constexpr (std::is_same_v<V, SWORD>)
                        writer.WriteSWORD(v);
                    else if constexpr (std::is_same_v<V, ULONG>)
                        writer.WriteULONG(v);
                    else if constexpr (std::is_same_v<V, SLONG>)
                        writer.WriteSLONG(v);
                    else if constexpr (std::is_same_v<V, bool>)
                        writer.WriteBool(v);
                    else if constexpr (std::is_same_v<V, QByteArray>)
                        writer.WriteCharString(v.constData());
                    else if constexpr (std::is_same_v<V, QString>)
                        writer.WriteQString(v);
                    else if constexpr (std::is_same_v<V, QList<UBYTE>>)
                        writer.WriteUBYTEVector(v);
                    else
                        writer.WriteUWORDVector(v);
                },
                value);
        }

        cMessageDataReader reader(message);
        for (size_t i = 0; i < values.size(); ++i) {
            QVERIFY2(reader.HasMoreData(),
                     qPrintable(QStringLiteral("round %1 value %2").arg(round).arg(i)));
            // The visited value serves only to choose the matching read call, as a payload has to
            // be read in the order and with the types it was written. Its content is not used
            // until the comparison below.
            const Value read = std::visit(
                [&reader](const auto &v) -> Value {
                    using V = std::decay_t<decltype(v)>;
                    if constexpr (std::is_same_v<V, UBYTE>)
                        return reader.ReadUBYTE();
                    else if constexpr (std::is_same_v<V, SBYTE>)
                        return reader.ReadSBYTE();
                    else if constexpr (std::is_same_v<V, UWORD>)
                        return reader.ReadUWORD();
                    else if constexpr (std::is_same_v<V, SWORD>)
                        return reader.ReadSWORD();
                    else if constexpr (std::is_same_v<V, ULONG>)
                        return reader.ReadULONG();
                    else if constexpr (std::is_same_v<V, SLONG>)
                        return reader.ReadSLONG();
                    else if constexpr (std::is_same_v<V, bool>)
                        return reader.ReadBool();
                    else if constexpr (std::is_same_v<V, QByteArray>)
                        return QByteArray(reader.ReadCharString());
                    else if constexpr (std::is_same_v<V, QString>)
                        return reader.ReadQString();
                    else if constexpr (std::is_same_v<V, QList<UBYTE>>)
                        return reader.ReadUBYTEVector();
                    else
                        return reader.ReadUWORDVector();
                },
                values[i]);
            // Comparing variants checks the held type as well as the value, so an SBYTE that came
            // back as a UBYTE would fail.
            QVERIFY2(read == values[i],
                     qPrintable(QStringLiteral("round %1 value %2").arg(round).arg(i)));
        }
        QVERIFY(!reader.HasMoreData());
        QVERIFY(!reader.HasError());
    }
}

void tst_MessageData::boundedReads_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<int>("kind");

    // These names are local to this function. The switch in boundedReads repeats their order as
    // plain numbers, 0 for kUBYTE up to the default branch for kUWORDVector, so the two must
    // change together.
    enum { kUBYTE, kUWORD, kULONG, kSLONG, kBool, kChar, kQString, kUBYTEVector, kUWORDVector };
    QTest::newRow("UBYTE on empty") << QByteArray() << int(kUBYTE);
    QTest::newRow("UBYTE type byte only") << QByteArray(1, T(0x00)) << int(kUBYTE);
    QTest::newRow("UWORD cut short") << QByteArray() + T(0x02) + "\x12" << int(kUWORD);
    QTest::newRow("ULONG cut short") << QByteArray() + T(0x04) + "\x01\x02\x03" << int(kULONG);
    QTest::newRow("SLONG on empty") << QByteArray() << int(kSLONG);
    QTest::newRow("bool on empty") << QByteArray() << int(kBool);
    // 0xC3 announces three followers, but the packed byte that should hold them is absent.
    QTest::newRow("bool group missing packed byte") << QByteArray(1, T(0xC3)) << int(kBool);
    QTest::newRow("char string without NUL") << QByteArray() + T(0x06) + "abc" << int(kChar);
    QTest::newRow("QString without NUL") << QByteArray() + T(0x07) + "abc" << int(kQString);
    QTest::newRow("vector without count") << QByteArray(1, T(0x80)) << int(kUBYTEVector);
    // The count says five elements while only two bytes are left.
    QTest::newRow("vector count beyond payload")
        << QByteArray() + T(0x80) + "\x05\x01\x02" << int(kUBYTEVector);
    // All five count bytes have the continuation bit set, so the count itself is invalid whatever
    // follows it.
    QTest::newRow("vector malformed count")
        << QByteArray() + T(0x80) + "\xFF\xFF\xFF\xFF\xFF" << int(kUBYTEVector);
    QTest::newRow("UWORD vector odd bytes")
        << QByteArray() + T(0x82) + "\x02\x00\x01\x02" << int(kUWORDVector);
}

// Reads that run past the payload return nothing, stay inside the buffer (ASan
// checks that) and leave the reader in its error state.
void tst_MessageData::boundedReads()
{
    QFETCH(QByteArray, payload);
    QFETCH(int, kind);

    cZKNetMessage message = MessageWith(payload);
    cMessageDataReader reader(message);
    switch (kind) {
    case 0:
        QCOMPARE(reader.ReadUBYTE(), UBYTE(0));
        break;
    case 1:
        QCOMPARE(reader.ReadUWORD(), UWORD(0));
        break;
    case 2:
        QCOMPARE(reader.ReadULONG(), 0u);
        break;
    case 3:
        QCOMPARE(reader.ReadSLONG(), 0);
        break;
    case 4:
        // The first result is left unchecked, because a group's type byte may already carry a
        // valid first value. Later ones must be false, and testing HasError as well ends the loop
        // once the missing byte is noticed.
        reader.ReadBool();
        while (reader.HasMoreData() && !reader.HasError())
            QCOMPARE(reader.ReadBool(), false);
        break;
    case 5:
        QCOMPARE(QByteArray(reader.ReadCharString()), QByteArray());
        break;
    case 6:
        QCOMPARE(reader.ReadQString(), QString());
        break;
    case 7: {
        // Starts with old content to show that a failed read empties the caller's array instead of
        // leaving stale bytes in it.
        QByteArray bytes("stale");
        reader.ReadUBYTEVector(bytes);
        QVERIFY(bytes.isEmpty());
        break;
    }
    default:
        QVERIFY(reader.ReadUWORDVector().isEmpty());
        break;
    }
    QVERIFY(reader.HasError());
    // A bounds error also ends the data, so loops driven by HasMoreData stop instead of retrying
    // at the same place.
    QVERIFY(!reader.HasMoreData());
    QVERIFY(reader.GetPosition() <= message.mLength);

    // Reset rewinds to the start and clears the error, which makes the reader usable again on the
    // same message.
    reader.Reset();
    QVERIFY(!reader.HasError());
    QCOMPARE(reader.GetPosition(), 0u);
}

void tst_MessageData::vectorCountCheckedBeforeReserve()
{
    // A count of four thousand million elements in a seven-byte payload: must be
    // refused before any memory is reserved for it.
    cZKNetMessage message = MessageWith(QByteArray() + T(0x82) + "\xFF\xFF\xFF\xFF\x0F" + "\x01");
    cMessageDataReader reader(message);
    // Filled beforehand, so the test sees both that the list is cleared and that its capacity
    // stayed small.
    QList<UWORD> list {1, 2, 3};
    reader.ReadUWORDVector(list);
    QVERIFY(list.isEmpty());
    QVERIFY(list.capacity() < 1024);
    QVERIFY(reader.HasError());
}

void tst_MessageData::typeMismatchReadsAsExpectedAndReportsOnce()
{
    // Two values marked UBYTE, each followed by two bytes. Read as UWORD, each takes its type byte
    // and both data bytes, so the position ends at 6: the type the caller asks for sets the size,
    // not the one found.
    cZKNetMessage message = MessageWith(QByteArray() + T(0x00) + "\x12\x34" + T(0x00) + "\x56\x78");
    cMessageDataReader reader(message);
    UWORD first = 0;
    UWORD second = 0;
    // Both reads share one capture, so the single expected line proves that the second mismatch
    // was silent.
    const QStringList messages = CaptureTraceMessages([&] {
        first = reader.ReadUWORD();
        second = reader.ReadUWORD();
    });
    QCOMPARE(first, UWORD(0x1234));
    QCOMPARE(second, UWORD(0x5678));
    QCOMPARE(reader.GetPosition(), 6u);
    QVERIFY(reader.HasError());
    QCOMPARE(messages,
             QStringList {QStringLiteral("ERROR: ERROR reading type from message, expected type "
                                         "UWORD (2), found type UBYTE (0)")});

    // Later mismatches anywhere in the process are not printed, but still failed.
    cZKNetMessage other = MessageWith(QByteArray() + T(0x07) + QByteArray("x\0", 2));
    cMessageDataReader otherReader(other);
    const QStringList later = CaptureTraceMessages([&] { otherReader.ReadCharString(); });
    QVERIFY(later.isEmpty());
    QVERIFY(otherReader.HasError());
}

void tst_MessageData::mismatchInsideBoolGroup()
{
    cZKNetMessage message;
    cMessageDataWriter writer(message, 0);
    writer.WriteBool(true);
    writer.WriteBool(true); // the group still holds this one when the UBYTE is read
    writer.WriteUBYTE(9);
    writer.WriteBool(false);

    cMessageDataReader reader(message);
    UBYTE value = 0;
    bool next = true;
    QVERIFY(reader.ReadBool());
    const QStringList messages = CaptureTraceMessages([&] {
        value = reader.ReadUBYTE();
        next = reader.ReadBool();
    });
    // The pending boolean is reported as plain bool, code 64 (0x40), not with the full group byte
    // 0xC1 that stands in the payload.
    QCOMPARE(messages,
             QStringList {QStringLiteral("ERROR: ERROR reading type from message, expected type "
                                         "UBYTE (0), found type bool (64)")});
    QCOMPARE(value, UBYTE(9));
    // The value ended the group, so the next boolean is the one written after it.
    QCOMPARE(next, false);
    QVERIFY(!reader.HasMoreData());
    QVERIFY(reader.HasError());
}

void tst_MessageData::boolAcceptsAnyBoolCode()
{
    // Bit 6 alone makes a code a bool. Bit 7 and the count bits vary with the group's content, so
    // half of the 256 codes are accepted.
    for (int code = 0; code < 256; ++code) {
        bool ok = false;
        const QStringList messages = CaptureTraceMessages(
            [&] { ok = CheckTypeByte(UBYTE(code), eMessageDataTypeBool, false); });
        QCOMPARE(ok, (code & 0x40) != 0);
        if (!ok) {
            QCOMPARE(messages,
                     QStringList {QStringLiteral("ERROR: ERROR reading type from message, expected "
                                                 "type bool, found type %1 (%2)")
                                      .arg(QString::fromLatin1(GetTypeName(UBYTE(code))))
                                      .arg(code)});
            // Rearms the one-time report, or only the first rejected code would print its line.
            ResetTypeByteReport();
        }
    }
}

void tst_MessageData::textWritersRefuseOversizedValues()
{
    const QByteArray fits(65533, 'x'); // type byte + text + NUL = 65535
    const QByteArray tooLong(65534, 'x');

    cZKNetMessage message;
    cMessageDataWriter writer(message, 0);
    writer.WriteUBYTE(1);
    QVERIFY(writer.WriteCharString(fits.constData()));
    // The earlier UBYTE takes two bytes, type and value, ahead of the 65535 bytes of the text
    // entry.
    QCOMPARE(message.mLength, 2u + 65535u);

    bool written = true;
    QStringList messages
        = CaptureTraceMessages([&] { written = writer.WriteCharString(tooLong.constData()); });
    QVERIFY(!written);
    QCOMPARE(messages.size(), 1);
    QVERIFY(messages.first().startsWith(QStringLiteral("ERROR: Text of 65534 bytes is too long")));
    // A refused text leaves nothing behind, not even its type byte, so the message stays readable
    // up to here.
    QCOMPARE(message.mLength, 2u + 65535u);

    messages = CaptureTraceMessages(
        [&] { written = writer.WriteQString(QString::fromLatin1(tooLong)); });
    QVERIFY(!written);
    QCOMPARE(messages.size(), 1);
    QCOMPARE(message.mLength, 2u + 65535u);

    // Multi-byte characters count in UTF-8 bytes: 21845 three-byte characters are 65535 bytes.
    messages = CaptureTraceMessages(
        [&] { written = writer.WriteQString(QString(21845, QChar(0x20AC))); });
    QVERIFY(!written);

    // Reading back exactly two values shows that none of the three refused writes left bytes in
    // the payload.
    cMessageDataReader reader(message);
    QCOMPARE(reader.ReadUBYTE(), UBYTE(1));
    QCOMPARE(QByteArray(reader.ReadCharString()), fits);
    QVERIFY(!reader.HasMoreData());
}

// Runs the tests without creating an application object. The .moc file is included below because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_APPLESS_MAIN(tst_MessageData)
#include "tst_messagedata.moc"

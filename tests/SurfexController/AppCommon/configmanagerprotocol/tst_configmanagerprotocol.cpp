// The readers and builders of the configuration manager's messages: every
// reader refuses a payload that ends too early, whatever field it ends in.

#include "ConfigManagerProtocol.h"
#include "TraceCapture.h"

#include <QtCore/QCryptographicHash>
#include <QtTest/QtTest>

using namespace SurfexController;

namespace {

// Sizes the message to the payload and copies the bytes in, so a test can hand a reader any byte
// sequence, cut off wherever it likes.
cZKNetMessage MessageOf(const QByteArray &payload)
{
    cZKNetMessage message(ULONG(payload.size()));
    // memcpy must not be given a null pointer even for zero bytes, so an empty payload skips the
    // copy and leaves a message of length 0.
    if (!payload.isEmpty())
        memcpy(message.mData, payload.constData(), size_t(payload.size()));
    return message;
}

// Copies mLength bytes out of the message, so the result stays valid after the message is gone or
// changed.
QByteArray PayloadOf(const cZKNetMessage &message)
{
    return QByteArray(reinterpret_cast<const char *>(message.mData), int(message.mLength));
}

// QByteArray::fromHex skips characters that are not hex digits, so a typing error in a row
// shortens or shifts the payload instead of raising an error.
QByteArray Hex(const char *hex)
{
    return QByteArray::fromHex(hex);
}

// The + 1 takes in the terminating zero, which the protocol's texts carry: "ab" becomes the three
// bytes 61 62 00. strlen stops at the first zero, so a text with a zero inside cannot be built
// here.
QByteArray Text(const char *text)
{
    return QByteArray(text, int(strlen(text)) + 1);
}

// Every shorter prefix of a well-formed payload must be refused.
template<typename Reader>
void CheckEveryPrefixRefused(const QByteArray &payload, Reader read)
{
    // Starts with the empty payload and stops one byte short of the whole. A payload of 4 bytes is
    // tried at lengths 0, 1, 2 and 3.
    for (int length = 0; length < payload.size(); ++length) {
        const cZKNetMessage message = MessageOf(payload.left(length));
        // A failing QVERIFY2 returns from this helper, not from the test that called it. The
        // failure is recorded, but statements after the call still run.
        QVERIFY2(!read(message),
                 qPrintable(QStringLiteral("prefix of %1 bytes taken").arg(length)));
    }
    // Without this last check a reader that refuses whatever it is given would pass the loop
    // above.
    QVERIFY(read(MessageOf(payload)));
}

} // namespace

// Qt Test finds the rows of a test by name: chunks() runs once for each row that chunks_data()
// adds. Renaming one of such a pair without the other leaves the test without its rows, and QFETCH
// then fails.
class tst_ConfigManagerProtocol : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void chunks_data();
    void chunks();
    void challenges_data();
    void challenges();
    void tokens();
    void tokenFailures_data();
    void tokenFailures();
    void namesReplies_data();
    void namesReplies();
    void namesUpdateRoundTrip();
    void shortRepliesRefused();
    void managerVersion();
    void meteringDescription();
    void requestsBuilt_data();
    void requestsBuilt();
    void challengeAnswer_data();
    void challengeAnswer();
    void uploadChunkCounts_data();
    void uploadChunkCounts();
    void progressFractions_data();
    void progressFractions();
};

// A chunk starts with two big-endian 16-bit numbers, its index and the last index, and the rest is
// data. 0001 0002 414243 is therefore index 1 of last index 2 with the bytes "ABC".
void tst_ConfigManagerProtocol::chunks_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("last");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("one of one, empty") << Hex("00000000") << true << 0 << 0 << QByteArray();
    QTest::newRow("second of three")
        << Hex("00010002414243") << true << 1 << 2 << QByteArray("ABC");
    // The header is complete, but index 3 lies beyond last index 2. In this and the other refused
    // rows the index, last and bytes columns are fillers, because chunks() returns before it
    // fetches them.
    QTest::newRow("index beyond last") << Hex("0003000241") << false << 0 << 0 << QByteArray();
    QTest::newRow("no header") << Hex("000100") << false << 0 << 0 << QByteArray();
    QTest::newRow("nothing") << QByteArray() << false << 0 << 0 << QByteArray();
}

void tst_ConfigManagerProtocol::chunks()
{
    QFETCH(QByteArray, payload);
    QFETCH(bool, valid);
    const cZKNetMessage message = MessageOf(payload);
    sConfigChunk chunk;
    QCOMPARE(ReadConfigChunk(message, &chunk), valid);
    if (!valid)
        return;
    QFETCH(int, index);
    QFETCH(int, last);
    QFETCH(QByteArray, bytes);
    QCOMPARE(int(chunk.mIndex), index);
    QCOMPARE(int(chunk.mLastIndex), last);
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(chunk.mData), int(chunk.mLength)), bytes);
}

// A challenge travels as Base64 text with a terminating zero. "AQID" decodes to 01 02 03, and the
// row with '*' and a newline must give the same bytes once those two characters are dropped.
void tst_ConfigManagerProtocol::challenges_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QByteArray>("challenge");
    QTest::newRow("plain") << Text("AQID") << true << Hex("010203");
    QTest::newRow("characters outside the alphabet skipped")
        << Text("AQ*I\nD") << true << Hex("010203");
    QTest::newRow("no terminating zero") << QByteArray("AQID") << false << QByteArray();
    QTest::newRow("decodes to nothing") << Text("") << false << QByteArray();
    QTest::newRow("only characters outside the alphabet") << Text("*** ") << false << QByteArray();
    // This text decodes well, to four bytes, but all of them are zero, and a challenge of zeros is
    // refused like an empty one.
    QTest::newRow("zero bytes only") << Text("AAAAAA==") << false << QByteArray();
}

void tst_ConfigManagerProtocol::challenges()
{
    QFETCH(QByteArray, payload);
    QFETCH(bool, valid);
    QFETCH(QByteArray, challenge);
    QByteArray read;
    QCOMPARE(ReadLoginChallenge(MessageOf(payload), &read), valid);
    if (valid)
        QCOMPARE(read, challenge);
}

void tst_ConfigManagerProtocol::tokens()
{
    // The token has a fixed size and no terminator, so the reader can tell where the unit name
    // starts by kLoginTokenSize alone.
    const QByteArray token(kLoginTokenSize, '\x7f');
    cZKNetMessage message;
    WriteLoginToken(message, token, "Stage Left");
    // "Stage Left" is 10 characters, and its terminating zero makes the 11 bytes after the token.
    QCOMPARE(message.mLength, ULONG(kLoginTokenSize + 11));
    QByteArray readToken;
    std::string unit;
    QVERIFY(ReadLoginToken(message, &readToken, &unit));
    QCOMPARE(readToken, token);
    QCOMPARE(unit, std::string("Stage Left"));
    CheckEveryPrefixRefused(PayloadOf(message), [](const cZKNetMessage &m) {
        QByteArray t;
        std::string u;
        return ReadLoginToken(m, &t, &u);
    });
}

// The test hands the writer the same fallback text in each row. The reader must give it back for
// code 4 and an empty text for codes 1 and 5.
void tst_ConfigManagerProtocol::tokenFailures_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("fallback");
    QTest::newRow("fallback with code 4") << 4 << QByteArray("fallback-credential");
    QTest::newRow("no fallback with code 1") << 1 << QByteArray();
    QTest::newRow("no fallback with code 5") << 5 << QByteArray();
}

void tst_ConfigManagerProtocol::tokenFailures()
{
    QFETCH(int, code);
    QFETCH(QByteArray, fallback);
    cZKNetMessage message;
    WriteLoginTokenFailure(message, UWORD(code), "127.0.0.9", "fallback-credential");
    UWORD readCode = 0;
    std::string unit;
    // Starts with a text in it, so the rows without a fallback show that the reader empties the
    // string instead of leaving the caller's old value.
    std::string readFallback = "left over";
    QVERIFY(ReadLoginTokenFailure(message, &readCode, &unit, &readFallback));
    QCOMPARE(int(readCode), code);
    QCOMPARE(unit, std::string("127.0.0.9"));
    QCOMPARE(QByteArray::fromStdString(readFallback), fallback);
    CheckEveryPrefixRefused(PayloadOf(message), [](const cZKNetMessage &m) {
        UWORD c;
        std::string u, f;
        return ReadLoginTokenFailure(m, &c, &u, &f);
    });
}

// An entry is its name with a zero, then the parameter number, in 2 bytes for version 1 and 4
// bytes for version 2. The name "ab" thus makes entries of 5 and 7 bytes.
void tst_ConfigManagerProtocol::namesReplies_data()
{
    QTest::addColumn<bool>("v2");
    QTest::addColumn<int>("entrySize"); // bytes of an entry named "ab"
    QTest::newRow("version 1") << false << 2 + 1 + 2;
    QTest::newRow("version 2") << true << 2 + 1 + 4;
}

void tst_ConfigManagerProtocol::namesReplies()
{
    QFETCH(bool, v2);
    QFETCH(int, entrySize);
    // The name "ab" stands twice with different numbers: the list keeps duplicates and their
    // order. All numbers fit in 16 bits, so the same list can go through both versions.
    const tNameParamList entries = {{"ab", 4097}, {"ab", 0x1234}, {"cd", 7}};
    cZKNetMessage message;
    WriteNamesReply(message, v2, 0xFFFFFFFEu, 0, entries);
    // The 8 bytes before the entries are the 32-bit id, the 16-bit status and the 16-bit count.
    // Three entries make 8 + 15 = 23 bytes in version 1 and 8 + 21 = 29 in version 2.
    QCOMPARE(int(message.mLength), 8 + 3 * entrySize);
    ULONG id = 0;
    // Starts at 1 because the status sent is 0; a reader that left the variable alone would
    // otherwise go unnoticed.
    UWORD status = 1;
    tNameParamList read;
    QVERIFY(ReadNamesAndParametersReply(message, v2, &id, &status, &read));
    QCOMPARE(id, 0xFFFFFFFEu);
    QCOMPARE(status, UWORD(0));
    QVERIFY(read == entries);
    CheckEveryPrefixRefused(PayloadOf(message), [v2](const cZKNetMessage &m) {
        ULONG i;
        UWORD s;
        tNameParamList e;
        return ReadNamesAndParametersReply(m, v2, &i, &s, &e);
    });
    // The count claims more entries than there are.
    QByteArray more = PayloadOf(message);
    // Byte 7 is the low byte of the big-endian count, so this turns 3 into 4 while three entries
    // follow.
    more[7] = 4;
    tNameParamList ignored;
    QVERIFY(!ReadNamesAndParametersReply(MessageOf(more), v2, &id, &status, &ignored));
}

void tst_ConfigManagerProtocol::namesUpdateRoundTrip()
{
    const tNameParamList entries = {{"meter/in/1/0", 4096}};
    for (bool v2 : {false, true}) {
        cZKNetMessage message;
        WriteNamesUpdate(message, v2, "meter/in/1/0", 3, entries);
        std::string pattern;
        UWORD status = 0;
        tNameParamList read;
        QVERIFY(ReadNamesAndParametersUpdate(message, v2, &pattern, &status, &read));
        QCOMPARE(pattern, std::string("meter/in/1/0"));
        QCOMPARE(status, UWORD(3));
        QVERIFY(read == entries);
        CheckEveryPrefixRefused(PayloadOf(message), [v2](const cZKNetMessage &m) {
            std::string p;
            UWORD s;
            tNameParamList e;
            return ReadNamesAndParametersUpdate(m, v2, &p, &s, &e);
        });
    }
}

// These three replies are plain 16-bit numbers, so their prefixes cut a number in half or leave
// out the second one.
void tst_ConfigManagerProtocol::shortRepliesRefused()
{
    CheckEveryPrefixRefused(Hex("0006"), [](const cZKNetMessage &m) {
        UWORD s;
        return ReadManagerStatus(m, &s);
    });
    CheckEveryPrefixRefused(Hex("00010002"), [](const cZKNetMessage &m) {
        UWORD i, n;
        return ReadUploadProgress(m, &i, &n);
    });
    CheckEveryPrefixRefused(Hex("0040"), [](const cZKNetMessage &m) {
        UWORD c;
        return ReadMeteringValueCount(m, &c);
    });
    UWORD i = 0, n = 0;
    // The payload has its full length, but index 3 lies beyond 2, which ReadUploadProgress refuses
    // just as ReadConfigChunk does.
    QVERIFY(!ReadUploadProgress(MessageOf(Hex("00030002")), &i, &n));
}

// The major number takes two bytes and the triple one byte each: 0002 01 06 00 reads as major 2
// with the triple 1, 6, 0.
void tst_ConfigManagerProtocol::managerVersion()
{
    sManagerVersion version;
    QVERIFY(ReadManagerVersion(MessageOf(Hex("0002010600")), &version));
    QCOMPARE(version.mMajor, 2);
    QCOMPARE(int(version.mTriple[0]), 1);
    QCOMPARE(int(version.mTriple[1]), 6);
    QCOMPARE(int(version.mTriple[2]), 0);
    cZKNetMessage written;
    // Only mMajor is set here. The expected bytes 01 03 00 come from the default values of
    // mTriple, so a change of those defaults changes this payload.
    sManagerVersion builtIn;
    builtIn.mMajor = 1;
    WriteManagerVersion(written, builtIn);
    QCOMPARE(PayloadOf(written), Hex("0001010300"));
    CheckEveryPrefixRefused(Hex("0000010503"), [](const cZKNetMessage &m) {
        sManagerVersion v;
        return ReadManagerVersion(m, &v);
    });
}

// On the wire the name comes first with its zero, then the source parameter as a 32-bit number
// (4200 is 0x1068), then one byte each for count, first, stereo, stride and offset.
void tst_ConfigManagerProtocol::meteringDescription()
{
    sMeteringSourceDescription description;
    description.mName = "in/st";
    description.mSourceParameter = 4200;
    description.mCount = 4;
    description.mFirst = 2;
    description.mStereo = true;
    description.mStride = 2;
    description.mOffset = 6;
    cZKNetMessage message;
    WriteMeteringDescription(message, description);
    QCOMPARE(PayloadOf(message),
             Text("in/st")
                 + Hex("00001068"
                       "04"
                       "02"
                       "01"
                       "02"
                       "06"));
    // The name "in/st" gives 5 bytes; its zero, the 4-byte parameter and the five single bytes
    // give the other 10.
    QCOMPARE(message.mLength, ULONG(5 + 10));
    sMeteringSourceDescription read;
    QVERIFY(ReadMeteringDescription(message, &read));
    QCOMPARE(read.mName, description.mName);
    QCOMPARE(read.mSourceParameter, description.mSourceParameter);
    QCOMPARE(read.mCount, description.mCount);
    QCOMPARE(read.mFirst, description.mFirst);
    QCOMPARE(read.mStereo, true);
    QCOMPARE(read.mStride, description.mStride);
    QCOMPARE(read.mOffset, description.mOffset);
    CheckEveryPrefixRefused(PayloadOf(message), [](const cZKNetMessage &m) {
        sMeteringSourceDescription d;
        return ReadMeteringDescription(m, &d);
    });
}

// The kind column picks the builder call in the switch of requestsBuilt(), so a new row needs a
// case of the same number there.
void tst_ConfigManagerProtocol::requestsBuilt_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("download, no ids") << 0 << Hex("010000");
    // The ids are passed as 0x300, 2, 7 and must come out sorted: a zero byte for the flag, the
    // count 0003, then 0002, 0007 and 0300.
    QTest::newRow("download, ids ascending") << 1 << Hex("000003000200070300");
    QTest::newRow("names request") << 2 << Hex("00000005") + Text("meter/*");
    QTest::newRow("login texts") << 3 << Text("user") + Text("pass");
    QTest::newRow("upload chunk") << 4 << Hex("00010002") + QByteArray("xyz");
    QTest::newRow("embedded zero cut") << 5 << Text("ab");
}

void tst_ConfigManagerProtocol::requestsBuilt()
{
    QFETCH(int, kind);
    QFETCH(QByteArray, expected);
    cZKNetMessage message;
    switch (kind) {
    case 0:
        WriteDownloadRequest(message, 1, {});
        break;
    case 1:
        WriteDownloadRequest(message, 0, {0x300, 2, 7});
        break;
    case 2:
        WriteNamesRequest(message, 5, "meter/*");
        break;
    case 3:
        WriteTwoTexts(message, "user", "pass");
        break;
    case 4:
        WriteConfigChunk(message, 1, 2, "xyz", 3);
        break;
    case 5:
        // The length 5 is given because a std::string made from the bare literal would end at the
        // zero itself and hide what WriteOneText does with it.
        WriteOneText(message, std::string("ab\0cd", 5));
        break;
    }
    QCOMPARE(PayloadOf(message), expected);
}

// The credential is mixed with the challenge byte by byte with XOR before hashing. For the
// challenge ffff the first bytes 00 11 become ff ee, and the remaining eight stay as they are.
void tst_ConfigManagerProtocol::challengeAnswer_data()
{
    QTest::addColumn<QByteArray>("credential");
    QTest::addColumn<QByteArray>("challenge");
    QTest::addColumn<QByteArray>("mixed"); // what is hashed
    const QByteArray credential = QByteArray::fromHex("00112233445566778899");
    QTest::newRow("shorter challenge changes the first bytes only")
        << credential << Hex("ffff") << Hex("ffee2233445566778899");
    // The challenge has 14 bytes and the credential 10, so the last four challenge bytes play no
    // part: 00 becomes 01, 11 becomes 10, and so on up to 99, which becomes 98.
    QTest::newRow("longer challenge used up to the credential's length")
        << credential << Hex("0101010101010101010101010101") << Hex("01102332455467768998");
    QTest::newRow("empty credential") << QByteArray() << Hex("0102") << QByteArray();
}

void tst_ConfigManagerProtocol::challengeAnswer()
{
    QFETCH(QByteArray, credential);
    QFETCH(QByteArray, challenge);
    QFETCH(QByteArray, mixed);
    // Keccak_512 and the standardised SHA3-512 pad their input differently and give different
    // hashes, so one cannot stand in for the other here.
    const QByteArray hash = QCryptographicHash::hash(mixed, QCryptographicHash::Keccak_512);
    QCOMPARE(HashChallenge(credential, challenge), hash);
    QCOMPARE(ChallengeAnswer(credential, challenge), hash.toBase64().toStdString());
}

// The result is the index of the last chunk, one less than the number of chunks of up to 32000
// bytes. 64001 bytes need three chunks, so the index is 2.
void tst_ConfigManagerProtocol::uploadChunkCounts_data()
{
    QTest::addColumn<qint64>("length");
    QTest::addColumn<int>("last");
    QTest::newRow("empty still one chunk") << qint64(0) << 0;
    QTest::newRow("one byte") << qint64(1) << 0;
    QTest::newRow("exactly one chunk") << qint64(32000) << 0;
    QTest::newRow("two chunks and one byte") << qint64(64001) << 2;
    // Chunk indices have 16 bits, so 65536 chunks of 32000 bytes, 2097152000 bytes in all, are the
    // most that can be numbered. One byte more would need index 65536 and gives -1.
    QTest::newRow("largest numbered") << qint64(65536) * 32000 << 65535;
    QTest::newRow("one byte too many") << qint64(65536) * 32000 + 1 << -1;
    // The low 32 bits of this length are all zero, so a length cut to 32 bits would look like an
    // empty upload and give 0 instead of -1.
    QTest::newRow("beyond 32 bits") << (qint64(1) << 40) << -1;
}

void tst_ConfigManagerProtocol::uploadChunkCounts()
{
    QFETCH(qint64, length);
    QFETCH(int, last);
    QCOMPARE(UploadLastChunkIndex(length), last);
}

// Progress counts the chunk itself as done: (index + 1) / (last + 1). Index 0 of last index 2 is
// one third, and 32768 / 65536 is exactly 0.5.
void tst_ConfigManagerProtocol::progressFractions_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("last");
    QTest::addColumn<float>("progress");
    QTest::newRow("one of one") << 0 << 0 << 1.0f;
    QTest::newRow("first of three") << 0 << 2 << 1.0f / 3.0f;
    QTest::newRow("last of three") << 2 << 2 << 1.0f;
    // Integer arithmetic would give 0 for every chunk but the last.
    QTest::newRow("middle of many") << 32767 << 65535 << 0.5f;
}

void tst_ConfigManagerProtocol::progressFractions()
{
    QFETCH(int, index);
    QFETCH(int, last);
    QFETCH(float, progress);
    // QCOMPARE compares floats with a small tolerance, so rounding in 1/3 does not fail the row.
    QCOMPARE(ChunkProgress(UWORD(index), UWORD(last)), progress);
}

// No application object is created, so code that needs an event loop cannot be tested here. The
// moc include below is needed because the Q_OBJECT class is defined in this source file, and it
// must come after the class.
QTEST_APPLESS_MAIN(tst_ConfigManagerProtocol)
#include "tst_configmanagerprotocol.moc"

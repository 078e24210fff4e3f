// The emulator's file formats and its output lines.

#include "CustomIPMessage.h"
#include "EmulatorConsoleObjects.h"
#include "EmulatorLayout.h"
#include "EmulatorObjects.h"
#include "EmulatorPayloads.h"
#include "TraceCapture.h"
#include "WidgetTypeKeys.h"
#include "ZKNetTrace.h"

#include <QtCore/QRegularExpression>
#include <QtTest/QtTest>

#include <cstring>
#include <thread>
#include <vector>

using namespace SurfexController;

// Checks the emulator's parsers, encoders and decoders against tables of rows, then its layout
// rules and its printing. QtTest calls a slot ending in _data first and runs the slot of the same
// name once per row, so a column's name and type must match the QFETCH that reads it. The raw
// kinds and the custom IP records are checked in both directions, to bytes and back. The slots
// share no members, so each can run alone.
class tst_EmulatorConsoleObjects : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void textValueColumn_data();
    void textValueColumn();
    void rawKinds_data();
    void rawKinds();
    void rawKindsRefuseWrongLength_data();
    void rawKindsRefuseWrongLength();
    void commandWords();
    void layoutRulesHoldTogether();
    void everyConsoleWidgetHasARule();
    void layoutAnswers_data();
    void layoutAnswers();
    void floorPlan_data();
    void floorPlan();
    void customIPRecordsOfTheApplication_data();
    void customIPRecordsOfTheApplication();
    void faultsAndSources_data();
    void faultsAndSources();
    void linesNeverInterleave();
    void logins_data();
    void logins();
    void names();
};

// Rows for the value column of a text parameter, which runs to the end of the line and so may hold
// blanks itself. The blanks or the tab before it separate the columns and are no part of it.
void tst_EmulatorConsoleObjects::textValueColumn_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("value");
    QTest::newRow("columns aligned with several blanks") << "Fader    3  string  Main mix"
                                                         << "Main mix";
    QTest::newRow("one blank") << "Fader 3 string Main mix"
                               << "Main mix";
    QTest::newRow("tab before the value") << "Fader 3 qstring\tLeft  Right"
                                          << "Left  Right";
    QTest::newRow("empty value") << "Fader 3 string"
                                 << "";
}

void tst_EmulatorConsoleObjects::textValueColumn()
{
    QFETCH(QString, line);
    QFETCH(QString, value);
    QStringList errors;
    const std::vector<sEmulatorObjectSpec> objects = ParseEmulatorObjects(line, &errors);
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join(QLatin1Char('\n'))));
    QCOMPARE(objects.size(), size_t(1));
    const sEmulatorParameter &parameter = objects[0].mParameters.at(3);
    QCOMPARE(DecodeEmulatorValue(parameter.mType, parameter.mValue), value);
}

void tst_EmulatorConsoleObjects::rawKinds_data()
{
    // What the application's drivers put on the wire for these values.
    QTest::addColumn<QString>("kind");
    // The input as it may be written. It can differ from the shown column, since decoding gives
    // one fixed spelling: "on" comes back as "true" and "0xfe" as "254".
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("wire");
    QTest::addColumn<QString>("shown");
    QTest::newRow("raw-bool on") << "raw-bool"
                                 << "on" << QByteArray("01") << "true";
    QTest::newRow("raw-bool 0") << "raw-bool"
                                << "0" << QByteArray("00") << "false";
    QTest::newRow("raw-byte") << "raw-byte"
                              << "0xfe" << QByteArray("fe") << "254";
    // 32769 is 0x8001, high byte first. Being above 32767, it also shows that raw-word is
    // unsigned, while raw-sword below reads fffe as -2.
    QTest::newRow("raw-word big-endian") << "raw-word"
                                         << "32769" << QByteArray("8001") << "32769";
    QTest::newRow("raw-sword negative") << "raw-sword"
                                        << "-2" << QByteArray("fffe") << "-2";
    QTest::newRow("raw-text ends in its NUL")
        << "raw-text"
        << "Main mix" << QByteArray("4d61696e206d697800") << "Main mix";
    QTest::newRow("raw-text empty") << "raw-text"
                                    << "" << QByteArray("00") << "";
    // The meter word is a signed count of 1/256 dB relative to 18 dB. For -40 dB: (-40 - 18) * 256
    // = -14848, which is c600; 17.5 dB gives -128, which is ff80. The floor is the smallest word,
    // -32768, or 18 - 128 = -110 dB.
    QTest::newRow("meter at 18 dB is word 0") << "meter"
                                              << "18" << QByteArray("0000") << "18";
    QTest::newRow("meter -40 dB") << "meter"
                                  << "-40" << QByteArray("c600") << "-40";
    QTest::newRow("meter 17.5 dB") << "meter"
                                   << "17.5" << QByteArray("ff80") << "17.5";
    QTest::newRow("meter floor") << "meter"
                                 << "-110" << QByteArray("8000") << "-110";
}

void tst_EmulatorConsoleObjects::rawKinds()
{
    QFETCH(QString, kind);
    QFETCH(QString, text);
    QFETCH(QByteArray, wire);
    QFETCH(QString, shown);
    eEmulatorValueType type;
    QVERIFY(EmulatorValueTypeFromName(kind, &type));
    cZKNetMessage message;
    QString error;
    QVERIFY2(EncodeEmulatorValue(type, text, message, &error), qPrintable(error));
    QCOMPARE(
        QByteArray(reinterpret_cast<const char *>(message.mData), int(message.mLength)).toHex(),
        wire);
    QCOMPARE(DecodeEmulatorValue(type, message), shown);
}

// Each row has a length its kind can't have, or lacks the NUL that ends a raw text: 4142 is "AB"
// with nothing after it.
void tst_EmulatorConsoleObjects::rawKindsRefuseWrongLength_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("wire");
    // A typed false (type byte, then 0) is not a raw boolean.
    QTest::newRow("typed bool to raw-bool") << "raw-bool" << QByteArray("0700");
    QTest::newRow("empty raw-byte") << "raw-byte" << QByteArray();
    QTest::newRow("one byte for raw-word") << "raw-word" << QByteArray("01");
    QTest::newRow("three bytes for meter") << "meter" << QByteArray("000000");
    QTest::newRow("text without NUL") << "raw-text" << QByteArray("4142");
}

// Bytes that don't fit their kind are shown as they are: the result is "? " and the whole payload
// in hex, such as "? 0700". An empty payload leaves just "? ".
void tst_EmulatorConsoleObjects::rawKindsRefuseWrongLength()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, wire);
    eEmulatorValueType type;
    QVERIFY(EmulatorValueTypeFromName(kind, &type));
    const QByteArray bytes = QByteArray::fromHex(wire);
    cZKNetMessage message(ULONG(bytes.size()));
    if (!bytes.isEmpty())
        std::memcpy(message.mData, bytes.constData(), size_t(bytes.size()));
    QCOMPARE(DecodeEmulatorValue(type, message), QStringLiteral("? ") + QString::fromLatin1(wire));
}

void tst_EmulatorConsoleObjects::commandWords()
{
    std::vector<sEmulatorWord> words;
    QString error;
    const QString line = QStringLiteral("set \"meter/ /fxret/0/lefths\"  0   Two  words ");
    QVERIFY(SplitEmulatorCommand(line, &words, &error));
    // The words are set, the quoted path, 0, Two and words: the quotes are stripped, and the
    // trailing blank starts no sixth word.
    QCOMPARE(words.size(), size_t(5));
    QCOMPARE(words[1].mText, QStringLiteral("meter/ /fxret/0/lefths"));
    // The rest of the line begins after word 2 and the blanks that follow it. The double blank
    // inside it and the blank at its end must survive, which joining the split words again would
    // lose.
    QCOMPARE(EmulatorRestOfLine(line, words[2]), QStringLiteral("Two  words "));
    QVERIFY(!SplitEmulatorCommand(QStringLiteral("get \"open 0"), &words, &error));
    QCOMPARE(error, QStringLiteral("a quote is not closed"));
}

// Checks the rule table against itself: each rule must be reachable through its own example, give
// a consistent answer that isn't empty, and name only widget keys that exist.
void tst_EmulatorConsoleObjects::layoutRulesHoldTogether()
{
    QStringList keys;
    for (const WidgetTypeKeys::sEntry &entry : WidgetTypeKeys::All())
        keys.append(entry.mKey);
    // The pointer comparison below needs the table that FindLayoutRule() searches to be the very
    // one walked here; equal copies would fail.
    for (const sLayoutRule &rule : EmulatorLayoutRules()) {
        const QString name = rule.mFunction;
        // Each example is answered by its own row, not by one above it.
        QVERIFY2(FindLayoutRule(rule.mExample) == &rule, qPrintable(name));
        // The match is empty here, so an answer function has to cope with a match that holds no
        // captures. layoutAnswers() passes the real one.
        const sLayoutAnswer answer = rule.mAnswer(rule.mExample, QRegularExpressionMatch());
        QString why;
        QVERIFY2(CheckLayoutAnswer(answer, &why), qPrintable(name + QStringLiteral(": ") + why));
        QVERIFY2(!answer.mEntries.empty(), qPrintable(name));
        for (const QString &key : rule.mWidgets.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            QVERIFY2(keys.contains(key), qPrintable(name + QStringLiteral(": ") + key));
    }
}

// The reverse of the widget check in layoutRulesHoldTogether(): there each key in a rule must
// exist, here each console key must be in a rule. Together they keep the two tables in step when a
// widget kind is added or renamed.
void tst_EmulatorConsoleObjects::everyConsoleWidgetHasARule()
{
    // A console-linked widget kind with no row would link nothing in a layout.
    for (const WidgetTypeKeys::sEntry &entry : WidgetTypeKeys::All()) {
        if (!entry.mKey.startsWith(QLatin1String("zknet_"))
            && !entry.mKey.startsWith(QLatin1String("tsl_zknet_")))
            continue;
        bool listed = false;
        // Splitting compares whole keys, so a key that is merely part of a longer one doesn't
        // count as listed.
        for (const sLayoutRule &rule : EmulatorLayoutRules())
            listed = listed || rule.mWidgets.split(QLatin1Char(' ')).contains(entry.mKey);
        QVERIFY2(listed, qPrintable(entry.mKey));
    }
}

void tst_EmulatorConsoleObjects::layoutAnswers_data()
{
    QTest::addColumn<QString>("path");
    // The kinds of the entries, in answer order, and the parameters they name.
    QTest::addColumn<QString>("kinds");
    QTest::addColumn<QList<int>>("parameters");
    QTest::newRow("mute") << "mute/ip/-1"
                          << "raw-bool" << QList<int> {0};
    QTest::newRow("paging: one switch per zone") << "paging/0/1/4"
                                                 << "raw-bool raw-bool" << QList<int> {0, 1};
    QTest::newRow("tap tempo") << "taptempo/0/global/lefths"
                               << "raw-word raw-bool" << QList<int> {0, 1};
    // The parameter numbers jump from 2 to 6, so entries must be looked up by number and not by
    // position.
    QTest::newRow("source selector: count, current, first name, first colour")
        << "sourcesel/2"
        << "raw-byte raw-byte raw-text raw-byte" << QList<int> {0, 1, 2, 6};
    QTest::newRow("meter with a blank tap key") << "meter/ /fxret/0/lefths"
                                                << "meter" << QList<int> {0};
    QTest::newRow("gain reduction") << "grmeter/gate/stmtx/3"
                                    << "meter raw-bool" << QList<int> {0, 1};
    QTest::newRow("send level") << "sendlevel/ip/2/aux/1"
                                << "raw-word" << QList<int> {0};
    QTest::newRow("rotary EQ parameter beats the EQ widget") << "brixpeq/zone_way/1/2/3/gain"
                                                             << "raw-word" << QList<int> {0};
    QTest::newRow("channel name") << "channelname/ip/4"
                                  << "raw-byte raw-text" << QList<int> {0, 1};
    QTest::newRow("playback") << "playback"
                              << "playback-select playback-transport playback-state playback-tracks"
                              << QList<int> {0, 1, 2, 3};
    QTest::newRow("no rule: a path without its number") << "levelup/ip"
                                                        << "" << QList<int>();
    QTest::newRow("no rule: unknown function") << "nothing/here"
                                               << "" << QList<int>();
}

void tst_EmulatorConsoleObjects::layoutAnswers()
{
    QFETCH(QString, path);
    QFETCH(QString, kinds);
    QFETCH(QList<int>, parameters);
    QRegularExpressionMatch match;
    const sLayoutRule *rule = FindLayoutRule(path, &match);
    // Whether a rule was found must agree with the row first. After this a null rule can only be
    // an expected one, and the early return is a pass.
    QCOMPARE(rule != nullptr, !kinds.isEmpty());
    if (!rule)
        return;
    const sLayoutAnswer answer = rule->mAnswer(path, match);
    QStringList gotKinds;
    QList<int> gotParameters;
    // An entry is a parameter number and also the key of its description in mParameters, so kind
    // and number are gathered side by side.
    for (ZK_NET_DATA_SCALE entry : answer.mEntries) {
        gotKinds.append(QLatin1String(EmulatorValueTypeName(answer.mParameters.at(entry).mKind)));
        gotParameters.append(int(entry));
    }
    QCOMPARE(gotKinds.join(QLatin1Char(' ')), kinds);
    QCOMPARE(gotParameters, parameters);
}

void tst_EmulatorConsoleObjects::floorPlan_data()
{
    QTest::addColumn<QString>("grid");
    QTest::addColumn<QString>("error"); // empty: the grid is good
    // (x, y, room) cells to look at; 255 is no room.
    QTest::addColumn<QList<int>>("cells");
    QTest::addColumn<QString>("rooms");
    // Read the cells in threes: {3, 0, 1} is the last cell of the first row, room 1; {0, 3, 255}
    // is a dot in the fourth row; {4, 0, 255} lies past the end of the written row, where the plan
    // holds no room.
    QTest::newRow("two by two, rows by '/'")
        << "0011/0011/2233/..33"
        << "" << QList<int> {0, 0, 0, 3, 0, 1, 0, 2, 2, 3, 3, 3, 0, 3, 255, 4, 0, 255} << "0,1,2,3";
    QTest::newRow("rows by line ends, room f")
        << "f.\n.f\n"
        << "" << QList<int> {0, 0, 15, 1, 0, 255, 1, 1, 15, 15, 15, 255} << "15";
    QTest::newRow("empty: no room") << ""
                                    << "" << QList<int> {0, 0, 255} << "none";
    QTest::newRow("seventeen cells") << "00000000000000000"
                                     << "has more than 16 cells" << QList<int>() << "";
    QTest::newRow("seventeen rows")
        << QStringLiteral("0/").repeated(17) << "at most 16 rows" << QList<int>() << "";
    QTest::newRow("no room letter") << "0g"
                                    << "is no room" << QList<int>() << "";
}

void tst_EmulatorConsoleObjects::floorPlan()
{
    QFETCH(QString, grid);
    QFETCH(QString, error);
    QFETCH(QList<int>, cells);
    QFETCH(QString, rooms);
    cZKNetMessage plan;
    QString why;
    const bool made = EncodeFloorPlan(grid, plan, &why);
    QCOMPARE(made, error.isEmpty());
    if (!made) {
        QVERIFY2(why.contains(error), qPrintable(why));
        return;
    }
    // The rooms widget takes only a vector of 16 + 16 x 16 bytes.
    QCOMPARE(plan.mLength, ULONG(272));
    // Cells start after 16 leading bytes and run row by row, so cell (x, y) is byte 16 + y * 16 +
    // x: (3, 0) is byte 19 and (0, 2) is byte 48.
    for (int i = 0; i + 2 < cells.size(); i += 3)
        QCOMPARE(int(plan.GetUBYTE(ULONG(16 + cells[i + 1] * 16 + cells[i]))), cells[i + 2]);
    QCOMPARE(FloorPlanRooms(plan), rooms);
}

void tst_EmulatorConsoleObjects::customIPRecordsOfTheApplication_data()
{
    QTest::addColumn<int>("protocol");
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("port");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("shown");
    // The length is given because the data ends in a zero byte, where the QByteArray constructor
    // would otherwise stop. All three bytes must show up: 486900.
    QTest::newRow("udp") << int(sCustomIPMessageLong::kProtocolUDP) << "127.0.0.1" << 5004
                         << QByteArray("\x48\x69\x00", 3)
                         << "v2 udp 127.0.0.1:5004 len=3 data=486900";
    QTest::newRow("tcp, no bytes") << int(sCustomIPMessageLong::kProtocolTCP) << "127.0.0.10" << 80
                                   << QByteArray() << "v2 tcp 127.0.0.10:80 len=0 data=";
    QTest::newRow("the longest") << int(sCustomIPMessageLong::kProtocolTCP) << "127.255.255.255"
                                 << 65535 << QByteArray(1000, 'z')
                                 << QStringLiteral("v2 tcp 127.255.255.255:65535 len=1000 data=")
            + QString::fromLatin1(QByteArray(1000, 'z').toHex());
}

// Runs each record both ways between the application's class and the emulator's functions. Neither
// side is checked against itself, so a layout error that both directions of one side share still
// shows.
void tst_EmulatorConsoleObjects::customIPRecordsOfTheApplication()
{
    QFETCH(int, protocol);
    QFETCH(QString, address);
    QFETCH(int, port);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shown);
    // The application's record, after its format version byte (as its custom IP
    // object sends it), decoded by the emulator.
    sCustomIPMessageLong record;
    record.mProtocol = protocol;
    std::memcpy(record.mAddress, address.toLatin1().constData(), size_t(address.size()));
    record.mPort = UWORD(port);
    record.mLength = UWORD(bytes.size());
    std::memcpy(record.mData, bytes.constData(), size_t(bytes.size()));
    // One byte more than the record, for the version byte 2 at offset 0. The record is then
    // written from position 1.
    cZKNetMessage message(1 + record.WireSize());
    message.PutUBYTE(2, 0);
    int position = 1;
    QVERIFY(record.ToMessage(message, position));
    QCOMPARE(DecodeCustomIP(message), shown);
    // A record cut short, or one byte too long, is no record.
    cZKNetMessage cut(message);
    cut.SetLength(message.mLength - 1);
    QVERIFY(DecodeCustomIP(cut).startsWith(QLatin1String("? ")));

    // The emulator's record read by the application's reader.
    cZKNetMessage built;
    QString why;
    // With no data the text ends in the blank after the port, and that has to be accepted as an
    // empty payload.
    QVERIFY2(EncodeCustomIP(QStringLiteral("%1 %2 %3 %4")
                                .arg(protocol == sCustomIPMessageLong::kProtocolTCP
                                         ? QLatin1String("tcp")
                                         : QLatin1String("udp"))
                                .arg(address)
                                .arg(port)
                                .arg(QString::fromLatin1(bytes.toHex())),
                            built, &why),
             qPrintable(why));
    QCOMPARE(int(built.GetUBYTE(0)), 2);
    sCustomIPMessageLong read;
    int at = 1;
    QVERIFY(read.FromMessage(built, at, 2));
    // The reader moves the position along as it reads; ending exactly at the message's length
    // shows that nothing is left over.
    QCOMPARE(at, int(built.mLength));
    QCOMPARE(read.mProtocol, protocol);
    QCOMPARE(QString::fromLatin1(read.mAddress), address);
    QCOMPARE(int(read.mPort), port);
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(read.mData), read.mLength), bytes);
}

// The source column picks the parser. The parsed column holds the result put together again as
// text, or the beginning of the error message after "error: ".
void tst_EmulatorConsoleObjects::faultsAndSources_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("source"); // a metering source, else a fault
    QTest::addColumn<QString>("parsed"); // or the start of the error
    QTest::newRow("status fault") << "status=7:mute/ip/.*" << false << "status=7 mute/ip/.*";
    QTest::newRow("short with a blank") << "short:meter/ /.*" << false << "short meter/ /.*";
    QTest::newRow("long name") << "long-name:rooms" << false << "long-name rooms";
    QTest::newRow("status 0 is success") << "status=0:x" << false << "error: a failure status";
    QTest::newRow("bad expression") << "short:(" << false << "error: \"(\" is not";
    QTest::newRow("unknown fault") << "drop:x" << false << "error: \"drop:x\" is not";
    QTest::newRow("mono source") << "postfad/ip:8" << true << "postfad/ip 8 mono";
    // The blank at the start belongs to the name and must not be trimmed.
    QTest::newRow("stereo source, blank tap") << " /fxret:2:stereo" << true << " /fxret 2 stereo";
    QTest::newRow("no channels") << "postfad/ip" << true << "error: \"postfad/ip\" is not";
    QTest::newRow("256 channels") << "x:256" << true << "error: \"x:256\" is not";
}

void tst_EmulatorConsoleObjects::faultsAndSources()
{
    QFETCH(QString, text);
    QFETCH(bool, source);
    QFETCH(QString, parsed);
    QString why;
    QString got;
    if (source) {
        sEmulatorMeteringSource s;
        // The QString() round the error gives both arms of the conditional one type, even where
        // operator+ returns a string builder object.
        got = ParseEmulatorMeteringSource(text, &s, &why)
            ? QStringLiteral("%1 %2 %3")
                  .arg(s.mName)
                  .arg(s.mChannels)
                  .arg(s.mStereo ? QLatin1String("stereo") : QLatin1String("mono"))
            : QString(QStringLiteral("error: ") + why);
    } else {
        sEmulatorNamesFault fault;
        got = ParseEmulatorNamesFault(text, &fault, &why)
            ? QString(fault.Text() + QLatin1Char(' ') + fault.mPattern)
            : QString(QStringLiteral("error: ") + why);
    }
    QVERIFY2(got.startsWith(parsed), qPrintable(got));
}

void tst_EmulatorConsoleObjects::linesNeverInterleave()
{
    // Trace lines and emulator lines from several threads at once: every line
    // that comes out is one of them, whole. The trace lines are notifications,
    // which are never limited as repeated error lines are.
    constexpr int kLines = 400;
    // Whole lines are captured, with their locations, so a tear inside the location part is seen
    // too. The threads are joined inside the work: the capture is read and the trace handed back
    // only after the last line is written.
    const QStringList lines = CaptureTraceLines([&] {
        std::vector<std::thread> threads;
        for (int t = 0; t < 3; ++t) {
            threads.emplace_back([t] {
                for (int i = 0; i < kLines; ++i)
                    ZKNET_NOTIFY("trace %d %d", t, i);
            });
            threads.emplace_back([t] {
                for (int i = 0; i < kLines; ++i)
                    EmulatorPrint(QStringLiteral("emulator %1 %2").arg(t).arg(i));
            });
        }
        for (std::thread &thread : threads)
            thread.join();
    });
    // Both patterns are anchored, so a stray piece of a line matches neither. The .* in the
    // location could span two trace lines run together, which the counts below then bring to
    // light.
    const QRegularExpression trace(
        QStringLiteral("^Notification: trace \\d \\d+\\t\\(file:///.*:\\d+:\\)$"));
    const QRegularExpression emulator(QStringLiteral("^emulator \\d \\d+$"));
    int traceLines = 0;
    int emulatorLines = 0;
    for (const QString &line : lines) {
        if (trace.match(line).hasMatch())
            ++traceLines;
        else if (emulator.match(line).hasMatch())
            ++emulatorLines;
        else
            QFAIL(qPrintable(QStringLiteral("torn line: \"%1\"").arg(line)));
    }
    // Three threads of 400 lines each make 1200 of each kind. The counts catch lines that were
    // lost or joined, which need not leave a torn line behind.
    QCOMPARE(traceLines, 3 * kLines);
    QCOMPARE(emulatorLines, 3 * kLines);
}

void tst_EmulatorConsoleObjects::logins_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected"); // name=password
    // The comment line and the blank line yield no login, and guest, without a password, comes
    // back as "guest=".
    QTest::newRow("users with and without passwords")
        << "# users\nadmin secret\n\nguest\n"
        << QStringList {QStringLiteral("admin=secret"), QStringLiteral("guest=")};
    // Blanks around the password and the carriage return are dropped, the one inside it stays.
    QTest::newRow("password with blanks") << "op  two words \r\n"
                                          << QStringList {QStringLiteral("op=two words")};
}

void tst_EmulatorConsoleObjects::logins()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    QStringList errors;
    QStringList got;
    for (const sEmulatorLogin &login : ParseEmulatorLogins(text, &errors))
        got.append(login.mName + QLatin1Char('=') + login.mPassword);
    QCOMPARE(got, expected);
    QVERIFY(errors.isEmpty());
}

// Parses lines of pattern, name and number. One bad line doesn't spoil the rest: good ones are
// kept and each bad one adds an error.
void tst_EmulatorConsoleObjects::names()
{
    QStringList errors;
    const auto names = ParseEmulatorNames(
        QStringLiteral("mix/* Fader 4096\nmix/* Fader 0x1001\nbad line\nbus Bus x\n"), &errors);
    // Two lines with the same pattern make one entry with two parameters, in the order written;
    // 0x1001 is 4097, so hex and decimal are both read.
    QCOMPARE(names.size(), size_t(1));
    QVERIFY(names.at("mix/*") == (tNameParamList {{"Fader", 4096}, {"Fader", 4097}}));
    QCOMPARE(errors.size(), 2);
    QVERIFY(errors[0].startsWith(QStringLiteral("line 3:")));

    // Patterns and object names with blanks are quoted; an open quote is a bad line.
    errors.clear();
    const auto quoted = ParseEmulatorNames(
        QStringLiteral("\"meter/ /fxret/0/lefths\" \"Meter bridge\" 4097\n\"open 1 2\n"), &errors);
    QCOMPARE(quoted.size(), size_t(1));
    QVERIFY(quoted.at("meter/ /fxret/0/lefths") == (tNameParamList {{"Meter bridge", 4097}}));
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors[0].contains(QStringLiteral("a quote is not closed")), qPrintable(errors[0]));
}

QTEST_GUILESS_MAIN(tst_EmulatorConsoleObjects)
#include "tst_emulatorconsoleobjects.moc"

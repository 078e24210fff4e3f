// The emulator's file formats and its output lines.

#include "EmulatorConsoleObjects.h"
#include "EmulatorObjects.h"
#include "TraceCapture.h"
#include "ZKNetTrace.h"

#include <QtCore/QRegularExpression>
#include <QtTest/QtTest>

#include <cstring>
#include <thread>
#include <vector>

using namespace SurfexController;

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
    void linesNeverInterleave();
    void logins_data();
    void logins();
    void names();
};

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
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("wire");
    QTest::addColumn<QString>("shown");
    QTest::newRow("raw-bool on") << "raw-bool"
                                 << "on" << QByteArray("01") << "true";
    QTest::newRow("raw-bool 0") << "raw-bool"
                                << "0" << QByteArray("00") << "false";
    QTest::newRow("raw-byte") << "raw-byte"
                              << "0xfe" << QByteArray("fe") << "254";
    QTest::newRow("raw-word big-endian") << "raw-word"
                                         << "32769" << QByteArray("8001") << "32769";
    QTest::newRow("raw-sword negative") << "raw-sword"
                                        << "-2" << QByteArray("fffe") << "-2";
    QTest::newRow("raw-text ends in its NUL")
        << "raw-text"
        << "Main mix" << QByteArray("4d61696e206d697800") << "Main mix";
    QTest::newRow("raw-text empty") << "raw-text"
                                    << "" << QByteArray("00") << "";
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
    QCOMPARE(words.size(), size_t(5));
    QCOMPARE(words[1].mText, QStringLiteral("meter/ /fxret/0/lefths"));
    QCOMPARE(EmulatorRestOfLine(line, words[2]), QStringLiteral("Two  words "));
    QVERIFY(!SplitEmulatorCommand(QStringLiteral("get \"open 0"), &words, &error));
    QCOMPARE(error, QStringLiteral("a quote is not closed"));
}

void tst_EmulatorConsoleObjects::linesNeverInterleave()
{
    // Trace lines and emulator lines from several threads at once: every line
    // that comes out is one of them, whole.
    constexpr int kLines = 400;
    const QStringList lines = CaptureTraceLines([&] {
        std::vector<std::thread> threads;
        for (int t = 0; t < 3; ++t) {
            threads.emplace_back([t] {
                for (int i = 0; i < kLines; ++i)
                    ZKNET_ERROR("trace %d %d", t, i);
            });
            threads.emplace_back([t] {
                for (int i = 0; i < kLines; ++i)
                    EmulatorPrint(QStringLiteral("emulator %1 %2").arg(t).arg(i));
            });
        }
        for (std::thread &thread : threads)
            thread.join();
    });
    const QRegularExpression trace(
        QStringLiteral("^ERROR: trace \\d \\d+\\t\\(file:///.*:\\d+:\\)$"));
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
    QCOMPARE(traceLines, 3 * kLines);
    QCOMPARE(emulatorLines, 3 * kLines);
}

void tst_EmulatorConsoleObjects::logins_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected"); // name=password
    QTest::newRow("users with and without passwords")
        << "# users\nadmin secret\n\nguest\n"
        << QStringList {QStringLiteral("admin=secret"), QStringLiteral("guest=")};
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

void tst_EmulatorConsoleObjects::names()
{
    QStringList errors;
    const auto names = ParseEmulatorNames(
        QStringLiteral("mix/* Fader 4096\nmix/* Fader 0x1001\nbad line\nbus Bus x\n"), &errors);
    QCOMPARE(names.size(), size_t(1));
    QVERIFY(names.at("mix/*") == (tNameParamList {{"Fader", 4096}, {"Fader", 4097}}));
    QCOMPARE(errors.size(), 2);
    QVERIFY(errors[0].startsWith(QStringLiteral("line 3:")));
}

QTEST_GUILESS_MAIN(tst_EmulatorConsoleObjects)
#include "tst_emulatorconsoleobjects.moc"

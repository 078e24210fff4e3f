// The emulator's file formats and its output lines.

#include "EmulatorConsoleObjects.h"
#include "EmulatorObjects.h"
#include "TraceCapture.h"
#include "ZKNetTrace.h"

#include <QtCore/QRegularExpression>
#include <QtTest/QtTest>

#include <thread>
#include <vector>

using namespace SurfexController;

class tst_EmulatorConsoleObjects : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void textValueColumn_data();
    void textValueColumn();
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

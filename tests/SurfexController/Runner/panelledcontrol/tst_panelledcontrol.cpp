/*
 * Checks the colour words and the red, green and blue bits of a cPanelLEDControlHelper, which one
 * process-wide instance holds. Table-driven cases feed texts and names to the conversions and
 * compare the packed words, the bits and the error lines traced on the way. The remaining cases
 * cover what the setters, ClearColours and deletion of the instance leave behind. State would leak
 * from case to case through the shared object, so init() resets it before each test function and
 * each data row.
 */
#include "PanelLEDControlHelper.h"
#include "TraceCapture.h"

#include <QtTest/QTest>

// One process-wide object: every case starts from cleared colours, both words
// zero and all bits off.
class tst_PanelLEDControl : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void singletonKeepsFirstArguments();
    void colourWords_data();
    void colourWords();
    void colourNames_data();
    void colourNames();
    void unknownNameLeavesBits();
    void darkgreyClearsBits();
    void clearKeepsFirstColour();
    void destroyedInstanceIsForgotten();

private:
    // Passes the arguments that singletonKeepsFirstArguments() expects to find. They matter just
    // when no instance exists yet; otherwise GetInstance returns the existing object and ignores
    // them.
    cPanelLEDControlHelper *Helper() { return cPanelLEDControlHelper::GetInstance(false, 0.0); }
};

// ClearColours leaves the first word alone, as clearKeepsFirstColour() shows, so that word is
// zeroed separately through a name that stores 0. ClearColours then zeroes the second word and
// turns the bits off.
void tst_PanelLEDControl::init()
{
    cPanelLEDControlHelper *helper = Helper();
    helper->SetFirstColour(QStringLiteral("none"));
    helper->ClearColours();
}

// init() has already made the instance through Helper(), so neither the 10.1 nor the 7.0 passed
// here may show up in the getters or in the properties.
void tst_PanelLEDControl::singletonKeepsFirstArguments()
{
    // The first call of the process made the instance with false and 0.
    cPanelLEDControlHelper *first = cPanelLEDControlHelper::GetInstance(true, 10.1);
    cPanelLEDControlHelper *second = cPanelLEDControlHelper::GetInstance(false, 7.0);
    QCOMPARE(first, second);
    QCOMPARE(first->IsProDVX(), false);
    QCOMPARE(first->GetScreenSize(), 0.0);
    QCOMPARE(first->property("proDVX").toBool(), false);
    QCOMPARE(first->property("screenSize").toDouble(), 0.0);
}

void tst_PanelLEDControl::colourWords_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<quint32>("word");
    QTest::addColumn<QStringList>("errors");

    const QStringList none;
    // The word holds L, R, G and B from the top byte down. Full red gives R = 255 * 0.4393 = 112
    // (0x70) and L = 76 * 0.0471 = 3, hence 0x03700000.
    QTest::newRow("red") << "#ff0000" << 0x03700000u << none;
    QTest::newRow("green") << "#00ff00" << 0x07007000u << none;
    QTest::newRow("yellow") << "#ffff00" << 0x0A707000u << none;
    QTest::newRow("blue") << "#0000ff" << 0x01000070u << none;
    QTest::newRow("purple") << "#ff00ff" << 0x04700070u << none;
    QTest::newRow("cyan") << "#00ffff" << 0x08007070u << none;
    QTest::newRow("white") << "#ffffff" << 0x0C707070u << none;
    QTest::newRow("black") << "#000000" << 0u << none;
    QTest::newRow("upper case digits") << "#FF0000" << 0x03700000u << none;
    // The last six digits are the ones that count, so a leading pair or any other text in front
    // changes nothing.
    QTest::newRow("alpha pair ignored") << "#80ff0000" << 0x03700000u << none;
    QTest::newRow("long text uses its tail") << "colour #00ff00" << 0x07007000u << none;
    // 0x80 and 0x40: R = 128 * 0.4393 = 56, G = 28; L = (38.4 + 37.76) -> 76 * 0.0471 = 3.
    QTest::newRow("mid values") << "#804000" << 0x03381C00u << none;
    // Red 0x12: R = 7; green and blue count as 112 (49 scaled); L = 83 * 0.0471 = 3.
    QTest::newRow("short text") << "#12" << 0x03073131u
                                << QStringList {
                                       QStringLiteral("Could not parse green from RGB string!"),
                                       QStringLiteral("Could not parse blue from RGB string!")};
    // Each unreadable channel counts as 112, which scales to 49 (0x31), and L = 112 * 0.0471 = 5.
    // The errors come in the order red, green, blue.
    QTest::newRow("nothing readable")
        << "#zzyyxx" << 0x05313131u
        << QStringList {QStringLiteral("Could not parse red from RGB string!"),
                        QStringLiteral("Could not parse green from RGB string!"),
                        QStringLiteral("Could not parse blue from RGB string!")};
    QTest::newRow("empty") << "" << 0x05313131u
                           << QStringList {QStringLiteral("Could not parse red from RGB string!"),
                                           QStringLiteral("Could not parse green from RGB string!"),
                                           QStringLiteral("Could not parse blue from RGB string!")};
    // Blue has one digit only and counts as 112; L = (76.5 + 12.32) -> 88 * 0.0471 = 4.
    QTest::newRow("cut-off last digit")
        << "#ff00f" << 0x04700031u
        << QStringList {QStringLiteral("Could not parse blue from RGB string!")};
}

void tst_PanelLEDControl::colourWords()
{
    QFETCH(QString, text);
    QFETCH(quint32, word);
    QFETCH(QStringList, errors);

    // The capture helper returns the trace lines, so the converted word has to leave the lambda
    // through this variable.
    int result = 0;
    const QStringList lines = CaptureTraceMessages(
        [&] { result = cPanelLEDControlHelper::ConvertColourStringToLRGB(text); });
    // Compared as hex text so that a failure prints the channels readably, for example 3700000
    // against 7007000.
    QCOMPARE(QString::number(static_cast<quint32>(result), 16), QString::number(word, 16));
    QStringList expected;
    for (const QString &error : errors)
        expected << QStringLiteral("ERROR: ") + error;
    // The whole list is compared, so a readable text must trace nothing at all and an extra or
    // reordered line fails the row.
    QCOMPARE(lines, expected);
}

void tst_PanelLEDControl::colourNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<quint32>("word");
    QTest::addColumn<bool>("red");
    QTest::addColumn<bool>("green");
    QTest::addColumn<bool>("blue");

    QTest::newRow("red") << "red" << 0x03700000u << true << false << false;
    QTest::newRow("green") << "green" << 0x07007000u << false << true << false;
    QTest::newRow("yellow") << "yellow" << 0x0A707000u << true << true << false;
    QTest::newRow("blue") << "blue" << 0x01000070u << false << false << true;
    QTest::newRow("purple") << "purple" << 0x04700070u << true << false << true;
    QTest::newRow("cyan") << "cyan" << 0x08007070u << false << true << true;
    QTest::newRow("white") << "white" << 0x0C707070u << true << true << true;
}

// Runs each name through the direct conversion first and then through both setters, which must
// store the same word that the conversion returns.
void tst_PanelLEDControl::colourNames()
{
    QFETCH(QString, name);
    QFETCH(quint32, word);
    QFETCH(bool, red);
    QFETCH(bool, green);
    QFETCH(bool, blue);

    cPanelLEDControlHelper *helper = Helper();
    QCOMPARE(static_cast<quint32>(helper->ColourNameToRGBBits(name)), word);
    QCOMPARE(helper->IsRedOn(), red);
    QCOMPARE(helper->IsGreenOn(), green);
    QCOMPARE(helper->IsBlueOn(), blue);

    // Turns off the bits left by the direct call, so the last check of the red bit sees what the
    // setters did.
    helper->ClearColours();
    helper->SetFirstColour(name);
    QCOMPARE(helper->GetFirstColour(), word);
    QCOMPARE(helper->GetSecondColour(), 0u);
    helper->SetSecondColour(name);
    QCOMPARE(helper->GetSecondColour(), word);
    QCOMPARE(helper->IsRedOn(), red);
}

// Purple is set first so that red and blue are on and green is off. Names are matched with their
// case, and a hex text or a null string is no name either; all of them return 0 and leave that
// pattern as it was.
void tst_PanelLEDControl::unknownNameLeavesBits()
{
    cPanelLEDControlHelper *helper = Helper();
    helper->SetSecondColour(QStringLiteral("purple"));
    for (const QString &name :
         {QStringLiteral("Red"), QStringLiteral("orange"), QStringLiteral("#ff0000"), QString()}) {
        QCOMPARE(helper->ColourNameToRGBBits(name), 0);
        QVERIFY(helper->IsRedOn());
        QVERIFY(!helper->IsGreenOn());
        QVERIFY(helper->IsBlueOn());
    }
    // Setting a word from an unknown name stores 0 but keeps the bits.
    helper->SetSecondColour(QStringLiteral("Red"));
    QCOMPARE(helper->GetSecondColour(), 0u);
    QVERIFY(helper->IsRedOn());
}

// The return value is 0, just as for an unknown name, but here the bits go off. The stored first
// word stays white because the conversion itself stores no word.
void tst_PanelLEDControl::darkgreyClearsBits()
{
    cPanelLEDControlHelper *helper = Helper();
    helper->SetFirstColour(QStringLiteral("white"));
    QCOMPARE(helper->ColourNameToRGBBits(QStringLiteral("darkgrey")), 0);
    QVERIFY(!helper->IsRedOn());
    QVERIFY(!helper->IsGreenOn());
    QVERIFY(!helper->IsBlueOn());
    QCOMPARE(helper->GetFirstColour(), 0x0C707070u);
}

// The first word outlives ClearColours while the second word and the bits do not. init() depends
// on this distinction.
void tst_PanelLEDControl::clearKeepsFirstColour()
{
    cPanelLEDControlHelper *helper = Helper();
    helper->SetFirstColour(QStringLiteral("green"));
    helper->SetSecondColour(QStringLiteral("yellow"));
    helper->ClearColours();
    QCOMPARE(helper->GetFirstColour(), 0x07007000u);
    QCOMPARE(helper->GetSecondColour(), 0u);
    QVERIFY(!helper->IsRedOn());
    QVERIFY(!helper->IsGreenOn());
    QVERIFY(!helper->IsBlueOn());
}

void tst_PanelLEDControl::destroyedInstanceIsForgotten()
{
    // Last case: it ends the process-wide instance.
    cPanelLEDControlHelper *old = Helper();
    old->SetFirstColour(QStringLiteral("red"));
    delete old;
    // New arguments take effect because the deleted object no longer counts as the instance. The
    // pointers are not compared, since the allocator may hand out the same address again.
    cPanelLEDControlHelper *fresh = cPanelLEDControlHelper::GetInstance(true, 21.5);
    QVERIFY(fresh->IsProDVX());
    QCOMPARE(fresh->GetScreenSize(), 21.5);
    QCOMPARE(fresh->GetFirstColour(), 0u);
    delete fresh;
}

// Runs the cases on a QCoreApplication, so no display is needed. The moc include after it is
// required because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(tst_PanelLEDControl)
#include "tst_panelledcontrol.moc"

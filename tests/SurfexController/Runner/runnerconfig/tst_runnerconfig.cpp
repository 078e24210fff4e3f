/*
 * Feeds XML documents to cRunnerConfig::ReadXml and checks the units, layouts, widgets and root
 * values that result, along with the failure text and trace lines. The helpers at the top assemble
 * documents from strings; Read() puts one into a temporary file and captures the trace while it is
 * parsed. The cases separate three outcomes: a complete read, a refusal that leaves the
 * configuration empty, and a damaged document whose content up to the damage is kept. Each case
 * and data row starts from a new configuration, while the kernel that units register with lives
 * for the whole run.
 */
#include "ConfigConnectionInterface.h"
#include "ConfigUnit.h"
#include "RunnerConfig.h"
#include "RunnerLayout.h"
#include "TabContainer.h"
#include "TraceCapture.h"
#include "ZKNetSystem.h"
#include "ZKNetWidget.h"

#include <QtCore/QTemporaryFile>
#include <QtCore/QXmlStreamReader>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <memory>

namespace {

// One widget element filling a quarter of the page.
QString Widget(int id, const char *type, const QString &extra = QString(),
               const QString &children = QString())
{
    // The id is filled in first, then the other three markers in one call, so a percent sign
    // inside the extra attributes or the children is not taken for a marker. The extra text goes
    // into the tag as it is, for example unitId="2", and must be well-formed attributes.
    return QStringLiteral("<Widget id=\"%1\" type=\"%2\" x=\"0.1\" y=\"0.1\" width=\"0.25\" "
                          "height=\"0.25\" %3>%4</Widget>")
        .arg(id)
        .arg(QLatin1String(type), extra, children);
}

// Wraps a body in the root element. The default attributes carry a version because a read without
// one is refused; a caller that replaces them has to supply its own.
QString Document(const QString &body,
                 const QString &rootAttributes = QStringLiteral("version=\"1.5.0\""))
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SurfexControllerConfig ")
        + rootAttributes + QStringLiteral(">") + body
        + QStringLiteral("</SurfexControllerConfig>\n");
}

// Ids 1 and 2 are the units that the widgets in TwoLayouts() refer to; any other id, such as 7, is
// unknown. The address of unit 2 is used again by the token case.
const QString kUnits = QStringLiteral(
    "<Units><Unit id=\"1\" nameOrIpAddress=\"127.0.0.1\" type=\"korvo\" primaryUnit=\"1\"/>"
    "<Unit id=\"2\" nameOrIpAddress=\"127.0.0.2\" type=\"brix64\"/></Units>");

// A layout of every kind of content: plain widgets, console-linked widgets of
// both units and a tab container with nested widgets.
QString TwoLayouts()
{
    // Three nested widgets, 10 and 11 in the first tab and 12 in the second. They count towards
    // the total of their layout but not towards its top-level widgets.
    const QString tabs = QStringLiteral("<Tab tabName=\"One\">")
        + Widget(10, "zknet_fader", QStringLiteral("unitId=\"2\"")) + Widget(11, "text")
        + QStringLiteral("</Tab><Tab tabName=\"Two\">")
        + Widget(12, "zknet_button", QStringLiteral("unitId=\"1\"")) + QStringLiteral("</Tab>");
    // The first layout holds widgets 1, 2, 3, 5 and the nested 10, 11, 12: seven in all, four at
    // top level. An unknown type still counts. The second layout repeats id 5, so its text widget
    // is dropped and one remains; id 5 in both layouts is no clash. Widgets 99 and 50 stand
    // outside any layout and are not counted.
    return kUnits + QStringLiteral("<UIOptions><Widget id=\"99\" type=\"rect\"/></UIOptions>")
        + QStringLiteral("<Layouts><Layout name=\"Main\" orientation=\"2\">") + Widget(1, "rect")
        + Widget(2, "zknet_meter", QStringLiteral("unitId=\"1\""))
        + Widget(3, "tab_container", QStringLiteral("numTabs=\"2\""), tabs)
        + Widget(5, "zknet_unheard_of")
        + QStringLiteral("</Layout><Widget id=\"50\" type=\"rect\"/>")
        + QStringLiteral("<Layout screensaver=\"1\">") + Widget(5, "image") + Widget(5, "text")
        + QStringLiteral("</Layout></Layouts><Extra/>");
}

} // namespace

// The kernel is set up once for all cases and torn down after the last one. The configuration is
// rebuilt around each data row, which matters because root values survive from one read to the
// next.
class tst_RunnerConfig : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Units register their configuration clients with the kernel.
    void initTestCase() { QVERIFY(CreateZKNetSystem(1, true)); }
    void cleanupTestCase() { DestroyZKNetSystem(); }
    void init();
    void cleanup();
    void documents_data();
    void documents();
    void malformedDocuments_data();
    void malformedDocuments();
    void damagedDocumentsReadUpToTheDamage_data();
    void damagedDocumentsReadUpToTheDamage();
    void rootValues_data();
    void rootValues();
    void rootValuesLastUntilADocumentSetsThem_data();
    void rootValuesLastUntilADocumentSetsThem();
    void failedReadAfterGoodOneLeavesNothing();
    void layoutAttributes_data();
    void layoutAttributes();
    void widgetsOfUnknownUnitStayOffline();
    void resourceIds();
    void tokenAnswersForNoWaitingUnitAreDropped();
    void configurationLimits_data();
    void configurationLimits();

private:
    // Returns what ReadXml returned. The captured lines are handed over only if the caller asks
    // for them.
    bool Read(const QString &text, QStringList *trace = nullptr);
    cRunnerLayout *Layout(int row) const;

    // Owns mConfig as its QObject parent.
    std::unique_ptr<QObject> mApplication;
    // Not owning: valid from init() to cleanup() and null outside that span.
    cRunnerConfig *mConfig = nullptr;
};

// A plain QObject takes the place of the application as parent, so no application-wide primary
// unit exists in these cases.
void tst_RunnerConfig::init()
{
    mApplication = std::make_unique<QObject>();
    mConfig = new cRunnerConfig(mApplication.get());
}

// Deleting the parent deletes the configuration with it, so the pointer is cleared afterwards and
// must not be deleted on its own.
void tst_RunnerConfig::cleanup()
{
    mApplication.reset();
    mConfig = nullptr;
}

bool tst_RunnerConfig::Read(const QString &text, QStringList *trace)
{
    QTemporaryFile file;
    if (!file.open())
        return false;
    // The text is written as UTF-8 to match the declaration that Document() puts in front.
    file.write(text.toUtf8());
    // Writing leaves the position at the end of the file; without going back, the reader would
    // find nothing to parse.
    file.seek(0);
    bool result = false;
    const QStringList lines = CaptureTraceMessages([&] { result = mConfig->ReadXml(file); });
    if (trace)
        *trace = lines;
    return result;
}

cRunnerLayout *tst_RunnerConfig::Layout(int row) const
{
    return qobject_cast<cRunnerLayout *>(mConfig->GetLayouts()->get(row));
}

void tst_RunnerConfig::documents_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("version");
    // The length of this list is also the expected number of layouts.
    QTest::addColumn<QList<int>>("widgetsPerLayout"); // all widgets, nested included
    QTest::addColumn<QList<int>>("topLevelPerLayout");
    QTest::addColumn<int>("normalLayouts");
    QTest::addColumn<int>("units");

    QTest::newRow("empty root") << Document(QString()) << "1.5.0" << QList<int>() << QList<int>()
                                << 0 << 0;
    // Seven widgets of which four are top level, then one after the repeated id is dropped. The
    // second layout is a screensaver, so one normal layout remains.
    QTest::newRow("layouts, units, tabs")
        << Document(TwoLayouts()) << "1.5.0" << QList<int> {7, 1} << QList<int> {4, 1} << 1 << 2;
    QTest::newRow("appVersion wins")
        << Document(QString(), QStringLiteral("version=\"1.0.0\" appVersion=\"1.5.1\"")) << "1.5.1"
        << QList<int>() << QList<int>() << 0 << 0;
    // This root is accepted with a version of any form, whereas the same "banana" on a
    // SurfexControllerConfig root is refused in malformedDocuments_data().
    QTest::newRow("other root, any version")
        << QStringLiteral("<PlandiaConfig version=\"banana\"><Layouts><Layout>") + Widget(1, "rect")
            + QStringLiteral("</Layout></Layouts></PlandiaConfig>")
        << "banana" << QList<int> {1} << QList<int> {1} << 1 << 0;
    // A second Layouts section adds to the first instead of replacing it, and an empty layout
    // still counts as a layout.
    QTest::newRow("sections in any order and number")
        << Document(QStringLiteral("<Layouts><Layout/></Layouts><Units/><Layouts><Layout>")
                    + Widget(1, "text") + QStringLiteral("</Layout></Layouts>"))
        << "1.5.0" << QList<int> {0, 1} << QList<int> {0, 1} << 2 << 0;
}

void tst_RunnerConfig::documents()
{
    QFETCH(QString, text);
    QFETCH(QString, version);
    QFETCH(QList<int>, widgetsPerLayout);
    QFETCH(QList<int>, topLevelPerLayout);
    QFETCH(int, normalLayouts);
    QFETCH(int, units);

    // Both spies have to exist before the read, since the signals are emitted during it.
    QSignalSpy normalChanged(mConfig, &cRunnerConfig::numberOfNormalLayoutsChanged);
    QSignalSpy versionChanged(mConfig, &cConfigBase::versionStringChanged);
    // The reader names the document's root as a debug line (a failure if it does not).
    QTest::ignoreMessage(QtDebugMsg,
                         text.startsWith(QLatin1String("<PlandiaConfig"))
                             ? "PlandiaConfig"
                             : "SurfexControllerConfig");
    QVERIFY(Read(text));
    QCOMPARE(mConfig->GetFailureText(), QString());
    QCOMPARE(mConfig->GetVersion(), version);
    QCOMPARE(versionChanged.count(), 1);
    // One signal for each read, not for each layout: the row with no layouts and the row with two
    // both expect exactly one.
    QCOMPARE(normalChanged.count(), 1);
    QCOMPARE(mConfig->numberOfNormalLayouts(), normalLayouts);
    QCOMPARE(mConfig->property("numberOfNormalLayouts").toInt(), normalLayouts);
    QCOMPARE(mConfig->GetUnits()->count(), units);
    QCOMPARE(mConfig->GetLayouts()->count(), widgetsPerLayout.size());
    for (int row = 0; row < widgetsPerLayout.size(); ++row) {
        cRunnerLayout *layout = Layout(row);
        QVERIFY(layout);
        // The configuration is the parent of its layouts, so they go when it goes.
        QCOMPARE(layout->parent(), mConfig);
        QCOMPARE(layout->getTotalNumWidgets(), widgetsPerLayout.at(row));
        QCOMPARE(layout->GetWidgets()->count(), topLevelPerLayout.at(row));
    }
}

// Documents that are refused as a whole. The debug line tells how far the reader came: "Error" if
// the root was not accepted, the name of the root if the refusal came later, over its version.
void tst_RunnerConfig::malformedDocuments_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QStringList>("trace");
    QTest::addColumn<QString>("debugLine"); // "Error", or the root's name once it is accepted

    const QString invalid = QStringLiteral("Config data is invalid");
    const QString error = QStringLiteral("Error");
    const QString root = QStringLiteral("SurfexControllerConfig");
    QTest::newRow("empty") << QString() << invalid << QStringList() << error;
    QTest::newRow("not XML") << QStringLiteral("hello, console") << invalid << QStringList()
                             << error;
    // Another product's root is refused even though its version attribute is fine, and the next
    // row shows that the root name is matched with its case.
    QTest::newRow("sibling brand root")
        << QStringLiteral("<NorvaneControllerConfig version=\"1.5.0\"/>") << invalid
        << QStringList() << error;
    QTest::newRow("root in other case")
        << QStringLiteral("<surfexcontrollerconfig version=\"1.5.0\"/>") << invalid << QStringList()
        << error;
    // Damage inside the root's own tag: its attributes are not all there.
    QTest::newRow("root cut off in its attributes")
        << QStringLiteral("<SurfexControllerConfig version=\"1.5.0\" screensaverPIN=\"12")
        << invalid << QStringList() << error;
    // An appVersion alone does not do, although it takes precedence when version is present too.
    // The units in the body must not remain after the refusal.
    QTest::newRow("no version") << Document(kUnits, QStringLiteral("appVersion=\"1.5.0\""))
                                << "Failed to read version"
                                << QStringList {QStringLiteral("ERROR: Error reading version")}
                                << root;
    QTest::newRow("version of bad form")
        << Document(QString(), QStringLiteral("version=\"banana\""))
        << "Config data file contains an invalid version" << QStringList() << root;
}

// Checks that a refusal gives its own failure text and leaves no units or layouts, not even those
// that the text contains.
void tst_RunnerConfig::malformedDocuments()
{
    QFETCH(QString, text);
    QFETCH(QString, failure);
    QFETCH(QStringList, trace);
    QFETCH(QString, debugLine);

    QTest::ignoreMessage(QtDebugMsg, qPrintable(debugLine));
    QStringList lines;
    QVERIFY(!Read(text, &lines));
    QCOMPARE(mConfig->GetFailureText(), failure);
    // Other lines may be traced as well, so the expected ones are looked up rather than compared
    // as a list.
    for (const QString &line : trace)
        QVERIFY2(lines.contains(line), qPrintable(lines.join(QLatin1Char('\n'))));
    // The damage line belongs to documents that are read in part; a refused one must not trace it.
    QCOMPARE(lines.filter(QStringLiteral("Config data is damaged")).size(), 0);
    QCOMPARE(mConfig->GetLayouts()->count(), 0);
    QCOMPARE(mConfig->GetUnits()->count(), 0);
    QCOMPARE(mConfig->numberOfNormalLayouts(), 0);
}

// Documents broken after an intact root tag. The expected numbers cover just what stands before
// the break.
void tst_RunnerConfig::damagedDocumentsReadUpToTheDamage_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("widgetsPerLayout"); // all widgets, nested included
    QTest::addColumn<int>("units");

    const QString full = Document(TwoLayouts());
    // Cut off in the middle of the second layout, as a broken download would be.
    QTest::newRow("cut off in the second layout")
        << full.left(full.indexOf(QStringLiteral("screensaver="))) << QList<int> {7} << 2;
    // Cut between the two tabs: widgets 1, 2 and 3 and the nested 10 and 11 have been read, which
    // makes five. The container is kept although its end tag is missing.
    QTest::newRow("cut off inside a widget")
        << full.left(full.indexOf(QStringLiteral("<Tab tabName=\"Two\">"))) << QList<int> {5} << 2;
    // The outer element is closed while the layout is still open. The first layout keeps its
    // widget, and the well-formed section that follows is not reached.
    QTest::newRow("mismatched tags")
        << Document(QStringLiteral("<Layouts><Layout>") + Widget(1, "rect")
                    + QStringLiteral("\n</Layouts></Layout><Layouts><Layout>") + Widget(2, "rect")
                    + QStringLiteral("</Layout></Layouts>"))
        << QList<int> {1} << 0;
    // The missing quotes around x spoil widget 2, and reading does not resume at widget 3, so one
    // widget remains.
    QTest::newRow("a widget's tag broken")
        << Document(QStringLiteral("<Layouts><Layout>\n") + Widget(1, "rect")
                    + QStringLiteral("\n<Widget id=\"2\" type=\"rect\" x=0.1/>\n")
                    + Widget(3, "text") + QStringLiteral("</Layout></Layouts>"))
        << QList<int> {1} << 0;
    // The stray ampersand ends the reading after unit 1. The layouts that follow are lost with the
    // rest, so the list of layouts is empty.
    QTest::newRow("units broken, layouts after them")
        << Document(QStringLiteral("<Units>\n<Unit id=\"1\" nameOrIpAddress=\"127.0.0.1\" "
                                   "type=\"korvo\"/>\n<Unit id=\"2\" & </Units><Layouts><Layout>")
                    + Widget(1, "rect") + QStringLiteral("</Layout></Layouts>"))
        << QList<int>() << 1;
    // The content is complete, but a second root element is still an XML error and is reported as
    // damage.
    QTest::newRow("garbage after the root")
        << Document(kUnits) + QStringLiteral("<Second/>") << QList<int>() << 2;
}

void tst_RunnerConfig::damagedDocumentsReadUpToTheDamage()
{
    QFETCH(QString, text);
    QFETCH(QList<int>, widgetsPerLayout);
    QFETCH(int, units);

    // Where an XML reader of its own finds the damage.
    QXmlStreamReader reference(text);
    // The stream reader counts an error as the end, so the loop stops at the damage and the
    // position taken below is that of the break.
    while (!reference.atEnd())
        reference.readNext();
    // Guards the table itself: a row whose text is well-formed would prove nothing.
    QVERIFY(reference.hasError());
    const QString where = QStringLiteral("line %1, column %2")
                              .arg(reference.lineNumber())
                              .arg(reference.columnNumber());

    QSignalSpy normalChanged(mConfig, &cRunnerConfig::numberOfNormalLayoutsChanged);
    QStringList lines;
    // Damage after the root does not make the read fail; it returns true and leaves the failure
    // text empty.
    QVERIFY(Read(text, &lines));
    QCOMPARE(mConfig->GetFailureText(), QString());
    QCOMPARE(normalChanged.count(), 1);
    // One line names where the reading stopped.
    const QStringList damage = lines.filter(QStringLiteral("Config data is damaged"));
    QCOMPARE(damage.size(), 1);
    QVERIFY2(damage.first().contains(where), qPrintable(damage.first() + u" / " + where));
    // What came before the damage stands.
    QCOMPARE(mConfig->GetUnits()->count(), units);
    QCOMPARE(mConfig->GetLayouts()->count(), widgetsPerLayout.size());
    for (int row = 0; row < widgetsPerLayout.size(); ++row)
        QCOMPARE(Layout(row)->getTotalNumWidgets(), widgetsPerLayout.at(row));
}

// Attributes of the root element and what each value reads as. The first row pins the defaults of
// a new configuration.
void tst_RunnerConfig::rootValues_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<bool>("active");
    QTest::addColumn<bool>("autoExit");
    QTest::addColumn<double>("timeout");
    QTest::addColumn<QString>("pin");
    QTest::addColumn<bool>("autoLogout");
    QTest::addColumn<double>("logoutTime");

    QTest::newRow("none given") << "" << false << true << 10.0 << "" << false << 30.0;
    // The PIN is kept as text, so its leading zeros survive.
    QTest::newRow("all given")
        << "screensaverActive=\"true\" screensaverAutoExit=\"false\" screensaverTimeout=\"2.5\" "
           "screensaverPIN=\"0042\" autoLogout=\"true\" autoLogoutTime=\"45\""
        << true << false << 2.5 << "0042" << true << 45.0;
    // Anything but the exact word "true" reads as false. For screensaverAutoExit that turns the
    // default around: "1" makes it false.
    QTest::newRow("only true is true")
        << "screensaverActive=\"True\" screensaverAutoExit=\"1\" autoLogout=\"yes\"" << false
        << false << 10.0 << "" << false << 30.0;
    // A text that is no number gives 0 and not the default, so "soon" yields 0.0 rather than 10.0.
    QTest::newRow("numbers that are not") << "screensaverTimeout=\"soon\" autoLogoutTime=\"\""
                                          << false << true << 0.0 << "" << false << 0.0;
}

void tst_RunnerConfig::rootValues()
{
    QFETCH(QString, attributes);
    QFETCH(bool, active);
    QFETCH(bool, autoExit);
    QFETCH(double, timeout);
    QFETCH(QString, pin);
    QFETCH(bool, autoLogout);
    QFETCH(double, logoutTime);

    QVERIFY(Read(Document(QString(), QStringLiteral("version=\"1.5.0\" ") + attributes)));
    QCOMPARE(mConfig->GetScreensaverActive(), active);
    QCOMPARE(mConfig->GetScreensaverAutoExit(), autoExit);
    QCOMPARE(mConfig->GetScreensaverTimeout(), timeout);
    QCOMPARE(mConfig->GetScreensaverPIN(), pin);
    QCOMPARE(mConfig->GetAutoLogout(), autoLogout);
    QCOMPARE(mConfig->GetAutoLogoutTime(), logoutTime);
}

// An attribute that is present replaces the value; one that is absent leaves the value of the
// earlier document, not the default.
void tst_RunnerConfig::rootValuesLastUntilADocumentSetsThem_data()
{
    QTest::addColumn<QString>("second"); // the second document
    QTest::addColumn<bool>("active");
    QTest::addColumn<bool>("autoExit");
    QTest::addColumn<double>("timeout");
    QTest::addColumn<QString>("pin");
    QTest::addColumn<bool>("autoLogout");
    QTest::addColumn<double>("logoutTime");

    // The first document sets all six.
    QTest::newRow("the next omits them")
        << Document(QString()) << true << false << 2.5 << "0042" << true << 45.0;
    QTest::newRow("the next sets two") << Document(
        QString(), QStringLiteral("version=\"1.5.0\" screensaverPIN=\"77\" autoLogoutTime=\"5\""))
                                       << true << false << 2.5 << "77" << true << 5.0;
    // An empty screensaverPIN counts as set and clears the earlier PIN, unlike leaving the
    // attribute out.
    QTest::newRow("the next sets each")
        << Document(QString(),
                    QStringLiteral("version=\"1.5.0\" screensaverActive=\"false\" "
                                   "screensaverAutoExit=\"true\" screensaverTimeout=\"1\" "
                                   "screensaverPIN=\"\" autoLogout=\"false\" autoLogoutTime=\"2\""))
        << false << true << 1.0 << "" << false << 2.0;
    // The root tag is intact, so its timeout of 3 is taken even though the text ends inside the
    // first layout.
    QTest::newRow("the next is damaged after its root")
        << QStringLiteral("<SurfexControllerConfig version=\"1.5.0\" screensaverTimeout=\"3\">"
                          "<Layouts><Layout>")
        << true << false << 3.0 << "0042" << true << 45.0;
}

void tst_RunnerConfig::rootValuesLastUntilADocumentSetsThem()
{
    QFETCH(QString, second);
    QFETCH(bool, active);
    QFETCH(bool, autoExit);
    QFETCH(double, timeout);
    QFETCH(QString, pin);
    QFETCH(bool, autoLogout);
    QFETCH(double, logoutTime);

    // All six values differ from the defaults, for example 2.5 against 10 and 45 against 30, so a
    // silent reset would show in the checks that follow.
    QVERIFY(Read(Document(TwoLayouts(),
                          QStringLiteral("version=\"1.5.0\" screensaverActive=\"true\" "
                                         "screensaverAutoExit=\"false\" screensaverTimeout=\"2.5\" "
                                         "screensaverPIN=\"0042\" autoLogout=\"true\" "
                                         "autoLogoutTime=\"45\""))));
    // Emptying the document, resources and all, leaves them.
    mConfig->ClearConfig(true);
    QCOMPARE(mConfig->GetLayouts()->count(), 0);
    QCOMPARE(mConfig->GetScreensaverActive(), true);
    QCOMPARE(mConfig->GetScreensaverAutoExit(), false);
    QCOMPARE(mConfig->GetScreensaverTimeout(), 2.5);
    QCOMPARE(mConfig->GetScreensaverPIN(), QStringLiteral("0042"));
    QCOMPARE(mConfig->GetAutoLogout(), true);
    QCOMPARE(mConfig->GetAutoLogoutTime(), 45.0);

    QVERIFY(Read(second));
    QCOMPARE(mConfig->GetScreensaverActive(), active);
    QCOMPARE(mConfig->GetScreensaverAutoExit(), autoExit);
    QCOMPARE(mConfig->GetScreensaverTimeout(), timeout);
    QCOMPARE(mConfig->GetScreensaverPIN(), pin);
    QCOMPARE(mConfig->GetAutoLogout(), autoLogout);
    QCOMPARE(mConfig->GetAutoLogoutTime(), logoutTime);
}

// A refused document must also remove what an earlier good one brought in, so no mixture of the
// two can remain.
void tst_RunnerConfig::failedReadAfterGoodOneLeavesNothing()
{
    QVERIFY(Read(Document(TwoLayouts())));
    QCOMPARE(mConfig->GetLayouts()->count(), 2);
    // QPointer turns null when its object is destroyed, which proves that the old layout and its
    // widget were deleted and not merely taken off the lists.
    QPointer<cRunnerLayout> layout = Layout(0);
    QPointer<QObject> widget = layout->GetWidgets()->get(0);
    // The same document without its version.
    QVERIFY(!Read(Document(TwoLayouts(), QStringLiteral("appVersion=\"1.5.0\""))));
    QCOMPARE(mConfig->GetFailureText(), QStringLiteral("Failed to read version"));
    QVERIFY(layout.isNull());
    QVERIFY(widget.isNull());
    QCOMPARE(mConfig->GetLayouts()->count(), 0);
    QCOMPARE(mConfig->GetUnits()->count(), 0);
    // A good read after it clears the failure text.
    QVERIFY(Read(Document(QString())));
    QCOMPARE(mConfig->GetFailureText(), QString());
}

// The flags of a layout are numbers, unlike the true and false words of the root element.
void tst_RunnerConfig::layoutAttributes_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<int>("orientation");
    QTest::addColumn<bool>("screensaver");
    QTest::addColumn<bool>("fixed");
    QTest::addColumn<float>("ratio");

    QTest::newRow("none") << "" << 0 << false << false << 1.0f;
    QTest::newRow("four to three") << "aspectRatio1=\"4\" aspectRatio2=\"3\" fixedAspectRatio=\"1\""
                                   << 0 << false << true << 4.0f / 3.0f;
    // Words do not parse as numbers and read as 0, so screensaver="true" gives a normal layout
    // here.
    QTest::newRow("words are 0") << "orientation=\"landscape\" screensaver=\"true\"" << 0 << false
                                 << false << 1.0f;
    // Any number other than 0 turns a flag on, as the screensaver value 2 shows.
    QTest::newRow("numbers") << "orientation=\"1\" screensaver=\"2\" fixedAspectRatio=\"0\"" << 1
                             << true << false << 1.0f;
    // A zero denominator is replaced by 1 before dividing: 16 / 1 = 16. In the next row 0 / 1
    // gives 0.
    QTest::newRow("denominator 0 reads as 1")
        << "aspectRatio1=\"16\" aspectRatio2=\"0\"" << 0 << false << false << 16.0f;
    QTest::newRow("both 0") << "aspectRatio1=\"0\" aspectRatio2=\"0\"" << 0 << false << false
                            << 0.0f;
    // The capitalised Orientation is among the ignored ones because attribute names are matched
    // with their case.
    QTest::newRow("ignored attributes")
        << "name=\"Main\" allUsers=\"1\" users=\"a,b\" desktop=\"1\" phone=\"0\" tablet=\"1\" "
           "allScenes=\"1\" scenes=\"\" Orientation=\"2\""
        << 0 << false << false << 1.0f;
}

void tst_RunnerConfig::layoutAttributes()
{
    QFETCH(QString, attributes);
    QFETCH(int, orientation);
    QFETCH(bool, screensaver);
    QFETCH(bool, fixed);
    QFETCH(float, ratio);

    // Widget 2 sits inside an element that the layout does not know and is skipped with it, so the
    // total checked below is 1.
    QVERIFY(Read(Document(QStringLiteral("<Layouts><Layout ") + attributes + QStringLiteral(">")
                          + Widget(1, "rect") + QStringLiteral("<Other>") + Widget(2, "rect")
                          + QStringLiteral("</Other></Layout></Layouts>"))));
    cRunnerLayout *layout = Layout(0);
    QVERIFY(layout);
    QCOMPARE(layout->GetOrientation(), orientation);
    QCOMPARE(layout->GetIsScreensaver(), screensaver);
    QCOMPARE(layout->GetFixedAspectRatio(), fixed);
    QCOMPARE(layout->GetAspectRatio(), ratio);
    QCOMPARE(layout->property("aspectRatio").toFloat(), ratio);
    QCOMPARE(layout->getTotalNumWidgets(), 1);
    // A screensaver layout is still in the list of layouts but is left out of the normal ones.
    QCOMPARE(mConfig->numberOfNormalLayouts(), screensaver ? 0 : 1);
}

void tst_RunnerConfig::widgetsOfUnknownUnitStayOffline()
{
    // No application primary unit: SetLayoutsOnline does nothing; the layout
    // itself sets widgets of unknown units offline and disabled.
    QVERIFY(Read(Document(kUnits + QStringLiteral("<Layouts><Layout>")
                          + Widget(1, "zknet_fader", QStringLiteral("unitId=\"7\""))
                          + Widget(2, "zknet_fader", QStringLiteral("unitId=\"x\""))
                          + Widget(3, "rect") + QStringLiteral("</Layout></Layouts>"))));
    cRunnerLayout *layout = Layout(0);
    QList<cZKNetWidget *> linked;
    layout->GetZKNetWidgets(linked);
    // The list takes the two console-linked faders and leaves out the plain rect. An id that is no
    // number, like "x", becomes -1.
    QCOMPARE(linked.size(), 2);
    QCOMPARE(linked.at(0)->GetUnitId(), 7);
    QCOMPARE(linked.at(1)->GetUnitId(), -1);
    QVERIFY(!mConfig->GetUnitForId(7));
    layout->SetOnline();
    for (cZKNetWidget *widget : std::as_const(linked)) {
        QVERIFY(!widget->IsOnline());
        QVERIFY(widget->disabled());
    }
    // A separate list for one unit: of the two linked widgets, just the one with id 7 belongs in
    // it.
    QList<cZKNetWidget *> ofUnit;
    layout->GetZKNetWidgetsForUnit(7, ofUnit);
    QCOMPARE(ofUnit.size(), 1);
    // Overwrites the id of every linked widget, including the one that had none and stood at -1.
    layout->SetUnitIdOfAllWidgets(2);
    QCOMPARE(linked.at(0)->GetUnitId(), 2);
    QCOMPARE(linked.at(1)->GetUnitId(), 2);
}

// The ids come back as a set, so the order in the document, 12 before 7, plays no part.
void tst_RunnerConfig::resourceIds()
{
    QVERIFY(Read(
        Document(QStringLiteral("<Resources><Resource id=\"12\" type=\"font\" name=\"A\"/>"
                                "<Resource id=\"7\" type=\"font\" name=\"B\"/></Resources>"))));
    const QSet<int> ids = mConfig->GetResourceIds();
    QVERIFY(ids.contains(12));
    QVERIFY(ids.contains(7));
}

void tst_RunnerConfig::tokenAnswersForNoWaitingUnitAreDropped()
{
    // Nobody asked for a token: an answer or a refusal changes nothing and
    // says so.
    QVERIFY(Read(Document(kUnits)));
    cConfigConnectionInterface *connection = mConfig->GetConnectionInterface();
    // Connected before the calls so that a failure signal raised by either of them would be
    // counted.
    QSignalSpy failed(connection, &cConfigConnectionInterface::someUnitsAuthenticationFailed);
    const QStringList lines = CaptureTraceMessages([&] {
        // The address is that of unit 2, so the answer is turned away because the unit is not
        // waiting and not because the address is unknown.
        connection->LoginTokenReceived(QByteArray(64, 'x'), "127.0.0.2");
        connection->LoginTokenFailure(SurfexController::eReplyFailureCodes(5), "127.0.0.2",
                                      std::string());
    });
    // One line for each of the two calls, in their order, and nothing else.
    QCOMPARE(lines,
             (QStringList {QStringLiteral("ERROR: Login token for 127.0.0.2 matches no unit "
                                          "waiting for one"),
                           QStringLiteral("ERROR: Login token refusal for 127.0.0.2 matches no "
                                          "unit waiting for a token")}));
    QCOMPARE(failed.count(), 0);
    // The refusal must not mark any unit as failed, not even the one whose address it names.
    for (int row = 0; row < mConfig->GetUnits()->count(); ++row) {
        auto *unit = qobject_cast<cConnectionUnit *>(mConfig->GetUnits()->get(row));
        QVERIFY(!unit->IsAuthenticationFailed());
    }
}

void tst_RunnerConfig::configurationLimits_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("widgetBudget"); // 0: the default
    QTest::addColumn<bool>("read");
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QStringList>("trace");

    // The two layouts hold nine widget elements, three of them nested; one
    // is dropped for its repeated id, and counts all the same.
    QTest::newRow("widgets at the budget")
        << Document(TwoLayouts()) << 9 << true << QString()
        << QStringList {QStringLiteral("ERROR: Widget id already used: id 5, type \"text\"")};
    // The first layout uses seven and the image is the eighth. The ninth is the text widget with
    // the repeated id, yet only the budget is reported, so the budget is checked before the id.
    QTest::newRow("widgets past the budget, in the second layout")
        << Document(TwoLayouts()) << 8 << false
        << QStringLiteral("Config data holds more widgets than the limit of 8")
        << QStringList {QStringLiteral("ERROR: The configuration has more than 8 widgets")};
    // In document order the widgets are 1, 2, 3, 10 and 11, so the fifth one lies within the first
    // tab.
    QTest::newRow("widgets past the budget, inside a container")
        << Document(TwoLayouts()) << 4 << false
        << QStringLiteral("Config data holds more widgets than the limit of 4")
        << QStringList {QStringLiteral("ERROR: The configuration has more than 4 widgets")};
    // A console's configuration of 3 MB: 21,800 nested containers. It is read
    // down to the nesting limit.
    QString nested;
    // Each container opens one tab and the next container goes inside it. The ids all differ, so
    // no repeated-id error joins the trace.
    for (int id = 1; id <= 21800; ++id)
        nested += QStringLiteral("<Widget id=\"%1\" type=\"tab_container\" x=\"0\" y=\"0\" "
                                 "width=\"1\" height=\"1\"><Tab>")
                      .arg(id);
    // Closes as many levels as were opened, so the text is well-formed and the depth is the sole
    // reason for the message.
    for (int id = 1; id <= 21800; ++id)
        nested += QStringLiteral("</Tab></Widget>");
    // One message is expected for the whole text: the first element that lies too deep is skipped
    // together with everything inside it. The read still succeeds.
    QTest::newRow("21800 nested containers")
        << Document(QStringLiteral("<Layouts><Layout>") + nested
                    + QStringLiteral("</Layout></Layouts>"))
        << 0 << true << QString()
        << QStringList {QStringLiteral("ERROR: Widget element at line 2 nests deeper than 32 "
                                       "levels: skipped")};
}

void tst_RunnerConfig::configurationLimits()
{
    QFETCH(QString, text);
    QFETCH(int, widgetBudget);
    QFETCH(bool, read);
    QFETCH(QString, failure);
    QFETCH(QStringList, trace);

    // Set before the first read and kept for the second one. With a budget of 9 and nine widgets,
    // a count carried over would make the second read fail.
    mConfig->SetWidgetBudget(widgetBudget);
    QStringList lines;
    QCOMPARE(Read(text, &lines), read);
    QCOMPARE(mConfig->GetFailureText(), failure);
    // One line says why; the reader's stop is no damage of the document.
    QCOMPARE(lines.filter(QStringLiteral("ERROR: ")), trace);
    // Unlike damage, going over the budget refuses the whole document; the units read ahead of the
    // layouts are dropped too.
    if (!read) {
        QCOMPARE(mConfig->GetLayouts()->count(), 0);
        QCOMPARE(mConfig->GetUnits()->count(), 0);
        return;
    }
    QVERIFY(mConfig->GetLayouts()->count() > 0);
    // The budget is the configuration's: a second read starts from none used.
    QCOMPARE(Read(text), true);
}

QTEST_GUILESS_MAIN(tst_RunnerConfig)
#include "tst_runnerconfig.moc"

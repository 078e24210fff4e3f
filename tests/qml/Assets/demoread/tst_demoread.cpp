// The built-in demo configurations read by the runner's own document reader:
// each is accepted, holds its layouts with their names' orientations and the
// stated number of widgets (nested ones included), and keeps its five pictures.
// The sibling brand's files have a root the runner does not read.

#include "ConfigBase.h"
#include "ConfigUnit.h"
#include "EmbeddedAssets.h"
#include "RunnerConfig.h"
#include "RunnerLayout.h"
#include "ZKNetSystem.h"

#include <QtCore/QFile>
#include <QtTest/QTest>

using namespace Qt::StringLiterals;

// initTestCase sets up the resources and the system once for all rows, and cleanupTestCase takes
// the system down again. Each row makes its own cRunnerConfig, so nothing read by one row can
// reach the next. The slots ending in _data supply the rows for the slot of the same name.
class tst_DemoRead : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        RegisterEmbeddedAssets();
        QVERIFY(CreateZKNetSystem(1, true));
    }
    void cleanupTestCase() { DestroyZKNetSystem(); }
    void demoFiles_data();
    void demoFiles();
    void siblingBrandFilesAreNotRead_data();
    void siblingBrandFilesAreNotRead();
};

void tst_DemoRead::demoFiles_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QList<int>>("orientations");
    QTest::addColumn<QList<int>>("widgets");
    // The two lists run in step, one entry for each layout in file order: here the first layout
    // has orientation 2 and 62 widgets, the second orientation 1 and 63.
    QTest::newRow("DemoMode.xml") << u":/DemoMode.xml"_s << QList<int> {2, 1}
                                  << QList<int> {62, 63};
    QTest::newRow("PhoneDemoMode.xml")
        << u":/PhoneDemoMode.xml"_s << QList<int> {2, 1} << QList<int> {62, 46};
}

void tst_DemoRead::demoFiles()
{
    QFETCH(QString, path);
    QFETCH(QList<int>, orientations);
    QFETCH(QList<int>, widgets);

    // Declared before config, which is given its address, so it is destroyed after it.
    QObject application;
    cRunnerConfig config(&application);
    QFile file(path);
    QVERIFY(config.ReadXml(file));
    QCOMPARE(config.GetVersion(), u"1.0.0"_s);
    QVERIFY(!config.GetConfigVersionIsNewer());
    // QCOMPARE leaves the function on a mismatch, so the loop below runs with a layout behind
    // every index it asks for.
    QCOMPARE(config.GetLayouts()->size(), widgets.size());
    for (int i = 0; i < widgets.size(); ++i) {
        auto *layout = static_cast<cRunnerLayout *>(config.GetLayouts()->get(i));
        QCOMPARE(layout->GetOrientation(), orientations.at(i));
        QCOMPARE(layout->getTotalNumWidgets(), widgets.at(i));
    }
    QCOMPARE(config.GetUnits()->size(), 0);
    int images = 0;
    // The cast gives null for a resource of another kind, which then adds 0, so other resources
    // may be present without upsetting the count.
    for (int row = 0; row < config.GetResources()->size(); ++row)
        images += qobject_cast<cImageResource *>(config.GetResources()->get(row)) ? 1 : 0;
    QCOMPARE(images, 5);
}

void tst_DemoRead::siblingBrandFilesAreNotRead_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("NorvaneDemoMode.xml") << u":/NorvaneDemoMode.xml"_s;
    QTest::newRow("NorvanePhoneDemoMode.xml") << u":/NorvanePhoneDemoMode.xml"_s;
}

void tst_DemoRead::siblingBrandFilesAreNotRead()
{
    QFETCH(QString, path);
    QObject application;
    cRunnerConfig config(&application);
    QFile file(path);
    QVERIFY(!config.ReadXml(file));
    // A refused file must not leave a partly read layout behind.
    QCOMPARE(config.GetLayouts()->size(), 0);
}

QTEST_MAIN(tst_DemoRead)
#include "tst_demoread.moc"

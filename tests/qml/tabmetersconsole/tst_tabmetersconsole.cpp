// A meter on a tab, linked to the console emulator in its whole-layout mode,
// with the tab container's real view in a real window (xcb, OpenGL through
// Mesa): while the meter's tab is hidden the emulator lists no subscription
// of its level, and choosing the tab with a click on its button links the
// level again (readings reach the meter); choosing another tab unlinks it.
// Any QML warning fails the test.

// The tables read better with plain literals for their texts.
#undef QT_NO_CAST_FROM_ASCII

#include "ConfigClientRig.h"
#include "EmbeddedAssets.h"
#include "MeterClipItem.h"
#include "RunnerWidgetFactory.h"
#include "TabContainer.h"
#include "ViewTestKit.h"
#include "ZKNetMeterDriver.h"
#include "ZKNetMeterWidget.h"

#include <QtCore/QXmlStreamReader>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QtTest>

#include <memory>

using namespace ViewTestKit;

class tst_TabMetersConsole : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void meterLinkedOnlyOnItsChosenTab_data();
    void meterLinkedOnlyOnItsChosenTab();

private:
    void ChooseTab(int index, int tabs);

    cLayoutConsole mConsole;
    cEmulatorProcess &mEmulator = mConsole.mEmulator;
    std::unique_ptr<cIdleUnitConfig> mConfig;
    cViewHost mHost;
    std::unique_ptr<QQmlEngine> mEngine;
    std::unique_ptr<QQuickWindow> mWindow;
    int mNextChannel = 3;
};

void tst_TabMetersConsole::initTestCase()
{
    UNITS_REQUIRE_PRIVATE_NETWORK();
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    CollectWarnings();
    RegisterEmbeddedAssets();
    cMeterClipItem::RegisterQmlType();
    qRegisterMetaType<cFontProperty *>("cFontProperty*");
    QVERIFY(mConsole.Start("TabMeters", {"--quiet-sends"}));
    mConfig = std::make_unique<cIdleUnitConfig>();
    mHost.mConfig = mConfig.get();
    mConsole.mClient->RequestMeteringSources();
    QTRY_COMPARE_WITH_TIMEOUT(mConsole.mEvents->Count("MeteringSetupComplete"), 1, 8000);
}

void tst_TabMetersConsole::cleanupTestCase()
{
    mWindow.reset();
    mEngine.reset();
    mConsole.mClient.reset();
    mConfig.reset();
    const QStringList warnings = TakeWarnings();
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
}

// A click on the tab's button in the bar along the top (40 pixels high on the
// 600 x 400 page).
void tst_TabMetersConsole::ChooseTab(int index, int tabs)
{
    QTest::mouseClick(mWindow.get(), Qt::LeftButton, Qt::NoModifier,
                      QPoint((2 * index + 1) * 600 / (2 * tabs), 20));
}

void tst_TabMetersConsole::meterLinkedOnlyOnItsChosenTab_data()
{
    QTest::addColumn<int>("meterTab");
    QTest::addColumn<int>("defaultTab");
    QTest::addColumn<bool>("nested");
    QTest::newRow("on a hidden tab") << 1 << 0 << false;
    QTest::newRow("on the first tab shown") << 0 << 0 << false;
    QTest::newRow("on a tab of an inner container") << 2 << 1 << true;
}

void tst_TabMetersConsole::meterLinkedOnlyOnItsChosenTab()
{
    QFETCH(int, meterTab);
    QFETCH(int, defaultTab);
    QFETCH(bool, nested);
    // Three tabs; the meter stands on one of them (or on the only tab of a
    // container on that tab), a rectangle on each of the others.
    const int channel = mNextChannel++;
    const QString meter = QString("<Widget id=\"9\" type=\"zknet_meter\" x=\"0.1\" y=\"0.1\" "
                                  "width=\"0.1\" height=\"0.8\" meterType=\"postdelay\" "
                                  "channelNumber=\"%1\" onImageResourceId=\"_basic\"/>")
                              .arg(channel + 1);
    QString tabs;
    for (int t = 0; t < 3; ++t) {
        QString content = QString("<Widget id=\"%1\" type=\"rect\" x=\"0.5\" y=\"0.1\" "
                                  "width=\"0.4\" height=\"0.4\" colour=\"#ff0000\"/>")
                              .arg(t + 2);
        if (t == meterTab)
            content = nested ? "<Widget id=\"8\" type=\"tab_container\" x=\"0\" y=\"0.2\" "
                               "width=\"1\" height=\"0.8\" numTabs=\"1\"><Tab tabName=\"In\">"
                    + meter + "</Tab></Widget>"
                             : meter;
        tabs += QString("<Tab tabName=\"T%1\">%2</Tab>").arg(t + 1).arg(content);
    }
    const QString element = QString("<Widget id=\"1\" type=\"tab_container\" x=\"0\" y=\"0\" "
                                    "width=\"1\" height=\"1\" numTabs=\"3\" defaultTab=\"%1\">")
                                .arg(defaultTab + 1)
        + tabs + "</Widget>";

    QObject owner;
    QSet<int> used;
    QXmlStreamReader reader(element);
    reader.readNextStartElement();
    const cRunnerWidgetFactory factory;
    auto *container
        = qobject_cast<cTabContainer *>(factory.CreateFromXml(reader, used, *mConfig, &owner));
    QVERIFY(container);
    cZKNetMeterWidget *widget = owner.findChild<cZKNetMeterWidget *>();
    QVERIFY(widget);

    mEngine = std::make_unique<QQmlEngine>();
    InstallHost(*mEngine, mHost);
    mWindow = std::make_unique<QQuickWindow>();
    auto *page = new QQuickItem(mWindow->contentItem());
    page->setSize(QSizeF(600, 400));
    QVERIFY(ShowWindow(*mWindow, QSize(600, 400), Qt::white));
    // The view chooses the container's default tab as it is made.
    QVERIFY(CreateContentItem(*mEngine, container, page));
    QCOMPARE(container->currentTabIndex(), defaultTab);

    widget->SetOnline();
    const std::string path = widget->BuildMeterPath();
    QVERIFY2(AskForPath(*mConsole.mClient, *widget, path),
             qPrintable(mEmulator.Text().right(2000)));
    const QString object = mEmulator.LayoutObjectFor(QString::fromStdString(path));
    QVERIFY(!object.isEmpty());
    const auto levelLinks
        = [&] { return mEmulator.Subscribers(object).filter(" param=0 ").size(); };
    const auto reads = [&](const char *reading) {
        mEmulator.Command("set \"" + object + "\" 0 " + reading);
        return QTest::qWaitFor(
            [&] { return widget->GetMeterDriver()->GetValue() == QString(reading).toFloat(); },
            5000);
    };

    // As the container opens: linked exactly when the meter's tab is shown.
    if (meterTab == defaultTab) {
        QTRY_COMPARE(levelLinks(), 1);
        QVERIFY(reads("-6"));
    } else {
        QTest::qWait(300);
        QCOMPARE(levelLinks(), 0);
    }

    // Another tab: the level's link goes; the meter's tab: it comes back and
    // readings arrive again.
    const int other = (meterTab + 1) % 3;
    for (int round = 0; round < 2; ++round) {
        ChooseTab(other, 3);
        QTRY_COMPARE(container->currentTabIndex(), other);
        QVERIFY(!widget->isVisible());
        QTRY_COMPARE(levelLinks(), 0);

        ChooseTab(meterTab, 3);
        QTRY_COMPARE(container->currentTabIndex(), meterTab);
        QVERIFY(widget->isVisible());
        QTRY_COMPARE(levelLinks(), 1);
        QVERIFY(reads(round == 0 ? "-12.5" : "4"));
    }

    widget->SetOffline();
    QTRY_COMPARE(mEmulator.Subscribers(object).size(), 0);
    mWindow.reset();
    mEngine.reset();
}

QTEST_MAIN(tst_TabMetersConsole)
#include "tst_tabmetersconsole.moc"

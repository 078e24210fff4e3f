// A meter on a tab, linked to the console emulator in its whole-layout mode,
// with the tab container's real view in a real window (xcb, OpenGL through
// Mesa): while the meter's tab is hidden the emulator lists no subscription
// of its level, and choosing the tab with a click on its button links the
// level again (readings reach the meter); choosing another tab unlinks it.
// Any QML warning fails the test.

// The tables read better with plain literals for their texts.
#undef QT_NO_CAST_FROM_ASCII

#include "ConfigBase.h"
#include "ConfigClientRig.h"
#include "ConnectionUnit.h"
#include "EmbeddedAssets.h"
#include "ImageProvider.h"
#include "MeterClipItem.h"
#include "RunnerWidgetFactory.h"
#include "TabContainer.h"
#include "WidgetTypeKeys.h"
#include "ZKNetMeterDriver.h"
#include "ZKNetMeterWidget.h"

#include <QtCore/QXmlStreamReader>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QtTest>

#include <functional>
#include <memory>

namespace {

// A configuration that knows one unit for every id, so that a widget can be
// set online; the unit is never connected, so the test asks for the paths
// through its own client, as the unit would.
class cTestConfig : public cConfigBase
{
public:
    cTestConfig()
        : cConfigBase(nullptr)
        , mUnit(nullptr, QStringLiteral("127.0.0.1"), QStringLiteral("korvo"), nullptr)
    { }
    cConnectionUnit *GetUnitForId(int) override { return &mUnit; }
    bool IsEditorConfig() override { return false; }
    cConnectionUnit mUnit;
};

// The application object as the items see it.
class cHost : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject *currentConfig READ currentConfig CONSTANT)
    Q_PROPERTY(float fontScale READ fontScale CONSTANT)
    Q_PROPERTY(bool norvaneBuild READ norvaneBuild CONSTANT)

public:
    QObject *currentConfig() const { return mConfig; }
    float fontScale() const { return 1.0f; }
    bool norvaneBuild() const { return false; }
    QObject *mConfig = nullptr;
};

QStringList sQmlWarnings;
QtMessageHandler sPreviousHandler = nullptr;

void RecordWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg && (message.contains(".qml:") || message.contains("qrc:/")))
        sQmlWarnings << message;
    sPreviousHandler(type, context, message);
}

} // namespace

class tst_TabMetersConsole : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void meterLinkedOnlyOnItsChosenTab_data();
    void meterLinkedOnlyOnItsChosenTab();

private:
    QStringList Subscribers(const QString &object);
    QString ObjectFor(const QString &path);
    bool Ask(cZKNetWidget &widget, const std::string &path);
    QQuickItem *CreateItem(cWidget *widget, QQuickItem *parent);
    void ChooseTab(int index, int tabs);

    QTemporaryDir mDir;
    std::unique_ptr<cApplicationKernel> mKernel;
    cEmulatorProcess mEmulator;
    std::unique_ptr<cRunnerSurfexControllerConfigClient> mClient;
    cClientEvents *mEvents = nullptr;
    std::unique_ptr<cTestConfig> mConfig;
    cHost mHost;
    std::unique_ptr<QQmlEngine> mEngine;
    std::unique_ptr<QQuickWindow> mWindow;
    int mNextChannel = 3;
};

void tst_TabMetersConsole::initTestCase()
{
    UNITS_REQUIRE_PRIVATE_NETWORK();
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    sPreviousHandler = qInstallMessageHandler(RecordWarnings);
    RegisterEmbeddedAssets();
    cMeterClipItem::RegisterQmlType();
    qRegisterMetaType<cFontProperty *>("cFontProperty*");
    mKernel = std::make_unique<cApplicationKernel>();
    mConfig = std::make_unique<cTestConfig>();
    mHost.mConfig = mConfig.get();
    QVERIFY2(mEmulator.Start(UsersOptions(mDir) + QStringList {"--layout", "--quiet-sends"}),
             qPrintable(mEmulator.Text()));
    mClient = FoundClient("TabMeters", &mEvents);
    QVERIFY(mClient);
    mClient->RequestMeteringSources();
    QTRY_COMPARE_WITH_TIMEOUT(mEvents->Count("MeteringSetupComplete"), 1, 8000);
}

void tst_TabMetersConsole::cleanupTestCase()
{
    mWindow.reset();
    mEngine.reset();
    mClient.reset();
    mConfig.reset();
    QVERIFY2(sQmlWarnings.isEmpty(), qPrintable(sQmlWarnings.join('\n')));
}

QStringList tst_TabMetersConsole::Subscribers(const QString &object)
{
    const int before = mEmulator.CountLines("^subscribers object=");
    mEmulator.Command("subscribers \"" + object + "\"");
    QElapsedTimer clock;
    clock.start();
    while (mEmulator.CountLines("^subscribers object=") == before && clock.elapsed() < 5000)
        QTest::qWait(10);
    const QStringList lines = mEmulator.Text().split('\n');
    QStringList listing;
    for (int i = int(lines.size()) - 1; i >= 0; --i) {
        if (lines.at(i).startsWith("subscribers object=")) {
            for (int j = i - 1; j >= 0 && lines.at(j).startsWith("subscriber "); --j)
                listing.prepend(lines.at(j));
            break;
        }
    }
    return listing;
}

QString tst_TabMetersConsole::ObjectFor(const QString &path)
{
    const QRegularExpressionMatch made = mEmulator.WaitForLine(
        "^layout pattern=" + QRegularExpression::escape(path) + " object=(.+) rule=\"");
    return made.hasMatch() ? made.captured(1) : QString();
}

bool tst_TabMetersConsole::Ask(cZKNetWidget &widget, const std::string &path)
{
    widget.setDisabled(true); // an answer of status 0 enables it again
    mClient->RequestNamesAndParameters(path, &widget);
    QElapsedTimer clock;
    clock.start();
    while (widget.disabled() && clock.elapsed() < 8000)
        QTest::qWait(10);
    return !widget.GetLinkedNames().empty() && !widget.disabled();
}

// Made as the content page makes it: the item, then each child in the area of
// its tab.
QQuickItem *tst_TabMetersConsole::CreateItem(cWidget *widget, QQuickItem *parent)
{
    QString path = WidgetTypeKeys::QmlFileForKey(widget->GetType());
    path.replace("../", "qrc:/");
    QQmlComponent component(mEngine.get(), QUrl(path));
    if (component.isError()) {
        qWarning() << component.errors();
        return nullptr;
    }
    auto *item = qobject_cast<QQuickItem *>(component.beginCreate(mEngine->rootContext()));
    if (!item)
        return nullptr;
    item->setParentItem(parent);
    item->setProperty("cppWidget", QVariant::fromValue<QObject *>(widget));
    component.completeCreate();
    if (auto *holder = qobject_cast<cContainer *>(widget)) {
        for (cWidget *child : holder->GetChildren()) {
            QVariant area;
            QMetaObject::invokeMethod(item, "getContainer", Q_RETURN_ARG(QVariant, area),
                                      Q_ARG(QVariant, holder->getContainerLocation(child)));
            CreateItem(child, qobject_cast<QQuickItem *>(area.value<QObject *>()));
        }
    }
    return item;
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
    auto *provider = new cImageProvider(&mHost);
    mEngine->rootContext()->setContextProperty("_application", &mHost);
    mEngine->rootContext()->setContextProperty("_imageProvider", provider);
    mEngine->addImageProvider("imageProvider", provider);
    mWindow = std::make_unique<QQuickWindow>();
    mWindow->setColor(Qt::white);
    mWindow->resize(600, 400);
    auto *page = new QQuickItem(mWindow->contentItem());
    page->setSize(QSizeF(600, 400));
    mWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(mWindow.get()));
    // The view chooses the container's default tab as it is made.
    QVERIFY(CreateItem(container, page));
    QCOMPARE(container->currentTabIndex(), defaultTab);

    widget->SetOnline();
    const std::string path = widget->BuildMeterPath();
    QVERIFY2(Ask(*widget, path), qPrintable(mEmulator.Text().right(2000)));
    const QString object = ObjectFor(QString::fromStdString(path));
    QVERIFY(!object.isEmpty());
    const auto levelLinks = [&] { return Subscribers(object).filter(" param=0 ").size(); };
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
    QTRY_COMPARE(Subscribers(object).size(), 0);
    mWindow.reset();
    mEngine.reset();
}

QTEST_MAIN(tst_TabMetersConsole)
#include "tst_tabmetersconsole.moc"

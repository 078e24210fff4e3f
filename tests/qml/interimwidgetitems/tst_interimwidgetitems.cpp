#include "ConfigTestKit.h"
#include "RunnerWidgetFactory.h"
#include "Widget.h"
#include "WidgetTypeKeys.h"
#include "ZoneWidgetQmlTypes.h"

#include <QtCore/QXmlStreamReader>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtTest/QTest>

#include <memory>

namespace {

// Stands in for the application object that widget items read their text
// scale from.
class cItemHost : public QObject
{
    Q_OBJECT
    Q_PROPERTY(float fontScale READ fontScale CONSTANT)

public:
    float fontScale() const { return 1.0f; }
};

} // namespace

// Every widget kind's item file loads from the resources, places itself from
// its widget's fractions and shows a labelled box.
class tst_InterimWidgetItems : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void everyKeyHasAnItem_data();
    void everyKeyHasAnItem();

private:
    QQuickItem *CreateItem(const QString &file, cWidget *widget);

    QQmlEngine mEngine;
    cItemHost mHost;
    QObject mApplication;
    std::unique_ptr<QQuickItem> mPage;
    cPlainTestConfig *mConfig = nullptr;
};

void tst_InterimWidgetItems::initTestCase()
{
    ZoneWidgetQmlTypes::Register();
    mEngine.rootContext()->setContextProperty(QStringLiteral("_application"), &mHost);
    mConfig = new cPlainTestConfig(&mApplication);
    mPage = std::make_unique<QQuickItem>();
    mPage->setSize(QSizeF(400, 200));
}

QQuickItem *tst_InterimWidgetItems::CreateItem(const QString &file, cWidget *widget)
{
    // The application's map names files relative to the content page's folder.
    QString path = file;
    path.replace(QStringLiteral("../"), QStringLiteral("qrc:/"));
    QQmlComponent component(&mEngine, QUrl(path));
    if (component.isError()) {
        qWarning() << component.errors();
        return nullptr;
    }
    QVariantMap initial;
    initial.insert(QStringLiteral("cppWidget"), QVariant::fromValue<QObject *>(widget));
    QObject *object = component.createWithInitialProperties(initial);
    auto *item = qobject_cast<QQuickItem *>(object);
    if (!item) {
        delete object;
        return nullptr;
    }
    item->setParentItem(mPage.get());
    return item;
}

void tst_InterimWidgetItems::everyKeyHasAnItem_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("file");
    // Keys whose items draw the widget itself are tested with their views; the
    // buttons and LED indicators have their own items (tst_controlwidgetitems).
    const QSet<QString> drawn {
        QStringLiteral("zknet_fader"),       QStringLiteral("tsl_zknet_fader"),
        QStringLiteral("zknet_rotary"),      QStringLiteral("tsl_zknet_rotary"),
        QStringLiteral("zknet_meter"),       QStringLiteral("tsl_zknet_meter"),
        QStringLiteral("zknet_grmeter"),     QStringLiteral("tsl_zknet_grmeter"),
        QStringLiteral("zknet_chrom_meter"), QStringLiteral("tsl_zknet_chrom_meter")};
    for (const WidgetTypeKeys::sEntry &entry : WidgetTypeKeys::All()) {
        if (drawn.contains(entry.mKey) || entry.mQmlFile.endsWith(QStringLiteral("ZKNetButton.qml"))
            || entry.mQmlFile.endsWith(QStringLiteral("ZKNetLEDIndicator.qml")))
            continue;
        QTest::newRow(qPrintable(entry.mKey)) << entry.mKey << entry.mQmlFile;
    }
}

void tst_InterimWidgetItems::everyKeyHasAnItem()
{
    QFETCH(QString, key);
    QFETCH(QString, file);

    QObject owner;
    cWidget *widget = cRunnerWidgetFactory::Create(key, 1, *mConfig, &owner);
    widget->setXFraction(0.25f);
    widget->setYFraction(0.5f);
    widget->setWidthFraction(0.5f);
    widget->setHeightFraction(0.25f);
    std::unique_ptr<QQuickItem> item(CreateItem(file, widget));
    QVERIFY(item);
    QCOMPARE(item->x(), 100.0);
    QCOMPARE(item->y(), 100.0);
    QCOMPARE(item->width(), 200.0);
    QCOMPARE(item->height(), 50.0);
    // The item follows its widget.
    widget->setWidthFraction(0.25f);
    QCOMPARE(item->width(), 100.0);

    // The plain widgets draw themselves (tst_generalwidgetviews); the others
    // still show a labelled box.
    static const QStringList drawnKeys {WidgetTypeKeys::Text(), WidgetTypeKeys::Rectangle(),
                                        WidgetTypeKeys::Image(), WidgetTypeKeys::DateTime(),
                                        WidgetTypeKeys::TabContainer()};
    // The console-linked texts and source selectors draw themselves too
    // (tst_consolewidgetviews), and so do the PEQ and rooms views
    // (tst_zonewidgetviews) and the panel LEDs (tst_controlwidgetitems).
    static const QSet<QString> drawn {
        WidgetTypeKeys::ZKNetTextKorvo(),           WidgetTypeKeys::ZKNetTextTessel(),
        WidgetTypeKeys::ZKNetSourceSelectorKorvo(), WidgetTypeKeys::ZKNetSourceSelectorTessel(),
        WidgetTypeKeys::ZKNetPEQTessel(),           WidgetTypeKeys::ZKNetRoomsTessel(),
        WidgetTypeKeys::ZKNetPanelLEDKorvo(),       WidgetTypeKeys::ZKNetPanelLEDTessel()};
    if (drawn.contains(key))
        return;
    auto *box = item->findChild<QQuickItem *>(QStringLiteral("interimBox"));
    if (drawnKeys.contains(key)) {
        QVERIFY(!box);
        return;
    }
    QVERIFY(box);
    QCOMPARE(box->width(), 100.0);
    QObject *label = item->findChild<QObject *>(QStringLiteral("interimLabel"));
    QVERIFY(label);
    QVERIFY(!label->property("text").toString().isEmpty());
}

QTEST_MAIN(tst_InterimWidgetItems)
#include "tst_interimwidgetitems.moc"

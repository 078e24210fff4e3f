#include "ConfigTestKit.h"
#include "EmbeddedAssets.h"
#include "MeterClipItem.h"
#include "RunnerWidgetFactory.h"
#include "TestKernel.h"
#include "ViewTestKit.h"
#include "Widget.h"
#include "WidgetTypeKeys.h"
#include "ZoneWidgetQmlTypes.h"

#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtTest/QTest>

#include <memory>

using namespace ViewTestKit;

// Every widget kind's item, made from the file its type key names as the
// content page makes it, places itself from its widget's fractions of the
// page and follows them when they change. What each item draws is tested
// with its views.
class tst_WidgetItemPlacement : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void everyKeyPlacesItsItem_data();
    void everyKeyPlacesItsItem();

private:
    // The widgets make their drivers, and those need a registry router.
    cTestKernel mKernel;
    QQmlEngine mEngine;
    cViewHost mHost;
    QObject mApplication;
    std::unique_ptr<QQuickItem> mPage;
    cPlainTestConfig *mConfig = nullptr;
};

void tst_WidgetItemPlacement::initTestCase()
{
    CollectWarnings();
    RegisterEmbeddedAssets();
    cMeterClipItem::RegisterQmlType();
    ZoneWidgetQmlTypes::Register();
    mConfig = new cPlainTestConfig(&mApplication);
    mHost.mConfig = mConfig;
    InstallHost(mEngine, mHost);
    mPage = std::make_unique<QQuickItem>();
    mPage->setSize(QSizeF(400, 200));
}

void tst_WidgetItemPlacement::everyKeyPlacesItsItem_data()
{
    QTest::addColumn<QString>("key");
    for (const WidgetTypeKeys::sEntry &entry : WidgetTypeKeys::All())
        QTest::newRow(qPrintable(entry.mKey)) << entry.mKey;
}

void tst_WidgetItemPlacement::everyKeyPlacesItsItem()
{
    QFETCH(QString, key);

    QObject owner;
    cWidget *widget = cRunnerWidgetFactory::Create(key, 1, *mConfig, &owner);
    QVERIFY(widget);
    widget->setXFraction(0.25f);
    widget->setYFraction(0.5f);
    widget->setWidthFraction(0.5f);
    widget->setHeightFraction(0.25f);
    std::unique_ptr<QQuickItem> item(CreateContentItem(mEngine, widget, mPage.get()));
    QVERIFY(item);
    QCOMPARE(item->x(), 100.0);
    QCOMPARE(item->y(), 100.0);
    QCOMPARE(item->width(), 200.0);
    QCOMPARE(item->height(), 50.0);

    widget->setWidthFraction(0.25f);
    widget->setYFraction(0.25f);
    QCOMPARE(item->width(), 100.0);
    QCOMPARE(item->y(), 50.0);
    item.reset();
    QCOMPARE(TakeWarnings(), QStringList());
}

QTEST_MAIN(tst_WidgetItemPlacement)
#include "tst_widgetitemplacement.moc"

/*
 * Exercises the console-linked widget base class without a console, through a small subclass and a
 * configuration built in memory. Each test makes its own fixture, then a widget that refers to the
 * fixture's configuration, so the widget must go before the configuration does. Unit changes
 * travel from the configuration's list model by signal to the widget's selector. Link failures
 * travel from a dispatch thread through the event queue to the widget, so those tests must process
 * events before they look for an effect.
 */
#include "ConfigBase.h"
#include "ConnectionUnit.h"
#include "TraceCapture.h"
#include "ZKNetBooleanSwitchDriver.h"
#include "ZKNetTestKit.h"
#include "ZKNetWidget.h"

#include <QtCore/QXmlStreamReader>
#include <QtCore/QXmlStreamWriter>
#include <QtTest/QtTest>

#include <memory>
#include <thread>

namespace {

// A configuration holding connection units by id, listed in its "units" model.
class cUnitsConfig : public cConfigBase
{
    Q_OBJECT
    Q_PROPERTY(QQmlObjectListModelBase *units READ units CONSTANT)
public:
    cUnitsConfig()
        : cConfigBase(nullptr)
        , mUnits(new QQmlObjectListModel<cConnectionUnit>(this, QByteArray(), QByteArray()))
    {
        // As a configuration announces changes of its units list.
        connect(mUnits, &QAbstractItemModel::rowsInserted, this, &cConfigBase::UnitsListChanged);
        connect(mUnits, &QAbstractItemModel::rowsRemoved, this, &cConfigBase::UnitsListChanged);
    }
    // A linear search by id, not by row: ids need not match positions. With duplicate ids the
    // first row wins, and an unknown id gives null, which the tests use for a widget whose unit
    // does not exist.
    cConnectionUnit *GetUnitForId(int unitId) override
    {
        for (int row = 0; row < mUnits->count(); ++row) {
            auto *unit = qobject_cast<cConnectionUnit *>(mUnits->get(row));
            if (unit && unit->GetUnitId() == unitId)
                return unit;
        }
        return nullptr;
    }
    bool IsEditorConfig() override { return mEditor; }
    bool UnitPropertyVisible(int) override { return mEditorShowsUnit; }
    QQmlObjectListModelBase *units() const { return mUnits; }
    // Appending raises rowsInserted, which the constructor forwards as UnitsListChanged, so
    // widgets that already exist can refresh their entries. Nothing here rejects an id that is
    // already in use.
    cConnectionUnit *AddUnit(const QString &name, const QString &type, int id)
    {
        auto *unit = new cConnectionUnit(this, name, type, QString(), this, id);
        mUnits->append(unit);
        return unit;
    }
    QQmlObjectListModel<cConnectionUnit> *mUnits;
    bool mEditor = false;
    bool mEditorShowsUnit = false;
};

// A console-linked widget of the smallest kind.
class cLinkedWidget : public cZKNetWidget
{
    Q_OBJECT
public:
    cLinkedWidget(int id, QObject *parent, const cConfigBase &config, bool onlyKorvo = false)
        : cZKNetWidget(id, parent, config)
        , mOnlyKorvo(onlyKorvo)
    { }
    QString GetType() const override { return QStringLiteral("zknet_button"); }
    std::list<std::string> GetParameterPathPatterns() const override { return {"Mute/\\d+"}; }
    // With mOnlyKorvo set, one type is accepted instead of the base class's list, which shows that
    // the selector filters through this virtual method.
    bool IsSupportedUnitType(const QString &key) const override
    {
        return mOnlyKorvo ? key == QStringLiteral("korvo") : cZKNetWidget::IsSupportedUnitType(key);
    }
    void LinkNamesAndParameters(SurfexController::eRequestNameParamStatusCode,
                                const tNamesAndParameters &names) override
    {
        mLinkedNames = names;
    }
    // Plants linked names without a console answer, so linkFailure can check that going offline
    // empties them.
    void SetLinkedNames(const tNamesAndParameters &names) { mLinkedNames = names; }
    bool mOnlyKorvo;
};

// The middle unit has a type the widget does not support, so selector positions and unit ids
// differ: Foyer is the second entry but has id 2. The kernel is declared first, so it is built
// before the configuration and destroyed after it.
struct sFixture
{
    sFixture()
    {
        config.AddUnit(QStringLiteral("Stage"), QStringLiteral("korvo"), 0);
        config.AddUnit(QStringLiteral("Other"), QStringLiteral("other"), 1);
        config.AddUnit(QStringLiteral("Foyer"), QStringLiteral("merel"), 2);
    }
    cTestKernel kernel;
    cUnitsConfig config;
};

QString Written(cWidget &widget)
{
    QString text;
    QXmlStreamWriter writer(&text);
    widget.WriteXml(writer);
    return text;
}

} // namespace

class tst_ZKNetWidget : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void unitIdAttribute_data();
    void unitIdAttribute();
    void unitEntries();
    void unitTypes_data();
    void unitTypes();
    void onlineNeedsAKnownUnit();
    void linkFailure();
    void linkFailureAfterDestruction();
    void driversGoFirst();
};

void tst_ZKNetWidget::unitIdAttribute_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<int>("unitId");

    // An absent attribute gives 0, while one that is present but unreadable gives -1.
    QTest::newRow("absent") << "" << 0;
    QTest::newRow("2") << "unitId=\"2\"" << 2;
    QTest::newRow("abc") << "unitId=\"abc\"" << -1;
    // 4294967296 is 2 to the power 32, one more than 32 bits can hold. It has to be refused as -1,
    // not wrapped round to 0.
    QTest::newRow("too large") << "unitId=\"4294967296\"" << -1;
    QTest::newRow("negative") << "unitId=\"-5\"" << -5;
    // XML attribute names are case-sensitive, so this row behaves like the absent one.
    QTest::newRow("case differs") << "UnitId=\"2\"" << 0;
}

void tst_ZKNetWidget::unitIdAttribute()
{
    QFETCH(QString, attributes);
    QFETCH(int, unitId);

    sFixture f;
    cLinkedWidget widget(4, nullptr, f.config);
    widget.CreateProperties();
    // Starts from an id that no row expects, so a result of 0 proves that reading replaced the old
    // value.
    widget.SetUnitId(7);
    const QString xml = QStringLiteral("<Widget id=\"4\" type=\"zknet_button\" x=\"0.5\" ")
        + attributes + QStringLiteral("/>");
    QXmlStreamReader reader(xml);
    // ReadXml expects the reader to stand on the widget's element already.
    reader.readNextStartElement();
    widget.ReadXml(reader);
    QCOMPARE(widget.GetUnitId(), unitId);
    QCOMPARE(widget.xFraction(), 0.5f);
    const QString written = Written(widget);
    QVERIFY2(written.endsWith(QStringLiteral("positionLock=\"0\" unitId=\"")
                              + QString::number(unitId) + QStringLiteral("\"/>")),
             qPrintable(written));
}

void tst_ZKNetWidget::unitEntries()
{
    sFixture f;
    cLinkedWidget widget(1, nullptr, f.config);
    QCOMPARE(widget.CreateProperties(), &widget);
    cCodeComboProperty *unit = widget.GetUnitProperty();
    QVERIFY(unit);
    QCOMPARE(unit->name(), QStringLiteral("Unit"));
    QCOMPARE(unit->value(), QVariant(-1));
    // "Other" is left out because of its type; the rest keep the configuration's order.
    QCOMPARE(unit->comboValues(), (QStringList {QStringLiteral("Stage"), QStringLiteral("Foyer")}));
    QCOMPARE(widget.GetPropertyCategory(ePropertyCategory::Unit), QList<cProperty *> {unit});
    QVERIFY(unit->visible());

    cLinkedWidget korvoOnly(2, nullptr, f.config, true);
    korvoOnly.CreateProperties();
    QCOMPARE(korvoOnly.GetUnitProperty()->comboValues(), QStringList {QStringLiteral("Stage")});

    // A new unit: the entries follow and the selection is kept where it can be.
    widget.SetUnitId(2);
    f.config.AddUnit(QStringLiteral("Bar"), QStringLiteral("brix16"), 3);
    QCOMPARE(
        unit->comboValues(),
        (QStringList {QStringLiteral("Stage"), QStringLiteral("Foyer"), QStringLiteral("Bar")}));
    // Id 2 still selects Foyer after the entries were rebuilt.
    QCOMPARE(unit->stringValue(), QStringLiteral("Foyer"));

    // An editor decides whether the selector shows.
    f.config.mEditor = true;
    // mEditor is a plain field, so setting it notifies nobody; this signal makes the widget ask
    // again. mEditorShowsUnit is still false, so the selector hides.
    Q_EMIT f.config.multiUnitConfigChanged();
    QVERIFY(!unit->visible());
}

void tst_ZKNetWidget::unitTypes_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("supported");

    for (const char *key : {"korvo", "merel", "brix64", "brix32", "brix16"})
        QTest::newRow(key) << QString::fromLatin1(key) << true;
    // Type keys are compared exactly, including case.
    QTest::newRow("Korvo") << "Korvo" << false;
    QTest::newRow("brix8") << "brix8" << false;
    QTest::newRow("empty") << "" << false;
}

void tst_ZKNetWidget::unitTypes()
{
    QFETCH(QString, key);
    QFETCH(bool, supported);
    sFixture f;
    cLinkedWidget widget(1, nullptr, f.config);
    QCOMPARE(widget.IsSupportedUnitType(key), supported);
}

void tst_ZKNetWidget::onlineNeedsAKnownUnit()
{
    sFixture f;
    cLinkedWidget widget(1, nullptr, f.config);
    widget.CreateProperties();
    // No unit has id 9, so SetOnline must leave the widget offline.
    widget.SetUnitId(9);
    widget.SetOnline();
    QVERIFY(!widget.IsOnline());
    widget.RequestNamesAndParameters("Mute/1"); // no unit: nothing to ask
    widget.SetUnitId(0);
    widget.SetOnline(); // known, although not connected
    QVERIFY(widget.IsOnline());
    widget.RequestNamesAndParameters("");
}

void tst_ZKNetWidget::linkFailure()
{
    sFixture f;
    cLinkedWidget widget(1, nullptr, f.config);
    widget.CreateProperties();
    widget.SetUnitId(0);
    widget.SetOnline();
    widget.SetLinkedNames({{"Stage/Mute 1", 4096}});
    QSignalSpy disabled(&widget, &cWidget::disabledChanged);
    QStringList messages = CaptureTraceMessages([&] {
        std::thread dispatch([&] { cZKNetWidget::ReportLinkFailure(&widget); });
        dispatch.join();
        // Adds no message: of the three calls in this block, only the two reports show up below.
        cZKNetWidget::IgnoreLinkFailure(&widget);
        // Reported on the widget's own thread (a link refused at once): queued too.
        cZKNetWidget::ReportLinkFailure(&widget);
    });
    QVERIFY(messages.isEmpty()); // queued: nothing has happened yet
    QVERIFY(!widget.disabled());
    messages = CaptureTraceMessages([&] { QCoreApplication::processEvents(); });
    QCOMPARE(messages,
             (QStringList {QStringLiteral("ERROR: Failed to make link!"),
                           QStringLiteral("ERROR: Failed to make link!")}));
    QVERIFY(widget.disabled());
    // Two failures but one signal, as the second finds the widget already disabled.
    QCOMPARE(disabled.count(), 1);

    // What the widget linked, and what it withdraws as it goes offline with
    // its unit, fails with the unit: those failures say nothing new.
    const auto linkedBefore = cZKNetWidget::LinkFailureReporter(&widget);
    widget.SetOffline();
    QVERIFY(!widget.disabled());
    QVERIFY(widget.GetLinkedNames().empty());
    // The second change is the widget being enabled again.
    QCOMPARE(disabled.count(), 2);
    messages = CaptureTraceMessages([&] {
        std::thread dispatch([&] { linkedBefore(nullptr); });
        dispatch.join();
        QCoreApplication::processEvents();
    });
    QCOMPARE(messages, QStringList());
    QVERIFY(!widget.disabled());

    // Online again, its new links report their failures.
    widget.SetOnline();
    const auto linkedAgain = cZKNetWidget::LinkFailureReporter(&widget);
    messages = CaptureTraceMessages([&] {
        linkedAgain(nullptr);
        QCoreApplication::processEvents();
    });
    QCOMPARE(messages, QStringList {QStringLiteral("ERROR: Failed to make link!")});
    QVERIFY(widget.disabled());
}

void tst_ZKNetWidget::linkFailureAfterDestruction()
{
    sFixture f;
    auto *widget = new cLinkedWidget(1, nullptr, f.config);
    widget->CreateProperties();
    QVERIFY(cZKNetWidget::IsLiveWidget(widget));
    // From here on the pointer serves only as an address to look up and must not be dereferenced.
    delete widget;
    QVERIFY(!cZKNetWidget::IsLiveWidget(widget));
    // The callback of a link made for the gone widget: nothing is touched
    // (the address sanitizer would see a touch).
    const QStringList messages = CaptureTraceMessages([&] {
        std::thread dispatch([&] { cZKNetWidget::ReportLinkFailure(widget); });
        dispatch.join();
        QCoreApplication::processEvents();
    });
    QVERIFY(messages.isEmpty());
}

void tst_ZKNetWidget::driversGoFirst()
{
    sFixture f;
    auto *widget = new cLinkedWidget(1, nullptr, f.config);
    QPointer<cZKNetBooleanSwitchDriver> driver = new cZKNetBooleanSwitchDriver(widget, "Mute 1");
    QVERIFY(driver->IsRegistered());
    QPointer<QObject> other = new QObject(widget);
    bool otherAliveWhenDriverWent = false;
    // Samples the other child at the moment the driver is destroyed; its QPointer would already be
    // null had it gone first. The lambda captures locals by reference, which holds because the
    // delete happens within this function.
    connect(driver.data(), &QObject::destroyed,
            [&] { otherAliveWhenDriverWent = !other.isNull(); });
    delete widget;
    QVERIFY(driver.isNull());
    QVERIFY(otherAliveWhenDriverWent);
}

// Supplies a QCoreApplication, which the queued reports need for their delivery, without requiring
// a display.
QTEST_GUILESS_MAIN(tst_ZKNetWidget)
#include "tst_zknetwidget.moc"
